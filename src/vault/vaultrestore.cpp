#include "vault/vaultrestore.h"

#include "common/apperror.h"
#include "common/atomicfile.h"
#include "vault/vaultcipher.h"
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"
#include "vault/vaultsnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <limits>
#include <memory>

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

// What this version's schema makes, upper-cased; SQLite's own tables and the indexes it makes for a
// UNIQUE constraint belong to any vault.
QSet<QString> knownTables()
{
    QSet<QString> names = {QStringLiteral("SQLITE_SEQUENCE")};
    for (const VaultTable& table : vaultTables())
        names.insert(table.name.toUpper());
    return names;
}

QSet<QString> knownIndexes()
{
    QSet<QString> names;
    for (const QStringList& statement : vaultSchemaStatements()) {
        const QStringList words = statement.first().split(QLatin1Char(' '));
        if (words.value(1) == QLatin1String("INDEX") || words.value(2) == QLatin1String("INDEX"))
            names.insert(words.at(words.indexOf(QStringLiteral("EXISTS")) + 1).toUpper());
    }
    return names;
}

// A trigger or view runs the file's own SQL inside every save the program makes: it could delete
// records or copy each new password elsewhere. A virtual table runs a module's code. A table or index
// the program does not make came from someone else, or from a newer version this one cannot keep up.
void checkObjects(VaultQuery& query)
{
    const QSet<QString> tables = knownTables();
    const QSet<QString> indexes = knownIndexes();
    const StatementCloser closer(query);
    query.close();
    query.setSql(QStringLiteral("select type as T, name as N, sql as S from sqlite_master order by rowid"));
    query.open();
    for (; !query.eof(); query.next()) {
        const QString type = query.fieldText(QStringLiteral("T"));
        const QString name = query.fieldText(QStringLiteral("N"));
        const QString sql = query.fieldText(QStringLiteral("S")).simplified();
        if (type == QLatin1String("trigger") || type == QLatin1String("view"))
            throw UnusableVault(QStringLiteral("it holds the %1 %2, which Lockette never makes").arg(type, name));
        if (type == QLatin1String("table") && sql.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
            throw UnusableVault(QStringLiteral("it holds the virtual table %1, which Lockette never makes").arg(name));
        const bool known = type == QLatin1String("table") ? tables.contains(name.toUpper())
                           : type == QLatin1String("index")
                               ? indexes.contains(name.toUpper()) || name.startsWith(QLatin1String("sqlite_autoindex_"))
                               : false;
        if (!known)
            throw UnusableVault(QStringLiteral("it holds the %1 %2, which this version of Lockette does not make "
                                               "(it may have been made by a newer version of Lockette)")
                                    .arg(type, name));
    }
}

// An AUTOINCREMENT table whose numbers are (nearly) used up refuses every new record.
constexpr qint64 IdHeadroom = 1'000'000'000;

void checkNumbering(VaultQuery& query)
{
    const qint64 limit = std::numeric_limits<qint64>::max() - IdHeadroom;
    const StatementCloser closer(query);
    for (const VaultTable& table : vaultTables()) {
        if (!table.columns.contains(QStringLiteral("ID")))
            continue;
        query.close();
        // The table's name is one of the program's own, never the file's.
        query.setSql(QStringLiteral("select max(ifnull((select max(seq) from sqlite_sequence where upper(name) = "
                                    ":Table), 0), ifnull((select max(ID) from \"%1\"), 0)) as N")
                         .arg(table.name));
        query.setText(QStringLiteral("Table"), table.name.toUpper());
        query.open();
        const qint64 highest = query.fieldInt(QStringLiteral("N"));
        query.close();
        if (highest > limit)
            throw UnusableVault(
                QStringLiteral("the table %1 has used up its record numbers, so no record could be added")
                    .arg(table.name));
    }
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
    checkObjects(query);
    checkNumbering(query);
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
    const QString qualifiedKey = VaultCipher::qualifiedKey(vaultKey);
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

namespace {

// Writes `content` beside `path`, owner-only and on disk, and moves it over `path` in one step.
void putInPlace(const QString& path, const QByteArray& content)
{
    QTemporaryFile next(path + QStringLiteral(".restoring-XXXXXX"));
    if (!next.open() || next.write(content) != content.size() || !next.flush())
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), next.errorString()));
    next.close();
    replaceFileAtomically(next.fileName(), path);
    next.setAutoRemove(false);
}

} // namespace

void replaceVault(const QString& path, const QByteArray& content, const QString& vaultKey)
{
    const QByteArray key = VaultCipher::bareVaultKey(vaultKey);
    std::unique_ptr<ExclusiveVaultHold> hold;
    QByteArray previous;
    if (QFileInfo::exists(path)) {
        hold = std::make_unique<ExclusiveVaultHold>(path, VaultCipher::hasPlainHeader(path) ? QByteArray() : key);
        previous = hold->content();
    }
    putInPlace(path, content);
    try {
        checkVaultFile(path, key);
    } catch (const AppError& e) {
        if (hold)
            putInPlace(path, previous);
        throw AppError(QStringLiteral("The restored vault failed its check, so the vault was left as it was: %1")
                           .arg(e.message()));
    }
}
