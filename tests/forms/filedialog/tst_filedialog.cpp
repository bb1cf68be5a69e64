// The file browser window: listing, navigation, typed-letter search, the new-folder box and the
// look of each operation.
#include "dialogtestsupport.h"

#include "forms/filedialog/core/filedialogtexts.h"
#include "forms/filedialog/core/filepaths.h"
#include "forms/filedialog/core/filetypes.h"
#include "forms/filedialog/filetypeimagelist.h"
#include "forms/filedialog/tlistboxitemextend.h"
#include "platform/listitems.h"

#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QSet>
#include <QTest>

namespace {

// Opens the dialog on `folder` as the backup command does: choose a folder, files listed too.
void openOn(DialogUnderTest& dlg, const QString& folder, int lang = 0)
{
    // The false after the filter keeps files in the list; operationsShapeTheWindow passes true
    // there and sees folders only.
    dlg->OpenDir(folder, QStringLiteral("Lockette path"), QStringLiteral("*"), false, QString(), lang,
                 QAbstractItemView::SingleSelection);
}

// Finds the item by its exact text and sends the mouse events to the viewport, because
// visualItemRect gives its rectangle in viewport coordinates.
void doubleClick(DialogUnderTest& dlg, const QString& text)
{
    QListWidgetItem* item = dlg.item(text);
    // A missing item returns from this helper alone. The failure is recorded and the calling test
    // goes on to its next check.
    QVERIFY(item);
    const QRect rect = dlg.list()->visualItemRect(item);
    // A single click goes first, so the item is selected before the double-click acts on it.
    QTest::mouseClick(dlg.list()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(dlg.list()->viewport(), Qt::LeftButton, {}, rect.center());
}

// A single click selects the item; on a file it also fills the name line, as
// pickingAFileFillsTheName shows.
void click(DialogUnderTest& dlg, const QString& text)
{
    QListWidgetItem* item = dlg.item(text);
    QVERIFY(item);
    QTest::mouseClick(dlg.list()->viewport(), Qt::LeftButton, {}, dlg.list()->visualItemRect(item).center());
}

// Empty text stands for no selection, which typedLetterSearchDoesNotWrap relies on as an expected
// value. With several items selected it gives the first one reported.
QString selectedText(const DialogUnderTest& dlg)
{
    const QList<QListWidgetItem*> selected = dlg.list()->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

} // namespace

// The tests share no members. Where one uses a BrowseFolder and a DialogUnderTest, the folder is
// declared first, so the dialog is destroyed before the files it lists are removed. Many tests
// never show the dialog; they send events straight to its widgets and ask isHidden, since
// isVisible is false for a child of a window that is not shown.
class TestFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void listsStartFolderSortedWithTypes();
    void pathPopupOffersDrivesAndStartFolder();
    void backStopsAtTheFloor();
    void backReachesTheRoot();
    void choosingADriveMovesTheFloor();
    void vanishedFolderIsRemoved_data();
    void vanishedFolderIsRemoved();
    void pickingAFileFillsTheName();
    void typedLetterSearchDoesNotWrap();
    void typedLetterPicksTheFileThatWasAlreadyCurrent();
    void hardwareBackKey();
    void newFolderBox_data();
    void newFolderBox();
    void newFolderRefusals_data();
    void newFolderRefusals();
    void operationsShapeTheWindow_data();
    void operationsShapeTheWindow();
    void dialogGoesAfterItsCallback();
    void typePicturesArePaintedForEveryName();
};

// Covers order, item data and pictures in one listing. The names mix capitals and small letters so
// that a sort by character code would give another order.
void TestFileDialog::listsStartFolderSortedWithTypes()
{
    BrowseFolder folder;
    folder.makeFolder(QStringLiteral("sub"));
    folder.makeFolder(QStringLiteral("Zed"));
    folder.writeFile(QStringLiteral("b.txt"));
    folder.writeFile(QStringLiteral("A.TXT"));
    folder.writeFile(QStringLiteral("photo.JPEG"));
    folder.writeFile(QStringLiteral("notes.xyz"));

    DialogUnderTest dlg;
    openOn(dlg, folder.path() + QLatin1Char('/'));
    // Folders come before files, and case is ignored within each group: sub stands before Zed, and
    // A.TXT before b.txt.
    QCOMPARE(dlg.itemTexts(), QStringList({"sub", "Zed", "A.TXT", "b.txt", "notes.xyz", "photo.JPEG"}));
    // The path was given with a separator at the end, and the label shows it without one.
    QCOMPARE(dlg.folder(), folder.path());

    // The list hands out plain QListWidgetItem pointers. The cast gives null if the dialog filled
    // it with items of another class.
    auto* sub = dynamic_cast<TListBoxItemExtend*>(dlg.item(QStringLiteral("sub")));
    QVERIFY(sub);
    QCOMPARE(sub->ItemFullPath(), folder.file(QStringLiteral("sub")));
    QCOMPARE(sub->TagString(), QStringLiteral("folder"));
    auto* photo = dynamic_cast<TListBoxItemExtend*>(dlg.item(QStringLiteral("photo.JPEG")));
    QVERIFY(photo);
    QCOMPARE(photo->TagString(), QStringLiteral("file"));
    QCOMPARE(photo->Tag(), 1);
    QCOMPARE(sub->Tag(), 1);
    QCOMPARE(photo->sizeHint().height(), 30);
    QCOMPARE(photo->font().pixelSize(), 12);
    QVERIFY(!photo->icon().isNull());
    // An unknown type still gets the plain file picture.
    QVERIFY(!dlg.item(QStringLiteral("notes.xyz"))->icon().isNull());

    // The start folder given with a trailing separator is the floor: Back does nothing there.
    dlg->BackDirClick();
    QCOMPARE(dlg.folder(), folder.path());
    // Two folders and four files, the same as before Back was pressed.
    QCOMPARE(dlg.list()->count(), 6);
}

void TestFileDialog::pathPopupOffersDrivesAndStartFolder()
{
    BrowseFolder folder;
    DialogUnderTest dlg;
    openOn(dlg, folder.path());
    QComboBox* popup = dlg.control<QComboBox>("PBPath");
    // At least one drive or root, plus the entry for the start folder.
    QVERIFY(popup->count() >= 2);
#ifndef Q_OS_WIN
    QCOMPARE(popup->itemText(0), QStringLiteral("/"));
#endif
    // The start folder is the last entry and is selected, and it appears under the name passed in,
    // not under its path.
    QCOMPARE(popup->currentIndex(), popup->count() - 1);
    QCOMPARE(popup->currentText(), QStringLiteral("Lockette path"));

    // Without a start folder the first drive is listed.
    DialogUnderTest plain;
    // A path made only of blanks counts as no start folder.
    openOn(plain, QStringLiteral("  "));
    QCOMPARE(plain.control<QComboBox>("PBPath")->currentIndex(), 0);
    QCOMPARE(plain.folder(), plain.control<QComboBox>("PBPath")->itemText(0));
}

// Goes two levels down, once by mouse and once by Enter, then presses Back three times. The third
// press is at the start folder and must change nothing.
void TestFileDialog::backStopsAtTheFloor()
{
    BrowseFolder folder;
    // Creates both levels at once.
    folder.makeFolder(QStringLiteral("Data/Sub"));
    DialogUnderTest dlg;
    openOn(dlg, folder.path());

    doubleClick(dlg, QStringLiteral("Data"));
    QCOMPARE(dlg.folder(), folder.file(QStringLiteral("Data")));
    // Enter opens a folder as a double-click does, and does not press the main button.
    dlg.list()->setFocus();
    dlg.list()->setCurrentItem(dlg.item(QStringLiteral("Sub")));
    QTest::keyClick(dlg.list(), Qt::Key_Return);
    QCOMPARE(dlg.folder(), folder.file(QStringLiteral("Data/Sub")));
    // The dialog is still open, so Enter opened the folder and did not also press the main button.
    QVERIFY(!dlg.finished);
    QCOMPARE(dlg.folder(), folder.file(QStringLiteral("Data/Sub")));

    QTest::mouseClick(dlg.control<QToolButton>("ButtonBack"), Qt::LeftButton);
    QCOMPARE(dlg.folder(), folder.file(QStringLiteral("Data")));
    // The list is filled again on the way back, not only the label.
    QCOMPARE(dlg.itemTexts(), QStringList({"Sub"}));
    QTest::mouseClick(dlg.control<QToolButton>("ButtonBack"), Qt::LeftButton);
    QCOMPARE(dlg.folder(), folder.path());
    QTest::mouseClick(dlg.control<QToolButton>("ButtonBack"), Qt::LeftButton);
    QCOMPARE(dlg.folder(), folder.path());
    QCOMPARE(dlg.itemTexts(), QStringList({"Data"}));
}

// Shows that the root itself can be reached and that Back then stays on it, a case where cutting
// off the last part of the path could leave an empty text.
void TestFileDialog::backReachesTheRoot()
{
#ifdef Q_OS_WIN
    // The test compares with "/" and splits the path on it, which does not fit drive letters.
    QSKIP("Linux path form");
#else
    BrowseFolder folder;
    DialogUnderTest dlg;
    openOn(dlg, folder.path());
    // The user chooses "/" and walks down to the temporary folder, then back up.
    dlg.control<QComboBox>("PBPath")->setCurrentIndex(0);
    QCOMPARE(dlg.folder(), QStringLiteral("/"));
    // The empty part before the leading slash is skipped, so /tmp/abc gives tmp and then abc, one
    // folder to open for each name.
    for (const QString& name : folder.path().split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QListWidgetItem* item = dlg.item(name);
        QVERIFY2(item, qPrintable(name));
        dlg.list()->setCurrentItem(item);
        // Calls the handler directly on the current item, so the item need not be scrolled into
        // view as it would be for a mouse event.
        dlg->LBDialogFilesDblClick();
    }
    QCOMPARE(dlg.folder(), folder.path());
    QStringList visited;
    // The limit of 64 steps ends the loop if Back stops short of the root; the check on the last
    // folder visited then fails instead of the test hanging.
    for (int step = 0; step < 64 && dlg.folder() != QLatin1String("/"); ++step) {
        dlg->BackDirClick();
        visited << dlg.folder();
    }
    QCOMPARE(visited.last(), QStringLiteral("/"));
    // The first step must go up exactly one level, which rules out a jump straight to the root.
    QCOMPARE(visited.first(), parentFolder(folder.path()));
    QVERIFY(dlg.list()->count() > 0);
    dlg->BackDirClick();
    QCOMPARE(dlg.folder(), QStringLiteral("/"));
#endif
}

// The floor is the folder Back cannot leave. It starts as the start folder and moves when another
// entry of the popup is chosen.
void TestFileDialog::choosingADriveMovesTheFloor()
{
    BrowseFolder folder;
    folder.makeFolder(QStringLiteral("sub"));
    folder.writeFile(QStringLiteral("a.txt"));
    DialogUnderTest dlg;
    dlg->LoadFile(folder.path(), QStringLiteral("Lockette path"), QStringLiteral("*"), folder.file("target"), QString(),
                  0);
    click(dlg, QStringLiteral("a.txt"));
    dlg.control<QComboBox>("PBPath")->setCurrentIndex(0);
    // The label shows a path without the separator at its end, so the popup text is trimmed in the
    // same way before the two are compared. The root "/" has to survive the trimming, since the
    // label shows it as it is.
    const QString drive = stripTrailingSeparator(dlg.control<QComboBox>("PBPath")->itemText(0));
    QCOMPARE(dlg.folder(), drive);
    // The drive chosen is the new floor: Back stays there.
    dlg->BackDirClick();
    QCOMPARE(dlg.folder(), drive);
    // The name clicked last stays when the popup changes the folder.
    QCOMPARE(dlg.control<QLineEdit>("EdFileName")->text(), QStringLiteral("a.txt"));
    // The last entry is the start folder, so choosing it leads back there and lists its content
    // again.
    dlg.control<QComboBox>("PBPath")->setCurrentIndex(dlg.control<QComboBox>("PBPath")->count() - 1);
    QCOMPARE(dlg.folder(), folder.path());
    QCOMPARE(dlg.itemTexts(), QStringList({"sub", "a.txt"}));
}

// The lang number selects the texts: 0 for English, 1 for Bulgarian.
void TestFileDialog::vanishedFolderIsRemoved_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("message");
    QTest::newRow("English") << 0 << "Folder not found";
    QTest::newRow("Bulgarian") << 1 << "Несъществуваща директория";
}

