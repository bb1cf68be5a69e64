// The vault's lock on the real windows: what it forgets, what it hides and brings back, what it closes, and
// the way back in with the master password.
#include "common/testsupport.h"

#include "app/sessionlock.h"
#include "app/startup.h"
#include "app/tfrmlogin.h"
#include "forms/editors/tfrmedit.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "forms/editors/tfrmmasterpassword.h"
#include "forms/filedialog/tfrmdialog.h"
#include "forms/main/tfrmpasswordmain.h"
#include "forms/main/tfrmview.h"

#include "ui_tfrmedit.h"
#include "ui_tfrmeditcomputer.h"
#include "ui_tfrmlogin.h"
#include "ui_tfrmmasterpassword.h"
#include "ui_tfrmpasswordmain.h"
#include "ui_tfrmview.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

// The master password start() stores in each test's vault and logIn() types by default in these
// tests; a test that needs a refusal or a change types another text.
const QString MasterPassword = QStringLiteral("Corr3ct horse");
// In milliseconds, the unit of m_now and of the session lock's clock. Being qint64, it keeps
// products such as `5 * Minute` (300000) in 64 bits and matches the type of the `lockAt` test
// column.
constexpr qint64 Minute = 60 * 1000;

} // namespace

// Drives the session lock on the real forms with a clock the tests move by hand. A test usually
// calls start() for a vault with one record of each kind and a finished login, puts the windows in
// some state, then locks by Ctrl+L, requestLock() or an advanced m_now with check().
// expectLocked() and expectNothingShows() judge the locked state, and logIn() shows that the way
// back works. The tests share the application's global forms and the clipboard, so init() and
// cleanup() reset them around each one.
class TstSessionLock : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs these two around every test, and around every data row of idleMinutesLock.
    void init();
    void cleanup();

    void ctrlLLocksAndTheMasterPasswordUnlocks();
    void idleMinutesLock_data();
    void idleMinutesLock();
    void ctrlLInAnEditorLocksAndTheLoginBringsItBackUnsaved();
    void idleMinutesLockOverAnOpenEditor();
    void desktopLockAnswersTheEditorsQuestionNoAndKeepsItsGrids();
    void personalInfoFormComesBackAfterTheLogin();
    void openQuestionIsAnsweredNo();
    void openFileBrowserIsCancelled();
    void clipboardTheUserReplacedSurvivesTheLock();
    void nothingHappensBeforeTheLogin();

private:
    // These helpers stay out of the slots section, because QtTest runs private slots without
    // arguments as tests.
    void start(const QString& security = QString());
    void logIn(const QString& password);
    void selectFirst(RecordKind kind);
    void expectLocked();
    void expectNothingShows(const QString& secret);

    // Owns the folder with the vault and the ini file. It is a member so that it outlives start()
    // and stays until cleanup() has ended the forms.
    std::unique_ptr<TempProgramFolder> m_folder;
    // The time the session lock reads through its clock, in milliseconds. Idle minutes pass only
    // when a test raises it, so no test really waits for them.
    qint64 m_now = 0;
};

// The clipboard belongs to the whole desktop session, so text left there before the test could be
// mistaken for what the lock kept or erased.
void TstSessionLock::init()
{
    QGuiApplication::clipboard()->clear();
}

// Runs after a failed test too, when a question may still be open. The boxes go first, then the
// forms, and the folder last, so that the forms end while their files still exist.
void TstSessionLock::cleanup()
{
    closeAllMessageBoxes();
    endForms();
    m_folder.reset();
    QGuiApplication::clipboard()->clear();
}

