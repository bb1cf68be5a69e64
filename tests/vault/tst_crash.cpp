// A crash loses nothing that was saved and never locks the user out. A child process saves records
// one by one, then is killed in the middle of a large save, leaving SQLite's journal beside a vault
// whose pages it has already begun to change. The program's own start-up must then open the vault,
// undo the unfinished save, and let the user in to every record that was saved.
#include "common/testsupport.h"

#include "app/startup.h"
#include "forms/main/tfrmpasswordmain.h"
#include "ui_tfrmpasswordmain.h"
#include "vault/masterpassword.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <csignal>

namespace {

const QString MasterPassword = QStringLiteral("crash-test master");

QSet<QString> webNamesShown()
{
    QSet<QString> names;
    for (const QString& text : ShownList("ListBoxWEB").texts())
        names.insert(text.section(QLatin1Char('\n'), 0, 0).mid(QStringLiteral("Name: ").size()));
    return names;
}

} // namespace

class TestCrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        closeAllMessageBoxes();
        endForms();
    }

    void killedMidSaveLosesNothingAndLetsTheUserIn()
    {
        TempProgramFolder folder;
        {
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, folder.vaultPath(), QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)),
                     QStringLiteral("OK"));
            query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
            query.setText(QStringLiteral("pass"), HashMasterPassword(MasterPassword));
            query.execute();
        }

        const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/crashwriter");
        const QString journal = folder.vaultPath() + QStringLiteral("-journal");
        QSet<QString> saved;
        for (int round = 0; round < 4; ++round) {
            QProcess child;
            child.start(writer, {folder.path(), QStringLiteral("round%1").arg(round), QString::number(3 + 7 * round)});
            QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
            QByteArray pending;
            bool unfinished = false;
            while (!unfinished) {
                QVERIFY2(child.waitForReadyRead(30000), "the writer stopped reporting saves");
                pending += child.readAllStandardOutput();
                qsizetype newline;
                while ((newline = pending.indexOf('\n')) >= 0) {
                    const QString line = QString::fromUtf8(pending.left(newline));
                    pending.remove(0, newline + 1);
                    if (line == QLatin1String("pending"))
                        unfinished = true;
                    else
                        saved.insert(line);
                }
            }
            QVERIFY2(QFileInfo(journal).size() > 0, "the unfinished save left no journal: the test shows nothing");
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
            child.waitForFinished();

            // The program as the user starts it next: no warning, and the login lets them in.
            restartAndLogIn(MasterPassword);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(webNamesShown(), saved);
            QVERIFY(!QFileInfo::exists(journal));

            vaultQuery().setSql(QStringLiteral("PRAGMA integrity_check"));
            vaultQuery().open();
            QCOMPARE(vaultQuery().firstFieldText(), QStringLiteral("ok"));
            vaultQuery().close();
            endForms();
        }
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return runTestObject<TestCrash>(argc, argv);
}

#include "tst_crash.moc"