// A folder can disappear between listing and opening. The user is told, the stale entry goes, and
// the browser stays where it was.
void TestFileDialog::vanishedFolderIsRemoved()
{
    QFETCH(int, lang);
    QFETCH(QString, message);
    BrowseFolder folder;
    folder.makeFolder(QStringLiteral("gone"));
    folder.makeFolder(QStringLiteral("kept"));
    DialogUnderTest dlg;
    dlg->SaveFile(folder.path(), QStringLiteral("start"), QStringLiteral("*"), QStringLiteral("x.txt"), QByteArray("1"),
                  false, QString(), lang);
    // Deleted after the list was filled, so the entry is still there to be double-clicked.
    QVERIFY(QDir(folder.file(QStringLiteral("gone"))).removeRecursively());

    // Made before the double-click: if the message box blocks, the code after the double-click is
    // not reached until something answers the box, and the answerer's timer can do so.
    BoxAnswerer answerer({QMessageBox::Ok});
    doubleClick(dlg, QStringLiteral("gone"));
    // The answer is clicked from a timer event, so the count may rise only after the double-click
    // has returned.
    QTRY_COMPARE(answerer.answered(), 1);
    QCOMPARE(answerer.texts.first(), message);
    QCOMPARE(answerer.icons.first(), QMessageBox::NoIcon);
    QCOMPARE(dlg.itemTexts(), QStringList({"kept"}));
    // The browser stays in the folder it shows.
    QCOMPARE(dlg.folder(), folder.path());
    // The name line is empty afterwards even though the folder could not be opened.
    QCOMPARE(dlg.control<QLineEdit>("EdFileName")->text(), QString());
}

