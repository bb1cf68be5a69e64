// A crash loses nothing that was saved: a child process saves records one by one and is killed
// at a random moment; the vault must open afterwards and hold every record reported saved.
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestCrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedWriterLosesNoSavedRecord()
    {
        QTemporaryDir dir;
        const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/crashwriter");
        for (int round = 0; round < 5; ++round) {
            QProcess child;
            child.start(writer, {dir.path()});
            QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));

            // Let it save a random number of records, then kill it without warning.
            const int target = QRandomGenerator::global()->bounded(1, 60);
            QSet<QString> saved;
            QByteArray pending;
            while (saved.size() < target) {
                QVERIFY2(child.waitForReadyRead(20000), "the writer stopped reporting saves");
                pending += child.readAllStandardOutput();
                qsizetype newline;
                while ((newline = pending.indexOf('\n')) >= 0) {
                    saved.insert(QStringLiteral("record %1").arg(QString::fromLatin1(pending.left(newline))));
                    pending.remove(0, newline + 1);
                }
            }
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
            child.waitForFinished();
            pending += child.readAllStandardOutput();
            for (const QByteArray& line : pending.split('\n')) {
                if (!line.isEmpty())
                    saved.insert(QStringLiteral("record %1").arg(QString::fromLatin1(line)));
            }

            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, dir.filePath(QStringLiteral("LOCKETTE.DB3")),
                               QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)),
                     QStringLiteral("OK"));
            query.setSql(QStringLiteral("select NAME from WEB"));
            query.open();
            QSet<QString> stored;
            for (; !query.eof(); query.next())
                stored.insert(query.fieldText(QStringLiteral("NAME")));
            query.close();
            query.setSql(QStringLiteral("PRAGMA integrity_check"));
            query.open();
            QCOMPARE(query.fieldText(QStringLiteral("integrity_check")), QStringLiteral("ok"));
            query.close();
            for (const QString& name : saved)
                QVERIFY2(stored.contains(name), qPrintable(name + QStringLiteral(" was reported saved but is lost")));
            // Clear for the next round, so each round checks its own saves.
            query.setSql(QStringLiteral("delete from WEB"));
            query.execute();
        }
    }
};

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
