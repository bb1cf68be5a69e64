// Two programs on one vault, as the user meets it in the window: another program holding the vault while
// Lockette starts, and a plain vault that the command line leaves for the window to encrypt.
#include "common/testsupport.h"

#include "app/startup.h"
#include "app/tfrmlogin.h"
#include "cli/cli.h"
#include "forms/main/tfrmpasswordmain.h"
#include "ui_tfrmlogin.h"
#include "ui_tfrmpasswordmain.h"
#include "vault/masterpassword.h"
#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"
#include "vault/vaultopen.h"
#include "vault/vaultprotection.h"
#include "vault/vaultquery.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

namespace {

const QString MasterPassword = QStringLiteral("two programs");

void clickLogin(const QString& typed)
{
    control<QLineEdit>(loginWindow(), "EdPass")->setText(typed);
    QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
}

// lockette-cli in this process, its master password given as the one line of input.
std::pair<int, QString> runCommandLine(const QStringList& arguments)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    cli::Console console;
    console.readSecret = [](const QString&) -> std::optional<QString> { return MasterPassword; };
    console.readLine = [](const QString&) -> std::optional<QString> { return std::nullopt; };
    console.out = &out;
    console.err = &err;
    const int status = cli::run(arguments, console);
    return {status, QString::fromUtf8(out.data() + err.data())};
}

// The helper process holding the vault in the middle of a save until release() or the end of the scope.
class HeldVault
{
public:
    explicit HeldVault(const QStringList& arguments)
    {
        m_holder.start(QStringLiteral(LOCK_HOLDER_PROGRAM), arguments);
        if (m_holder.waitForStarted() && m_holder.waitForReadyRead(60000))
            m_locked = m_holder.readLine() == QByteArray("locked\n");
    }
    ~HeldVault() { release(); }
    HeldVault(const HeldVault&) = delete;
    HeldVault& operator=(const HeldVault&) = delete;
    bool isLocked() const { return m_locked; }
    // Lets the helper finish its save; answers what it said on going.
    QByteArray release()
    {
        if (m_holder.state() == QProcess::NotRunning)
            return {};
        m_holder.write("\n");
        m_holder.closeWriteChannel();
        m_holder.waitForFinished(60000);
        return m_holder.readAllStandardOutput();
    }

private:
    QProcess m_holder;
    bool m_locked = false;
};

} // namespace