// The name line follows files and ignores selected folders. Keyboard moves count as picking, while
// filling the list does not.
void TestFileDialog::pickingAFileFillsTheName()
{
    BrowseFolder folder;
    folder.makeFolder(QStringLiteral("sub"));
    folder.writeFile(QStringLiteral("a.txt"));
    folder.writeFile(QStringLiteral("b.txt"));
    folder.writeFile(QStringLiteral("sub/inner.txt"));
    DialogUnderTest dlg;
    dlg->LoadFileToStream(folder.path(), QStringLiteral("start"), QStringLiteral("*"), QString(), 0);

    click(dlg, QStringLiteral("a.txt"));
    QCOMPARE(dlg.control<QLineEdit>("EdFileName")->text(), QStringLiteral("a.txt"));
    click(dlg, QStringLiteral("sub"));
    // The folder is selected now, but the name of the file picked before it stays.
    QCOMPARE(dlg.control<QLineEdit>("EdFileName")->text(), QStringLiteral("a.txt"));

    // Without a mouse: the arrow keys pick the file they move onto.
    dlg.list()->setFocus();
    dlg.list()->setCurrentItem(dlg.item(QStringLiteral("a.txt")));
    // The list reads sub, a.txt, b.txt, so one step down from a.txt lands on b.txt.
    QTest::keyClick(dlg.list(), Qt::Key_Down);
    QCOMPARE(dlg.control<QLineEdit>("EdFileName")->text(), QStringLiteral("b.txt"));

    // Refilling the list picks nothing; opening a folder empties the name.
    dlg->TotalWork(dlg.folder(), true, dlg.list(), dlg.control<QLabel>("Label1"), false);
    // Clearing and filling the list can change its current item, and that must not be taken for a
    // choice by the user.
    QCOMPARE(dlg.control<QLineEdit>("EdFileName")->text(), QStringLiteral("b.txt"));
    doubleClick(dlg, QStringLiteral("sub"));
    QCOMPARE(dlg.control<QLineEdit>("EdFileName")->text(), QString());
}