// Brings the program to the logged-in state most tests begin with. `security` holds whole ini
// lines for the [Security] section, such as "LockMinutes=1\n". A failed check in here returns from
// this helper only, not from the test that called it.
void TstSessionLock::start(const QString& security)
{
    // The ini file has to be in place before startForms(), so that the started program can find
    // the lock's setting.
    m_folder = std::make_unique<TempProgramFolder>();
    m_folder->writeIni(QStringLiteral("[Security]\n") + security);
    startForms();
    QVERIFY(!findMessageBox(100));
    // The clock is replaced before the login, so that idle time is measured from 0 on m_now and
    // not from the real time. The lambda holds `this`, which stays valid because the test object
    // outlives the forms.
    m_now = 0;
    sessionLock()->clock = [this] { return m_now; };
    setMasterPassword(MasterPassword);
    // One row for each record kind, written before the login that fills the lists. logIn() relies
    // on exactly one per kind.
    insertRow(QStringLiteral("insert into WEB (NAME, URL, USER, PASS) values ('Mail', 'https://mail.example', "
                             "'ada', 'web secret')"));
    insertRow(QStringLiteral("insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER) values ('Visa', 'VISA', '4111')"));
    insertRow(QStringLiteral("insert into BANKACCOUNT (NAME, IBAN) values ('Savings', 'BG80')"));
    insertRow(QStringLiteral("insert into PCOMPUTER (NAME, HOST) values ('Desk', 'desk.lan')"));
    loginWindow()->show();
    logIn(MasterPassword);
}

// Serves the first login and each unlock. It expects success, so tests of a refused password click
// the button themselves.
void TstSessionLock::logIn(const QString& password)
{
    control<QLineEdit>(loginWindow(), "EdPass")->setText(password);
    QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
    QVERIFY(!findMessageBox(100));
    QVERIFY(mainWindow()->isVisible());
    QVERIFY(!loginWindow()->isVisible());
    // A count of 1 for each kind shows more than a visible window: after a lock, which empties the
    // lists, it proves that they were read again, and that no record was added or lost meanwhile.
    for (RecordKind kind : AllRecordKinds)
        QCOMPARE(ShownList(kind).count(), 1);
}

// The enum value is used as the tab index, so RecordKind has to keep the order of the tabs.
void TstSessionLock::selectFirst(RecordKind kind)
{
    control<QTabWidget>(mainWindow(), "TabControl1")->setCurrentIndex(int(kind));
    mainWindow()->listOf(kind)->setFocus();
    ShownList(kind).selectRow(0);
}

// The locked state has two sides: the login window is the only visible window, and the hidden
// windows have let go of the vault's contents. A window that was merely hidden with its lists
// filled would fail here.
void TstSessionLock::expectLocked()
{
    QVERIFY(loginWindow()->isVisible());
    QVERIFY(control<QLineEdit>(loginWindow(), "EdPass")->text().isEmpty());
    // topLevelWidgets() also returns hidden windows, so each one is asked whether it is visible.
    // This covers editors, message boxes and the file browser without naming them.
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY2(window == loginWindow() || !window->isVisible(), qPrintable(window->objectName()));
    for (RecordKind kind : AllRecordKinds)
        QCOMPARE(ShownList(kind).count(), 0);
    // The view window and the title label are checked although they are hidden, since they can
    // hold text of the record last shown.
    QVERIFY(control<QPlainTextEdit>(viewWindow(), "MemoView")->toPlainText().isEmpty());
    QVERIFY(control<QLabel>(mainWindow(), "LabelTitle")->text().isEmpty());
}

// No widget on the screen holds `secret`: no field, memo, label or grid cell.
void TstSessionLock::expectNothingShows(const QString& secret)
{
    // allWidgets() includes children, and isVisible() is false for a child of a hidden window. An
    // editor may therefore keep its typed text for after the login, as long as its window is
    // hidden.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (!widget->isVisible())
            continue;
        QStringList shown;
        // text() gives the real content even when the field shows dots, so a visible masked
        // password field counts as showing the secret. QPlainTextEdit and QTextEdit are unrelated
        // classes, hence a cast for each.
        if (const auto* line = qobject_cast<QLineEdit*>(widget))
            shown << line->text();
        else if (const auto* memo = qobject_cast<QPlainTextEdit*>(widget))
            shown << memo->toPlainText();
        else if (const auto* rich = qobject_cast<QTextEdit*>(widget))
            shown << rich->toPlainText();
        else if (const auto* label = qobject_cast<QLabel*>(widget))
            shown << label->text();
        else if (const auto* grid = qobject_cast<QTableWidget*>(widget)) {
            // item() returns null for a cell that was never set, so such cells are skipped.
            for (int row = 0; row < grid->rowCount(); ++row)
                for (int column = 0; column < grid->columnCount(); ++column)
                    if (const QTableWidgetItem* item = grid->item(row, column))
                        shown << item->text();
        }
        for (const QString& text : shown)
            QVERIFY2(!text.contains(secret), qPrintable(widget->objectName()));
    }
}

