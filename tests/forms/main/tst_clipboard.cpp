// Copying a record's values from the main window's lists, and the clipboard that clears itself,
// driven on the real windows in a temporary vault.
#include "app/sessionlock.h"
#include "app/startup.h"
#include "forms/main/tfrmpasswordmain.h"
#include "platform/systemclipboard.h"

#include "ui_tfrmpasswordmain.h"

#include "common/testsupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

QClipboard* clipboard()
{
    return QGuiApplication::clipboard();
}

// False when the clipboard gives no data object at all, or when the hint format is absent or holds
// other bytes than "secret".
bool markedSecret()
{
    const QMimeData* data = clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->data(QLatin1String(SystemClipboard::SecretHintType)) == "secret";
}

} // namespace

// The [Security] lines must be in the ini file before the forms start, so each test starts the
// forms itself, through start() or by the same steps, instead of leaving that to init().
class TstClipboard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keyCopiesTheSelectedRecordsValue_data();
    void keyCopiesTheSelectedRecordsValue();
    void keyWithoutSelectionIsRefused();
    void keyTheKindDoesNotOfferDoesNothing();
    void emptyValueIsNotCopied();
    void copyKeyKeepsItsMeaningInTextFields();
    void contextMenuOffersTheKindsValuesWithNamesAndKeys_data();
    void contextMenuOffersTheKindsValuesWithNamesAndKeys();
    void rightClickAndMenuKeyOpenTheMenu();
    void clipboardClearsAfterTheSetTime();
    void clipboardTheUserReplacedIsLeftAlone();
    void clipboardClearsWhenTheProgramEnds();
    void badSettingWarnsOnceAndItsDefaultIsUsed_data();
    void badSettingWarnsOnceAndItsDefaultIsUsed();

private:
    // Starts the windows with the given [Security] lines and shows the main window with one record of each kind.
    void start(const QString& security);
    void select(RecordKind kind, qint64 id);
    // Copy commands report in the window's title label; an empty text means that no notice is
    // showing.
    QString notice() const { return control<QLabel>(mainWindow(), "LabelTitle")->text(); }

    // Has to outlive the forms, which work on the vault inside it; cleanup() therefore ends the
    // forms first.
    std::unique_ptr<TempProgramFolder> m_folder;
    // Row ids filled in by start(), and -1 until then. The test for bad settings sets m_web alone.
    qint64 m_web = -1, m_otherWeb = -1, m_card = -1, m_bank = -1, m_computer = -1;
};

void TstClipboard::init()
{
    // Text left by an earlier test must not pass for a fresh copy.
    clipboard()->clear();
}

void TstClipboard::cleanup()
{
    // The order matters: open boxes go first, then the forms, and only then the folder that holds
    // their vault.
    closeAllMessageBoxes();
    endForms();
    m_folder.reset();
    clipboard()->clear();
}

void TstClipboard::start(const QString& security)
{
    m_folder.reset(); // the old folder first: its end points the program back at its real folder
    m_folder = std::make_unique<TempProgramFolder>();
    // The settings are written before startForms(), so that they are in force from the start.
    m_folder->writeIni(QStringLiteral("[Security]\n") + security);
    startForms();
    // The settings passed in here are expected to be accepted, so a warning at the start fails the
    // test.
    QVERIFY(!findMessageBox(100));
    // The password ends in a letter outside ASCII, which shows that the text survives both the
    // vault and the clipboard unchanged.
    m_web = insertRow(QStringLiteral("insert into WEB (NAME, URL, EMAIL, USER, PASS, COMMENT) values "
                                     "('Mail', 'https://mail.example/login', 'me@example.org', 'ada', "
                                     "'S3cret pass\u00e9', 'notes')"));
    m_otherWeb = insertRow(QStringLiteral("insert into WEB (NAME, URL, EMAIL, USER, PASS, COMMENT) values "
                                          "('Bank site', 'https://bank.example', '', 'other', 'other pass', '')"));
    // The PIN is NULL while the CVC has a value; the tests for empty values rely on that
    // difference.
    m_card =
        insertRow(QStringLiteral("insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER, CARDVALID, CVC, PIN, "
                                 "COMMENT) values ('Visa', 'VISA', '4111111111111111', '12/29', '123', NULL, '')"));
    m_bank =
        insertRow(QStringLiteral("insert into BANKACCOUNT (NAME, BANKTYPE, IBAN, BIG, CURRENCY, AMOUNT, COMMENT) "
                                 "values ('Savings', 'Deposit', 'BG80BNBG96611020345678', 'BNBGBGSF', 'EUR', 1, '')"));
    m_computer = insertRow(QStringLiteral("insert into PCOMPUTER (NAME, HOST, OS, COMMENT) values "
                                          "('Desk', 'desk.lan', 'Debian', '')"));
    // select() does not reload a list, so the records are put in before the window is first shown.
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
}

