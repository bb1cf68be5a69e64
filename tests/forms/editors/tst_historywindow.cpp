// The editors' "History…" button and its window, on the real windows in a temporary vault.
#include "forms/editors/tfrmedit.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "forms/editors/tfrmrecordhistory.h"
#include "forms/main/tfrmpasswordmain.h"

#include "common/testsupport.h"
#include "records/recordhistory.h"
#include "records/recordidentity.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

// Lets addColumn<RecordKind>() and QFETCH carry the enum through the data table.
Q_DECLARE_METATYPE(RecordKind)

namespace {

// The default address lets two records differ in the password alone, which the lists of changed
// fields below depend on. The password fills two neighbouring rows, so both have to change
// together.
Record webRecord(const QString& password, const QString& url = QStringLiteral("https://mail.example"))
{
    return recordFromRows(RecordKind::Web, {"Mail", url, "me@example.org", "me", password, password, ""});
}

// Chooses by the kind's editor form, not by the kind itself. Both arms are cast to the common base
// so that the conditional has a single type.
RecordEditor* editorFor(RecordKind kind)
{
    return recordKindInfo(kind).editorForm == EditorForm::Computer ? static_cast<RecordEditor*>(computerEditor())
                                                                   : static_cast<RecordEditor*>(recordEditor());
}

// Versions are filed under a record's identity, not its id, so the identity is looked up first. A
// record without one gives an empty list. The newest version comes first, which the callers use
// when they read front().
std::vector<RecordVersion> versionsOf(RecordKind kind, qint64 id)
{
    const std::optional<RecordIdentity> identity = recordIdentity(vaultQuery(), recordKindWord(kind), id);
    return identity ? recordVersions(vaultQuery(), identity->identity) : std::vector<RecordVersion>{};
}

} // namespace

class TstHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void historyButtonOnlyForAStoredRecord_data();
    void historyButtonOnlyForAStoredRecord();
    void listsVersionsWithSecretsAsDotsUntilAsked();
    void makingAVersionCurrentSavesItAndKeepsTheOneItReplaced();
    void makingAComputersVersionCurrentBringsBackItsAccounts();
    void removingAVersionAsksFirst();

private:
    TFrmRecordHistory* openHistory(RecordKind kind, qint64 id);

    // Made in init() and released in cleanup(), so every test function, and every row of a
    // data-driven one, gets its own fixture.
    std::unique_ptr<FormsFixture> m_forms;
};

// The fixture is made before mainWindow() is used. If the window is not exposed in time, QVERIFY
// fails here and the test function is not run.
void TstHistoryWindow::init()
{
    m_forms = std::make_unique<FormsFixture>();
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
}

// Also runs after a test that stopped at a failed check, when a question or an editor may still be
// open. These are closed while the fixture still exists; resetting it comes last.
void TstHistoryWindow::cleanup()
{
    closeAllMessageBoxes();
    recordEditor()->hide();
    computerEditor()->hide();
    m_forms.reset();
}

// Goes the way a user does: opens the stored record for editing, clicks the button and waits for
// the window. Returns null if the editor is not exposed, the button is not visible or no history
// window shows within two seconds, so callers check the result before using it. The window is
// found among the editor's children and is not the caller's to delete.
TFrmRecordHistory* TstHistoryWindow::openHistory(RecordKind kind, qint64 id)
{
    RecordEditor* editor = editorFor(kind);
    editor->open(kind, ActionEdit, id);
    if (!QTest::qWaitForWindowExposed(editor))
        return nullptr;
    // The computer editor's buttons are on its accounts tab.
    if (kind == RecordKind::Computer)
        control<QTabWidget>(editor, "TabControlPC")->setCurrentWidget(control<QWidget>(editor, "TabPCWeb"));
    QPushButton* button = control<QPushButton>(editor, "HistoryButton");
    if (!button->isVisible())
        return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    TFrmRecordHistory* history = nullptr;
    // The pointer is looked up again at each poll. Finding the window is not enough, since it can
    // exist before it is visible.
    if (!QTest::qWaitFor([&] { return (history = editor->findChild<TFrmRecordHistory*>()) && history->isVisible(); },
                         2000))
        return nullptr;
    return history;
}

void TstHistoryWindow::historyButtonOnlyForAStoredRecord_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("shown");
    for (RecordKind kind : {RecordKind::Web, RecordKind::Computer}) {
        const QString word = recordKindWord(kind);
        QTest::newRow(qPrintable(word + " added")) << kind << int(ActionAdd) << false;
        QTest::newRow(qPrintable(word + " copied")) << kind << int(ActionCopy) << false;
        QTest::newRow(qPrintable(word + " edited")) << kind << int(ActionEdit) << true;
    }
}

