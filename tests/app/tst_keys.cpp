// The keys beside the buttons, driven in the real windows: each key, pressed where the user would press
// it, ends exactly as a click on its button does; and no key takes one that a text field needs.
#include "common/testsupport.h"

#include "app/tfrmlogin.h"
#include "forms/editors/tfrmedit.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "forms/editors/tfrmmasterpassword.h"
#include "forms/main/tfrmpasswordmain.h"
#include "forms/main/tfrmview.h"
#include "records/editrules.h"
#include "vault/masterpassword.h"

#include "ui_tfrmpasswordmain.h"
#include "ui_tfrmview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// The capital letter matters: the row for a wrong password types "secret1", which differs from
// this by case alone.
const QString MasterPassword = QStringLiteral("Secret1");

// The windows are asked for at each call, so no pointer is kept from one FormsFixture to the next.
QList<QWidget*> forms()
{
    return {loginWindow(), mainWindow(), recordEditor(), computerEditor(), masterPasswordForm(), viewWindow()};
}

// Finds a window by the object name that the data rows use. An unknown name gives nullptr, which
// prepare() turns into a failed test.
QWidget* form(const QString& name)
{
    for (QWidget* widget : forms()) {
        if (widget->objectName() == name)
            return widget;
    }
    return nullptr;
}

// Runs on the vault's shared query, so it closes whatever statement was left open there, and
// closes its own before it returns. The SQL must yield a row with a number in its first column, as
// count(*) does even for an empty table.
qint64 count(const QString& sql)
{
    VaultQuery& query = vaultQuery();
    query.close();
    query.setSql(sql);
    query.open();
    const qint64 n = query.fieldIntAt(0);
    query.close();
    return n;
}

// Sends only the first combination of the sequence, with its modifiers. A sequence of several
// strokes would be cut to its first.
void press(QWidget* target, const QKeySequence& key)
{
    QTest::keyClick(target, key[0].key(), key[0].keyboardModifiers());
}

// Qt runs a window's shortcuts only while that window is active, so a key pressed before this has
// succeeded could do nothing and look like a broken shortcut. False when the wait runs out.
bool activate(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace

// The paired tests bring the windows to a known state with prepare(), press the key and take the
// outcome() as text, then do the same with the button or the close box. Equal texts mean that the
// user meets the same result. The other tests start from prepare() too, but check single widgets;
// the tool tips need no preparation.
class TstKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyRunsTheButtonsHandler_data();
    void keyRunsTheButtonsHandler();
    void escapeClosesWithoutSaving_data();
    void escapeClosesWithoutSaving();
    void deleteKeyAsksFirstAndEnterKeepsTheRecord();
    void recordKeysLeaveTextFieldsTheirMeaning();
    void controlDigitChoosesTheTabAndItsList_data();
    void controlDigitChoosesTheTabAndItsList();
    void controlFPutsTheCursorInTheSearchField();
    void controlQClosesTheMainWindow();
    void escapeClosesTheMenuThenTheAboutBox();
    void aboutBoxHoldsTheKeysOff();
    void toolTipsNameTheKeys_data();
    void toolTipsNameTheKeys();

private:
    // The windows as the row needs them: one record of each kind, the master password set, `window` shown
    // and active over the main window (the login alone), the tab chosen, its first record selected or none,
    // `typed` typed into the `focus` widget, which keeps the focus. Answers the focus widget.
    QWidget* prepare(const QString& window, int tab, bool selected, const QString& focus, const QString& typed);
    // What the user sees next: the message box's text (the box is then closed as its Escape would), or
    // the windows shown, what the vault holds and the active list's selected row.
    QString outcome();

    // Holds the windows from init() to cleanup(), so they live for one test row.
    std::unique_ptr<FormsFixture> m_forms;
    // The hash that prepare() stores as the vault's master password each time it runs.
    QString m_hash;
};

// Runs once before all tests and needs no window, since the hash comes from the password alone.
void TstKeys::initTestCase()
{
    m_hash = HashMasterPassword(MasterPassword);
}

