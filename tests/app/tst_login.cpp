// The login window: first start, wrong and right passwords, the legacy clear password, an
// unopened vault, the keyboard and the phone's permission answer.
#include "common/testsupport.h"

#include "app/startup.h"
#include "app/tfrmlogin.h"
#include "common/apppaths.h"
#include "forms/editors/tfrmmasterpassword.h"
#include "forms/main/tfrmpasswordmain.h"
#include "vault/masterpassword.h"

#include "ui_tfrmlogin.h"

#include <QScopeGuard>
#include <QTest>

// Drives the login window through its real widgets with simulated keys and clicks, and judges the
// outcome by message boxes, by which windows are visible and by what the MASTERPASSWORD table
// holds afterwards. The helpers below write and read that table through the one shared
// vaultQuery(). Tests that need a password store it before they show the window, because the
// window decides on showing whether its master password button is enabled. A fresh FormsFixture
// surrounds each test, except that the unopened vault test replaces it with its own start-up.
Q_DECLARE_METATYPE(QList<PermissionState>)

namespace {

// Runs one statement that returns no rows. The query is shared with the program's own code, so it
// is closed before its SQL is changed and closed again afterwards.
void run(const QString& sql, const QString& pass = {})
{
    VaultQuery& query = vaultQuery();
    query.close();
    query.setSql(sql);
    // Null means that the statement has no :pass parameter. An empty but non-null string is still
    // bound, which lets a test store an empty password.
    if (!pass.isNull())
        query.setText(QStringLiteral("pass"), pass);
    query.execute();
    query.close();
}

// Deletes first, so that the table holds exactly one row however often this is called.
void storePassword(const QString& pass)
{
    run(QStringLiteral("delete from MASTERPASSWORD"));
    run(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"), pass);
}

QString storedPassword()
{
    VaultQuery& query = vaultQuery();
    query.close();
    query.setSql(QStringLiteral("select pass from MASTERPASSWORD"));
    query.open();
    // The marker keeps a table without rows apart from a row whose password is empty.
    const QString pass = query.eof() ? QStringLiteral("<no row>") : query.fieldText(QStringLiteral("pass"));
    query.close();
    return pass;
}

// A failed QVERIFY in here records the failure but returns only from this helper; the calling test
// runs on.
void showLogin()
{
    loginWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(loginWindow()));
}

// Types into the password field as a user would and presses the login button.
void logIn(const QString& typed)
{
    // A refused password stays in the field, so without clearing it a second attempt would be
    // appended to the first.
    control<QLineEdit>(loginWindow(), "EdPass")->clear();
    QTest::keyClicks(control<QLineEdit>(loginWindow(), "EdPass"), typed);
    QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
}

} // namespace

// Qt Test runs init and cleanup around every data row, not just around every function. A slot
// ending in _data fills the table for the slot of the same name, whose QFETCH names and types must
// match the columns.
class TestLogin : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that a test can end the fixture early and start the forms under other
    // conditions.
    std::unique_ptr<FormsFixture> m_forms;

