#include "vault/vaultbackup.h"

#include "common/apperror.h"
#include "common/atomicfile.h"
#include "vault/vaultcipher.h"
#include "vault/vaultconnection.h"
#include "vault/vaultkey.h"
#include "vault/vaultsnapshot.h"

#include <QDir>
#include <QFile>

void backupVault(VaultConnection& db, const QString& target, const QString& vaultKey)
{
    // A protected vault's copy is checked under the key that opened it.
    backupVaultUnderKey(db, target, VaultKey::isRawKeyData(db.key()) ? db.key() : VaultCipher::bareVaultKey(vaultKey));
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
