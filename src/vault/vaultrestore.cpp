#include "vault/vaultrestore.h"

#include "app/apperror.h"
#include "vault/vaultcipher.h"
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace {

const QString NotAVault = QStringLiteral("The file is not a Lockette vault that can be opened with this program's "
                                         "vault key (%1).");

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
    } catch (const AppError& e) {
        throw AppError(NotAVault.arg(e.message()));
    }
    QFile result(path);
    if (!result.open(QIODevice::ReadOnly))
        throw AppError(result.errorString());
    return result.readAll();
}