// Repeats one letter to walk through the names that begin with it, then tries a capital, a letter
// without a match and an arrow key. It uses ShareFile, whose list allows several items to be
// selected.
void TestFileDialog::typedLetterSearchDoesNotWrap()
{
    BrowseFolder folder;
    folder.makeFolder(QStringLiteral("data"));
    folder.writeFile(QStringLiteral("Delta.txt"));
    folder.writeFile(QStringLiteral("dog.txt"));
    folder.writeFile(QStringLiteral("x.txt"));
    DialogUnderTest dlg;
    dlg->ShareFile(folder.path(), QStringLiteral("start"), QStringLiteral("*"), QString(), 0, "s", "b");
    dlg.list()->setFocus();

    // Each D goes on from the current match and ignores case, so Delta.txt is found too. After
    // dog.txt none is left, so the selection is cleared for one press, and the next press starts
    // from the top with data.
    const QStringList expected = {"data", "Delta.txt", "dog.txt", "", "data"};
    for (const QString& text : expected) {
        QTest::keyClick(dlg.list(), Qt::Key_D);
        QCOMPARE(selectedText(dlg), text);
    }
    QTest::keyClick(dlg.list(), Qt::Key_X, Qt::ShiftModifier);
    QCOMPARE(selectedText(dlg), QStringLiteral("x.txt"));
    // The list allows several selected items, so the search has to replace the selection instead
    // of adding to it.
    QCOMPARE(dlg.list()->selectedItems().size(), 1);
    QTest::keyClick(dlg.list(), Qt::Key_Q);
    // A letter that starts no name clears the selection.
    QVERIFY(dlg.list()->selectedItems().isEmpty());

    // A key without a character is left to the list: it moves the selection.
    dlg.list()->setCurrentItem(dlg.item(QStringLiteral("data")));
    QTest::keyClick(dlg.list(), Qt::Key_Down);
    QCOMPARE(selectedText(dlg), QStringLiteral("Delta.txt"));
}

