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
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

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
    void ctrlLInAnEditorLocksAndTheLoginBringsItBackUnsaved();
    void idleMinutesLockOverAnOpenEditor();
    void desktopLockAnswersTheEditorsQuestionNoAndKeepsItsGrids();
    void personalInfoFormComesBackAfterTheLogin();
    void openQuestionIsAnsweredNo();
    void openFileBrowserIsCancelled();
    void clipboardTheUserReplacedSurvivesTheLock();
    void nothingHappensBeforeTheLogin();

private:
    void start(const QString& security = QString());
    void logIn(const QString& password);
    void selectFirst(RecordKind kind);
    void expectLocked();
    void expectNothingShows(const QString& secret);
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

// No widget on the screen holds `secret`: no field, memo, label or grid cell.
void TstSessionLock::expectNothingShows(const QString& secret)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (!widget->isVisible())
            continue;
        QStringList shown;
        if (const auto* line = qobject_cast<QLineEdit*>(widget))
            shown << line->text();
        else if (const auto* memo = qobject_cast<QPlainTextEdit*>(widget))
            shown << memo->toPlainText();
        else if (const auto* rich = qobject_cast<QTextEdit*>(widget))
            shown << rich->toPlainText();
        else if (const auto* label = qobject_cast<QLabel*>(widget))
            shown << label->text();
        else if (const auto* grid = qobject_cast<QTableWidget*>(widget)) {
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

// Ctrl+L typed in an editor locks at once: nothing of the editor stays on the screen, and after the login it
// is back over the main window as it was, modal, unsaved, on the same record; saving then stores the edit.
void TstSessionLock::ctrlLInAnEditorLocksAndTheLoginBringsItBackUnsaved()
{
    start();
    selectFirst(RecordKind::Web);
    const qint64 id = FrmPasswordMain->selectedRecordId();
    FrmPasswordMain->SBEditClick();
    QVERIFY(FrmEdit->isVisible());
    const Ui::TFrmEdit* edit = FrmEdit->ui.get();
    edit->EdPass->setText(QStringLiteral("typed secret"));
    edit->EdConfirmPass->setText(QStringLiteral("typed secret"));
    typeAtEnd(edit->EdNotes, QStringLiteral("typed notes"));
    QTest::keyClick(edit->EdPass, Qt::Key_L, Qt::ControlModifier);
    expectLocked();
    expectNothingShows(QStringLiteral("typed secret"));
    QVERIFY(!QApplication::activeModalWidget()); // the login window takes input

    logIn(MasterPassword);
    QVERIFY(FrmEdit->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(FrmEdit));
    QCOMPARE(FrmEdit->windowTitle(), QStringLiteral("Edit Web"));
    QCOMPARE(edit->EdName->text(), QStringLiteral("Mail"));
    QCOMPARE(edit->EdPass->text(), QStringLiteral("typed secret"));
    QCOMPARE(edit->EdConfirmPass->text(), QStringLiteral("typed secret"));
    QCOMPARE(edit->EdNotes->toPlainText(), QStringLiteral("typed notes"));
    QCOMPARE(FrmPasswordMain->Records.columnText(RecordKind::Web, id, QStringLiteral("PASS")),
             QStringLiteral("web secret"));

    QTest::mouseClick(edit->SpeedButton1, Qt::LeftButton);
    QVERIFY(!findMessageBox(100));
    QVERIFY(!FrmEdit->isVisible());
    QCOMPARE(FrmPasswordMain->Records.columnText(RecordKind::Web, id, QStringLiteral("PASS")),
             QStringLiteral("typed secret"));
    QCOMPARE(FrmPasswordMain->listOf(RecordKind::Web)->count(), 1);
}

// With `LockMinutes=1` and an editor open, the vault locks after the minute as it does without one.
void TstSessionLock::idleMinutesLockOverAnOpenEditor()
{
    start(QStringLiteral("LockMinutes=1\n"));
    ui()->TabControl1->setCurrentIndex(int(RecordKind::Web));
    FrmPasswordMain->SBAddClick();
    QVERIFY(FrmEdit->isVisible());
    FrmEdit->ui->EdName->setText(QStringLiteral("Shop"));
    FrmEdit->ui->EdPass->setText(QStringLiteral("typed secret"));
    m_now = 80 * 1000;
    AppSessionLock->check();
    expectLocked();
    expectNothingShows(QStringLiteral("typed secret"));

    logIn(MasterPassword);
    QVERIFY(FrmEdit->isVisible());
    QCOMPARE(FrmEdit->windowTitle(), QStringLiteral("Add Web"));
    QCOMPARE(FrmEdit->ui->EdName->text(), QStringLiteral("Shop"));
    QCOMPARE(FrmEdit->ui->EdPass->text(), QStringLiteral("typed secret"));
}

// The desktop locks while the computer editor asks whether to delete an account: the question goes as No,
// and the editor comes back after the login with its fields, grids and tab, to be saved.
void TstSessionLock::desktopLockAnswersTheEditorsQuestionNoAndKeepsItsGrids()
{
    start();
    selectFirst(RecordKind::Computer);
    const qint64 id = FrmPasswordMain->selectedRecordId();
    FrmPasswordMain->SBEditClick();
    QVERIFY(FrmEditComputer->isVisible());
    const Ui::TFrmEditComputer* edit = FrmEditComputer->ui.get();
    edit->EdHost->setText(QStringLiteral("typed host"));
    edit->TabControlPC->setCurrentWidget(edit->TabPCWeb);
    edit->EdNamePCWEB->setText(QStringLiteral("root"));
    edit->EdUser->setText(QStringLiteral("admin"));
    edit->EdPass->setText(QStringLiteral("typed secret"));
    edit->EdConfirmPass->setText(QStringLiteral("typed secret"));
    edit->ConfPCWeb->click();
    edit->GridWeb->selectRow(0);
    edit->SBDeleteWeb->click();
    QMessageBox* question = findMessageBox();
    QVERIFY(question);
    QCOMPARE(question->text(), QStringLiteral("Are you sure?"));
    AppSessionLock->requestLock();
    QVERIFY(!findMessageBox(100));
    expectLocked();
    expectNothingShows(QStringLiteral("typed secret"));

    logIn(MasterPassword);
    QVERIFY(FrmEditComputer->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(FrmEditComputer));
    QCOMPARE(FrmEditComputer->windowTitle(), QStringLiteral("Edit Computer"));
    QCOMPARE(edit->TabControlPC->currentWidget(), edit->TabPCWeb);
    QCOMPARE(edit->EdName->text(), QStringLiteral("Desk"));
    QCOMPARE(edit->EdHost->text(), QStringLiteral("typed host"));
    QCOMPARE(edit->GridWeb->rowCount(), 1);
    QCOMPARE(edit->GridWeb->item(0, TFrmEditComputer::ColumnPassword)->text(), QStringLiteral("typed secret"));

    edit->SavePC->click();
    QVERIFY(!findMessageBox(100));
    QVERIFY(!FrmEditComputer->isVisible());
    const ComputerRecord stored = FrmPasswordMain->Records.loadComputer(id);
    QCOMPARE(stored.fields.value(1), QStringLiteral("typed host"));
    QCOMPARE(stored.accounts, (QList<QStringList>{{"root", "", "admin", "typed secret", ""}}));
}

// The personal info form with a new master password typed: hidden by the lock, the old password still opens
// the vault (nothing was saved), the form is back, and once saved the new password is the way in.
void TstSessionLock::personalInfoFormComesBackAfterTheLogin()
{
    start();
    FrmPasswordMain->SBMasterPassClick();
    QVERIFY(FrmMasterPassword->isVisible());
    const Ui::TFrmMasterPassword* form = FrmMasterPassword->ui.get();
    form->EdName->setText(QStringLiteral("Ada"));
    form->EdPass->setText(QStringLiteral("N3w master pass"));
    form->EdConfirmPass->setText(QStringLiteral("N3w master pass"));
    AppSessionLock->requestLock();
    expectLocked();
    expectNothingShows(QStringLiteral("N3w master pass"));

    logIn(MasterPassword);
    QVERIFY(FrmMasterPassword->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(FrmMasterPassword));
    QCOMPARE(form->EdName->text(), QStringLiteral("Ada"));
    QCOMPARE(form->EdPass->text(), QStringLiteral("N3w master pass"));
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    QVERIFY(!findMessageBox(100));
    QVERIFY(!FrmMasterPassword->isVisible());
    restartAndLogIn(QStringLiteral("N3w master pass"));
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
