// A vault protected by its master password, as the user meets it: start-up says nothing, the login opens the
// file with the typed password (a wrong one gets the usual refusal), a master password change cut off inside
// its rekey is explained, and the command line opens the vault with the password it reads.
#include "common/coretestsupport.h"
#include "common/testsupport.h"

#include "app/sessionlock.h"
#include "app/startup.h"
#include "app/tfrmlogin.h"
#include "forms/editors/tfrmedit.h"
#include "forms/editors/tfrmmasterpassword.h"
#include "forms/main/tfrmpasswordmain.h"
#include "platform/messages.h"
#include "records/editrules.h"
#include "records/recordkinds.h"
#include "ui_tfrmlogin.h"
#include "ui_tfrmmasterpassword.h"
#include "ui_tfrmpasswordmain.h"
#include "vault/masterpassword.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultprotection.h"
#include "vault/vaultquery.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>

#include <csignal>
#include <tuple>
#include <utility>

namespace {

const QString Password = QStringLiteral("protected master");
constexpr int Rows = 200;

void makeVault(const TempProgramFolder& folder, bool isProtected = true)
{
    VaultConnection db;
    VaultQuery query(db);
    QCOMPARE(openVault(db, query, folder.vaultPath(), QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)),
             QStringLiteral("OK"));
    VaultTransaction transaction(db);
    for (int i = 0; i < Rows; ++i) {
        query.close();
        query.setSql(QStringLiteral("insert into WEB (NAME, PASS, COMMENT) values (:n, 'secret', :c)"));
        query.setText(QStringLiteral("n"), QStringLiteral("site %1").arg(i));
        query.setText(QStringLiteral("c"), QString(400, QLatin1Char('x')));
        query.execute();
    }
    query.close();
    query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
    query.setText(QStringLiteral("pass"), HashMasterPassword(Password));
    query.execute();
    query.close();
    transaction.commit();
    if (isProtected)
        VaultProtection::protectVault(db, query, Password, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY),
                                      folder.path() + QStringLiteral("Lockette"));
}

// Runs lockette-cli on the folder's vault with `input` as its input, a line each; answers its exit code and output.
std::pair<int, QString> runCli(const TempProgramFolder& folder, const QStringList& arguments, const QString& password)
{
    QProcess cli;
    cli.start(QStringLiteral(LOCKETTE_CLI_PROGRAM_PATH),
              QStringList{QStringLiteral("--vault"), folder.vaultPath()} + arguments);
    cli.write(password.toUtf8() + '\n');
    cli.closeWriteChannel();
    if (!cli.waitForFinished(60000))
        return {-1, QStringLiteral("lockette-cli did not finish")};
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError())};
}

QString logInWith(const QString& password)
{
    loginWindow()->show();
    control<QLineEdit>(loginWindow(), "EdPass")->setText(password);
    QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
    return answerMessageBox();
}

// Chooses the main window's protection entry ("LProtect" or "LUnprotect"), answers its question with `answer`
// and, after a Yes, types `password` into the dialog that asks for it; answers the last message box's text.
QString protectFromMenu(const QString& entry, QMessageBox::StandardButton answer, const QString& password)
{
    mainWindow()->menuEntryClick(mainWindow()->menuEntry(entry));
    const QString question = answerMessageBox(answer);
    if (answer != QMessageBox::Yes)
        return question;
    auto* dialog = mainWindow()->findChild<QDialog*>(QStringLiteral("DlgProtectPassword"));
    if (!dialog)
        return QStringLiteral("no password dialog");
    dialog->findChild<QLineEdit*>(QStringLiteral("EdProtectPass"))->setText(password);
    dialog->accept();
    return answerMessageBox();
}

// The backup a menu's protect or unprotect names in its message.
QString backupNamedIn(const QString& message)
{
    return message.section(QLatin1Char('\n'), 0, 0).mid(QStringLiteral("Backup: ").size());
}

} // namespace