// Qt Test calls this before each data row, not just before each test function, so what one row
// leaves in the windows does not reach the next.
void TstKeys::init()
{
    m_forms = std::make_unique<FormsFixture>();
}

void TstKeys::cleanup()
{
    // Boxes go first, then the windows, and the fixture last: forms() reaches the windows, so it
    // must not be called once m_forms has been reset.
    closeAllMessageBoxes();
    for (QWidget* widget : forms())
        widget->hide();
    m_forms.reset();
}

// Starts from nothing it takes for granted, because the paired tests call it a second time after
// the first half has opened windows, typed text or saved records. On failure it records the reason
// and answers nullptr, so each caller has to check the result before it goes on.
QWidget* TstKeys::prepare(const QString& window, int tab, bool selected, const QString& focus, const QString& typed)
{
    closeAllMessageBoxes();
    for (QWidget* widget : forms())
        widget->hide();
    // Emptied before the four inserts, so that each kind holds exactly one record. Without this
    // the "Shop" account saved by the key would still be there for the click, and the counts would
    // be 3 1 1 1 instead of 2 1 1 1.
    for (const char* table : {"WEB", "CREDITCARD", "BANKACCOUNT", "PCOMPUTER", "COMPUTERIP", "COMPUTERPASSWORD"})
        runSql(QStringLiteral("delete from ") + QLatin1String(table));
    // The names are used again further down: the search row looks for "desk", and the tab test
    // expects Mail, Visa, Savings and Desk in the view window.
    insertRow(QStringLiteral("insert into WEB (NAME, URL) values ('Mail', 'https://mail.example')"));
    insertRow(QStringLiteral("insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER) values ('Visa', 'VISA', '4111')"));
    insertRow(QStringLiteral("insert into BANKACCOUNT (NAME, IBAN) values ('Savings', 'DE89370400440532013000')"));
    insertRow(QStringLiteral("insert into PCOMPUTER (NAME, HOST) values ('Desk', 'desk.lan')"));
    // Only the hash is stored, without an owner's name. outcome() therefore reports "owner 0"
    // unless the personal info form has saved a name.
    runSql(QStringLiteral("delete from MASTERPASSWORD"));
    VaultQuery& query = vaultQuery();
    query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
    query.setText(QStringLiteral("pass"), m_hash);
    query.execute();
    query.close();
    // Text typed into the search field by the first half would otherwise still be there for the
    // second.
    control<QLineEdit>(mainWindow(), "EFilter")->clear();

    QWidget* shown = form(window);
    if (!shown) {
        // qFail() records the failure but does not leave the function, hence the return after it.
        QTest::qFail("no such window", __FILE__, __LINE__);
        return nullptr;
    }
    // The login is shown alone, as at start-up. For the other windows the main window stands
    // behind, which is why "Lockette" appears among the windows in their outcomes.
    if (shown != loginWindow()) {
        mainWindow()->show();
        // The tab comes before the selection and before an editor is opened, since both go by
        // activeKind(), the kind of the tab shown.
        control<QTabWidget>(mainWindow(), "TabControl1")->setCurrentIndex(tab);
        if (selected)
            ShownList(mainWindow()->activeKind()).selectRow(0);
    }
    // An editor opens as the main window's Add opens it, on the kind of the tab shown.
    if (auto* editor = qobject_cast<RecordEditor*>(shown))
        editor->open(mainWindow()->activeKind(), ActionAdd, mainWindow()->selectedRecordId());
    else
        shown->show();
    // Activated before the focus is set: in a window that is not active, setFocus() only notes
    // which widget is to get the focus later.
    if (!activate(shown)) {
        QTest::qFail("the window did not become active", __FILE__, __LINE__);
        return nullptr;
    }
    auto* target = shown->findChild<QWidget*>(focus);
    if (!target) {
        QTest::qFail("no such widget", __FILE__, __LINE__);
        return nullptr;
    }
    // The widget has the focus before the text is typed and keeps it, so the key under test starts
    // from where the user's cursor would be.
    target->setFocus();
    if (auto* field = qobject_cast<QLineEdit*>(target))
        field->clear(); // the login's password field keeps a wrong password
    // Typed as key presses rather than set with setText(), so the field handles them as it would
    // the user's own.
    if (!typed.isEmpty())
        QTest::keyClicks(target, typed);
    return target;
}