void TstClipboard::select(RecordKind kind, qint64 id)
{
    // The kind's number serves as the tab index, so RecordKind has to keep the order of the tabs.
    // The tab changes before the record is picked, because a tab change drops the selection.
    control<QTabWidget>(mainWindow(), "TabControl1")->setCurrentIndex(int(kind));
    ShownList list(kind);
    list.view()->setFocus();
    if (!list.select(id))
        QFAIL("record not in the list");
}

// Web accounts have three copy keys, while the other kinds are tried with Ctrl+C alone. The last
// column is the name that the notice must use for the value.
void TstClipboard::keyCopiesTheSelectedRecordsValue_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("what");
    QTest::newRow("web, Ctrl+C: the password") << RecordKind::Web << int(Qt::Key_C) << "S3cret pass\u00e9"
                                               << "Password";
    QTest::newRow("web, Ctrl+B: the user name") << RecordKind::Web << int(Qt::Key_B) << "ada"
                                                << "User Name";
    QTest::newRow("web, Ctrl+U: the address") << RecordKind::Web << int(Qt::Key_U) << "https://mail.example/login"
                                              << "Address";
    QTest::newRow("card, Ctrl+C: the number") << RecordKind::Card << int(Qt::Key_C) << "4111111111111111"
                                              << "Card Number";
    QTest::newRow("bank, Ctrl+C: the IBAN") << RecordKind::Bank << int(Qt::Key_C) << "BG80BNBG96611020345678"
                                            << "IBAN";
    QTest::newRow("computer, Ctrl+C: the host") << RecordKind::Computer << int(Qt::Key_C) << "desk.lan"
                                                << "Host";
}

// The value goes on the clipboard marked as a secret, and the notice says what, never the value.
void TstClipboard::keyCopiesTheSelectedRecordsValue()
{
    QFETCH(RecordKind, kind);
    QFETCH(int, key);
    QFETCH(QString, value);
    QFETCH(QString, what);
    start(QStringLiteral("ClipboardSeconds=10\n"));
    // Indexed by the kind's number, so the order must follow RecordKind: web, card, bank,
    // computer.
    const qint64 ids[] = {m_web, m_card, m_bank, m_computer};
    select(kind, ids[int(kind)]);
    QTest::keyClick(mainWindow()->listOf(kind), Qt::Key(key), Qt::ControlModifier);
    QVERIFY(!findMessageBox(100));
    QCOMPARE(clipboard()->text(QClipboard::Clipboard), value);
    QVERIFY(markedSecret());
    // The seconds in the notice come from the setting given to start(), here 10.
    QCOMPARE(notice(), what + QStringLiteral(" copied; the clipboard clears in 10 s."));
    QVERIFY(!notice().contains(value));
}

void TstClipboard::keyWithoutSelectionIsRefused()
{
    // An empty string leaves the [Security] section without entries, so the defaults apply.
    start(QString());
    // A known text on the clipboard: had one of the key presses copied something, the last check
    // would no longer find it.
    clipboard()->setText(QStringLiteral("mine"));
    // start() has put a record in each list, so the refusal comes from the missing selection and
    // not from an empty list.
    for (RecordKind kind : AllRecordKinds) {
        control<QTabWidget>(mainWindow(), "TabControl1")->setCurrentIndex(int(kind));
        mainWindow()->listOf(kind)->setFocus();
        QTest::keyClick(mainWindow()->listOf(kind), Qt::Key_C, Qt::ControlModifier);
        // Answering also closes the box, so the next kind starts with none open.
        QCOMPARE(answerMessageBox(), QStringLiteral("Select item to copy!"));
    }
    QCOMPARE(clipboard()->text(), QStringLiteral("mine"));
}