// Here the letter leads to the item that is already current, so the current item does not change.
// The file still has to be selected and its name filled in.
void TestFileDialog::typedLetterPicksTheFileThatWasAlreadyCurrent()
{
    BrowseFolder folder;
    folder.writeFile(QStringLiteral("alpha.db3"));
    folder.writeFile(QStringLiteral("beta.db3"));
    DialogUnderTest dlg;
    dlg->LoadFile(folder.path(), QStringLiteral("start"), QStringLiteral("db3"), folder.file("target.db3"), QString(),
                  0);
    // Tabbing into the list makes its first item current without selecting it.
    dlg.list()->setCurrentItem(dlg.item(QStringLiteral("alpha.db3")), QItemSelectionModel::NoUpdate);
    dlg.list()->clearSelection();
    // A change of the current item cannot be what fills the name here, because there is none.
    QTest::keyClick(dlg.list(), Qt::Key_A);
    QCOMPARE(selectedText(dlg), QStringLiteral("alpha.db3"));
    QCOMPARE(dlg.control<QLineEdit>("EdFileName")->text(), QStringLiteral("alpha.db3"));
}

// FormKeyUp returns true when it used the key and false when the key is left to others. An open
// new-folder box is closed first; otherwise Back goes up a folder until the floor is reached.
void TestFileDialog::hardwareBackKey()
{
    BrowseFolder folder;
    folder.makeFolder(QStringLiteral("sub"));
    DialogUnderTest dlg;
    openOn(dlg, folder.path());

    QVERIFY(!dlg->FormKeyUp(Qt::Key_Back)); // on the floor, nothing open: left to the system
    QVERIFY(!dlg->FormKeyUp(Qt::Key_Escape));

    dlg->BNewFolderClick();
    // The dialog is not shown in this test, so isVisible would be false even for an open box.
    QVERIFY(!dlg.control<QFrame>("Dialog")->isHidden());
    QVERIFY(dlg->FormKeyUp(Qt::Key_Back));
    QVERIFY(dlg.control<QFrame>("Dialog")->isHidden());
    QVERIFY(dlg.control<QFrame>("DialogFon")->isHidden());

    doubleClick(dlg, QStringLiteral("sub"));
    // Sent as a real event this time, to check the path from the window's key handling to going
    // back.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Back, Qt::NoModifier);
    QApplication::sendEvent(dlg.dialog, &release);
    // An accepted release is not passed on, so the system does not act on the same key press as
    // well.
    QVERIFY(release.isAccepted());
    QCOMPARE(dlg.folder(), folder.path());
}

void TestFileDialog::newFolderBox_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("warning");
    QTest::newRow("English") << 0 << "Folder name?"
                             << "Unallowable \\ / : * ? \" < > | ~";
    QTest::newRow("Bulgarian") << 1 << "Име на папка?"
                               << "Непозволени \\ / : * ? \" < > | ~";
}