// Reduces what the user sees to one line, so that two runs can be compared as strings. An open
// message box answers for everything: its text is the whole result, and the windows and the vault
// are left out.
QString TstKeys::outcome()
{
    if (QMessageBox* box = findMessageBox(150)) {
        // Taken before the box is closed, as the box may not be there afterwards.
        const QString text = box->text();
        closeAllMessageBoxes();
        return QStringLiteral("box: ") + text;
    }
    QStringList shown;
    for (const QWidget* widget : forms()) {
        if (widget->isVisible())
            shown.append(widget->windowTitle());
    }
    // Sorted by title, so the text does not depend on the order in forms(): an open editor gives
    // "Add Web, Lockette".
    std::sort(shown.begin(), shown.end());
    // The counts stand in the order of the tabs: web, card, bank account, computer. After a web
    // account is saved they read "2 1 1 1".
    const QString vault = QStringLiteral("%1 %2 %3 %4, owner %5")
                              .arg(count(QStringLiteral("select count(*) from WEB")))
                              .arg(count(QStringLiteral("select count(*) from CREDITCARD")))
                              .arg(count(QStringLiteral("select count(*) from BANKACCOUNT")))
                              .arg(count(QStringLiteral("select count(*) from PCOMPUTER")))
                              .arg(count(QStringLiteral("select count(*) from MASTERPASSWORD where Name <> ''")));
    // The row in the list of the tab shown; -1 when nothing is selected.
    const int selectedRow = ShownList(mainWindow()->activeKind()).selectedRow();
    return QStringLiteral("windows: %1; vault: %2; selected: %3")
        .arg(shown.join(QStringLiteral(", ")), vault)
        .arg(selectedRow);
}