// The secret copied, the view window open, the search typed: Ctrl+L forgets it all, the master password
// brings the lists back.
void TstSessionLock::ctrlLLocksAndTheMasterPasswordUnlocks()
{
    start();
    selectFirst(RecordKind::Web);
    control<QLineEdit>(mainWindow(), "EFilter")->setText(QStringLiteral("Mail"));
    // Ctrl+C on the list copies the selected record's password. The check after it makes sure the
    // lock has something to erase, so the empty clipboard later means something.
    QTest::keyClick(mainWindow()->listOf(RecordKind::Web), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("web secret"));
    mainWindow()->LViewItemClick();
    QVERIFY(viewWindow()->isVisible());
    QVERIFY(control<QPlainTextEdit>(viewWindow(), "MemoView")->toPlainText().contains(QLatin1String("web secret")));
    // The key goes to the memo of the view window, not to the main window, so the shortcut has to
    // work from whichever window has the input.
    QTest::keyClick(control<QPlainTextEdit>(viewWindow(), "MemoView"), Qt::Key_L, Qt::ControlModifier);
    expectLocked();
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    QVERIFY(control<QLineEdit>(mainWindow(), "EFilter")->text().isEmpty());

    // A wrong password keeps it locked; the right one opens the main window with the lists reloaded.
    control<QLineEdit>(loginWindow(), "EdPass")->setText(QStringLiteral("wrong"));
    // Clicked directly and not through logIn(), which would fail on the expected refusal box.
    QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
    QCOMPARE(answerMessageBox(), QStringLiteral("Invalid password!"));
    QVERIFY(!mainWindow()->isVisible());
    logIn(MasterPassword);
    // And it locks again.
    QTest::keyClick(mainWindow()->listOf(RecordKind::Web), Qt::Key_L, Qt::ControlModifier);
    // The second lock shows that the login arms the lock again, and that unlocking does not use it
    // up.
    expectLocked();
}

// Supplies the rows for idleMinutesLock, which QtTest pairs with it by the _data suffix.
void TstSessionLock::idleMinutesLock_data()
{
    QTest::addColumn<QString>("security");
    QTest::addColumn<qint64>("lockAt"); // -1: never
    QTest::newRow("default: five minutes") << "" << 5 * Minute;
    QTest::newRow("one minute") << "LockMinutes=1\n" << Minute;
    QTest::newRow("zero: never") << "LockMinutes=0\n" << qint64(-1);
}

// Input at minute 2 moves the limit to `idle` + 2. With five minutes, the check at minute 6 finds
// 4 idle minutes and stays open, and the one at minute 7 finds exactly 5 and locks, so reaching
// the limit is enough. With one minute the checks fall at minutes 2 and 3.
void TstSessionLock::idleMinutesLock()
{
    QFETCH(QString, security);
    QFETCH(qint64, lockAt);
    start(security);
    // The "never" row has no limit to build times from, so 600 minutes stand in: its checks come
    // at minutes 601 and 602 and must both leave the window open.
    const qint64 idle = lockAt > 0 ? lockAt : 600 * Minute;
    // Input in the window two minutes in restarts the time.
    m_now = 2 * Minute;
    // Real mouse and key events are sent, because setting a widget's text or tab from code
    // produces no input for the lock to notice.
    QTest::mouseMove(control<QTabWidget>(mainWindow(), "TabControl1"), QPoint(5, 5));
    QTest::keyClick(control<QLineEdit>(mainWindow(), "EFilter"), Qt::Key_A);
    m_now = idle + Minute;
    sessionLock()->check();
    QVERIFY(mainWindow()->isVisible());
    m_now = idle + 2 * Minute;
    sessionLock()->check();
    // For -1 the test ends here, as the expectations below are those of a locked vault.
    if (lockAt < 0) {
        QVERIFY(mainWindow()->isVisible());
        return;
    }
    expectLocked();
}

