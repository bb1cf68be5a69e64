// The vault's lock on the real windows: what it forgets, what it waits for, what it closes, and the way
// back in with the master password.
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

#include "ui_tfrmlogin.h"
#include "ui_tfrmpasswordmain.h"
#include "ui_tfrmview.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QListWidget>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

const QString MasterPassword = QStringLiteral("Corr3ct horse");
constexpr qint64 Minute = 60 * 1000;

} // namespace

class TstSessionLock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ctrlLLocksAndTheMasterPasswordUnlocks();
    void idleMinutesLock_data();
    void idleMinutesLock();
    void desktopLockWaitsForAnOpenEditor_data();
    void desktopLockWaitsForAnOpenEditor();
    void openQuestionIsAnsweredNo();
    void openFileBrowserIsCancelled();
    void clipboardTheUserReplacedSurvivesTheLock();
    void nothingHappensBeforeTheLogin();

private:
    void start(const QString& security = QString());
    void logIn(const QString& password);
    void selectFirst(RecordKind kind);
    void expectLocked();
    Ui::TFrmPasswordMain* ui() const { return FrmPasswordMain->ui.get(); }

    std::unique_ptr<TempProgramFolder> m_folder;
    qint64 m_now = 0;
};

void TstSessionLock::init()
{
    QGuiApplication::clipboard()->clear();
}

void TstSessionLock::cleanup()
{
    closeAllMessageBoxes();
    destroyForms();
    m_folder.reset();
    QGuiApplication::clipboard()->clear();
}

void TstSessionLock::start(const QString& security)
{
    m_folder = std::make_unique<TempProgramFolder>();
    m_folder->writeIni(QStringLiteral("[Security]\n") + security);
    createForms();
    QVERIFY(!findMessageBox(100));
    m_now = 0;
    AppSessionLock->clock = [this] { return m_now; };
    setMasterPassword(MasterPassword);
    insertRow(QStringLiteral("insert into WEB (NAME, URL, USER, PASS) values ('Mail', 'https://mail.example', "
                             "'ada', 'web secret')"));
    insertRow(QStringLiteral("insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER) values ('Visa', 'VISA', '4111')"));
    insertRow(QStringLiteral("insert into BANKACCOUNT (NAME, IBAN) values ('Savings', 'BG80')"));
    insertRow(QStringLiteral("insert into PCOMPUTER (NAME, HOST) values ('Desk', 'desk.lan')"));
    FrmLogin->show();
    logIn(MasterPassword);
}

void TstSessionLock::logIn(const QString& password)
{
    FrmLogin->ui->EdPass->setText(password);
    QTest::mouseClick(FrmLogin->ui->SBLogin, Qt::LeftButton);
    QVERIFY(!findMessageBox(100));
    QVERIFY(FrmPasswordMain->isVisible());
    QVERIFY(!FrmLogin->isVisible());
    for (RecordKind kind : AllRecordKinds)
        QCOMPARE(FrmPasswordMain->listOf(kind)->count(), 1);
}

void TstSessionLock::selectFirst(RecordKind kind)
{
    ui()->TabControl1->setCurrentIndex(int(kind));
    FrmPasswordMain->listOf(kind)->setFocus();
    FrmPasswordMain->listOf(kind)->setCurrentRow(0);
}

void TstSessionLock::expectLocked()
{
    QVERIFY(FrmLogin->isVisible());
    QVERIFY(FrmLogin->ui->EdPass->text().isEmpty());
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY2(window == FrmLogin || !window->isVisible(), qPrintable(window->objectName()));
    for (RecordKind kind : AllRecordKinds)
        QCOMPARE(FrmPasswordMain->listOf(kind)->count(), 0);
    QVERIFY(FrmView->ui->MemoView->toPlainText().isEmpty());
    QVERIFY(ui()->LabelTitle->text().isEmpty());
}

// The secret copied, the view window open, the search typed: Ctrl+L forgets it all, the master password
// brings the lists back.
void TstSessionLock::ctrlLLocksAndTheMasterPasswordUnlocks()
{
    start();
    selectFirst(RecordKind::Web);
    ui()->EFilter->setText(QStringLiteral("Mail"));
    QTest::keyClick(FrmPasswordMain->listOf(RecordKind::Web), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("web secret"));
    FrmPasswordMain->LViewItemClick();
    QVERIFY(FrmView->isVisible());
    QVERIFY(FrmView->ui->MemoView->toPlainText().contains(QLatin1String("web secret")));
    QTest::keyClick(FrmView->ui->MemoView, Qt::Key_L, Qt::ControlModifier);
    expectLocked();
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    QVERIFY(ui()->EFilter->text().isEmpty());

    // A wrong password keeps it locked; the right one opens the main window with the lists reloaded.
    FrmLogin->ui->EdPass->setText(QStringLiteral("wrong"));
    QTest::mouseClick(FrmLogin->ui->SBLogin, Qt::LeftButton);
    QCOMPARE(answerMessageBox(), QStringLiteral("Invalid password!"));
    QVERIFY(!FrmPasswordMain->isVisible());
    logIn(MasterPassword);
    // And it locks again.
    QTest::keyClick(FrmPasswordMain->listOf(RecordKind::Web), Qt::Key_L, Qt::ControlModifier);
    expectLocked();
}