private slots:
    void init()
    {
        m_forms = std::make_unique<FormsFixture>();
        // A box left over from start-up would be taken for the one a test is waiting for.
        QVERIFY(!findMessageBox(0));
    }

    // Also correct when the test has already dropped the fixture, since resetting an empty pointer
    // does nothing.
    void cleanup() { m_forms.reset(); }

    void windowIsShortenedByItsHiddenTitleBar()
    {
        showLogin();
        QCOMPARE(loginWindow()->windowTitle(), QStringLiteral("Login"));
        QVERIFY(control<QFrame>(loginWindow(), "StatusBar")->isHidden());
        // The height is 152 less 40 plus 10, which is 122.
        QCOMPARE(loginWindow()->size(), QSize(340, 152 - 40 + 10));
        QCOMPARE(loginWindow()->focusWidget(), control<QLineEdit>(loginWindow(), "EdPass"));
        QCOMPARE(control<QLineEdit>(loginWindow(), "EdPass")->echoMode(), QLineEdit::Password);
        QCOMPARE(control<QLineEdit>(loginWindow(), "EdPass")->maxLength(), 256);
        // Shown again, it keeps its size.
        loginWindow()->hide();
        showLogin();
        // If the shortening were applied on each show, the second one would give 122 - 40 + 10 =
        // 92.
        QCOMPARE(loginWindow()->size(), QSize(340, 122));
    }

    // A missing row, an empty password and one made only of white space must all count as no
    // master password.
    void withoutMasterPasswordSendsUserToPersonalInfo_data()
    {
        QTest::addColumn<bool>("hasRow");
        QTest::addColumn<QString>("stored");
        QTest::newRow("new vault") << false << QString();
        // Built from a literal because a default QString is null, and run() would then leave :pass
        // unbound.
        QTest::newRow("empty") << true << QString(QLatin1String(""));
        QTest::newRow("blanks only") << true << QStringLiteral("   ");
        QTest::newRow("blanks and control characters") << true << QStringLiteral(" \t\r\n ");
    }

    void withoutMasterPasswordSendsUserToPersonalInfo()
    {
        QFETCH(bool, hasRow);
        QFETCH(QString, stored);
        if (hasRow)
            storePassword(stored);
        showLogin();
        QVERIFY(control<QToolButton>(loginWindow(), "SBMasterPass")->isEnabled());

        logIn(QStringLiteral("anything"));
        QMessageBox* box = findMessageBox();
        QVERIFY(box);
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QVERIFY(!masterPasswordForm()->isVisible()); // only once the box is closed
        QCOMPARE(answerMessageBox(), QStringLiteral("Please set master password!"));
        // Polls, because the form may appear only after control returns to the event loop.
        QTRY_VERIFY(masterPasswordForm()->isVisible());
        QCOMPARE(masterPasswordForm()->windowModality(), Qt::ApplicationModal);
        QVERIFY(loginWindow()->isVisible());
        QVERIFY(!mainWindow()->isVisible());
    }

    void masterPasswordButtonOpensPersonalInfoOnlyBeforeOneIsSet()
    {
        showLogin();
        QVERIFY(control<QToolButton>(loginWindow(), "SBMasterPass")->isEnabled());
        QTest::mouseClick(control<QToolButton>(loginWindow(), "SBMasterPass"), Qt::LeftButton);
        QTRY_VERIFY(masterPasswordForm()->isVisible());
        QVERIFY(!findMessageBox(0));
        masterPasswordForm()->close();

        // The state is decided when the window is shown.
        storePassword(HashMasterPassword(QStringLiteral("Secret1")));
        // Still enabled although a password is now stored, since the window has not been shown
        // again.
        QVERIFY(control<QToolButton>(loginWindow(), "SBMasterPass")->isEnabled());
        loginWindow()->hide();
        showLogin();
        QVERIFY(!control<QToolButton>(loginWindow(), "SBMasterPass")->isEnabled());
    }

    void refusesWrongPassword_data()
    {
        QTest::addColumn<bool>("hashed");
        QTest::addColumn<QString>("typed");
        // Four near misses are tried against both storage forms, giving eight rows; the ninth,
        // below, applies only to a hash.
        for (const bool hashed : {true, false}) {
            const char* form = hashed ? "hashed" : "clear";
            QTest::addRow("%s, letter case", form) << hashed << QStringLiteral("secret1");
            QTest::addRow("%s, trailing blank", form) << hashed << QStringLiteral("Secret1 ");
            QTest::addRow("%s, leading blank", form) << hashed << QStringLiteral(" Secret1");
            QTest::addRow("%s, empty", form) << hashed << QString();
        }
        // A placeholder for the test to replace with the very string it stored, so the row does
        // not depend on hashing twice giving the same result.
        QTest::addRow("the stored hash itself") << true << QStringLiteral("<hash>");
    }

    void refusesWrongPassword()
    {
        QFETCH(bool, hashed);
        QFETCH(QString, typed);
        const QString stored = hashed ? HashMasterPassword(QStringLiteral("Secret1")) : QStringLiteral("Secret1");
        if (typed == QLatin1String("<hash>"))
            typed = stored;
        storePassword(stored);
        showLogin();
        QVERIFY(!control<QToolButton>(loginWindow(), "SBMasterPass")->isEnabled());

        logIn(typed);
        QVERIFY(expectMessage(QMessageBox::Critical, QStringLiteral("Invalid password!")));
        QCOMPARE(loginWindow()->focusWidget(), control<QLineEdit>(loginWindow(), "EdPass"));
        QCOMPARE(control<QLineEdit>(loginWindow(), "EdPass")->text(), typed);
        QVERIFY(loginWindow()->isVisible());
        QVERIFY(!mainWindow()->isVisible());
        QVERIFY(!masterPasswordForm()->isVisible());
        // A refused login must leave the table alone; in the clear rows this also shows that only
        // a correct password triggers the upgrade to a hash.
        QCOMPARE(storedPassword(), stored);

        // No lock-out: the right password still works straight after.
        logIn(QStringLiteral("Secret1"));
        QTRY_VERIFY(mainWindow()->isVisible());
    }

    void keyboardLogsIn_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Enter in the password field") << "EdPass" << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter in the password field")
            << "EdPass" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Space on the login button") << "SBLogin" << int(Qt::Key_Space) << int(Qt::NoModifier);
    }

    void keyboardLogsIn()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        storePassword(HashMasterPassword(QStringLiteral("Secret1")));
        showLogin();
        // Typed directly rather than through logIn(), whose mouse click would log in before the
        // key under test is pressed.
        QTest::keyClicks(control<QLineEdit>(loginWindow(), "EdPass"), QStringLiteral("Secret1"));
        // Looked up as a plain QWidget because the rows name either a line edit or a tool button.
        auto* target = loginWindow()->findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(mainWindow()->isVisible());
        QVERIFY(!loginWindow()->isVisible());
        QVERIFY(!findMessageBox(0));
        // The hidden window keeps no copy of the password, not even one to undo back to.
        QCOMPARE(control<QLineEdit>(loginWindow(), "EdPass")->text(), QString());
        control<QLineEdit>(loginWindow(), "EdPass")
            ->setEchoMode(QLineEdit::Normal); // password fields offer no undo; their history is still kept
        control<QLineEdit>(loginWindow(), "EdPass")->undo();
        QCOMPARE(control<QLineEdit>(loginWindow(), "EdPass")->text(), QString());
    }

    void legacyClearPasswordIsUpgradedToItsHash()
    {
        storePassword(QStringLiteral("Secret1"));
        showLogin();
        logIn(QStringLiteral("Secret1"));
        QTRY_VERIFY(mainWindow()->isVisible());
        QVERIFY(!loginWindow()->isVisible());
        QVERIFY(!findMessageBox(0));
        QCOMPARE(control<QLineEdit>(loginWindow(), "EdPass")->text(), QString());

        const QString upgraded = storedPassword();
        QVERIFY(IsMasterPasswordHashed(upgraded));
        QVERIFY(VerifyMasterPassword(QStringLiteral("Secret1"), upgraded));
        // The upgrade must hash the password exactly as typed, without folding its case.
        QVERIFY(!VerifyMasterPassword(QStringLiteral("secret1"), upgraded));

        // The next login goes through the hash, which stays as it is.
        mainWindow()->hide();
        showLogin();
        logIn(QStringLiteral("Secret1"));
        QTRY_VERIFY(mainWindow()->isVisible());
        // Compares the whole string, so hashing the password anew on each login would fail here if
        // it gave a different result.
        QCOMPARE(storedPassword(), upgraded);
        mainWindow()->hide();
        showLogin();
        logIn(QStringLiteral("Secret1 "));
        QCOMPARE(answerMessageBox(), QStringLiteral("Invalid password!"));
    }

    void failedUpgradeStillAdmitsTheUser()
    {
        storePassword(QStringLiteral("Secret1"));
        // The trigger aborts updates only, so the upgrade fails while reading the stored password
        // still works. The clear text must then remain, and the user must not be told or kept out.
        run(QStringLiteral("create trigger refuse_update before update on MASTERPASSWORD "
                           "begin select raise(abort, 'read only'); end"));
        showLogin();
        logIn(QStringLiteral("Secret1"));
        QTRY_VERIFY(mainWindow()->isVisible());
        QVERIFY(!loginWindow()->isVisible());
        QVERIFY(!findMessageBox(0));
        QCOMPARE(storedPassword(), QStringLiteral("Secret1"));
    }

    void unopenedVaultReportsItsFailureAndRefusesEntry()
    {
        // The fixture's forms have to be gone before startForms() creates a new set.
        m_forms.reset();
        TempProgramFolder folder;
        folder.writeIni(QStringLiteral("[Vault]\nKey=too short\n"));
        startForms();
        // Declared after the folder and therefore run before the folder is destroyed, even when a
        // QVERIFY leaves the test early.
        const auto formsGone = qScopeGuard([] {
            closeAllMessageBoxes();
            endForms();
        });
        // The main window told about it once, at start-up.
        QMessageBox* startup = findMessageBox();
        QVERIFY(startup);
        QCOMPARE(startup->icon(), QMessageBox::Warning);
        // Kept so that the login attempts below can be checked for the same text without spelling
        // it out here.
        const QString failure = answerMessageBox();
        QVERIFY(!failure.isEmpty());
        QVERIFY(failure != QLatin1String("OK"));

        showLogin();
        QVERIFY(!findMessageBox(200));
        // Unlike a new vault, one that failed to open offers no way to set a master password.
        QVERIFY(!control<QToolButton>(loginWindow(), "SBMasterPass")->isEnabled());
        // The empty entry must get the vault's failure too, not the message for a wrong password.
        for (const QString& typed : {QStringLiteral("Secret1"), QString()}) {
            logIn(typed);
            QVERIFY(expectMessage(QMessageBox::Critical, failure));
            QVERIFY(loginWindow()->isVisible());
            QVERIFY(!mainWindow()->isVisible());
            QVERIFY(!masterPasswordForm()->isVisible());
        }
        // Neither the failed start nor the login attempts may leave a vault file behind.
        QVERIFY(!QFile::exists(folder.vaultPath()));
    }

    // Exactly two answers, both granted, are accepted. Too few or too many count as a refusal even
    // if each one is a grant.
    void refusedPermissionEndsTheProgram_data()
    {
        using S = PermissionState;
        QTest::addColumn<QList<PermissionState>>("grants");
        QTest::addColumn<bool>("refused");
        QTest::newRow("both granted") << QList<S>{S::Granted, S::Granted} << false;
        QTest::newRow("second denied") << QList<S>{S::Granted, S::Denied} << true;
        QTest::newRow("first permanently denied") << QList<S>{S::PermanentlyDenied, S::Granted} << true;
        QTest::newRow("only one answer") << QList<S>{S::Granted} << true;
        QTest::newRow("three answers") << QList<S>{S::Granted, S::Granted, S::Granted} << true;
        QTest::newRow("no answer") << QList<S>{} << true;
    }

    void refusedPermissionEndsTheProgram()
    {
        QFETCH(QList<PermissionState>, grants);
        QFETCH(bool, refused);
        int terminated = 0;
        // Replaces the real program end with a counter; otherwise a refusal could end the test run
        // itself.
        loginWindow()->setProgramEnd([&terminated] { ++terminated; });
        const QStringList asked = {QStringLiteral("READ_EXTERNAL_STORAGE"), QStringLiteral("WRITE_EXTERNAL_STORAGE")};
        // Calls the handler directly, as if the system had answered. The request always names two
        // permissions, while the number of answers varies by row.
        loginWindow()->RequestPermissionsResult(loginWindow(), asked, grants);
        if (!refused) {
            QVERIFY(!findMessageBox(200));
            QCOMPARE(terminated, 0);
            return;
        }
        QMessageBox* box = findMessageBox();
        QVERIFY(box);
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(terminated, 0); // not before the box is closed
        QCOMPARE(answerMessageBox(),
                 QStringLiteral("No permission to access\n\rphotos, media and files\n\ron your device."));
        // Exactly one call, made once the box has been answered.
        QCOMPARE(terminated, 1);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
