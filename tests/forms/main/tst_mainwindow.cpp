// The main window: its four lists, the menu, the about box, the back key and tab changes.
#include "common/testsupport.h"

#include "app/startup.h"
#include "app/tfrmlogin.h"
#include "forms/main/tfrmpasswordmain.h"
#include "platform/listitems.h"
#include "ui_tfrmlogin.h"
#include "ui_tfrmpasswordmain.h"
#include "vault/vaultcipher.h"
#include "vault/vaulterror.h"

#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

namespace {

// Taking a const reference lets a test pass a temporary ShownList and compare its lines in one
// expression.
QStringList texts(const ShownList& list)
{
    return list.texts();
}

} // namespace

// Each test starts from a new fixture with an empty vault, puts its records in with SQL and then
// shows the window. Controls are looked up by object name, so renaming one in a form breaks the
// tests that use it.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Owns the windows and the temporary program folder for one test; tests also ask it for the
    // folder's path.
    std::unique_ptr<FormsFixture> m_forms;
    // There are two cards, and Visa goes in before Amex although the list shows Amex first. That
    // lets tests tell the list's order from the order of insertion, and a search hit from the
    // first row.
    void insertOneOfEachKind()
    {
        runSql("insert into WEB (NAME) values ('Mail')");
        runSql("insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER) values ('Visa', 'VISA', '4111')");
        runSql("insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER) values ('Amex', 'AMEX', '3782')");
        runSql("insert into BANKACCOUNT (NAME, IBAN) values ('Savings', 'BG80')");
        runSql("insert into PCOMPUTER (NAME, HOST) values ('Desk', 'desk.lan')");
    }