// Each row gives the state for prepare(), the key, the button it stands for, and the outcome()
// text expected of both.
void TstKeys::keyRunsTheButtonsHandler_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected");

    // Ends just before the selected row, which each user of it adds: "-1" after the login, "0"
    // after the search.
    const QString mainOnly = QStringLiteral("windows: Lockette; vault: 1 1 1 1, owner 0; selected: ");
    // Asked from the edit rules instead of written out, so the rows follow the program's wording.
    const QString nothingEntered = QStringLiteral("box: ") + nothingEnteredMessage();
    const QKeySequence enter(Qt::Key_Return);
    // Qt reports the keypad's Enter as a key of its own, with the keypad modifier, so a handler
    // for Key_Return alone would miss it.
    const QKeySequence keypadEnter(Qt::KeypadModifier | Qt::Key_Enter);
    const QKeySequence save(Qt::CTRL | Qt::Key_S);

    QTest::newRow("login, Enter, a wrong password") << "TFrmLogin" << 0 << false << "EdPass"
                                                    << "secret1" << enter << "SBLogin"
                                                    << "box: Invalid password!";
    QTest::newRow("login, keypad Enter, the right password")
        << "TFrmLogin" << 0 << false << "EdPass" << MasterPassword << keypadEnter << "SBLogin" << mainOnly + "-1";

    const QString main = QStringLiteral("TFrmPasswordMain");
    const QKeySequence add(Qt::CTRL | Qt::Key_N);
    const QKeySequence edit(Qt::CTRL | Qt::Key_E);
    const QKeySequence rename(Qt::Key_F2);
    const QKeySequence copy(Qt::CTRL | Qt::Key_K);
    const QKeySequence remove(Qt::Key_Delete);
    QTest::newRow("main, Ctrl+N in a list adds a web account")
        << main << 0 << false << "ListBoxWEB"
        << "" << add << "SBAdd"
        << "windows: Add Web, Lockette; vault: 1 1 1 1, owner 0; selected: -1";
    // Ctrl+N works from the search field too, since it means nothing to the text there. Tab 3
    // makes it a computer, and the selected row stays selected behind the editor.
    QTest::newRow("main, Ctrl+N in the search field adds a computer")
        << main << 3 << true << "EFilter"
        << "" << add << "SBAdd"
        << "windows: Add Computer, Lockette; vault: 1 1 1 1, owner 0; selected: 0";
    // Edit, copy and delete need a selected record; without one the key must give the same message
    // as the button.
    QTest::newRow("main, Ctrl+E, nothing selected") << main << 0 << false << "ListBoxWEB"
                                                    << "" << edit << "SBEdit"
                                                    << "box: Select item to edit!";
    QTest::newRow("main, F2, nothing selected") << main << 1 << false << "ListBoxCreditCard"
                                                << "" << rename << "SBEdit"
                                                << "box: Select item to edit!";
    QTest::newRow("main, Ctrl+E edits the selected card")
        << main << 1 << true << "ListBoxCreditCard"
        << "" << edit << "SBEdit"
        << "windows: Edit Credit Card, Lockette; vault: 1 1 1 1, owner 0; selected: 0";
    QTest::newRow("main, F2 edits the selected computer")
        << main << 3 << true << "ListBoxComputer"
        << "" << rename << "SBEdit"
        << "windows: Edit Computer, Lockette; vault: 1 1 1 1, owner 0; selected: 0";
    QTest::newRow("main, Ctrl+K, nothing selected") << main << 2 << false << "ListBoxBankAccount"
                                                    << "" << copy << "SBCopy"
                                                    << "box: Select item to copy!";
    QTest::newRow("main, Ctrl+K copies the selected bank account")
        << main << 2 << true << "ListBoxBankAccount"
        << "" << copy << "SBCopy"
        << "windows: Copy Bank Account, Lockette; vault: 1 1 1 1, owner 0; selected: 0";
    QTest::newRow("main, Delete, nothing selected") << main << 0 << false << "ListBoxWEB"
                                                    << "" << remove << "SBDelete"
                                                    << "box: Select item to delete!";
    // outcome() dismisses the question, so this row shows only that it is asked.
    // deleteKeyAsksFirstAndEnterKeepsTheRecord() follows both answers.
    QTest::newRow("main, Delete asks about the selected web account") << main << 0 << true << "ListBoxWEB"
                                                                      << "" << remove << "SBDelete"
                                                                      << "box: Are you sure?";
    // Starts with nothing selected and ends on row 0: "desk" finds the record "Desk", so case does
    // not matter to the search.
    QTest::newRow("main, F3 in the search field finds the next match")
        << main << 3 << false << "EFilter"
        << "desk" << QKeySequence(Qt::Key_F3) << "BSearch" << mainOnly + "0";

    QTest::newRow("record editor, Ctrl+S with nothing typed") << "TFrmEdit" << 0 << false << "EdName"
                                                              << "" << save << "SpeedButton1" << nothingEntered;
    // Nothing is typed here either, yet on the bank account tab the missing name is what gets
    // reported, not the empty form.
    QTest::newRow("record editor, Ctrl+S in the notes, a bank account without a name")
        << "TFrmEdit" << 2 << false << "EdNotes"
        << "" << save << "SpeedButton1"
        << "box: Enter Name!";
    // Saving closes the editor and adds one web record, 1 to 2. The list is left with no row
    // selected.
    QTest::newRow("record editor, Ctrl+S saves the web account")
        << "TFrmEdit" << 0 << false << "EdName"
        << "Shop" << save << "SpeedButton1"
        << "windows: Lockette; vault: 2 1 1 1, owner 0; selected: -1";
    QTest::newRow("computer editor, Ctrl+S with nothing typed") << "TFrmEditComputer" << 3 << false << "EdName"
                                                                << "" << save << "SavePC" << nothingEntered;
    // A host alone is enough to save a computer; the name stays empty.
    QTest::newRow("computer editor, Ctrl+S saves the computer")
        << "TFrmEditComputer" << 3 << false << "EdHost"
        << "laptop.lan" << save << "SavePC"
        << "windows: Lockette; vault: 1 1 1 2, owner 0; selected: -1";
    QTest::newRow("personal info, Ctrl+S with nothing typed") << "TFrmMasterPassword" << 0 << false << "EdNotes"
                                                              << "" << save << "SpeedButton1" << nothingEntered;
    // The vault already holds a master password from prepare(), but the form still refuses a name
    // without one.
    QTest::newRow("personal info, Ctrl+S without a password") << "TFrmMasterPassword" << 0 << false << "EdName"
                                                              << "Ada" << save << "SpeedButton1"
                                                              << "box: Enter password!";
}

