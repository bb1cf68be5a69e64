// A child process for the tests of two programs on one vault: opens the vault file it is given with the
// program's key and begins a save large enough that SQLite has already written pages into the file, as a
// commit does. It then holds the vault's exclusive lock, prints "locked" and waits for a line on its
// standard input; with that line it finishes the save, prints "released" and ends. A second argument is
// the master password of a protected vault, which opens it.
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultprotection.h"
#include "vault/vaultquery.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    VaultConnection db;
    VaultQuery query(db);
    const QString key = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
    if (openVault(db, query, path, key) != QLatin1String("OK"))
        return 3;
    if (argc > 2 && VaultProtection::openProtectedVault(db, query, path, key, QString::fromLocal8Bit(argv[2])) !=
                        VaultProtection::ProtectedOpen::Opened)
        return 4;

    // A cache of a few pages makes SQLite spill the save into the vault file early, which takes the
    // exclusive lock: no other connection can read until the save ends.
    db.execute("PRAGMA cache_size = 4");
    db.execute("BEGIN IMMEDIATE");
    for (int i = 0; i < 200; ++i) {
        query.close();
        query.setSql(QStringLiteral("insert into WEB (NAME, COMMENT) values (:Name, :Comment)"));
        query.setText(QStringLiteral("Name"), QStringLiteral("held %1").arg(i));
        query.setText(QStringLiteral("Comment"), QString(400, QLatin1Char('x')));
        query.execute();
    }
    std::printf("locked\n");
    std::fflush(stdout);

    std::string line;
    std::getline(std::cin, line);
    db.commit();
    std::printf("released\n");
    std::fflush(stdout);
    return 0;
}