// Takes the box through its three endings in turn: Yes by Enter, No by its button, and Escape.
// Each opening relies on the one before it having left the edit line empty.
void TestFileDialog::newFolderBox()
{
    QFETCH(int, lang);
    QFETCH(QString, title);
    QFETCH(QString, warning);
    BrowseFolder folder;
    folder.makeFolder(QStringLiteral("old"));
    DialogUnderTest dlg;
    openOn(dlg, folder.path(), lang);
    // Shown for real, because the checks below use isVisible.
    dlg.dialog->show();

    QTest::mouseClick(dlg.control<QPushButton>("BNewFolder"), Qt::LeftButton);
    QVERIFY(dlg.control<QFrame>("Dialog")->isVisible());
    QVERIFY(dlg.control<QFrame>("DialogFon")->isVisible());
    QCOMPARE(dlg.control<QLabel>("DialogTitle")->text(), title);
    QCOMPARE(dlg.control<QToolButton>("SpeedButton6")->text(),
             lang == 1 ? QStringLiteral("Да") : QStringLiteral("Yes"));

    // The forbidden character brings up the warning while typing, and removing it clears the
    // warning again. The letter a stays in the line for the next step.
    QTest::keyClicks(dlg.control<QLineEdit>("DialogEdit"), QStringLiteral("a|"));
    QCOMPARE(dlg.control<QLabel>("DialogError")->text(), warning);
    QTest::keyClick(dlg.control<QLineEdit>("DialogEdit"), Qt::Key_Backspace);
    QCOMPARE(dlg.control<QLabel>("DialogError")->text(), QString());

    // The name is taken as typed, blanks included; Enter in the box answers Yes.
    QTest::keyClicks(dlg.control<QLineEdit>("DialogEdit"), QStringLiteral(" b"));
    QTest::keyClick(dlg.control<QLineEdit>("DialogEdit"), Qt::Key_Return);
    // Typing a space and b after the remaining a gives "a b", with the blank kept.
    QVERIFY(QFileInfo(folder.file(QStringLiteral("a b"))).isDir());
    QVERIFY(dlg.control<QFrame>("Dialog")->isHidden());
    QVERIFY(dlg.control<QFrame>("DialogFon")->isHidden());
    QVERIFY(dlg.control<QLineEdit>("DialogEdit")->text().isEmpty());
    // The list was refreshed without being asked, and the new folder is in its sorted place.
    QCOMPARE(dlg.itemTexts(), QStringList({"a b", "old"}));
    // Enter answered the box and did not reach the dialog's main button.
    QVERIFY(!dlg.finished);

    // No empties the box and creates nothing.
    QTest::mouseClick(dlg.control<QPushButton>("BNewFolder"), Qt::LeftButton);
    // The colon is not allowed, so a warning is showing when No is pressed and the check below can
    // see it cleared.
    QTest::keyClicks(dlg.control<QLineEdit>("DialogEdit"), QStringLiteral("c:"));
    QTest::mouseClick(dlg.control<QToolButton>("SpeedButton5"), Qt::LeftButton);
    QVERIFY(dlg.control<QFrame>("Dialog")->isHidden());
    QVERIFY(dlg.control<QLineEdit>("DialogEdit")->text().isEmpty());
    QVERIFY(dlg.control<QLabel>("DialogError")->text().isEmpty());
    // The two are old and "a b"; a third would mean that No had created something.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);

    // Escape closes the box, not the dialog.
    QTest::mouseClick(dlg.control<QPushButton>("BNewFolder"), Qt::LeftButton);
    QTest::keyClick(dlg.control<QLineEdit>("DialogEdit"), Qt::Key_Escape);
    QVERIFY(dlg.control<QFrame>("Dialog")->isHidden());
    QVERIFY(!dlg.finished);
}

// An empty message marks a name that is refused inside the box, with no message box at all.
void TestFileDialog::newFolderRefusals_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("folder exists, English") << 0 << "old"
                                            << "Folder already exists!";
    QTest::newRow("folder exists, Bulgarian") << 1 << "old"
                                              << "Директорията вече съществува!";
    QTest::newRow("file of that name, English") << 0 << "f.txt"
                                                << "Directory is a file!";
    QTest::newRow("file of that name, Bulgarian") << 1 << "f.txt"
                                                  << "Директорията е файл!";
    // If the separators were accepted, x/../../y would lead out of the browsed folder to a folder
    // y beside it.
    QTest::newRow("separator in the name") << 0 << "x/../../y"
                                           << "";
}

// Both kinds of refusal end alike: the box stays open with the name in it, so the user can correct
// it, and the folder on disk is unchanged.
void TestFileDialog::newFolderRefusals()
{
    QFETCH(int, lang);
    QFETCH(QString, name);
    QFETCH(QString, message);
    BrowseFolder folder;
    folder.makeFolder(QStringLiteral("old"));
    folder.writeFile(QStringLiteral("f.txt"));
    DialogUnderTest dlg;
    openOn(dlg, folder.path(), lang);
    dlg->BNewFolderClick();
    // The name is set in one step, so the refusal is tested when Yes is pressed, whatever the
    // warning did during input.
    dlg.control<QLineEdit>("DialogEdit")->setText(name);

    BoxAnswerer answerer({QMessageBox::Ok});
    QTest::mouseClick(dlg.control<QToolButton>("SpeedButton6"), Qt::LeftButton);
    if (message.isEmpty()) {
        // There is no event to wait for when nothing should happen. The answerer looks every 5 ms,
        // so 50 ms give it time to notice a box that should not be there.
        QTest::qWait(50);
        QCOMPARE(answerer.answered(), 0);
        QCOMPARE(dlg.control<QLabel>("DialogError")->text(), unallowableWarning(lang));
    } else {
        QTRY_COMPARE(answerer.answered(), 1);
        QCOMPARE(answerer.texts.first(), message);
        QCOMPARE(answerer.icons.first(), QMessageBox::NoIcon);
    }
    // The box stays open with the name, and nothing was made.
    QVERIFY(!dlg.control<QFrame>("Dialog")->isHidden());
    QCOMPARE(dlg.control<QLineEdit>("DialogEdit")->text(), name);
    // The two are old and f.txt, both made by the test itself.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
    QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("x"))));
}