private Q_SLOTS:
    void init()
    {
        // The check after this makes a complaint at start-up fail here, in which case Qt Test does
        // not run the test function at all.
        m_forms = std::make_unique<FormsFixture>();
        QVERIFY(!findMessageBox(0));
    }

    // Destroying the fixture here rather than in the next init() means the old windows are gone
    // before new ones are made.
    void cleanup() { m_forms.reset(); }

    // Each kind's list is made in code after the tool bar; Tab must still reach it between the tabs and the bar.
    void tabWalksFromTheTabsToTheShownListToTheToolBar_data()
    {
        // These are the first and the last of the four tabs; the last one's list belongs to a page
        // that is hidden when the window opens.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("list");
        QTest::newRow("web") << 0 << "ListBoxWEB";
        QTest::newRow("computer") << 3 << "ListBoxComputer";
    }

    void tabWalksFromTheTabsToTheShownListToTheToolBar()
    {
        QFETCH(int, tab);
        QFETCH(QString, list);
        mainWindow()->show();
        // The walk below skips invisible widgets, so the window must really be on screen before it
        // begins.
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        auto* tabs = control<QTabWidget>(mainWindow(), "TabControl1");
        // The tab is chosen before the walk, because its list has to exist and be visible to count
        // as a stop.
        tabs->setCurrentIndex(tab);
        QStringList walk;
        QWidget* widget = tabs->tabBar();
        for (int i = 0; i < 2; ++i) {
            // The step is taken before the test, so the walk leaves the widget it stands on.
            // Widgets that do not take focus by Tab, or are hidden, are passed over as the Tab key
            // would do. The chain is a ring, so the loop ends as soon as one widget qualifies.
            do
                widget = widget->nextInFocusChain();
            while (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible());
            walk << widget->objectName();
        }
        QCOMPARE(walk, (QStringList{list, QStringLiteral("SBMasterPass")}));
    }

    void listsShowRecordsInVaultOrderWithLabelledLines()
    {
        // The records go in as apple, banana, Banana and one without a name, which is not the
        // order expected below, so a list that merely kept the order of insertion would fail.
        runSql("insert into WEB (NAME, URL, EMAIL) values ('apple', 'https://a.example', 'a@example.com')");
        runSql("insert into WEB (NAME, URL, EMAIL) values ('banana', 'u2', 'e2')");
        runSql("insert into WEB (NAME, URL, EMAIL) values ('Banana', 'u3', NULL)");
        runSql("insert into WEB (NAME, URL) values (NULL, 'nameless')");
        runSql("insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER, CARDVALID) values ('Visa', 'Debit', "
               "'4111111111111111', '12/29')");
        runSql("insert into BANKACCOUNT (NAME, IBAN) values ('Savings', 'BG80BNBG96611020345678')");
        runSql("insert into PCOMPUTER (NAME, HOST, OS) values ('Desk', 'desk.lan', 'Debian 12')");
        mainWindow()->show();

        // A missing name sorts first, and capitals come before small letters, so Banana stands
        // above apple. A NULL value shows as empty text but keeps its label, so an item has the
        // same number of lines whatever is filled in.
        QCOMPARE(texts(ShownList("ListBoxWEB")),
                 QStringList({"Name: \nUrl: nameless\nEmail: ", "Name: Banana\nUrl: u3\nEmail: ",
                              "Name: apple\nUrl: https://a.example\nEmail: a@example.com",
                              "Name: banana\nUrl: u2\nEmail: e2"}));
        QCOMPARE(texts(ShownList(RecordKind::Card)),
                 QStringList({"Name: Visa\nCardtype: Debit\nCardnumber: 4111111111111111\nCardvalid: 12/29"}));
        QCOMPARE(texts(ShownList(RecordKind::Bank)), QStringList({"Name: Savings\nIBAN: BG80BNBG96611020345678"}));
        QCOMPARE(texts(ShownList(RecordKind::Computer)), QStringList({"Name: Desk\nHost: desk.lan\nOS: Debian 12"}));
    }

    // Values are kept as UTF-8 whatever their script; bytes that are not UTF-8 at all show as replacement
    // characters, each value read on its own, so a broken value never takes the next line's label with it.
    void listsShowValuesInAnyScript_data()
    {
        // The column holds a whole SQL expression, quotes included, so that rows can also use CAST
        // to store bytes no quoted text could carry.
        QTest::addColumn<QString>("value"); // as written in the statement
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << "'Mail'"
                               << "Mail";
        QTest::newRow("accented") << QStringLiteral("'Caf\u00E9 Z\u00FCrich'")
                                  << QStringLiteral("Caf\u00E9 Z\u00FCrich");
        QTest::newRow("Cyrillic and CJK") << QStringLiteral("'\u041F\u043E\u0447\u0442\u0430 \u90AE\u4EF6'")
                                          << QStringLiteral("\u041F\u043E\u0447\u0442\u0430 \u90AE\u4EF6");
        // This character takes two UTF-16 units in a QString and four bytes in UTF-8, so code that
        // converts unit by unit would break it.
        QTest::newRow("beyond the basic plane")
            << QStringLiteral("'Key \U0001F511'") << QStringLiteral("Key \U0001F511");
        // The bytes are A, FF and B. FF never occurs in UTF-8, so it becomes one replacement
        // character and the B after it must survive.
        QTest::newRow("a byte that is not UTF-8") << "CAST(X'41FF42' AS TEXT)" << QStringLiteral("A\uFFFDB");
        // E2 opens a sequence of three bytes and 82 continues it, but the third is missing. Two
        // replacement characters are expected, one for each leftover byte.
        QTest::newRow("a sequence cut off at the end") << "CAST(X'41E282' AS TEXT)" << QStringLiteral("A\uFFFD\uFFFD");
    }

    void listsShowValuesInAnyScript()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        // The same value goes into NAME and URL, so a broken name is directly followed by the
        // label "Url:", the text at risk if decoding ran on past the value. One arg() call fills
        // both places.
        runSql(QStringLiteral("insert into WEB (NAME, URL, EMAIL) values (%1, %1, 'a@example.com')").arg(value));
        mainWindow()->show();

        QCOMPARE(texts(ShownList("ListBoxWEB")),
                 QStringList({QStringLiteral("Name: %1\nUrl: %1\nEmail: a@example.com").arg(shown)}));
    }

    // The hidden tabs' lists are made when first needed; the tab, once chosen, shows all its records.
    void hiddenTabShowsItsRecordsWhenChosen_data()
    {
        // The tab numbers are RecordKind values, so the rows rely on the tabs standing in the
        // order of that enumeration.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("cards") << int(RecordKind::Card) << "ListBoxCreditCard"
                               << QStringList({"Name: Amex\nCardtype: AMEX\nCardnumber: 3782\nCardvalid: ",
                                               "Name: Visa\nCardtype: VISA\nCardnumber: 4111\nCardvalid: "});
        QTest::newRow("bank accounts") << int(RecordKind::Bank) << "ListBoxBankAccount"
                                       << QStringList({"Name: Savings\nIBAN: BG80"});
        QTest::newRow("computers") << int(RecordKind::Computer) << "ListBoxComputer"
                                   << QStringList({"Name: Desk\nHost: desk.lan\nOS: "});
    }

    void hiddenTabShowsItsRecordsWhenChosen()
    {
        QFETCH(int, tab);
        QFETCH(QString, list);
        QFETCH(QStringList, texts);
        // The records are in the vault before the window is shown, so the hidden tab has no later
        // change to prompt it; choosing the tab must be enough.
        insertOneOfEachKind();
        mainWindow()->show();
        control<QTabWidget>(mainWindow(), "TabControl1")->setCurrentIndex(tab);
        const ShownList shown(qPrintable(list));
        QCOMPARE(shown.texts(), texts);
        // Choosing the tab must not select its first item, and loading its list must not have
        // raised a message.
        QVERIFY(!shown.hasSelection());
        QVERIFY(!findMessageBox(0));
    }

    void searchOnAHiddenTabFindsItsRecord()
    {
        // Amex stands above Visa in the list, so selecting the first row would not pass for a
        // find.
        insertOneOfEachKind();
        mainWindow()->show();
        control<QTabWidget>(mainWindow(), "TabControl1")
            ->setCurrentWidget(control<QWidget>(mainWindow(), "TabCreditCard"));
        // The search text is in small letters while the record says "Visa": the search must ignore
        // case.
        control<QLineEdit>(mainWindow(), "EFilter")->setText(QStringLiteral("visa"));
        QTest::mouseClick(control<QPushButton>(mainWindow(), "BSearch"), Qt::LeftButton);
        // The search shows its result by selecting the item it found, so the selection is what is
        // checked.
        QVERIFY(ShownList("ListBoxCreditCard").selectedText().startsWith(QStringLiteral("Name: Visa\n")));
    }

    // After a restore the lists are made again from the vault: a tab seen before shows the restored records,
    // not the ones it held.
    void afterAReloadAHiddenTabShowsTheVaultsRecords()
    {
        insertOneOfEachKind();
        mainWindow()->show();
        control<QTabWidget>(mainWindow(), "TabControl1")
            ->setCurrentWidget(control<QWidget>(mainWindow(), "TabComputer"));
        // Reading the list here makes sure it has been made and holds the old record; otherwise
        // the test would only cover a list made for the first time.
        QCOMPARE(ShownList("ListBoxComputer").count(), 1);
        // The tab is hidden again before the vault changes, so the reload has to deal with a
        // filled list that is not on show.
        control<QTabWidget>(mainWindow(), "TabControl1")->setCurrentWidget(control<QWidget>(mainWindow(), "TabWeb"));
        // The table is changed directly by SQL, which the window is not told about; only
        // reloadAllLists() can bring the change into the lists.
        runSql("delete from PCOMPUTER");
        runSql("insert into PCOMPUTER (NAME, HOST) values ('Laptop', 'laptop.lan')");
        mainWindow()->reloadAllLists();
        control<QTabWidget>(mainWindow(), "TabControl1")
            ->setCurrentWidget(control<QWidget>(mainWindow(), "TabComputer"));
        QCOMPARE(texts(ShownList("ListBoxComputer")), QStringList({"Name: Laptop\nHost: laptop.lan\nOS: "}));
    }

    void itemsCarryIdHeightAndPicture_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("insert");
        // Heights follow the number of lines in an item: web 3, card 4 and bank 2 lines at 20
        // pixels each give 60, 80 and 40, while a computer's 3 lines at 18 give 54.
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("picture");
        QTest::newRow("web") << 0 << "insert into WEB (NAME) values ('w')" << 60 << "web256";
        QTest::newRow("card") << 1 << "insert into CREDITCARD (CARDTYPE, CARDNUMBER) values ('t', '1')" << 80
                              << "creditcard256";
        QTest::newRow("bank") << 2 << "insert into BANKACCOUNT (NAME) values ('b')" << 40 << "bankaccount256";
        QTest::newRow("computer") << 3 << "insert into PCOMPUTER (NAME) values ('c')" << 54 << "computer256";
    }

    void itemsCarryIdHeightAndPicture()
    {
        QFETCH(int, tab);
        QFETCH(QString, insert);
        QFETCH(int, height);
        QFETCH(QString, picture);
        runSql(insert);
        // replace() changes the fetched statement in place. It affects the card row alone, giving
        // the second card the number 2; the other statements hold no '1' and simply run twice.
        runSql(insert.replace(QLatin1String("'1'"), QLatin1String("'2'")));
        mainWindow()->show();
        const ShownList list{RecordKind(tab)};
        QCOMPARE(list.count(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(list.rect(i).height(), height);
            QCOMPARE(list.data(i, ItemTagStringRole).toString(), picture);
            QVERIFY(!list.data(i, Qt::DecorationRole).value<QIcon>().isNull()); // found by name whatever its case
        }
        // The two records of a new table have the IDs 1 and 2. Their sum is 3 whichever comes
        // first, so the order of equal names does not matter.
        QCOMPARE(list.id(0) + list.id(1), 3);
        QVERIFY(!list.hasSelection());
    }

    void emptyTablesGiveEmptyListsAndNoSelection()
    {
        mainWindow()->show();
        // The four kinds are numbered 0 to 3, so the loop covers each list, those on hidden tabs
        // included.
        for (int kind = 0; kind < 4; ++kind)
            QCOMPARE(ShownList(RecordKind(kind)).count(), 0);
        QVERIFY(!mainWindow()->hasSelection());
        // -1 stands for "no record", which callers must tell from a real ID.
        QCOMPARE(mainWindow()->selectedRecordId(), -1);
    }

    void changingTabClearsEverySelection()
    {
        runSql("insert into WEB (NAME) values ('w')");
        runSql("insert into BANKACCOUNT (NAME) values ('b')");
        mainWindow()->show();
        // Items are selected in two lists at once, one on the open tab and one on the tab opened
        // next. Both have to be cleared, so a selection cannot be waiting on the new tab.
        ShownList("ListBoxWEB").selectRow(0);
        ShownList(RecordKind::Bank).selectRow(0);
        QVERIFY(mainWindow()->hasSelection());
        control<QTabWidget>(mainWindow(), "TabControl1")
            ->setCurrentWidget(control<QWidget>(mainWindow(), "TabBankAccount"));
        QVERIFY(!mainWindow()->hasSelection());
        // The active kind follows the tab at once, while no record is selected until the user
        // picks one.
        QCOMPARE(mainWindow()->activeKind(), RecordKind::Bank);
        QCOMPARE(mainWindow()->selectedRecordId(), -1);
    }

    void menuButtonTogglesTheMenuAndAnEntryHidesIt()
    {
        mainWindow()->show();
        QVERIFY(control<QListWidget>(mainWindow(), "CBIzbor")->isHidden());
        QStringList entries;
        // The texts are compared as one list, so an entry added, removed or moved in the menu
        // needs the same change below.
        for (int i = 0; i < control<QListWidget>(mainWindow(), "CBIzbor")->count(); ++i)
            entries << control<QListWidget>(mainWindow(), "CBIzbor")->item(i)->text();
        QCOMPARE(entries,
                 QStringList({"Browse", "Share Files", "Backup", "Restore", "Share Item", "View Item", "About",
                              "Protect vault with master password\u2026", "Remove master password protection\u2026",
                              "Browser integration\u2026", "Browser connections\u2026", "Merge another vault\u2026",
                              "Password health\u2026", "Recently removed\u2026"}));

        // The first click opens the menu and the second closes it; the third, further down, opens
        // it again so that an entry can be chosen.
        QTest::mouseClick(control<QToolButton>(mainWindow(), "SpeedButton1"), Qt::LeftButton);
        QVERIFY(control<QListWidget>(mainWindow(), "CBIzbor")->isVisible());
        QTest::mouseClick(control<QToolButton>(mainWindow(), "SpeedButton1"), Qt::LeftButton);
        QVERIFY(control<QListWidget>(mainWindow(), "CBIzbor")->isHidden());

        QTest::mouseClick(control<QToolButton>(mainWindow(), "SpeedButton1"), Qt::LeftButton);
        // The entry is looked up by its name rather than its position, and the window's handler is
        // called directly in place of a click.
        mainWindow()->menuEntryClick(mainWindow()->menuEntry(QStringLiteral("LAbout")));
        QVERIFY(control<QListWidget>(mainWindow(), "CBIzbor")->isHidden());
        // The entry must not stay selected, or it would still be highlighted when the menu is next
        // opened.
        QVERIFY(control<QListWidget>(mainWindow(), "CBIzbor")->selectedItems().isEmpty());
        QVERIFY(control<QFrame>(mainWindow(), "DialogAbout")->isVisible());
    }

    void clickOutsideTheMenuHidesIt_data()
    {
        QTest::addColumn<QString>("place");
        // A click on another tab's header must both hide the menu and change the tab, so closing
        // the menu may not swallow the click. For the other places the first tab stays open.
        QTest::addColumn<int>("tabAfter");
        QTest::newRow("tool bar") << "Panel1" << 0;
        QTest::newRow("title bar") << "StatusBar" << 0;
        QTest::newRow("title label") << "LabelTitle" << 0;
        QTest::newRow("another tab's header") << "tab 2" << 2;
        QTest::newRow("the active tab's header") << "tab 0" << 0;
    }

    void clickOutsideTheMenuHidesIt()
    {
        QFETCH(QString, place);
        QFETCH(int, tabAfter);
        mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        QTest::mouseClick(control<QToolButton>(mainWindow(), "SpeedButton1"), Qt::LeftButton);
        QVERIFY(control<QListWidget>(mainWindow(), "CBIzbor")->isVisible());

        // The number after "tab " is the header's index: "tab 2" gives 2, and the click goes to
        // the middle of that header. Other places are object names.
        if (place.startsWith(QLatin1String("tab "))) {
            QTabBar* tabs = control<QTabWidget>(mainWindow(), "TabControl1")->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(place.mid(4).toInt()).center());
        } else {
            auto* widget = mainWindow()->findChild<QWidget*>(place);
            QVERIFY(widget);
            // The click lands halfway across and just above the bottom edge: in a widget 200 wide
            // and 40 high, at 100, 38.
            QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() - 2));
        }
        QVERIFY(control<QListWidget>(mainWindow(), "CBIzbor")->isHidden());
        QCOMPARE(control<QTabWidget>(mainWindow(), "TabControl1")->currentIndex(), tabAfter);
    }

    void aboutBoxLinesAreTheVersionsSizeAndFit()
    {
        QCOMPARE(control<QLabel>(mainWindow(), "LabelAbout")->font().pixelSize(), 20);
        QCOMPARE(control<QPushButton>(mainWindow(), "SpeedButton2")->font().pixelSize(), 18);
        for (const QLabel* line :
             {control<QLabel>(mainWindow(), "LVersion"), control<QLabel>(mainWindow(), "LNotice"),
              control<QLabel>(mainWindow(), "TextEmail"), control<QLabel>(mainWindow(), "TextURL")}) {
            // Each line must have the set size and, at that size, fit the box's width without
            // being cut; the object name in the message tells which one does not.
            QCOMPARE(line->font().pixelSize(), 16);
            QVERIFY2(line->sizeHint().width() <= control<QFrame>(mainWindow(), "DialogAbout")->width(),
                     qPrintable(line->objectName()));
        }
        // The height its contents need at least must not exceed the box's own height, or the lines
        // would be squeezed together.
        QVERIFY(control<QFrame>(mainWindow(), "DialogAbout")->minimumSizeHint().height() <=
                control<QFrame>(mainWindow(), "DialogAbout")->height());
    }

    void aboutBoxDisablesTheWindowUntilOk()
    {
        mainWindow()->show();
        mainWindow()->LAboutClick();
        QVERIFY(control<QFrame>(mainWindow(), "DialogAbout")->isVisible());
        QCOMPARE(control<QLabel>(mainWindow(), "LabelAbout")->text(), QStringLiteral("About Lockette"));
        QCOMPARE(control<QLabel>(mainWindow(), "LVersion")->text(), QStringLiteral("Version 1.0"));
        // The tabs and both panels are disabled, so the box acts as a modal dialog although it is
        // a frame inside the same window.
        QVERIFY(!control<QTabWidget>(mainWindow(), "TabControl1")->isEnabled());
        QVERIFY(!control<QFrame>(mainWindow(), "Panel1")->isEnabled());
        QVERIFY(!control<QFrame>(mainWindow(), "Panel4")->isEnabled());
        // The menu button is clicked as well, since the flags above do not by themselves show that
        // it is out of reach.
        QTest::mouseClick(control<QToolButton>(mainWindow(), "SpeedButton1"), Qt::LeftButton);
        QVERIFY2(control<QListWidget>(mainWindow(), "CBIzbor")->isHidden(),
                 "the menu button works while the about box is shown");

        QTest::mouseClick(control<QPushButton>(mainWindow(), "SpeedButton2"), Qt::LeftButton);
        QVERIFY(control<QFrame>(mainWindow(), "DialogAbout")->isHidden());
        QVERIFY(control<QTabWidget>(mainWindow(), "TabControl1")->isEnabled());
        QVERIFY(control<QFrame>(mainWindow(), "Panel1")->isEnabled());
        QVERIFY(control<QFrame>(mainWindow(), "Panel4")->isEnabled());
        // The same click as before must now open the menu, which shows that closing the box has
        // undone the block.
        QTest::mouseClick(control<QToolButton>(mainWindow(), "SpeedButton1"), Qt::LeftButton);
        QVERIFY(control<QListWidget>(mainWindow(), "CBIzbor")->isVisible());
    }

    void backKeyClosesMenuThenAboutBoxOtherwisePassesOn()
    {
        mainWindow()->show();
        // Returns whether the window took the key. Events start out accepted, so this one is first
        // set to ignored; otherwise the result would be true even if nobody handled it. The window
        // acts on the release of the key, not on the press.
        auto pressBack = [] {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Back, Qt::NoModifier);
            release.ignore();
            QApplication::sendEvent(mainWindow(), &release);
            return release.isAccepted();
        };
        // With the menu open, the key closes it and is taken.
        mainWindow()->SpeedButton1Click();
        QVERIFY(pressBack());
        QVERIFY(control<QListWidget>(mainWindow(), "CBIzbor")->isHidden());

        mainWindow()->LAboutClick();
        QVERIFY(pressBack());
        QVERIFY(control<QFrame>(mainWindow(), "DialogAbout")->isHidden());
        // Closing the about box with the key must enable the window again, just as its OK button
        // does.
        QVERIFY(control<QTabWidget>(mainWindow(), "TabControl1")->isEnabled());

        // With nothing left to close, the key is not taken and passes on to whatever handles it by
        // default.
        QVERIFY(!pressBack());
    }

    void showingTheWindowSetsTheBackupFolderAndHidesOverlays()
    {
        mainWindow()->show();
        // The fixture's folder path ends with a slash, so the name is added without one. The
        // backup folder ends with a slash too, and the comparison is exact.
        QCOMPARE(mainWindow()->backupFolder(), m_forms->folder().path() + QStringLiteral("Lockette/"));
        QVERIFY(control<QLabel>(mainWindow(), "LabelTitle")->text().isEmpty());
        QCOMPARE(mainWindow()->windowTitle(), QStringLiteral("Lockette"));
        QCOMPARE(mainWindow()->size(), QSize(800, 600));
    }

    void listThatCannotLoadIsLeftEmptyAndRedrawing()
    {
        runSql("insert into WEB (NAME) values ('w')");
        mainWindow()->show();
        // The list has to hold an item first, so that the count of 0 below shows it was emptied
        // and not merely never filled.
        QCOMPARE(ShownList("ListBoxWEB").count(), 1);
        // Without its table the query fails, which makes the reload throw halfway through.
        runSql("drop table WEB");
        QVERIFY_THROWS_EXCEPTION(VaultError, mainWindow()->reloadList(RecordKind::Web));
        QCOMPARE(ShownList("ListBoxWEB").count(), 0);
        // A list whose updates stayed off after the exception would no longer repaint, even once
        // it could be filled again.
        QVERIFY(ShownList("ListBoxWEB").view()->updatesEnabled());
    }
};

