// A child process for the crash test: opens the vault in the given folder and saves web records one
// after another, printing each record's ID once its save has returned. It never stops by itself.
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    VaultConnection db;
    VaultQuery query(db);
    const QString path = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("LOCKETTE.DB3"));
    if (openVault(db, query, path, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)) != QLatin1String("OK"))
        return 3;
    for (qint64 i = 0;; ++i) {
        query.close();
        query.setSql(QStringLiteral("insert into WEB (NAME, PASS, COMMENT) values (:Name, :Pass, :Comment)"));
        query.setText(QStringLiteral("Name"), QStringLiteral("record %1").arg(i));
        query.setText(QStringLiteral("Pass"), QStringLiteral("secret %1").arg(i));
        query.setText(QStringLiteral("Comment"), QString(200, QLatin1Char('x')));
        query.execute();
        std::printf("%lld\n", static_cast<long long>(i));
        std::fflush(stdout);
    }
}