// Two rows for each of the six operations, one per language. The pairs differ in their texts
// alone; button side, visible controls and selection mode follow from the operation.
void TestFileDialog::operationsShapeTheWindow_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("saveText");
    QTest::addColumn<QString>("cancelText");
    QTest::addColumn<bool>("saveOnLeft");
    QTest::addColumn<bool>("nameShown");
    QTest::addColumn<bool>("newFolderShown");
    QTest::addColumn<int>("selection");
    // The selection modes are kept as int to fit the column type, and the test converts the list's
    // mode in the same way.
    const int one = QAbstractItemView::SingleSelection;
    const int many = QAbstractItemView::ExtendedSelection;
    QTest::newRow("save en") << 1 << 0 << "Save"
                             << "Cancel" << false << true << true << one;
    QTest::newRow("save bg") << 1 << 1 << "Запис"
                             << "Отказ" << false << true << true << one;
    QTest::newRow("load en") << 2 << 0 << "Open"
                             << "Cancel" << true << false << false << one;
    QTest::newRow("load bg") << 2 << 1 << "Отвори"
                             << "Отказ" << true << false << false << one;
    QTest::newRow("folder en") << 3 << 0 << "OK"
                               << "Cancel" << false << false << true << one;
    QTest::newRow("folder bg") << 3 << 1 << "ОК"
                               << "Отказ" << false << false << true << one;
    QTest::newRow("stream en") << 4 << 0 << "Open"
                               << "Cancel" << true << false << false << one;
    QTest::newRow("stream bg") << 4 << 1 << "Отвори"
                               << "Отказ" << true << false << false << one;
    QTest::newRow("share en") << 5 << 0 << "Share"
                              << "Exit" << true << false << false << many;
    QTest::newRow("share bg") << 5 << 1 << "Сподели"
                              << "Изход" << true << false << false << many;
    QTest::newRow("delete en") << 6 << 0 << "Delete"
                               << "Cancel" << false << false << false << many;
    QTest::newRow("delete bg") << 6 << 1 << "Изтрии"
                               << "Отказ" << false << false << false << many;
}

// Starts the operation that the mode number stands for and compares the window with the row. The
// six operations share one dialog, so each has to set every part that another may show
// differently.
void TestFileDialog::operationsShapeTheWindow()
{
    QFETCH(int, mode);
    QFETCH(int, lang);
    QFETCH(QString, saveText);
    QFETCH(QString, cancelText);
    QFETCH(bool, saveOnLeft);
    QFETCH(bool, nameShown);
    QFETCH(bool, newFolderShown);
    QFETCH(int, selection);
    BrowseFolder folder;
    folder.makeFolder(QStringLiteral("sub"));
    folder.writeFile(QStringLiteral("kept.db3"));
    folder.writeFile(QStringLiteral("other.txt"));
    const QString start = folder.path();
    const QString name = QStringLiteral("start");
    // Written in capitals while the file is kept.db3, to show that the filter ignores case;
    // other.txt must drop out.
    const QString ext = QStringLiteral("DB3");
    DialogUnderTest dlg;
    // The numbers follow the table: 1 saves, 2 loads, 3 chooses a folder, 4 loads to a stream, 5
    // shares, and the remaining 6 deletes.
    switch (mode) {
    case 1:
        dlg->SaveFile(start, name, ext, QStringLiteral("n.db3"), QByteArray(), false, QString(), lang);
        break;
    case 2:
        dlg->LoadFile(start, name, ext, folder.file("v"), QString(), lang);
        break;
    case 3:
        dlg->OpenDir(start, name, ext, true, QString(), lang, QAbstractItemView::SingleSelection);
        break;
    case 4:
        dlg->LoadFileToStream(start, name, ext, QString(), lang);
        break;
    case 5:
        dlg->ShareFile(start, name, ext, QString(), lang, "s", "b");
        break;
    default:
        dlg->DeleteFiles(start, name, ext, false, QString(), lang);
        break;
    }
    dlg.dialog->show();
    // Visibility and button positions are read below, and the layout has settled only once the
    // window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(dlg.dialog));

    // The extension given in capitals filters all the same; choosing a folder lists folders only.
    QCOMPARE(dlg.itemTexts(), mode == 3 ? QStringList({"sub"}) : QStringList({"sub", "kept.db3"}));
    QCOMPARE(dlg.dialog->windowTitle(),
             lang == 1 ? QStringLiteral("Избор на път или файл") : QStringLiteral("Select path or file"));
    QCOMPARE(dlg.control<QPushButton>("BNewFolder")->text(),
             lang == 1 ? QStringLiteral("Нова папка") : QStringLiteral("New Folder"));
    QCOMPARE(dlg.control<QPushButton>("BSave")->text(), saveText);
    QCOMPARE(dlg.control<QPushButton>("BCancel")->text(), cancelText);
    QCOMPARE(dlg.control<QLineEdit>("EdFileName")->isVisible(), nameShown);
    QCOMPARE(dlg.control<QPushButton>("BNewFolder")->isVisible(), newFolderShown);
    QCOMPARE(int(dlg.list()->selectionMode()), selection);
    const int middle = dlg.control<QFrame>("ToolBar1")->width() / 2;
    // A button whose centre lies left of the toolbar's middle counts as being on the left, so the
    // exact position may vary with the style and the text width.
    QCOMPARE(dlg.control<QPushButton>("BSave")->geometry().center().x() < middle, saveOnLeft);
    QCOMPARE(dlg.dialog->size(), QSize(800, 600));
    QVERIFY(!dlg.control<QToolButton>("ButtonBack")->accessibleName().isEmpty());
    QVERIFY(!dlg.control<QToolButton>("ButtonBack")->toolTip().isEmpty());
}

