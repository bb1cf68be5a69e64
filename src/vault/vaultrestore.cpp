#include "vault/vaultrestore.h"

#include "common/apperror.h"
#include "vault/vaultcipher.h"
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryFile>

namespace {

const QString NotAVault = QStringLiteral("The file is not a Lockette vault that can be opened with this program's "
                                         "vault key (%1).");
const QString NotUsable = QStringLiteral("The file is not a Lockette vault this program can use: %1.");

// A file that opens but that the program could not work with; its text is the reason.
class UnusableVault : public AppError
{
public:
    using AppError::AppError;
};

void run(VaultQuery& query, const QString& sql)
{
    query.close();
    query.setSql(sql);
    query.execute();
    query.close();
}

// Columns the table really has, upper-cased (SQLite matches names without case). The table's name
// is one of the program's own, never the file's.
QSet<QString> columnsOf(VaultQuery& query, const QString& table)
{
    QSet<QString> columns;
    query.close();
    query.setSql(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    query.open();
    for (; !query.eof(); query.next())
        columns.insert(query.fieldText(QStringLiteral("name")).toUpper());
    query.close();
    return columns;
}

// Opens the copy as start-up will, shapes it as start-up will, and checks that every column the
// program reads or writes is there. The copy is changed (missing indexes made, journal mode set);
// the chosen file never is.
void checkVault(const QString& path, const QByteArray& key)
{
    VaultConnection db;
    VaultQuery query(db);
    db.setDatabase(path, key);
    db.open();
    query.setSql(QStringLiteral("select count(*) as N from sqlite_master where type = 'table' and name in "
                                "('MASTERPASSWORD', 'WEB', 'CREDITCARD', 'BANKACCOUNT', 'PCOMPUTER', "
                                "'COMPUTERIP', 'COMPUTERPASSWORD')"));
    query.open();
    const qint64 tables = query.fieldInt(QStringLiteral("N"));
    query.close();
    if (tables != 7)
        throw AppError(QStringLiteral("its tables are missing"));
    query.setSql(QStringLiteral("PRAGMA quick_check"));
    query.open();
    const QString check = query.firstFieldText();
    query.close();
    if (check != QLatin1String("ok"))
        throw AppError(QStringLiteral("it is damaged"));

    for (const VaultTable& table : vaultTables()) {
        const QSet<QString> present = columnsOf(query, table.name);
        for (const QString& column : table.columns) {
            if (!present.contains(column.toUpper()))
                throw UnusableVault(QStringLiteral("the table %1 has no column %2").arg(table.name, column));
        }
    }
    for (const QStringList& statement : vaultSchemaStatements()) {
        try {
            run(query, statement.join(QLatin1Char('\n')));
        } catch (const AppError& e) {
            throw UnusableVault(e.message());
        }
    }
}

} // namespace

QByteArray prepareRestoredVault(const QString& chosenPath, const QByteArray& content, const QString& workFolder,
                                const QString& vaultKey)
{
    Q_UNUSED(chosenPath);
    const QString qualifiedKey = QLatin1String(VaultCipher::CipherName) + QLatin1Char(':') + vaultKey;
    QTemporaryFile copy(QDir(workFolder).filePath(QStringLiteral("LOCKETTE.restore-XXXXXX")));
    if (!copy.open() || copy.write(content) != content.size() || !copy.flush())
        throw AppError(QStringLiteral("Cannot prepare the restore in %1: %2")
                           .arg(QDir::toNativeSeparators(workFolder), copy.errorString()));
    copy.close();
    const QString path = copy.fileName();
    try {
        const QString state = VaultCipher::checkEncryption(path, qualifiedKey);
        if (state == QLatin1String("none")) {
            checkVault(path, QByteArray());
            VaultCipher::encryptInPlace(path, qualifiedKey);
        } else if (state != QLatin1String(VaultCipher::CipherName)) {
            throw AppError(QStringLiteral("file is encrypted or is not a database"));
        }
        checkVault(path, VaultCipher::bareKey(qualifiedKey));
    } catch (const UnusableVault& e) {
        throw AppError(NotUsable.arg(e.message()));
    } catch (const AppError& e) {
        throw AppError(NotAVault.arg(e.message()));
    }
    QFile result(path);
    if (!result.open(QIODevice::ReadOnly))
        throw AppError(result.errorString());
    return result.readAll();
}