void TstClipboard::keyTheKindDoesNotOfferDoesNothing()
{
    start(QString());
    clipboard()->setText(QStringLiteral("mine"));
    select(RecordKind::Bank, m_bank);
    // A bank account offers its IBAN under Ctrl+C and nothing under these two keys. With a record
    // selected, such a key is ignored silently: no warning, no notice and no change to the
    // clipboard.
    QTest::keyClick(mainWindow()->listOf(RecordKind::Bank), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(mainWindow()->listOf(RecordKind::Bank), Qt::Key_U, Qt::ControlModifier);
    QVERIFY(!findMessageBox(100));
    QCOMPARE(clipboard()->text(), QStringLiteral("mine"));
    QVERIFY(notice().isEmpty());
}

void TstClipboard::emptyValueIsNotCopied()
{
    start(QString());
    clipboard()->setText(QStringLiteral("mine"));
    select(RecordKind::Card, m_card);
    // The PIN has no key of its own, so its entry is found by object name and triggered without
    // showing the menu. The caller deletes the menu, although it has the main window as parent.
    QMenu* menu = mainWindow()->buildCopyMenu(RecordKind::Card, mainWindow());
    menu->findChild<QAction*>(QStringLiteral("CopyPIN"))->trigger();
    delete menu;
    QCOMPARE(clipboard()->text(), QStringLiteral("mine"));
    QCOMPARE(notice(), QStringLiteral("The PIN is empty: nothing copied."));
}

// In the search field Ctrl+C copies the selected text, as anywhere else.
void TstClipboard::copyKeyKeepsItsMeaningInTextFields()
{
    start(QString());
    // With a web account selected, Ctrl+C would put its password on the clipboard if the list's
    // key won over the text field.
    select(RecordKind::Web, m_web);
    control<QLineEdit>(mainWindow(), "EFilter")->setText(QStringLiteral("mail"));
    control<QLineEdit>(mainWindow(), "EFilter")->setFocus();
    control<QLineEdit>(mainWindow(), "EFilter")->selectAll();
    QTest::keyClick(control<QLineEdit>(mainWindow(), "EFilter"), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard()->text(), QStringLiteral("mail"));
    // An ordinary text copy must not carry the secret hint.
    QVERIFY(!markedSecret());
    QVERIFY(notice().isEmpty());
}

void TstClipboard::contextMenuOffersTheKindsValuesWithNamesAndKeys_data()
{
    // The three lists run in parallel, one position for each menu entry. An empty key means an
    // entry without a shortcut, and an empty value means that choosing the entry leaves the
    // clipboard as it was.
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");
    // This account has no one-time code: its entry copies nothing (tst_onetimecodelist copies one).
    QTest::newRow("web") << RecordKind::Web
                         << QStringList{"Copy Password", "Copy User Name", "Copy Address", "Copy One-time Code"}
                         << QStringList{"Ctrl+C", "Ctrl+B", "Ctrl+U", "Ctrl+T"}
                         << QStringList{"S3cret pass\u00e9", "ada", "https://mail.example/login", ""};
    QTest::newRow("card") << RecordKind::Card << QStringList{"Copy Card Number", "Copy CVC", "Copy PIN"}
                          << QStringList{"Ctrl+C", "", ""} << QStringList{"4111111111111111", "123", ""};
    QTest::newRow("bank") << RecordKind::Bank << QStringList{"Copy IBAN"} << QStringList{"Ctrl+C"}
                          << QStringList{"BG80BNBG96611020345678"};
    QTest::newRow("computer") << RecordKind::Computer << QStringList{"Copy Host"} << QStringList{"Ctrl+C"}
                              << QStringList{"desk.lan"};
}

// What a screen reader says of each entry, its key, and what choosing it copies.
void TstClipboard::contextMenuOffersTheKindsValuesWithNamesAndKeys()
{
    QFETCH(RecordKind, kind);
    QFETCH(QStringList, names);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);
    start(QString());
    const qint64 ids[] = {m_web, m_card, m_bank, m_computer};
    select(kind, ids[int(kind)]);
    QMenu* menu = mainWindow()->buildCopyMenu(kind, mainWindow());
    // A failed check returns from the function at once; the guard deletes the menu on that path
    // too.
    const auto menuGone = qScopeGuard([menu] { delete menu; });
    // popup() returns immediately, unlike exec(), so the test can go on while the menu is open.
    menu->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(accessible);
    // An equal count shows that the menu has no entries beyond the ones listed, and it makes the
    // indexing below valid.
    QCOMPARE(accessible->childCount(), names.size());
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = 0; i < names.size(); ++i) {
        QCOMPARE(accessible->child(int(i))->text(QAccessible::Name), names[i]);
        QCOMPARE(actions[i]->shortcut().toString(), keys[i]);
        // Whether context menus show shortcuts by default depends on the platform, so the setting
        // is checked for each entry.
        QVERIFY(actions[i]->isShortcutVisibleInContextMenu());
        QVERIFY(!actions[i]->toolTip().isEmpty());
    }
    menu->hide();
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Put back before each entry, so an entry that copies nothing is seen to leave "before" in
        // place and cannot pass on the previous entry's value.
        clipboard()->setText(QStringLiteral("before"));
        actions[i]->trigger();
        QCOMPARE(clipboard()->text(), values[i].isEmpty() ? QStringLiteral("before") : values[i]);
    }
}