void TstHistoryWindow::historyButtonOnlyForAStoredRecord()
{
    QFETCH(RecordKind, kind);
    QFETCH(int, action);
    QFETCH(bool, shown);
    // A record is stored in every row, even for an add, because the opening that comes first needs
    // an id.
    const qint64 id = kind == RecordKind::Web ? recordStore().store(ActionAdd, -1, webRecord("pw-1"))
                                              : recordStore().store(ActionAdd, -1, computerRecord({"Desk"}));
    RecordEditor* editor = editorFor(kind);
    // Shown for an edit after an add, and hidden for an add after an edit: every opening sets it.
    editor->open(kind, action == ActionEdit ? ActionAdd : ActionEdit, id);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    editor->hide();
    editor->open(kind, action, action == ActionAdd ? -1 : id);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    QPushButton* button = control<QPushButton>(editor, "HistoryButton");
    // isHidden() reads the button's own state. isVisible() would also be false when the computer
    // editor shows a tab other than the one holding the button.
    QCOMPARE(!button->isHidden(), shown);
    QCOMPARE(button->accessibleName(), QStringLiteral("History"));
    QCOMPARE(button->text(), QStringLiteral("History\u2026"));
    QVERIFY(button->focusPolicy() & Qt::TabFocus);
    // In the button row, beside the save button.
    const QWidget* save = kind == RecordKind::Web ? static_cast<QWidget*>(control<QWidget>(editor, "SpeedButton1"))
                                                  : static_cast<QWidget*>(control<QWidget>(editor, "SavePC"));
    QCOMPARE(button->parentWidget(), save->parentWidget());
    // Tab must lead from the save button straight to this one, with no control between them.
    QCOMPARE(save->nextInFocusChain(), button);
}

void TstHistoryWindow::listsVersionsWithSecretsAsDotsUntilAsked()
{
    // Three saves give two versions, since the current state is not listed. Row 0 is "second-pw"
    // with the old address and differs from the record in the address only; row 1 is "first-pw"
    // and differs in both.
    const qint64 id = recordStore().store(ActionAdd, -1, webRecord("first-pw"));
    recordStore().store(ActionEdit, id, webRecord("second-pw"));
    recordStore().store(ActionEdit, id, webRecord("second-pw", "https://mail.example/now"));
    TFrmRecordHistory* history = openHistory(RecordKind::Web, id);
    QVERIFY(history);
    auto* list = control<QTreeWidget>(history, "ListVersions");
    QCOMPARE(list->topLevelItemCount(), 2);
    // Newest first, each against the record as it is now.
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("Url"));
    QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("Url, Password"));
    QVERIFY(!list->topLevelItem(1)->text(0).isEmpty());

    list->setCurrentItem(list->topLevelItem(1));
    auto* view = control<QPlainTextEdit>(history, "ViewVersion");
    // Looks for at least four dots, so it does not pin the length of the mask. The second check
    // makes sure the password does not appear elsewhere in the text.
    QVERIFY(view->toPlainText().contains("Password: \u2022\u2022\u2022\u2022"));
    QVERIFY(!view->toPlainText().contains("first-pw"));
    control<QCheckBox>(history, "CheckShowSecrets")->setChecked(true);
    QVERIFY(view->toPlainText().contains("Password: first-pw"));
    // Unticking has to redraw the version already on view; no new selection is made to trigger it.
    control<QCheckBox>(history, "CheckShowSecrets")->setChecked(false);
    QVERIFY(!view->toPlainText().contains("first-pw"));
}

void TstHistoryWindow::makingAVersionCurrentSavesItAndKeepsTheOneItReplaced()
{
    const qint64 id = recordStore().store(ActionAdd, -1, webRecord("first-pw"));
    recordStore().store(ActionEdit, id, webRecord("second-pw"));
    // Created before the editor opens, so the count of 1 checked later also shows that opening the
    // record emits nothing.
    QSignalSpy saved(recordEditor(), &RecordEditor::recordSaved);
    TFrmRecordHistory* history = openHistory(RecordKind::Web, id);
    QVERIFY(history);
    QCOMPARE(control<QTreeWidget>(history, "ListVersions")->topLevelItemCount(), 1);
    // No version is selected by the test, so the window must come up with its only one ready to
    // use.
    QTest::mouseClick(control<QPushButton>(history, "BtnMakeCurrent"), Qt::LeftButton);
    // Accepts a window that was deleted as well as one merely hidden, and looks it up anew each
    // time so that no stale pointer is used.
    QTRY_VERIFY(!recordEditor()->findChild<TFrmRecordHistory*>() ||
                !recordEditor()->findChild<TFrmRecordHistory*>()->isVisible());

    QCOMPARE(recordStore().load(RecordKind::Web, id).values.value("PASS").toString(), QStringLiteral("first-pw"));
    // The editor shows what is stored now, and the password it replaced is not lost.
    QCOMPARE(control<QLineEdit>(recordEditor(), "EdPass")->text(), QStringLiteral("first-pw"));
    QCOMPARE(control<QLineEdit>(recordEditor(), "EdConfirmPass")->text(), QStringLiteral("first-pw"));
    QCOMPARE(saved.count(), 1);
    // Making a version current adds to the history instead of swapping: there was one version, now
    // there are two, with the replaced "second-pw" in front.
    const std::vector<RecordVersion> versions = versionsOf(RecordKind::Web, id);
    QCOMPARE(versions.size(), std::size_t(2));
    QCOMPARE(versions.front().record.values.value("PASS").toString(), QStringLiteral("second-pw"));
}