// Ctrl+L typed in an editor locks at once: nothing of the editor stays on the screen, and after the login it
// is back over the main window as it was, modal, unsaved, on the same record; saving then stores the edit.
void TstSessionLock::ctrlLInAnEditorLocksAndTheLoginBringsItBackUnsaved()
{
    start();
    selectFirst(RecordKind::Web);
    // Taken before the lock, which empties the list and its selection; the stored row is read by
    // this id afterwards.
    const qint64 id = mainWindow()->selectedRecordId();
    mainWindow()->SBEditClick();
    QVERIFY(recordEditor()->isVisible());
    control<QLineEdit>(recordEditor(), "EdPass")->setText(QStringLiteral("typed secret"));
    control<QLineEdit>(recordEditor(), "EdConfirmPass")->setText(QStringLiteral("typed secret"));
    typeAtEnd(control<QPlainTextEdit>(recordEditor(), "EdNotes"), QStringLiteral("typed notes"));
    QTest::keyClick(control<QLineEdit>(recordEditor(), "EdPass"), Qt::Key_L, Qt::ControlModifier);
    expectLocked();
    expectNothingShows(QStringLiteral("typed secret"));
    // A modal editor left active, even a hidden one, would block the login window.
    QVERIFY(!QApplication::activeModalWidget()); // the login window takes input

    logIn(MasterPassword);
    QVERIFY(recordEditor()->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(recordEditor()));
    QCOMPARE(recordEditor()->windowTitle(), QStringLiteral("Edit Web"));
    QCOMPARE(control<QLineEdit>(recordEditor(), "EdName")->text(), QStringLiteral("Mail"));
    QCOMPARE(control<QLineEdit>(recordEditor(), "EdPass")->text(), QStringLiteral("typed secret"));
    QCOMPARE(control<QLineEdit>(recordEditor(), "EdConfirmPass")->text(), QStringLiteral("typed secret"));
    QCOMPARE(control<QPlainTextEdit>(recordEditor(), "EdNotes")->toPlainText(), QStringLiteral("typed notes"));
    // The store still has the old password while the editor shows the typed one, so neither the
    // lock nor the login saved the edit.
    QCOMPARE(recordStore().columnText(RecordKind::Web, id, QStringLiteral("PASS")), QStringLiteral("web secret"));

    QTest::mouseClick(control<QToolButton>(recordEditor(), "SpeedButton1"), Qt::LeftButton);
    QVERIFY(!findMessageBox(100));
    QVERIFY(!recordEditor()->isVisible());
    QCOMPARE(recordStore().columnText(RecordKind::Web, id, QStringLiteral("PASS")), QStringLiteral("typed secret"));
    // Still one record: the save updated the original row, so the editor kept the record's
    // identity across the lock and did not add a new one.
    QCOMPARE(ShownList(RecordKind::Web).count(), 1);
}

// With `LockMinutes=1` and an editor open, the vault locks after the minute as it does without one.
void TstSessionLock::idleMinutesLockOverAnOpenEditor()
{
    start(QStringLiteral("LockMinutes=1\n"));
    control<QTabWidget>(mainWindow(), "TabControl1")->setCurrentIndex(int(RecordKind::Web));
    // A new record has no row in the vault yet, so what was typed can only come back from the
    // editor itself.
    mainWindow()->SBAddClick();
    QVERIFY(recordEditor()->isVisible());
    control<QLineEdit>(recordEditor(), "EdName")->setText(QStringLiteral("Shop"));
    control<QLineEdit>(recordEditor(), "EdPass")->setText(QStringLiteral("typed secret"));
    // 80 seconds, 20 more than the minute allowed. The editor was opened and filled from code
    // without input events, so the idle time still counts from the login at 0.
    m_now = 80 * 1000;
    sessionLock()->check();
    expectLocked();
    expectNothingShows(QStringLiteral("typed secret"));

    // logIn() also finds a single Web record here, which shows that the unfinished "Shop" was not
    // stored by the lock.
    logIn(MasterPassword);
    QVERIFY(recordEditor()->isVisible());
    QCOMPARE(recordEditor()->windowTitle(), QStringLiteral("Add Web"));
    QCOMPARE(control<QLineEdit>(recordEditor(), "EdName")->text(), QStringLiteral("Shop"));
    QCOMPARE(control<QLineEdit>(recordEditor(), "EdPass")->text(), QStringLiteral("typed secret"));
}