class TestProtectedVault : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        closeAllMessageBoxes();
        endForms();
    }

    void loginOpensTheProtectedVault()
    {
        TempProgramFolder folder;
        makeVault(folder);
        QVERIFY(!QTest::currentTestFailed());

        startForms();
        QVERIFY2(!findMessageBox(300), "start-up warned about a protected vault");
        loginWindow()->show();
        QVERIFY(!control<QToolButton>(loginWindow(), "SBMasterPass")->isEnabled());
        QCOMPARE(logInWith(Password + 'x'), QStringLiteral("Invalid password!"));
        QVERIFY(!mainWindow()->isVisible());

        // The refusal leaves the vault waiting for the right password, which then opens it.
        control<QLineEdit>(loginWindow(), "EdPass")->setText(Password);
        QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
        QVERIFY2(!findMessageBox(300), "the right password was refused");
        QVERIFY(mainWindow()->isVisible());
        QCOMPARE(ShownList("ListBoxWEB").count(), Rows);
        endForms();

        restartAndLogIn(Password);
        QCOMPARE(ShownList("ListBoxWEB").count(), Rows);
    }

    void cutOffChangeTellsThatThePreviousPasswordOpens()
    {
        TempProgramFolder folder;
        makeVault(folder);
        QVERIFY(!QTest::currentTestFailed());
        const QString next = QStringLiteral("the next password");
        QProcess child;
        child.start(QStringLiteral(CHANGECHILD_PROGRAM), {folder.vaultPath(), Password, next, QStringLiteral("40")});
        QByteArray out;
        while (!out.contains("pending") && child.waitForReadyRead(60000))
            out += child.readAllStandardOutput();
        QVERIFY2(out.contains("pending"), out.constData());
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();

        startForms();
        QVERIFY(!findMessageBox(300));
        QCOMPARE(logInWith(next), QStringLiteral("The last change of the master password did not finish: your "
                                                 "previous master password opens the vault."));
        restartAndLogIn(Password);
        QCOMPARE(ShownList("ListBoxWEB").count(), Rows);
    }

    // The lock closes a protected vault's connection and forgets its key; the login opens it again.
    void lockForgetsTheKey()
    {
        TempProgramFolder folder;
        makeVault(folder);
        QVERIFY(!QTest::currentTestFailed());
        restartAndLogIn(Password);
        VaultConnection& db = recordStore().connection();
        QVERIFY(db.isOpen());
        sessionLock()->requestLock();
        QVERIFY(loginWindow()->isVisible());
        QVERIFY(!db.isOpen());
        QVERIFY(!db.isConfigured());
        QVERIFY(db.key().isEmpty());
        QCOMPARE(db.awaitedPath(), folder.vaultPath());

        QCOMPARE(logInWith(Password + 'x'), QStringLiteral("Invalid password!"));
        control<QLineEdit>(loginWindow(), "EdPass")->setText(Password);
        QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
        QVERIFY2(!findMessageBox(300), "the unlock was refused");
        QVERIFY(mainWindow()->isVisible());
        QCOMPARE(ShownList("ListBoxWEB").count(), Rows);
    }

    // The personal info form rekeys the file to a new master password; the same password only saves the row.
    void personalInfoFormChangesThePassword()
    {
        TempProgramFolder folder;
        makeVault(folder);
        QVERIFY(!QTest::currentTestFailed());
        const QByteArray salt = fileBytes(folder.vaultPath()).left(16);
        restartAndLogIn(Password);
        const QString next = QStringLiteral("a brand new master");
        for (const QString& password : {Password, next}) {
            masterPasswordForm()->show();
            control<QLineEdit>(masterPasswordForm(), "EdPass")->setText(password);
            control<QLineEdit>(masterPasswordForm(), "EdConfirmPass")->setText(password);
            control<QLineEdit>(masterPasswordForm(), "EdName")->setText(QStringLiteral("Owner"));
            QTest::mouseClick(control<QToolButton>(masterPasswordForm(), "SpeedButton1"), Qt::LeftButton);
            QVERIFY2(!findMessageBox(300), "the form reported a failure");
        }
        restartAndLogIn(next);
        QCOMPARE(ShownList("ListBoxWEB").count(), Rows);
        QCOMPARE(fileBytes(folder.vaultPath()).left(16), salt);
        endForms();
        startForms();
        QCOMPARE(logInWith(Password), QStringLiteral("Invalid password!"));
    }

    // Another Lockette program protects the vault, and later removes the protection, while the window is logged
    // in: the window notices at its next read of the vault, or by its watch on the file, says so and goes to the
    // login, which opens the vault as it now is; the record being typed comes back after the login, unsaved.
    void keyChangedByAnotherProgramLeadsToTheLogin()
    {
        TempProgramFolder folder;
        makeVault(folder, false);
        QVERIFY(!QTest::currentTestFailed());
        const QString changed = QStringLiteral(
            "The vault's master password protection was changed by another Lockette program; log in again.");
        restartAndLogIn(Password);
        recordEditor()->open(RecordKind::Web, ActionAdd, -1);
        QVERIFY(recordEditor()->isVisible());
        control<QLineEdit>(recordEditor(), "EdName")->setText(QStringLiteral("typed before"));

        auto [code, output] = runCli(folder, {QStringLiteral("protect")}, Password);
        QVERIFY2(code == 0, qPrintable(output));
        // Its stamp counts two seconds: moved aside, it leaves the name free for the next backup.
        QVERIFY(QFile::rename(backupNamedIn(output), folder.path() + QStringLiteral("protect backup.DB3")));
        // The next read of the vault finds the file under another key.
        guarded([] { mainWindow()->reloadList(RecordKind::Web); });
        QTRY_VERIFY(loginWindow()->isVisible());
        QCOMPARE(answerMessageBox(), changed);
        QVERIFY(!mainWindow()->isVisible());
        QVERIFY(!recordEditor()->isVisible());
        QCOMPARE(logInWith(Password + 'x'), QStringLiteral("Invalid password!"));
        control<QLineEdit>(loginWindow(), "EdPass")->setText(Password);
        QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
        QVERIFY2(!findMessageBox(300), "the login after the protection was refused");
        QVERIFY(mainWindow()->isVisible());
        QCOMPARE(ShownList("ListBoxWEB").count(), Rows);
        QVERIFY(recordEditor()->isVisible());
        QCOMPARE(control<QLineEdit>(recordEditor(), "EdName")->text(), QStringLiteral("typed before"));
        recordEditor()->close();

        std::tie(code, output) = runCli(folder, {QStringLiteral("unprotect")}, Password);
        QVERIFY2(code == 0, qPrintable(output));
        // Nothing is read now: the watch on the vault file notices.
        QTRY_VERIFY_WITH_TIMEOUT(loginWindow()->isVisible(), 10000);
        QCOMPARE(answerMessageBox(), changed);
        control<QLineEdit>(loginWindow(), "EdPass")->setText(Password);
        QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
        QVERIFY2(!findMessageBox(300), "the right password was refused after the protection was removed");
        QVERIFY(mainWindow()->isVisible());
        QCOMPARE(ShownList("ListBoxWEB").count(), Rows);
        QVERIFY(!VaultProtection::looksProtected(folder.vaultPath(), QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)));

        restartAndLogIn(Password);
        QCOMPARE(ShownList("ListBoxWEB").count(), Rows);
    }

    void commandLineOpensTheProtectedVault_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("answer");
        QTest::newRow("right") << Password << 0 << "site 199";
        QTest::newRow("wrong") << "not it" << 1 << "Invalid password!";
    }

    void commandLineOpensTheProtectedVault()
    {
        QFETCH(QString, password);
        QFETCH(int, exitCode);
        QFETCH(QString, answer);
        TempProgramFolder folder;
        makeVault(folder);
        QVERIFY(!QTest::currentTestFailed());
        const auto [code, output] = runCli(folder, {QStringLiteral("ls"), QStringLiteral("web")}, password);
        QCOMPARE(code, exitCode);
        QVERIFY2(output.contains(answer), qPrintable(output));
    }

    void commandLineChecksAProtectedBackup_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output"); // standard output, then standard error
        const QString asked = QStringLiteral("This backup is protected by the master password it was made with.\n");
        QTest::newRow("the password it was made with")
            << Password << 0 << "Integrity check: ok\nTables and columns: ok\n" + asked;
        QTest::newRow("another password") << "not it" << 1 << asked + "Invalid password!\n";
    }

    // check reads the password of a file the vault key does not open, as every command reads it; the file
    // is never changed.
    void commandLineChecksAProtectedBackup()
    {
        QFETCH(QString, password);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        TempProgramFolder folder;
        makeVault(folder);
        QVERIFY(!QTest::currentTestFailed());
        // A backup is the vault file byte for byte.
        const QString backup = folder.path() + QStringLiteral("backup.DB3");
        QVERIFY(QFile::copy(folder.vaultPath(), backup));
        const QByteArray before = fileBytes(backup);

        const auto [code, written] =
            runCli(folder, {QStringLiteral("check"), QStringLiteral("--vault"), backup}, password);
        QCOMPARE(code, exitCode);
        QCOMPARE(written, output);
        QCOMPARE(fileBytes(backup), before);
    }

    // lockette-cli protect and unprotect: a backup first, its path printed; the window opens the result.
    void commandLineProtectsAndUnprotects()
    {
        TempProgramFolder folder;
        makeVault(folder, false);
        QVERIFY(!QTest::currentTestFailed());
        const QString vaultKey = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
        QCOMPARE(runCli(folder, {QStringLiteral("protect")}, Password + 'x'),
                 std::make_pair(1, QStringLiteral("Invalid password!\n")));
        QVERIFY(!VaultProtection::looksProtected(folder.vaultPath(), vaultKey));

        auto [code, output] = runCli(folder, {QStringLiteral("protect")}, Password);
        QVERIFY2(code == 0, qPrintable(output));
        const QString backup = output.section(QLatin1Char('\n'), 0, 0).mid(QStringLiteral("Backup: ").size());
        QVERIFY2(backup.startsWith(folder.path() + QStringLiteral("Lockette/LOCKETTE_")), qPrintable(output));
        QVERIFY(!VaultProtection::looksProtected(backup, vaultKey));
        QVERIFY(VaultProtection::looksProtected(folder.vaultPath(), vaultKey));
        // Its stamp counts two seconds: moved aside, it leaves the name free for the next backup.
        QVERIFY(QFile::rename(backup, folder.path() + QStringLiteral("first backup.DB3")));
        restartAndLogIn(Password);
        QCOMPARE(ShownList("ListBoxWEB").count(), Rows);
        endForms();

        std::tie(code, output) = runCli(folder, {QStringLiteral("unprotect")}, Password);
        QVERIFY2(code == 0, qPrintable(output));
        const QString protectedBackup = output.section(QLatin1Char('\n'), 0, 0).mid(QStringLiteral("Backup: ").size());
        QVERIFY(VaultProtection::looksProtected(protectedBackup, vaultKey));
        QVERIFY(!VaultProtection::looksProtected(folder.vaultPath(), vaultKey));
        restartAndLogIn(Password);
        QCOMPARE(ShownList("ListBoxWEB").count(), Rows);
    }

    // The menu shows the protection entry that fits the vault each time it opens; none without a master password.
    void menuOffersTheFittingProtectionEntry_data()
    {
        QTest::addColumn<QString>("start"); // "none", "classic" or "protected"
        QTest::addColumn<bool>("protectShown");
        QTest::addColumn<bool>("unprotectShown");
        QTest::newRow("no master password") << "none" << false << false;
        QTest::newRow("unprotected vault") << "classic" << true << false;
        QTest::newRow("protected vault") << "protected" << false << true;
    }

    void menuOffersTheFittingProtectionEntry()
    {
        QFETCH(QString, start);
        QFETCH(bool, protectShown);
        QFETCH(bool, unprotectShown);
        TempProgramFolder folder;
        makeVault(folder, start == QLatin1String("protected"));
        QVERIFY(!QTest::currentTestFailed());
        restartAndLogIn(Password);
        // The login asks for a master password first; the row may still go while the window is open.
        if (start == QLatin1String("none"))
            runSql(QStringLiteral("delete from MASTERPASSWORD"));
        QTest::mouseClick(control<QToolButton>(mainWindow(), "SpeedButton1"), Qt::LeftButton);
        QVERIFY(control<QListWidget>(mainWindow(), "CBIzbor")->isVisible());
        QCOMPARE(!mainWindow()->menuEntry(QStringLiteral("LProtect"))->isHidden(), protectShown);
        QCOMPARE(!mainWindow()->menuEntry(QStringLiteral("LUnprotect"))->isHidden(), unprotectShown);
        QCOMPARE(mainWindow()->menuEntry(QStringLiteral("LProtect"))->text(),
                 QStringLiteral("Protect vault with master password\u2026"));
        QCOMPARE(mainWindow()->menuEntry(QStringLiteral("LUnprotect"))->text(),
                 QStringLiteral("Remove master password protection\u2026"));
        // The entries before them are kept, in their order.
        QCOMPARE(control<QListWidget>(mainWindow(), "CBIzbor")->item(6)->text(), QStringLiteral("About"));
        if (!protectShown)
            return;
        QTest::mouseClick(control<QToolButton>(mainWindow(), "SpeedButton1"), Qt::LeftButton);
        QVERIFY(!control<QListWidget>(mainWindow(), "CBIzbor")->isVisible());
        const QString message = protectFromMenu(QStringLiteral("LProtect"), QMessageBox::Yes, Password);
        QVERIFY2(message.startsWith(QStringLiteral("Backup: ")), qPrintable(message));
        QTest::mouseClick(control<QToolButton>(mainWindow(), "SpeedButton1"), Qt::LeftButton);
        QVERIFY(mainWindow()->menuEntry(QStringLiteral("LProtect"))->isHidden());
        QVERIFY(!mainWindow()->menuEntry(QStringLiteral("LUnprotect"))->isHidden());
    }

    // Protect from the menu, then remove the protection: a stamped backup each time, named in the message, and
    // the next start opens the vault with every record.
    void menuProtectsAndUnprotects()
    {
        TempProgramFolder folder;
        makeVault(folder, false);
        QVERIFY(!QTest::currentTestFailed());
        const QString vaultKey = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
        restartAndLogIn(Password);
        QString message = protectFromMenu(QStringLiteral("LProtect"), QMessageBox::Yes, Password);
        QVERIFY2(message.endsWith(QStringLiteral("The vault is now protected by its master password.")),
                 qPrintable(message));
        const QString backup = backupNamedIn(message);
        QVERIFY2(backup.startsWith(folder.path() + QStringLiteral("Lockette/LOCKETTE_")), qPrintable(message));
        QVERIFY(!VaultProtection::looksProtected(backup, vaultKey));
        QVERIFY(VaultProtection::looksProtected(folder.vaultPath(), vaultKey));
        // The window goes on with the rekeyed vault.
        QCOMPARE(ShownList("ListBoxWEB").count(), Rows);
        // Its stamp counts two seconds: moved aside, it leaves the name free for the next backup.
        QVERIFY(QFile::rename(backup, folder.path() + QStringLiteral("first backup.DB3")));
        endForms();
        restartAndLogIn(Password);
        QCOMPARE(ShownList("ListBoxWEB").count(), Rows);

        message = protectFromMenu(QStringLiteral("LUnprotect"), QMessageBox::Yes, Password);
        QVERIFY2(message.endsWith(QStringLiteral("The vault is no longer protected by its master password.")),
                 qPrintable(message));
        QVERIFY(VaultProtection::looksProtected(backupNamedIn(message), vaultKey));
        QVERIFY(!VaultProtection::looksProtected(folder.vaultPath(), vaultKey));
        endForms();
        restartAndLogIn(Password);
        QCOMPARE(ShownList("ListBoxWEB").count(), Rows);
    }

    // A No at the question, or a wrong password, leaves the file as it was, byte for byte.
    void menuRefusalChangesNothing_data()
    {
        QTest::addColumn<bool>("isProtected");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<QString>("message");
        QTest::newRow("protect, no") << false << false << "Protect the vault with your master password?";
        QTest::newRow("protect, wrong password") << false << true << "Invalid password!";
        QTest::newRow("unprotect, no") << true << false << "Remove the master password protection?";
        QTest::newRow("unprotect, wrong password") << true << true << "Invalid password!";
    }

    void menuRefusalChangesNothing()
    {
        QFETCH(bool, isProtected);
        QFETCH(bool, answerYes);
        QFETCH(QString, message);
        TempProgramFolder folder;
        makeVault(folder, isProtected);
        QVERIFY(!QTest::currentTestFailed());
        restartAndLogIn(Password);
        const QByteArray before = fileBytes(folder.vaultPath());
        const QString shown = protectFromMenu(isProtected ? QStringLiteral("LUnprotect") : QStringLiteral("LProtect"),
                                              answerYes ? QMessageBox::Yes : QMessageBox::No, Password + 'x');
        QVERIFY2(shown.startsWith(message), qPrintable(shown));
        QVERIFY(!mainWindow()->findChild<QDialog*>(QStringLiteral("DlgProtectPassword")));
        QVERIFY(fileBytes(folder.vaultPath()) == before);
        QCOMPARE(ShownList("ListBoxWEB").count(), Rows);
    }

    // lockette-cli passwd: sets a first master password, changes one, and rekeys a protected vault.
    void commandLineChangesThePassword_data()
    {
        QTest::addColumn<QString>("start"); // "none", "classic" or "protected"
        QTest::newRow("no master password yet") << "none";
        QTest::newRow("unprotected vault") << "classic";
        QTest::newRow("protected vault") << "protected";
    }

    void commandLineChangesThePassword()
    {
        QFETCH(QString, start);
        TempProgramFolder folder;
        makeVault(folder, start == QLatin1String("protected"));
        QVERIFY(!QTest::currentTestFailed());
        if (start == QLatin1String("none"))
            runSqlOnFile(folder.vaultPath(), QStringLiteral("delete from MASTERPASSWORD"),
                         QByteArrayLiteral(LOCKETTE_DEFAULT_VAULT_KEY));
        const QString next = QStringLiteral("passwd's new one");
        const QString input = start == QLatin1String("none") ? next : Password + '\n' + next;
        const auto [code, output] = runCli(folder, {QStringLiteral("passwd")}, input);
        QVERIFY2(code == 0, qPrintable(output));
        QVERIFY2(output.contains(start == QLatin1String("none") ? QStringLiteral("The master password was set.")
                                                                : QStringLiteral("The master password was changed.")),
                 qPrintable(output));
        QCOMPARE(runCli(folder, {QStringLiteral("ls"), QStringLiteral("web")}, Password).first, 1);
        restartAndLogIn(next);
        QCOMPARE(ShownList("ListBoxWEB").count(), Rows);
        QCOMPARE(VaultProtection::looksProtected(folder.vaultPath(), QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)),
                 start == QLatin1String("protected"));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return runTestObject<TestProtectedVault>(argc, argv);
}

#include "tst_protectedvault.moc"