void TstSessionLock::idleMinutesLock_data()
{
    QTest::addColumn<QString>("security");
    QTest::addColumn<qint64>("lockAt"); // -1: never
    QTest::newRow("default: five minutes") << "" << 5 * Minute;
    QTest::newRow("one minute") << "LockMinutes=1\n" << Minute;
    QTest::newRow("zero: never") << "LockMinutes=0\n" << qint64(-1);
}

void TstSessionLock::idleMinutesLock()
{
    QFETCH(QString, security);
    QFETCH(qint64, lockAt);
    start(security);
    const qint64 idle = lockAt > 0 ? lockAt : 600 * Minute;
    // Input in the window two minutes in restarts the time.
    m_now = 2 * Minute;
    QTest::mouseMove(ui()->TabControl1, QPoint(5, 5));
    QTest::keyClick(ui()->EFilter, Qt::Key_A);
    m_now = idle + Minute;
    AppSessionLock->check();
    QVERIFY(FrmPasswordMain->isVisible());
    m_now = idle + 2 * Minute;
    AppSessionLock->check();
    if (lockAt < 0) {
        QVERIFY(FrmPasswordMain->isVisible());
        return;
    }
    expectLocked();
}

void TstSessionLock::desktopLockWaitsForAnOpenEditor_data()
{
    QTest::addColumn<int>("form"); // 0 record editor, 1 computer editor, 2 personal info form
    QTest::newRow("record editor") << 0;
    QTest::newRow("computer editor") << 1;
    QTest::newRow("personal info form") << 2;
}

// What is typed is not lost: the lock comes once the form is closed.
void TstSessionLock::desktopLockWaitsForAnOpenEditor()
{
    QFETCH(int, form);
    start();
    QWidget* editor = nullptr;
    if (form == 2) {
        FrmPasswordMain->SBMasterPassClick();
        editor = FrmMasterPassword;
    } else {
        ui()->TabControl1->setCurrentIndex(form == 0 ? int(RecordKind::Web) : int(RecordKind::Computer));
        FrmPasswordMain->SBAddClick();
        editor = form == 0 ? static_cast<QWidget*>(FrmEdit) : static_cast<QWidget*>(FrmEditComputer);
    }
    QVERIFY(editor->isVisible());
    AppSessionLock->requestLock();
    m_now += Minute;
    AppSessionLock->check();
    QVERIFY(editor->isVisible());
    QVERIFY(FrmPasswordMain->isVisible());
    QVERIFY(AppSessionLock->rule().pending());
    editor->hide();
    AppSessionLock->check();
    expectLocked();
}

void TstSessionLock::openQuestionIsAnsweredNo()
{
    start();
    selectFirst(RecordKind::Web);
    FrmPasswordMain->SBDeleteClick();
    QVERIFY(findMessageBox());
    AppSessionLock->requestLock();
    QVERIFY(!findMessageBox(100));
    expectLocked();
    logIn(MasterPassword); // the record is still there: the list holds one item again
}

void TstSessionLock::openFileBrowserIsCancelled()
{
    start();
    FrmPasswordMain->LExportClick();
    QPointer<TFrmDialog> dialog = FrmPasswordMain->FrmDialog;
    QVERIFY(dialog && dialog->isVisible());
    AppSessionLock->requestLock();
    QVERIFY(!findMessageBox(100)); // cancelled: no "backup written" and no failure
    expectLocked();
    QTRY_VERIFY(!dialog);
    QVERIFY(!QDir(m_folder->path() + QStringLiteral("Lockette")).exists() ||
            QDir(m_folder->path() + QStringLiteral("Lockette")).isEmpty());
}

void TstSessionLock::clipboardTheUserReplacedSurvivesTheLock()
{
    start();
    selectFirst(RecordKind::Web);
    QTest::keyClick(FrmPasswordMain->listOf(RecordKind::Web), Qt::Key_C, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
    AppSessionLock->requestLock();
    expectLocked();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));
}

// Before the first login there is nothing to lock, and a lock asked for then does not wait for the login.
void TstSessionLock::nothingHappensBeforeTheLogin()
{
    m_folder = std::make_unique<TempProgramFolder>();
    createForms();
    setMasterPassword(MasterPassword);
    m_now = 0;
    AppSessionLock->clock = [this] { return m_now; };
    FrmLogin->show();
    FrmLogin->ui->EdPass->setText(QStringLiteral("typed"));
    AppSessionLock->requestLock();
    m_now = 60 * Minute;
    AppSessionLock->check();
    QCOMPARE(FrmLogin->ui->EdPass->text(), QStringLiteral("typed"));
    QVERIFY(!AppSessionLock->rule().pending());
    FrmLogin->ui->EdPass->setText(MasterPassword);
    QTest::mouseClick(FrmLogin->ui->SBLogin, Qt::LeftButton);
    AppSessionLock->check();
    QVERIFY(FrmPasswordMain->isVisible());
}

QTEST_MAIN(TstSessionLock)
#include "tst_sessionlock.moc"