// The key in its window, then a click on the button in the same state: the user meets the same.
void TstKeys::keyRunsTheButtonsHandler()
{
    QFETCH(QString, window);
    QFETCH(int, tab);
    QFETCH(bool, selected);
    QFETCH(QString, focus);
    QFETCH(QString, typed);
    QFETCH(QKeySequence, key);
    QFETCH(QString, button);
    QFETCH(QString, expected);

    QWidget* target = prepare(window, tab, selected, focus, typed);
    QVERIFY(target);
    press(target, key);
    const QString byKey = outcome();

    // Everything is set up again, since the key may have saved a record, opened a window or moved
    // the selection. Without it the click would start from the key's result.
    QVERIFY(prepare(window, tab, selected, focus, typed));
    // Looked up as QAbstractButton, the common base of the tool buttons and push buttons among the
    // rows.
    auto* pressed = form(window)->findChild<QAbstractButton*>(button);
    QVERIFY(pressed);
    QTest::mouseClick(pressed, Qt::LeftButton);
    const QString byButton = outcome();

    // Both comparisons are needed: the first finds a key and a button that differ, the second a
    // pair that agree on the wrong result, such as both doing nothing.
    QCOMPARE(byKey, byButton);
    QCOMPARE(byKey, expected);
}

void TstKeys::escapeClosesWithoutSaving_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("typed");
    // Each row starts with record 0 selected, so -1 shows that closing reloaded the list and 0
    // that it was left alone.
    QTest::addColumn<int>("selectedAfter");
    // The editors' close reloads their list, which leaves nothing selected.
    QTest::newRow("record editor") << "TFrmEdit" << 0 << "EdNotes"
                                   << "typed, not saved" << -1;
    QTest::newRow("computer editor") << "TFrmEditComputer" << 3 << "EdName"
                                     << "Laptop" << -1;
    // Closing this window does not reload the record lists, so the selection stays; the same holds
    // for the view window below.
    QTest::newRow("personal info") << "TFrmMasterPassword" << 0 << "EdName"
                                   << "Ada" << 0;
    QTest::newRow("view window") << "TFrmView" << 0 << "MemoView"
                                 << "" << 0;
}

// Escape does what the window's close box does: the editors reload their list, nothing is stored.
void TstKeys::escapeClosesWithoutSaving()
{
    QFETCH(QString, window);
    QFETCH(int, tab);
    QFETCH(QString, focus);
    QFETCH(QString, typed);
    QFETCH(int, selectedAfter);

    QWidget* target = prepare(window, tab, true, focus, typed);
    QVERIFY(target);
    press(target, QKeySequence(Qt::Key_Escape));
    const QString byKey = outcome();

    // close() takes the path of the window's close box, so the window's own close handling runs in
    // both halves.
    QVERIFY(prepare(window, tab, true, focus, typed));
    form(window)->close();
    const QString byClosing = outcome();

    QCOMPARE(byKey, byClosing);
    // The counts still at one each and "owner 0" prove that the typed text was not stored.
    QCOMPARE(byKey, QStringLiteral("windows: Lockette; vault: 1 1 1 1, owner 0; selected: %1").arg(selectedAfter));
}

