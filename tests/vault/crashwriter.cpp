// A child process for the crash test: opens the vault in the given folder, saves the given number
// of web records one after another, printing each record's name once its save has returned, then
// starts one more save that it never finishes: a transaction large enough that SQLite has already
// written pages into the vault file and kept the old ones in its journal. It prints "pending" and
// waits there to be killed.
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <unistd.h>

namespace {

void saveWeb(VaultQuery& query, const QString& name)
{
    query.close();
    query.setSql(QStringLiteral("insert into WEB (NAME, PASS, COMMENT) values (:Name, :Pass, :Comment)"));
    query.setText(QStringLiteral("Name"), name);
    query.setText(QStringLiteral("Pass"), QStringLiteral("secret of ") + name);
    query.setText(QStringLiteral("Comment"), QString(400, QLatin1Char('x')));
    query.execute();
    query.close();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLocal8Bit(argv[3]).toInt();
    VaultConnection db;
    VaultQuery query(db);
    if (openVault(db, query, QDir(folder).filePath(QStringLiteral("LOCKETTE.DB3")),
                  QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)) != QLatin1String("OK"))
        return 3;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1 %2").arg(prefix).arg(i);
        saveWeb(query, name);
        std::printf("%s\n", name.toUtf8().constData());
        std::fflush(stdout);
    }

    // A cache of a few pages makes SQLite spill the transaction into the vault file early.
    db.execute("PRAGMA cache_size = 4");
    db.execute("BEGIN IMMEDIATE");
    for (int i = 0; i < 400; ++i)
        saveWeb(query, QStringLiteral("%1 unfinished %2").arg(prefix).arg(i));
    std::printf("pending\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