// The desktop locks while the computer editor asks whether to delete an account: the question goes as No,
// and the editor comes back after the login with its fields, grids and tab, to be saved.
void TstSessionLock::desktopLockAnswersTheEditorsQuestionNoAndKeepsItsGrids()
{
    start();
    selectFirst(RecordKind::Computer);
    const qint64 id = mainWindow()->selectedRecordId();
    mainWindow()->SBEditClick();
    QVERIFY(computerEditor()->isVisible());
    control<QLineEdit>(computerEditor(), "EdHost")->setText(QStringLiteral("typed host"));
    control<QTabWidget>(computerEditor(), "TabControlPC")
        ->setCurrentWidget(control<QWidget>(computerEditor(), "TabPCWeb"));
    control<QLineEdit>(computerEditor(), "EdNamePCWEB")->setText(QStringLiteral("root"));
    control<QLineEdit>(computerEditor(), "EdUser")->setText(QStringLiteral("admin"));
    control<QLineEdit>(computerEditor(), "EdPass")->setText(QStringLiteral("typed secret"));
    control<QLineEdit>(computerEditor(), "EdConfirmPass")->setText(QStringLiteral("typed secret"));
    // Moves the typed account into GridWeb as a row. It exists only in the editor until SavePC
    // stores the computer.
    control<QPushButton>(computerEditor(), "ConfPCWeb")->click();
    control<QTableWidget>(computerEditor(), "GridWeb")->selectRow(0);
    // The click returns while the question is still open, which lets the lock arrive before any
    // answer.
    control<QToolButton>(computerEditor(), "SBDeleteWeb")->click();
    QMessageBox* question = findMessageBox();
    QVERIFY(question);
    QCOMPARE(question->text(), QStringLiteral("Are you sure?"));
    // requestLock() is called directly in place of a real desktop lock.
    sessionLock()->requestLock();
    QVERIFY(!findMessageBox(100));
    expectLocked();
    expectNothingShows(QStringLiteral("typed secret"));

    logIn(MasterPassword);
    QVERIFY(computerEditor()->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(computerEditor()));
    QCOMPARE(computerEditor()->windowTitle(), QStringLiteral("Edit Computer"));
    QCOMPARE(control<QTabWidget>(computerEditor(), "TabControlPC")->currentWidget(),
             control<QWidget>(computerEditor(), "TabPCWeb"));
    QCOMPARE(control<QLineEdit>(computerEditor(), "EdName")->text(), QStringLiteral("Desk"));
    QCOMPARE(control<QLineEdit>(computerEditor(), "EdHost")->text(), QStringLiteral("typed host"));
    // The row is still there, so the question was answered No; a Yes would have left the grid
    // empty.
    QCOMPARE(control<QTableWidget>(computerEditor(), "GridWeb")->rowCount(), 1);
    QCOMPARE(control<QTableWidget>(computerEditor(), "GridWeb")->item(0, TFrmEditComputer::ColumnPassword)->text(),
             QStringLiteral("typed secret"));

    control<QToolButton>(computerEditor(), "SavePC")->click();
    QVERIFY(!findMessageBox(100));
    QVERIFY(!computerEditor()->isVisible());
    const Record stored = recordStore().load(RecordKind::Computer, id);
    QCOMPARE(computerFields(stored).value(1), QStringLiteral("typed host"));
    // The account reaches the vault only with this save. The two empty strings are the columns
    // nothing was typed into.
    QCOMPARE(accountRows(stored), (QList<QStringList>{{"root", "", "admin", "typed secret", ""}}));
}

// The personal info form with a new master password typed: hidden by the lock, the old password still opens
// the vault (nothing was saved), the form is back, and once saved the new password is the way in.
void TstSessionLock::personalInfoFormComesBackAfterTheLogin()
{
    start();
    mainWindow()->SBMasterPassClick();
    QVERIFY(masterPasswordForm()->isVisible());
    control<QLineEdit>(masterPasswordForm(), "EdName")->setText(QStringLiteral("Ada"));
    control<QLineEdit>(masterPasswordForm(), "EdPass")->setText(QStringLiteral("N3w master pass"));
    control<QLineEdit>(masterPasswordForm(), "EdConfirmPass")->setText(QStringLiteral("N3w master pass"));
    sessionLock()->requestLock();
    expectLocked();
    expectNothingShows(QStringLiteral("N3w master pass"));

    // The old password has to work here: the new one is still only text in the hidden form.
    logIn(MasterPassword);
    QVERIFY(masterPasswordForm()->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(masterPasswordForm()));
    QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdName")->text(), QStringLiteral("Ada"));
    QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdPass")->text(), QStringLiteral("N3w master pass"));
    QTest::mouseClick(control<QToolButton>(masterPasswordForm(), "SpeedButton1"), Qt::LeftButton);
    QVERIFY(!findMessageBox(100));
    QVERIFY(!masterPasswordForm()->isVisible());
    // A fresh start with the new password proves that it was stored in the vault, not just held by
    // the running program.
    restartAndLogIn(QStringLiteral("N3w master pass"));
}

