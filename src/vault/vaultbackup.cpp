#include "vault/vaultbackup.h"

#include "common/apperror.h"
#include "common/atomicfile.h"
#include "vault/backupstamp.h"
#include "vault/vaultcipher.h"
#include "vault/vaultconnection.h"
#include "vault/vaultkey.h"
#include "vault/vaultsnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void backupVault(VaultConnection& db, const QString& target, const QString& vaultKey)
{
    backupVaultUnderKey(db, target, backupCheckKey(db, vaultKey));
}

QByteArray backupCheckKey(VaultConnection& db, const QString& vaultKey)
{
    // A protected vault's copy is checked under the key that opened it.
    return VaultKey::isRawKeyData(db.key()) ? db.key() : VaultCipher::bareVaultKey(vaultKey);
}

void backupVaultUnderKey(VaultConnection& db, const QString& target, const QByteArray& key)
{
    // A transaction of our own would be copied half-done.
    if (db.inTransaction())
        throw AppError(QStringLiteral("The vault is busy; try the backup again."));
    writeNewFileWhole(target, vaultSnapshot(db.handle()));
    try {
        checkVaultFile(target, key);
    } catch (const AppError& e) {
        QFile::remove(target);
        throw AppError(QStringLiteral("The backup %1 failed its check and was removed: %2")
                           .arg(QDir::toNativeSeparators(target), e.message()));
    }
}

QString backupVaultUnderFreeName(VaultConnection& db, const QString& folder, const QDateTime& localTime,
                                 const QByteArray& bareKey)
{
    // More backups than this within two seconds are no user's doing.
    constexpr int MostAttempts = 1000;
    for (int attempt = 1; attempt <= MostAttempts; ++attempt) {
        const QString target = QDir(folder).absoluteFilePath(backupFileName(localTime, attempt));
        if (QFileInfo::exists(target))
            continue;
        try {
            backupVaultUnderKey(db, target, bareKey);
            return target;
        } catch (const FileExistsError&) {
            // Taken between the look and the write: the next name.
        }
    }
    throw AppError(QStringLiteral("Cannot create a backup in %1: every name of this moment is taken.")
                       .arg(QDir::toNativeSeparators(folder)));
}