void TstClipboard::rightClickAndMenuKeyOpenTheMenu()
{
    start(QString());
    // The second account is selected, so the user name "other" at the end cannot have come from
    // the first one.
    select(RecordKind::Web, m_otherWeb);
    const ShownList shown(RecordKind::Web);
    QAbstractItemView* list = shown.view();
    // The first pass sends a right-click on the selected row to the viewport; the second presses
    // the Menu key on the list itself. Both must open the same menu.
    for (int way = 0; way < 2; ++way) {
        if (way == 0) {
            const QPoint at = shown.rect(shown.selectedRow()).center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list->viewport(), &event);
        } else {
            QTest::keyClick(list, Qt::Key_Menu);
        }
        QMenu* menu = nullptr;
        // The assignment is repeated on each poll, so menu holds the open popup as soon as there
        // is one.
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        QCOMPARE(menu->objectName(), QStringLiteral("CopyMenu"));
        QCOMPARE(menu->actions().size(), 4); // a web account's three values and its one-time code
        // Without this the second pass could succeed on what the first one copied.
        clipboard()->clear();
        // Position 1 is the user name; position 0 is the password.
        menu->actions().at(1)->trigger();
        // The popup has to go before the next pass, which takes whatever popup is active as the
        // new menu.
        menu->close();
        QCOMPARE(clipboard()->text(), QStringLiteral("other"));
    }
}

void TstClipboard::clipboardClearsAfterTheSetTime()
{
    start(QStringLiteral("ClipboardSeconds=1\n"));
    select(RecordKind::Web, m_web);
    QTest::keyClick(mainWindow()->listOf(RecordKind::Web), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard()->text(), QStringLiteral("S3cret pass\u00e9"));
    // The limit is 1 s; polling for up to 5 s leaves room for a slow machine and still ends as
    // soon as the text is gone.
    QTRY_VERIFY_WITH_TIMEOUT(clipboard()->text().isEmpty(), 5000);
    QCOMPARE(notice(), QStringLiteral("Clipboard cleared."));
}

void TstClipboard::clipboardTheUserReplacedIsLeftAlone()
{
    start(QStringLiteral("ClipboardSeconds=1\n"));
    select(RecordKind::Web, m_web);
    QTest::keyClick(mainWindow()->listOf(RecordKind::Web), Qt::Key_C, Qt::ControlModifier);
    // The user's copy comes while the one-second timer for the password is still running.
    clipboard()->setText(QStringLiteral("copied by the user"));
    // The notice spoke of the secret, which is gone.
    QVERIFY(notice().isEmpty());
    // Waits past the 1 s limit, so a clearing that wrongly took the user's text would have
    // happened by now.
    QTest::qWait(1500);
    QCOMPARE(clipboard()->text(), QStringLiteral("copied by the user"));
}