void TstKeys::deleteKeyAsksFirstAndEnterKeepsTheRecord()
{
    QWidget* list = prepare(QStringLiteral("TFrmPasswordMain"), 0, true, QStringLiteral("ListBoxWEB"), QString());
    QVERIFY(list);
    // The question's default answer is No: a second press of Enter after Delete loses nothing.
    QTest::keyClick(list, Qt::Key_Delete);
    QMessageBox* box = findMessageBox();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Are you sure?"));
    // Enter presses the button that has the focus, so this is what decides the answer to the next
    // key press.
    QCOMPARE(box->focusWidget(), box->button(QMessageBox::No));
    QTest::keyClick(box->focusWidget(), Qt::Key_Return);
    // Tried repeatedly, since the box may need the event loop to go away.
    QTRY_VERIFY(!findMessageBox(0));
    QCOMPARE(count(QStringLiteral("select count(*) from WEB")), 1);

    // The question took the activation from the main window. It has to be active again, with the
    // list focused, before a second Delete can reach its shortcut.
    QVERIFY(activate(mainWindow()));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(answerMessageBox(QMessageBox::Yes), QStringLiteral("Are you sure?"));
    // Checked in the vault and then in the list, because a row could vanish from one and stay in
    // the other.
    QCOMPARE(count(QStringLiteral("select count(*) from WEB")), 0);
    QCOMPARE(ShownList(RecordKind::Web).count(), 0);
}

// With a record selected, the record keys in the search field edit the text and open nothing.
void TstKeys::recordKeysLeaveTextFieldsTheirMeaning()
{
    auto* field = qobject_cast<QLineEdit*>(
        prepare(QStringLiteral("TFrmPasswordMain"), 0, true, QStringLiteral("EFilter"), QStringLiteral("mail")));
    QVERIFY(field);
    // Delete removes the character after the cursor, so from the start "mail" becomes "ail"; at
    // the end of the text, where typing left the cursor, it would change nothing.
    field->setCursorPosition(0);
    QTest::keyClick(field, Qt::Key_Delete);
    QCOMPARE(field->text(), QStringLiteral("ail"));
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::Key_E), QKeySequence(Qt::Key_F2), QKeySequence(Qt::CTRL | Qt::Key_K)})
        press(field, key);
    // One web record left and row 0 still selected: Delete did not reach the record, and none of
    // the three other keys opened an editor or a message.
    QCOMPARE(outcome(), QStringLiteral("windows: Lockette; vault: 1 1 1 1, owner 0; selected: 0"));

    // setText() also clears the field's undo history, so the steps below start fresh: cut leaves
    // "", two pastes give "mailmail", and one undo takes back the second paste only.
    field->setText(QStringLiteral("mail"));
    press(field, QKeySequence(Qt::CTRL | Qt::Key_A));
    QCOMPARE(field->selectedText(), QStringLiteral("mail"));
    press(field, QKeySequence(Qt::CTRL | Qt::Key_X));
    QCOMPARE(field->text(), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("mail"));
    press(field, QKeySequence(Qt::CTRL | Qt::Key_V));
    press(field, QKeySequence(Qt::CTRL | Qt::Key_V));
    QCOMPARE(field->text(), QStringLiteral("mailmail"));
    press(field, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(field->text(), QStringLiteral("mail"));
    QVERIFY(!findMessageBox(0));
}

// The digits count from 1 and the tab indexes from 0, so Ctrl+3 is tab 2. The name is that of the
// one record prepare() stores for the tab.
void TstKeys::controlDigitChoosesTheTabAndItsList_data()
{
    QTest::addColumn<int>("digit");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("name");
    QTest::newRow("Ctrl+1") << 1 << "ListBoxWEB"
                            << "Mail";
    QTest::newRow("Ctrl+2") << 2 << "ListBoxCreditCard"
                            << "Visa";
    QTest::newRow("Ctrl+3") << 3 << "ListBoxBankAccount"
                            << "Savings";
    QTest::newRow("Ctrl+4") << 4 << "ListBoxComputer"
                            << "Desk";
}