// The dialog is made with new and not deleted here: it has to remove itself after closing, but
// only once the finished callback has read its results.
void TestFileDialog::dialogGoesAfterItsCallback()
{
    BrowseFolder folder;
    auto* dialog = new TFrmDialog();
    // Turns null when the dialog is destroyed, which is how the test sees it go.
    QPointer<TFrmDialog> watch(dialog);
    dialog->OpenDir(folder.path(), QStringLiteral("start"), QStringLiteral("*"), true, QString(), 0,
                    QAbstractItemView::SingleSelection);
    QString seen;
    int seenResult = 0;
    // The lambda writes to local variables by reference, so the dialog must not finish after this
    // function has ended. The click below triggers it while they still exist.
    QObject::connect(dialog, &QDialog::finished, [&](int) {
        seen = watch->chosenPath();
        seenResult = watch->operationResult();
    });
    // open returns at once, unlike exec, so the test can go on to press the button.
    dialog->open();
    QTest::mouseClick(control<QPushButton>(dialog, "BSave"), Qt::LeftButton);
    // A chosen folder is returned with a separator at the end, although the label shows it without
    // one.
    QCOMPARE(seen, folder.path() + QLatin1Char('/'));
    QCOMPARE(seenResult, 1);
    // The deletion follows the callback with a delay, so it is polled for.
    QTRY_VERIFY(watch.isNull());
}

// Goes through the list of names twice: first for presence and size, then for differences between
// the pictures.
void TestFileDialog::typePicturesArePaintedForEveryName()
{
    TFileTypeImageList images;
    QCOMPARE(images.count(), 65);
    for (const QString& name : fileTypePictureNames()) {
        const QPixmap picture = images.pixmap(name);
        QVERIFY2(!picture.isNull(), qPrintable(name));
        QCOMPARE(picture.size(), QSize(64, 64));
        // Names are found whatever their case, so a file ending in capitals gets its picture too.
        QVERIFY(images.contains(name.toUpper()));
    }
    // Each type reads differently: no two pictures are the same image.
    QSet<QByteArray> contents;
    for (const QString& name : fileTypePictureNames()) {
        const QImage image = images.pixmap(name).toImage();
        // The bytes are copied into the set, so they outlive the image. Equal pictures give equal
        // bytes and collapse into one entry, which leaves the set smaller than 65.
        contents << QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    }
    QCOMPARE(contents.size(), 65);
    // An unknown name must be reported as missing; the plain file picture it gets in the list is
    // not counted as its own.
    QVERIFY(!images.contains(QStringLiteral("xyzfile")));
}

// Runs the private slots with a QApplication in place, which the widgets and pixmaps need. The moc
// output is included after it because the test class is declared in this source file.
QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