// Start-up with the settings file beside the program.
class TestMainWindowStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void vaultKeyComesFromTheSettingsFile()
    {
        TempProgramFolder folder;
        // The settings file has to be there before startForms(), which reads the key from it.
        folder.writeIni(QStringLiteral("[Vault]\nKey=%1\n").arg(QLatin1String(OtherVaultKey)));
        startForms();
        QVERIFY(!findMessageBox(0));
        // The windows are closed before the vault file is examined, so that the check does not run
        // on a file still in use.
        endForms();
        // The file is opened with the key from the settings; the cipher's name comes back only if
        // that key fits, which proves the vault was made with it.
        QCOMPARE(VaultCipher::checkEncryption(folder.vaultPath(), QStringLiteral("aes-256:") + OtherVaultKey),
                 QStringLiteral("aes-256"));
    }

    void badVaultKeyIsReportedAndNoVaultIsWritten()
    {
        TempProgramFolder folder;
        // "too-short" has 9 characters, where the message checked below asks for 23.
        folder.writeIni(QStringLiteral("[Vault]\nKey=too-short\n"));
        startForms();
        QMessageBox* box = findMessageBox();
        // The box is checked before use, as the lines after it go through the pointer.
        QVERIFY(box);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QVERIFY(box->text().contains(QStringLiteral("23 printable ASCII characters")));
        // The box has to be answered before the test goes on, or it would still be open when the
        // lists are tried.
        answerMessageBox();
        QVERIFY(!QFile::exists(folder.vaultPath()));
        // The lists report the same failure and stay empty.
        QVERIFY_THROWS_EXCEPTION(VaultError, mainWindow()->reloadList(RecordKind::Web));
        endForms();
    }

    void unreadableSettingsFileStopsStartUp_data()
    {
        // Null and empty differ here: a null QByteArray asks for a folder, while an empty one
        // would write an empty file.
        QTest::addColumn<QByteArray>("content"); // null: a folder of that name
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder of that name") << QByteArray() << "it is a folder.";
        // The text opens with a byte order mark. Stored as UTF-16 it becomes the bytes FF and FE,
        // neither of which can occur in UTF-8, so the file is refused from its first byte. Each
        // unit is two bytes, hence the size times 2.
        const QString ini = QStringLiteral("\uFEFF[Vault]\nKey=%1\n").arg(QLatin1String(OtherVaultKey));
        QTest::newRow("UTF-16 text") << QByteArray(reinterpret_cast<const char*>(ini.utf16()), ini.size() * 2)
                                     << "it is not UTF-8 text.";
    }

    // No vault is created under the build's default key: the user is told why and not let in.
    void unreadableSettingsFileStopsStartUp()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        TempProgramFolder folder;
        const QString ini = folder.path() + QStringLiteral("lockette.ini");
        // A folder with the settings file's name exists but cannot be read as a file, which must
        // not be mistaken for having no settings at all.
        if (content.isNull())
            QVERIFY(QDir().mkpath(ini));
        else
            writeFileBytes(ini, content);
        // The message shows the path with the platform's own separators, so the expected text has
        // to be converted in the same way.
        const QString message =
            QStringLiteral("The settings file %1 cannot be read: %2").arg(QDir::toNativeSeparators(ini), reason);

        // The reason is given once at start-up, and the vault must not exist after that.
        startForms();
        QVERIFY(expectMessage(QMessageBox::Warning, message));
        QVERIFY(!QFile::exists(folder.vaultPath()));

        loginWindow()->show();
        // The password does not matter: the login must fail with the same message as at start-up,
        // not with one about a wrong password.
        control<QLineEdit>(loginWindow(), "EdPass")->setText(QStringLiteral("anything"));
        QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
        QCOMPARE(answerMessageBox(), message);
        QVERIFY(!mainWindow()->isVisible());
        endForms();
        // This is checked again after the windows are gone, since neither the login attempt nor
        // closing down may create the vault.
        QVERIFY(!QFile::exists(folder.vaultPath()));
    }
};

// QTEST_MAIN runs a single test class and there are two here, so main() is written by hand. One
// QApplication serves both and must be created before them, as their windows need it.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return runTestObjects<TestMainWindow, TestMainWindowStartup>(argc, argv);
}

#include "tst_mainwindow.moc"