// As a click on the tab: the old selection goes; the list gets the focus for the record keys, holding the
// tab's records for the next command though the tab was hidden when the window was shown.
void TstKeys::controlDigitChoosesTheTabAndItsList()
{
    QFETCH(int, digit);
    QFETCH(QString, list);
    QFETCH(QString, name);
    // Starts on a different tab than the one asked for, or the key would have nothing to change:
    // Ctrl+1 starts from tab 1, the others from tab 0.
    const int other = digit == 1 ? 1 : 0;
    QWidget* field = prepare(QStringLiteral("TFrmPasswordMain"), other, true, QStringLiteral("EFilter"), QString());
    QVERIFY(field);
    // Qt's codes for the digit keys are consecutive, so Key_0 + 3 is Key_3.
    QTest::keyClick(field, Qt::Key(Qt::Key_0 + digit), Qt::ControlModifier);
    QCOMPARE(control<QTabWidget>(mainWindow(), "TabControl1")->currentIndex(), digit - 1);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), list);
    // The message proves two things at once: the list has the focus that the record keys need, and
    // no row is selected in it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(answerMessageBox(), QStringLiteral("Select item to edit!"));

    ShownList shown(qPrintable(list));
    QCOMPARE(shown.count(), 1);
    shown.selectRow(0);
    // Return on a selected row opens the view window, whose text must name the record of this tab
    // and not of the one before.
    QTest::keyClick(shown.view(), Qt::Key_Return);
    QVERIFY(viewWindow()->isVisible());
    QVERIFY(control<QPlainTextEdit>(viewWindow(), "MemoView")->toPlainText().contains(name));
}

void TstKeys::controlFPutsTheCursorInTheSearchField()
{
    QWidget* list =
        prepare(QStringLiteral("TFrmPasswordMain"), 1, true, QStringLiteral("ListBoxCreditCard"), QString());
    QVERIFY(list);
    control<QLineEdit>(mainWindow(), "EFilter")->setText(QStringLiteral("visa"));
    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(mainWindow(), "EFilter"));
    // What was there is selected, so typing replaces it.
    QCOMPARE(control<QLineEdit>(mainWindow(), "EFilter")->selectedText(), QStringLiteral("visa"));
    // With the old text selected the result is "desk"; had only the cursor moved there, it would
    // be "visadesk".
    QTest::keyClicks(control<QLineEdit>(mainWindow(), "EFilter"), QStringLiteral("desk"));
    QCOMPARE(control<QLineEdit>(mainWindow(), "EFilter")->text(), QStringLiteral("desk"));
}

void TstKeys::controlQClosesTheMainWindow()
{
    QWidget* list = prepare(QStringLiteral("TFrmPasswordMain"), 0, false, QStringLiteral("ListBoxWEB"), QString());
    QVERIFY(list);
    QTest::keyClick(list, Qt::Key_Q, Qt::ControlModifier);
    // The window goes at once, without a question.
    QVERIFY(!mainWindow()->isVisible());
    QVERIFY(!findMessageBox(0));
}

void TstKeys::escapeClosesTheMenuThenTheAboutBox()
{
    QWidget* list = prepare(QStringLiteral("TFrmPasswordMain"), 0, false, QStringLiteral("ListBoxWEB"), QString());
    QVERIFY(list);
    // In the main window SpeedButton1 opens the menu, while in the editors a button of the same
    // name saves. Names are unique only within a window.
    QTest::mouseClick(control<QToolButton>(mainWindow(), "SpeedButton1"), Qt::LeftButton);
    QVERIFY(control<QListWidget>(mainWindow(), "CBIzbor")->isVisible());
    QTest::keyClick(control<QListWidget>(mainWindow(), "CBIzbor"), Qt::Key_Escape);
    QVERIFY(!control<QListWidget>(mainWindow(), "CBIzbor")->isVisible());

    // Opened through its handler, since the menu was closed just before without choosing an entry.
    mainWindow()->LAboutClick();
    QVERIFY(control<QFrame>(mainWindow(), "DialogAbout")->isVisible());
    QTest::keyClick(control<QPushButton>(mainWindow(), "SpeedButton2"), Qt::Key_Escape);
    QVERIFY(!control<QFrame>(mainWindow(), "DialogAbout")->isVisible());
    // As its OK does: the window works again.
    QVERIFY(control<QFrame>(mainWindow(), "Panel1")->isEnabled());
    QVERIFY(control<QTabWidget>(mainWindow(), "TabControl1")->isEnabled());
    // Escape ends at the about box and does not go on to close the main window.
    QVERIFY(mainWindow()->isVisible());
}