// Were the question answered Yes, the Web record would be deleted and the count in the final
// logIn() would be 0 instead of 1.
void TstSessionLock::openQuestionIsAnsweredNo()
{
    start();
    selectFirst(RecordKind::Web);
    mainWindow()->SBDeleteClick();
    QVERIFY(findMessageBox());
    sessionLock()->requestLock();
    QVERIFY(!findMessageBox(100));
    expectLocked();
    logIn(MasterPassword); // the record is still there: the list holds one item again
}

// Locks while the export waits for a file name. The lock has to end the browser as a cancel, so
// that no backup is written and no message follows.
void TstSessionLock::openFileBrowserIsCancelled()
{
    start();
    mainWindow()->LExportClick();
    // QPointer turns null when the dialog is deleted, so the test can watch for that without
    // touching a dead object.
    QPointer<TFrmDialog> dialog = fileDialog();
    QVERIFY(dialog && dialog->isVisible());
    sessionLock()->requestLock();
    QVERIFY(!findMessageBox(100)); // cancelled: no "backup written" and no failure
    expectLocked();
    // The deletion may need the event loop, so the check is repeated for a while instead of made
    // once.
    QTRY_VERIFY(!dialog);
    // A folder that is missing and one that is empty both mean that nothing was exported.
    QVERIFY(!QDir(m_folder->path() + QStringLiteral("Lockette")).exists() ||
            QDir(m_folder->path() + QStringLiteral("Lockette")).isEmpty());
}

// The counterpart of the erased copy in ctrlLLocksAndTheMasterPasswordUnlocks: the program copies
// a secret first, then other text takes its place, and the lock must leave that text alone.
void TstSessionLock::clipboardTheUserReplacedSurvivesTheLock()
{
    start();
    selectFirst(RecordKind::Web);
    QTest::keyClick(mainWindow()->listOf(RecordKind::Web), Qt::Key_C, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
    sessionLock()->requestLock();
    expectLocked();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));
}

// Before the first login there is nothing to lock, and a lock asked for then does not wait for the login.
void TstSessionLock::nothingHappensBeforeTheLogin()
{
    // Sets up by hand, because start() would end with a login. No records are inserted, so logIn()
    // with its counts cannot be used below either.
    m_folder = std::make_unique<TempProgramFolder>();
    startForms();
    setMasterPassword(MasterPassword);
    m_now = 0;
    sessionLock()->clock = [this] { return m_now; };
    loginWindow()->show();
    // Serves as a marker: a lock empties this field, as expectLocked() demands, so the text
    // surviving shows that no lock ran.
    control<QLineEdit>(loginWindow(), "EdPass")->setText(QStringLiteral("typed"));
    sessionLock()->requestLock();
    // An hour, far beyond the default five minutes, so only the missing login can keep check()
    // from locking.
    m_now = 60 * Minute;
    sessionLock()->check();
    QCOMPARE(control<QLineEdit>(loginWindow(), "EdPass")->text(), QStringLiteral("typed"));
    QVERIFY(!sessionLock()->rule().pending());
    control<QLineEdit>(loginWindow(), "EdPass")->setText(MasterPassword);
    QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
    // The clock still stands at 60 minutes. Had the request been kept, or the idle time been
    // counted from 0 and not from the login, this check would lock the window just opened.
    sessionLock()->check();
    QVERIFY(mainWindow()->isVisible());
}

// Creates the QApplication that the widgets and the clipboard need before any test runs.
QTEST_MAIN(TstSessionLock)
#include "tst_sessionlock.moc"