void TstClipboard::clipboardClearsWhenTheProgramEnds()
{
    // With 0 seconds there is no timed clearing: the notice leaves out the time, and the password
    // is still there after a short wait. Ending the forms is then what removes it.
    start(QStringLiteral("ClipboardSeconds=0\n"));
    select(RecordKind::Web, m_web);
    QTest::keyClick(mainWindow()->listOf(RecordKind::Web), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(notice(), QStringLiteral("Password copied."));
    QTest::qWait(200);
    QCOMPARE(clipboard()->text(), QStringLiteral("S3cret pass\u00e9"));
    endForms();
    QVERIFY(clipboard()->text().isEmpty());
    // What the user copied is never taken at the end.
    start(QString());
    select(RecordKind::Web, m_web);
    QTest::keyClick(mainWindow()->listOf(RecordKind::Web), Qt::Key_C, Qt::ControlModifier);
    // The secret is no longer on the clipboard when the forms end, so the text that replaced it
    // must stay.
    clipboard()->setText(QStringLiteral("mine"));
    endForms();
    QCOMPARE(clipboard()->text(), QStringLiteral("mine"));
}

// Two ways for an entry to be unusable: "ten" is not a number at all, while -1 is a number outside
// the accepted range.
void TstClipboard::badSettingWarnsOnceAndItsDefaultIsUsed_data()
{
    QTest::addColumn<QString>("security");
    QTest::addColumn<QString>("entry");
    QTest::newRow("clipboard time in words") << "ClipboardSeconds=ten\n"
                                             << "ClipboardSeconds";
    QTest::newRow("lock time below zero") << "LockMinutes=-1\n"
                                          << "LockMinutes";
}

// Unlike a malformed vault key, a mistyped time does not shut the user out: one warning naming the entry,
// the vault opens, and the entry's default is in force (a copied secret goes after 10 s, the lock after 5 min).
void TstClipboard::badSettingWarnsOnceAndItsDefaultIsUsed()
{
    QFETCH(QString, security);
    QFETCH(QString, entry);
    // start() fails on a message box at the start, and here one is expected, so its steps are done
    // by hand.
    m_folder = std::make_unique<TempProgramFolder>();
    m_folder->writeIni(QStringLiteral("[Security]\n") + security);
    startForms();
    QMessageBox* box = findMessageBox();
    QVERIFY(box);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    const QString text = answerMessageBox();
    QVERIFY2(text.contains(entry) && text.contains(QLatin1String("[Security]")) &&
                 text.contains(QLatin1String("the default")),
             qPrintable(text));
    // The vault file is there after the warning has been answered: the program went on instead of
    // stopping.
    QVERIFY(QFile::exists(m_folder->vaultPath()));
    // Holds for both rows: in one LockMinutes is not given at all, in the other its value is
    // rejected.
    QCOMPARE(sessionLock()->rule().lockMinutes(), 5);

    m_web = insertRow(QStringLiteral("insert into WEB (NAME, PASS) values ('Mail', 'S3cret')"));
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
    select(RecordKind::Web, m_web);
    QTest::keyClick(mainWindow()->listOf(RecordKind::Web), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard()->text(), QStringLiteral("S3cret"));
    // Reading the timer's remaining time proves the default without waiting the full 10 s.
    const auto* clearTimer = mainWindow()->findChild<QTimer*>(QStringLiteral("ClipboardClearTimer"));
    QVERIFY(clearTimer && clearTimer->isActive());
    // The default of 10 s is 10000 ms, and up to a second may have passed since the key press.
    // With 40 ms gone, 9960 is left and the check passes.
    QVERIFY2(clearTimer->remainingTime() > 9000 && clearTimer->remainingTime() <= 10000,
             qPrintable(QString::number(clearTimer->remainingTime())));
    // The warning must not come back when the setting is actually used.
    QVERIFY(!findMessageBox(100));
}

QTEST_MAIN(TstClipboard)
#include "tst_clipboard.moc"