class TestSharedVault : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        closeAllMessageBoxes();
        endForms();
        setVaultBusyTimeoutForTests(0);
    }

    // A second program is in the middle of a save when Lockette starts: start-up and the login say the vault
    // is busy (not that it is no database), and once the other program has finished the next login gets
    // in, without a restart, to what it saved.
    void startWhileAnotherProgramSavesIsBusyAndTheNextLoginGetsIn()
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
        setVaultBusyTimeoutForTests(50);
        QProcess holder;
        holder.start(QStringLiteral(LOCK_HOLDER_PROGRAM), {folder.vaultPath()});
        QVERIFY2(holder.waitForStarted(), qPrintable(holder.errorString()));
        const auto release = qScopeGuard([&holder] {
            holder.write("\n");
            holder.closeWriteChannel();
            holder.waitForFinished(60000);
        });
        QVERIFY2(holder.waitForReadyRead(60000), "the helper never took the lock");
        QCOMPARE(holder.readLine(), QByteArray("locked\n"));

        startForms();
        QVERIFY(expectMessage(QMessageBox::Warning, vaultBusyMessage()));
        loginWindow()->show();
        QVERIFY2(!findMessageBox(200), "the login window reported the busy vault a second time");

        clickLogin(MasterPassword);
        QCOMPARE(answerMessageBox(), vaultBusyMessage());
        QVERIFY(!mainWindow()->isVisible());
        QVERIFY(loginWindow()->isVisible());

        holder.write("\n");
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(60000));
        QCOMPARE(holder.readAllStandardOutput(), QByteArray("released\n"));

        clickLogin(MasterPassword);
        QMessageBox* refusal = findMessageBox(300);
        QVERIFY2(!refusal, qPrintable(refusal ? refusal->text() : QString()));
        QVERIFY(mainWindow()->isVisible());
        QCOMPARE(ShownList("ListBoxWEB").count(), 200);

        restartAndLogIn(MasterPassword);
        QCOMPARE(ShownList("ListBoxWEB").count(), 200);
    }

    void protectedVaultHeldByAnotherProgramIsBusyNeverAWrongPassword_data()
    {
        QTest::addColumn<bool>("heldAtStartUp");
        QTest::newRow("held while Lockette starts") << true;
        QTest::newRow("held after Lockette started") << false;
    }

    // A protected vault's open is its password check, so a vault another program holds must not pass for a
    // wrong password: the login says the vault is busy, for the right password and a wrong one alike, and
    // once the other program has finished the right password gets in.
    void protectedVaultHeldByAnotherProgramIsBusyNeverAWrongPassword()
    {
        QFETCH(bool, heldAtStartUp);
        TempProgramFolder folder;
        {
            VaultConnection db;
            VaultQuery query(db);
            const QString key = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
            QCOMPARE(openVault(db, query, folder.vaultPath(), key), QStringLiteral("OK"));
            query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
            query.setText(QStringLiteral("pass"), HashMasterPassword(MasterPassword));
            query.execute();
            query.close();
            VaultProtection::protectVault(db, query, MasterPassword, key, folder.path() + QStringLiteral("Lockette"));
        }
        setVaultBusyTimeoutForTests(50);
        std::unique_ptr<HeldVault> holder;
        if (heldAtStartUp) {
            holder = std::make_unique<HeldVault>(QStringList{folder.vaultPath(), MasterPassword});
            QVERIFY2(holder->isLocked(), "the helper never took the lock");
        }
        startForms();
        if (heldAtStartUp) {
            QMessageBox* box = findMessageBox();
            QVERIFY(box);
            QCOMPARE(answerMessageBox(), vaultBusyMessage());
        } else {
            QVERIFY2(!findMessageBox(300), "start-up warned about a protected vault");
            holder = std::make_unique<HeldVault>(QStringList{folder.vaultPath(), MasterPassword});
            QVERIFY2(holder->isLocked(), "the helper never took the lock");
        }
        loginWindow()->show();

        for (const QString& typed : {MasterPassword, MasterPassword + QStringLiteral("x")}) {
            clickLogin(typed);
            QCOMPARE(answerMessageBox(), vaultBusyMessage());
            QVERIFY(!mainWindow()->isVisible());
        }

        QCOMPARE(holder->release(), QByteArray("released\n"));
        clickLogin(MasterPassword + QStringLiteral("x"));
        QCOMPARE(answerMessageBox(), QStringLiteral("Invalid password!"));
        clickLogin(MasterPassword);
        QMessageBox* refusal = findMessageBox(300);
        QVERIFY2(!refusal, qPrintable(refusal ? refusal->text() : QString()));
        QVERIFY(mainWindow()->isVisible());
        QCOMPARE(ShownList("ListBoxWEB").count(), 200);

        restartAndLogIn(MasterPassword);
        QCOMPARE(ShownList("ListBoxWEB").count(), 200);
    }

    // The command line refuses a plain vault beside the program and leaves it as it is; the window then
    // encrypts it as it always has, and afterwards the command line works on it.
    void plainVaultIsLeftByTheCommandLineForTheWindowToEncrypt()
    {
        TempProgramFolder folder;
        runSqlOnFile(folder.vaultPath(),
                     QStringLiteral("CREATE TABLE MASTERPASSWORD (pass Char(256) Not null, Name Char(200), "
                                    "Phone Char(100), EMAIL Char(400), Country Char(100), State Char(100), "
                                    "Province Char(100), City Char(200), Address Char(400), COMMENT CHAR(500));"
                                    "INSERT INTO MASTERPASSWORD (pass) VALUES ('%1');"
                                    "CREATE TABLE WEB (ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, NAME Char(200), "
                                    "URL char(700), EMAIL Char(400), USER Char(256), PASS Char(256), "
                                    "COMMENT CHAR(500)); INSERT INTO WEB (NAME) VALUES ('plain record')")
                         .arg(HashMasterPassword(MasterPassword)));
        const QByteArray before = fileBytes(folder.vaultPath());

        const auto [refused, refusal] = runCommandLine({"ls"});
        QCOMPARE(refused, cli::ExitError);
        QCOMPARE(refusal, QStringLiteral("%1 is a plain SQLite database, not a Lockette vault. Start Lockette once "
                                         "to encrypt it.\n")
                              .arg(folder.vaultPath()));
        QCOMPARE(fileBytes(folder.vaultPath()), before);

        restartAndLogIn(MasterPassword);
        QCOMPARE(ShownList("ListBoxWEB").count(), 1);
        QVERIFY(!fileBytes(folder.vaultPath()).startsWith("SQLite format 3"));
        endForms();

        const auto [listed, list] = runCommandLine({"ls", "web"});
        QCOMPARE(listed, cli::ExitOk);
        QVERIFY2(list.contains(QStringLiteral("\tplain record\t")), qPrintable(list));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return runTestObject<TestSharedVault>(argc, argv);
}

#include "tst_sharedvault.moc"
