// A child process for the tests of the protected vault's password change: opens the protected vault it is
// given with the old password, prints "ready", and changes the master password to the new one with a cache
// of a few pages, so that the rekey spills pages into the file early; prints "done" when the change is
// through. With a count of writes it stops inside the change instead (stoppingvfs.h) to be killed there.
#include "stoppingvfs.h"

#include "vault/vaultconnection.h"
#include "vault/vaultprotection.h"
#include "vault/vaultquery.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString vaultKey = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
    stopAfterVaultWrites(0);
    VaultConnection db;
    VaultQuery query(db);
    if (VaultProtection::openProtectedVault(db, query, path, vaultKey, QString::fromUtf8(argv[2])) !=
        VaultProtection::ProtectedOpen::Opened)
        return 3;
    db.execute("PRAGMA cache_size = 4");
    std::printf("ready\n");
    std::fflush(stdout);
    stopAfterVaultWrites(QString::fromLocal8Bit(argv[4]).toInt());
    VaultProtection::changeProtectedMasterPassword(db, query, QString::fromUtf8(argv[3]), vaultKey);
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}