// While the about box is shown the bars and tabs are disabled; their keys do nothing either.
void TstKeys::aboutBoxHoldsTheKeysOff()
{
    QVERIFY(prepare(QStringLiteral("TFrmPasswordMain"), 0, true, QStringLiteral("ListBoxWEB"), QString()));
    mainWindow()->LAboutClick();
    QWidget* ok = control<QPushButton>(mainWindow(), "SpeedButton2");
    // The keys are sent to OK, where the user's would arrive while the box is shown, so OK must
    // have the focus first.
    QCOMPARE(QApplication::focusWidget(), ok);
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence(Qt::CTRL | Qt::Key_2),
                                    QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::Key_F3)})
        press(ok, key);
    // No "Add Web" among the windows: Ctrl+N was held off. The two checks below do the same for
    // the tab of Ctrl+2 and the focus of Ctrl+F.
    QCOMPARE(outcome(), QStringLiteral("windows: Lockette; vault: 1 1 1 1, owner 0; selected: 0"));
    QCOMPARE(control<QTabWidget>(mainWindow(), "TabControl1")->currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), ok);
}

void TstKeys::toolTipsNameTheKeys_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("log in") << "TFrmLogin"
                            << "SBLogin"
                            << "Log in (Enter)";
    QTest::newRow("add") << "TFrmPasswordMain"
                         << "SBAdd"
                         << "Add record (Ctrl+N)";
    QTest::newRow("edit") << "TFrmPasswordMain"
                          << "SBEdit"
                          << "Edit record (Ctrl+E, F2)";
    QTest::newRow("copy") << "TFrmPasswordMain"
                          << "SBCopy"
                          << "Copy record (Ctrl+K)";
    QTest::newRow("delete") << "TFrmPasswordMain"
                            << "SBDelete"
                            << "Delete record (Del)";
    QTest::newRow("search") << "TFrmPasswordMain"
                            << "BSearch"
                            << "Search (F3)";
    // Not a button: the column names any widget with a tool tip, which is why the test looks for a
    // plain QWidget.
    QTest::newRow("search field") << "TFrmPasswordMain"
                                  << "EFilter"
                                  << "Search text (Ctrl+F)";
    QTest::newRow("about box") << "TFrmPasswordMain"
                               << "SpeedButton2"
                               << "Close (Esc)";
    QTest::newRow("record editor") << "TFrmEdit"
                                   << "SpeedButton1"
                                   << "Save (Ctrl+S)";
    QTest::newRow("computer editor") << "TFrmEditComputer"
                                     << "SavePC"
                                     << "Save (Ctrl+S)";
    QTest::newRow("personal info") << "TFrmMasterPassword"
                                   << "SpeedButton1"
                                   << "Save (Ctrl+S)";
    // The view window's SBDelete closes it, unlike the main window's SBDelete, so the widget has
    // to be looked up inside its own window.
    QTest::newRow("view window") << "TFrmView"
                                 << "SBDelete"
                                 << "Close (Esc)";
}

// Tool tips can be read from hidden windows, so the forms made by init() are enough and prepare()
// is not called.
void TstKeys::toolTipsNameTheKeys()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, toolTip);
    QWidget* widget = form(window)->findChild<QWidget*>(button);
    QVERIFY(widget);
    QCOMPARE(widget->toolTip(), toolTip);
}

QTEST_MAIN(TstKeys)
#include "tst_keys.moc"