void TstHistoryWindow::makingAComputersVersionCurrentBringsBackItsAccounts()
{
    const qint64 id = recordStore().store(
        ActionAdd, -1,
        computerRecord({"Desk", "desk.lan"}, {{"LAN", "10.0.0.2", "", ""}}, {{"root", "", "root", "r00t", ""}}));
    // This save leaves out the address and the account, so the stored version differs from the
    // record in exactly those two lists.
    recordStore().store(ActionEdit, id, computerRecord({"Desk", "desk.lan"}));
    TFrmRecordHistory* history = openHistory(RecordKind::Computer, id);
    QVERIFY(history);
    QCOMPARE(control<QTreeWidget>(history, "ListVersions")->topLevelItem(0)->text(2),
             QStringLiteral("IP Address, Web"));
    QTest::mouseClick(control<QPushButton>(history, "BtnMakeCurrent"), Qt::LeftButton);
    auto* accounts = control<QTableWidget>(computerEditor(), "GridWeb");
    // Waits for the accounts to return to the grid. The checks after it read at once and rely on
    // this wait.
    QTRY_COMPARE(accounts->rowCount(), 1);
    QCOMPARE(accounts->item(0, TFrmEditComputer::ColumnPassword)->text(), QStringLiteral("r00t"));
    QCOMPARE(control<QTableWidget>(computerEditor(), "GridIP")->rowCount(), 1);
    // The grid alone would not prove a save, so the account is also read back from the store.
    QCOMPARE(accountRows(recordStore().load(RecordKind::Computer, id)).size(), 1);
}

void TstHistoryWindow::removingAVersionAsksFirst()
{
    // Leaves "third-pw" current, "second-pw" in row 0 and "first-pw" in row 1. Row 1 is the one
    // selected for removal, so "second-pw" must be the survivor.
    const qint64 id = recordStore().store(ActionAdd, -1, webRecord("first-pw"));
    recordStore().store(ActionEdit, id, webRecord("second-pw"));
    recordStore().store(ActionEdit, id, webRecord("third-pw"));
    TFrmRecordHistory* history = openHistory(RecordKind::Web, id);
    QVERIFY(history);
    auto* list = control<QTreeWidget>(history, "ListVersions");
    list->setCurrentItem(list->topLevelItem(1));
    QTest::mouseClick(control<QPushButton>(history, "BtnRemoveVersion"), Qt::LeftButton);
    // answerMessageBox() hands back the question it answered, so this checks the wording as well.
    // After No, both the stored versions and the list must be unchanged.
    QVERIFY(answerMessageBox(QMessageBox::No).startsWith("Remove the version that was current from "));
    QCOMPARE(versionsOf(RecordKind::Web, id).size(), std::size_t(2));
    QCOMPARE(list->topLevelItemCount(), 2);

    // The row is not selected again: refusing must leave the selection where it was, or the wrong
    // version would go.
    QTest::mouseClick(control<QPushButton>(history, "BtnRemoveVersion"), Qt::LeftButton);
    answerMessageBox(QMessageBox::Yes);
    const std::vector<RecordVersion> left = versionsOf(RecordKind::Web, id);
    QCOMPARE(left.size(), std::size_t(1));
    QCOMPARE(left.front().record.values.value("PASS").toString(), QStringLiteral("second-pw"));
    QCOMPARE(list->topLevelItemCount(), 1);
    // The record itself is as it was.
    QCOMPARE(recordStore().load(RecordKind::Web, id).values.value("PASS").toString(), QStringLiteral("third-pw"));
}

QTEST_MAIN(TstHistoryWindow)
#include "tst_historywindow.moc"
