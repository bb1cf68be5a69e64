// The file browser's six operations: what the main button does, asks and leaves behind.
#include "dialogtestsupport.h"

#include "common/apperror.h"
#include "common/testsupport.h"
#include "forms/filedialog/core/filedialogtexts.h"
#include "platform/shell.h"

#include <QFileInfo>
#include <QTest>

namespace {

const QString Start = QStringLiteral("start");

// Texts the tests expect in message boxes. The value 1 picks Bulgarian and any other value
// English, so they are written out here for both languages that the data rows use.
QString success(int lang)
{
    return lang == 1 ? QStringLiteral("Операцията завърши успешно.")
                     : QStringLiteral("Operation completed successfully.");
}

QString selectFile(int lang)
{
    return lang == 1 ? QStringLiteral("Изберете файл!") : QStringLiteral("Select file!");
}

QString areYouSure(int lang)
{
    return lang == 1 ? QStringLiteral("Сигурни ли сте?") : QStringLiteral("Are you sure?");
}

// Clicks the row that shows the given text. On a failed QVERIFY the macro returns from this helper
// only: the test is marked as failed, but the calling slot still runs on to its next line.
void click(DialogUnderTest& dlg, const QString& text)
{
    QListWidgetItem* item = dlg.item(text);
    QVERIFY(item);
    // Item views take their mouse events on the viewport, and visualItemRect() gives viewport
    // coordinates, so both the target and the point refer to the viewport rather than the list
    // itself.
    QTest::mouseClick(dlg.list()->viewport(), Qt::LeftButton, {}, dlg.list()->visualItemRect(item).center());
}

// Opens a folder row the way a user does. The plain click comes first because an item view accepts
// a double click only on the item that was pressed last; otherwise it treats the event as a mere
// press.
void doubleClick(DialogUnderTest& dlg, const QString& text)
{
    QListWidgetItem* item = dlg.item(text);
    QVERIFY(item);
    // Taken once, before the first click, so that both events land on the same spot.
    const QPoint at = dlg.list()->visualItemRect(item).center();
    QTest::mouseClick(dlg.list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(dlg.list()->viewport(), Qt::LeftButton, {}, at);
}

// Triggers whichever operation the dialog was opened for. A press that is expected to raise
// message boxes needs its BoxAnswerer constructed beforehand, as the tests below do.
void pressMainButton(DialogUnderTest& dlg)
{
    QTest::mouseClick(dlg.control<QPushButton>("BSave"), Qt::LeftButton);
}

// Shared table for tests that vary by language alone. The column name has to stay equal to the
// variable in QFETCH(int, lang), since Qt Test looks columns up by that name at run time.
void addLangRows()
{
    QTest::addColumn<int>("lang");
    QTest::newRow("English") << 0;
    QTest::newRow("Bulgarian") << 1;
}

} // namespace

// Each test opens a dialog on its own BrowseFolder, drives it through real clicks or keys, then
// compares the boxes raised, the files on disk and the state the dialog reports. Qt Test finds the
// private slots through the meta-object and runs them in declaration order.
class TestFileDialogOperations : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void chooseFolderReturnsItWithSeparator();
    void cancelLeavesNoResult();

    // A slot ending in _data fills the table for the slot of the same name without the suffix,
    // which then runs once per row. The two names must be changed together, or the test runs
    // without its rows.
    void saveWritesTheStream_data();
    void saveWritesTheStream();
    void saveRefusesUnusableNames_data();
    void saveRefusesUnusableNames();
    void saveAsksBeforeReplacing_data();
    void saveAsksBeforeReplacing();
    void saveFailureKeepsTheStream();
    void fileNameFieldWarnsWhileTyping_data();
    void fileNameFieldWarnsWhileTyping();

    void loadCopiesTheChosenFile_data();
    void loadCopiesTheChosenFile();
    void loadPassesTheContentThroughTheCallersCheck();
    void loadRefusalsAndFailures_data();
    void loadRefusalsAndFailures();
    void loadIntoMemory_data();
    void loadIntoMemory();
    void loadIntoMemoryFailure();

    void shareComposesTheMessage();
    void shareNeedsAFile_data();
    void shareNeedsAFile();
    void shareWithoutMailClient();

    void deleteRemovesSelectedFiles_data();
    void deleteRemovesSelectedFiles();
    void deleteAnsweredNoListsAgain();
    void deleteStopsAtTheFirstFailure_data();
    void deleteStopsAtTheFirstFailure();

private:
    // What the dialog handed to the shell opener, in call order. The replacement set in init()
    // only records the text, so no mail program starts during a test run.
    QStringList m_opened;
    // What the replaced opener returns. A test sets it to false to act as a system where nothing
    // can open the message.
    bool m_mailClient = true;
};

// Runs before each test and before each data row, so recorded calls and the mail flag never carry
// over from one row to the next.
void TestFileDialogOperations::init()
{
    m_opened.clear();
    m_mailClient = true;
    // The lambda captures this and reads m_mailClient when it is called, not when it is installed.
    // That is why a test can still change the flag after init() has run.
    setShellOpener([this](const QString& text) {
        m_opened << text;
        return m_mailClient;
    });
}

// Runs after each test or row, also after one that failed halfway. The opener is replaced here
// because the one from init() points at this object and must not outlive it.
void TestFileDialogOperations::cleanup()
{
    setShellOpener({});
    closeAllMessageBoxes();
}

// Entering a folder and pressing the main button returns that folder's path with a slash at the
// end. The dialog is accepted and dialogResult becomes 1.
void TestFileDialogOperations::chooseFolderReturnsItWithSeparator()
{
    BrowseFolder folder;
    folder.makeFolder(QStringLiteral("Backups"));
    DialogUnderTest dlg;
    dlg->OpenDir(folder.path(), Start, QStringLiteral("db3"), true, QString(), 0, QAbstractItemView::SingleSelection);
    doubleClick(dlg, QStringLiteral("Backups"));
    pressMainButton(dlg);
    QVERIFY(dlg.finished);
    QCOMPARE(dlg.result, int(QDialog::Accepted));
    QCOMPARE(dlg.dialogResult, 1);
    QCOMPARE(dlg.returned, folder.file(QStringLiteral("Backups/")));

#ifndef Q_OS_WIN
    DialogUnderTest atRoot;
    // An empty folder argument opens the root. Its path already ends in the separator, so the
    // result must be "/" and not "//".
    atRoot->OpenDir(QString(), Start, QStringLiteral("db3"), true, QString(), 0, QAbstractItemView::SingleSelection);
    QCOMPARE(atRoot.folder(), QStringLiteral("/"));
    pressMainButton(atRoot);
    QCOMPARE(atRoot.returned, QStringLiteral("/"));
#endif
}

// Cancelling has to leave the caller with nothing to act on: a rejected dialog, dialogResult 0 and
// an empty path, whether by mouse or by keyboard.
void TestFileDialogOperations::cancelLeavesNoResult()
{
    BrowseFolder folder;
    DialogUnderTest dlg;
    dlg->OpenDir(folder.path(), Start, QStringLiteral("*"), true, QString(), 0, QAbstractItemView::SingleSelection);
    QTest::mouseClick(dlg.control<QPushButton>("BCancel"), Qt::LeftButton);
    QVERIFY(dlg.finished);
    QCOMPARE(dlg.result, int(QDialog::Rejected));
    QCOMPARE(dlg.dialogResult, 0);
    QVERIFY(dlg.returned.isEmpty());

    // From the keyboard: Enter on the focused Cancel cancels rather than pressing OK.
    DialogUnderTest keys;
    keys->OpenDir(folder.path(), Start, QStringLiteral("*"), true, QString(), 0, QAbstractItemView::SingleSelection);
    keys.dialog->show();
    // A widget gets the real keyboard focus only in an active window, and activation is
    // asynchronous. Without the wait, the key press could arrive before Cancel has become the
    // focused button.
    QVERIFY(QTest::qWaitForWindowActive(keys.dialog));
    keys.control<QPushButton>("BCancel")->setFocus();
    QTest::keyClick(keys.control<QPushButton>("BCancel"), Qt::Key_Return);
    QVERIFY(keys.finished);
    QCOMPARE(keys.result, int(QDialog::Rejected));
    QCOMPARE(keys.dialogResult, 0);
}

void TestFileDialogOperations::saveWritesTheStream_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("name");
    QTest::newRow("English") << 0 << "new.txt";
    QTest::newRow("Bulgarian") << 1 << "нов.txt";
    // Blanks at both ends belong to the name and must reach the disk unchanged; only a name made
    // up of nothing but blanks is refused, as the next test shows.
    QTest::newRow("blanks kept") << 0 << " spaced.txt ";
}

// Saving to a name not yet taken asks no question, so a single box is expected, the success
// message. The dialog is accepted but dialogResult stays 0, unlike choosing a folder, which sets
// it to 1.
void TestFileDialogOperations::saveWritesTheStream()
{
    QFETCH(int, lang);
    QFETCH(QString, name);
    BrowseFolder folder;
    DialogUnderTest dlg;
    dlg->SaveFile(folder.path(), Start, QStringLiteral("*"), name, QByteArray("secret bytes"), false, QString(), lang);
    QCOMPARE(dlg.control<QLineEdit>("EdFileName")->text(), name);

    BoxAnswerer answerer({QMessageBox::Ok});
    pressMainButton(dlg);
    QCOMPARE(answerer.texts, QStringList({success(lang)}));
    QCOMPARE(answerer.icons.first(), QMessageBox::Information);
    QCOMPARE(folder.read(name), QByteArray("secret bytes"));
    QVERIFY(dlg.finished);
    QCOMPARE(dlg.result, int(QDialog::Accepted));
    QVERIFY(!dlg.stream.has_value()); // released once written
    QCOMPARE(dlg.dialogResult, 0);
    // Only the file itself is left: the write went through a temporary file that is gone.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList({name}));
}

// Two kinds of refusal with different texts: names that are empty, blank or ".." are invalid as a
// whole, while a forbidden character such as "*", "~" or "/" gives the text from
// fileNameMessage().
void TestFileDialogOperations::saveRefusesUnusableNames_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << 0 << ""
                           << "Invalid file name!";
    QTest::newRow("blanks, Bulgarian") << 1 << "   "
                                       << "Невалидно име на файла!";
    QTest::newRow("folder above") << 0 << ".."
                                  << "Invalid file name!";
    QTest::newRow("forbidden first") << 0 << "*a.txt" << fileNameMessage(0);
    QTest::newRow("forbidden last, Bulgarian") << 1 << "a.txt~" << fileNameMessage(1);
    QTest::newRow("a path out of the folder") << 0 << "../escape.txt" << fileNameMessage(0);
}

void TestFileDialogOperations::saveRefusesUnusableNames()
{
    QFETCH(int, lang);
    QFETCH(QString, name);
    QFETCH(QString, message);
    BrowseFolder folder;
    // The dialog works one level down, so "../escape.txt" would land in the outer folder, where
    // the directory listing at the end would catch it.
    folder.makeFolder(QStringLiteral("inner"));
    DialogUnderTest dlg;
    {
        BoxAnswerer liveWarning({QMessageBox::Ok}); // a forbidden name set here warns at once
        dlg->SaveFile(folder.file(QStringLiteral("inner")), Start, QStringLiteral("*"), name, QByteArray("x"), false,
                      QString(), lang);
    }
    dlg.dialog->show();
    // A second answerer, created after the first has gone out of scope, so its texts hold only
    // what the button press raises and not the warning shown while the name was being set.
    BoxAnswerer answerer({QMessageBox::Ok});
    pressMainButton(dlg);
    QCOMPARE(answerer.texts, QStringList({message}));
    QCOMPARE(answerer.icons.first(), QMessageBox::Information);
    QVERIFY(!dlg.finished);
    // The bytes must survive a refusal, so that the user can correct the name and press again.
    QCOMPARE(dlg->fileStream(), std::optional<QByteArray>(QByteArray("x")));
    // focusWidget() of the dialog names the child that last received setFocus(), so this check
    // holds even when the window is not active.
    QCOMPARE(dlg.dialog->focusWidget(), dlg.control<QLineEdit>("EdFileName"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"inner"}));
    QVERIFY(QDir(folder.file(QStringLiteral("inner"))).isEmpty());
}

void TestFileDialogOperations::saveAsksBeforeReplacing_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<bool>("replace");
    QTest::newRow("English, Yes") << 0 << true;
    QTest::newRow("English, No") << 0 << false;
    QTest::newRow("Bulgarian, Yes") << 1 << true;
    QTest::newRow("Bulgarian, No") << 1 << false;
}

// Answering Yes leads to two boxes, the question and the success message; No leads to one. After
// No, the old file, the open dialog and the held stream must all be untouched.
void TestFileDialogOperations::saveAsksBeforeReplacing()
{
    QFETCH(int, lang);
    QFETCH(bool, replace);
    BrowseFolder folder;
    folder.writeFile(QStringLiteral("old.txt"), "old content");
    DialogUnderTest dlg;
    dlg->SaveFile(folder.path(), Start, QStringLiteral("*"), QStringLiteral("old.txt"), QByteArray("new content"),
                  false, QString(), lang);

    BoxAnswerer answerer({replace ? QMessageBox::Yes : QMessageBox::No, QMessageBox::Ok});
    pressMainButton(dlg);
    QTRY_COMPARE(answerer.answered(), replace ? 2 : 1);
    QCOMPARE(answerer.texts.first(), replaceQuestion(QStringLiteral("old.txt"), lang));
    // Checks the wording itself and not just agreement with replaceQuestion(). Only the first word
    // differs by language, and the line break is "\n\r" here, while error messages use "\r\n".
    QVERIFY(answerer.texts.first().startsWith(lang == 1 ? QStringLiteral("Файл old.txt\n\rAlready exists.")
                                                        : QStringLiteral("File old.txt\n\rAlready exists.")));
    QCOMPARE(answerer.icons.first(), QMessageBox::Information);
    if (replace) {
        QCOMPARE(answerer.texts.at(1), success(lang));
        QCOMPARE(folder.read(QStringLiteral("old.txt")), QByteArray("new content"));
        QVERIFY(dlg.finished);
    } else {
        // QTRY_COMPARE stops as soon as the count reaches 1. The pause gives an unwanted second
        // box time to appear; the unused Ok would answer it and raise the count to 2.
        QTest::qWait(30);
        QCOMPARE(answerer.answered(), 1);
        QCOMPARE(folder.read(QStringLiteral("old.txt")), QByteArray("old content"));
        QVERIFY(!dlg.finished);
        QCOMPARE(dlg->fileStream(), std::optional<QByteArray>(QByteArray("new content")));
    }
}

// A save that passes the name checks and then fails on disk must report the error, stay open and
// keep the bytes for another try.
void TestFileDialogOperations::saveFailureKeepsTheStream()
{
    BrowseFolder folder;
    folder.makeFolder(QStringLiteral("sub"));
    DialogUnderTest dlg;
    dlg->SaveFile(folder.path(), Start, QStringLiteral("*"), QStringLiteral("a.txt"), QByteArray("kept"), false,
                  QString(), 0);
    doubleClick(dlg, QStringLiteral("sub"));
    // Sets the name again so that the target is sub/a.txt whatever the double click left in the
    // field.
    dlg.control<QLineEdit>("EdFileName")->setText(QStringLiteral("a.txt"));
    // Removes the folder while the dialog is showing it, so the failure comes from the write and
    // not from a check on the name.
    QVERIFY(QDir(folder.file(QStringLiteral("sub"))).removeRecursively());

    BoxAnswerer answerer({QMessageBox::Ok});
    pressMainButton(dlg);
    QTRY_COMPARE(answerer.answered(), 1);
    QVERIFY2(answerer.texts.first().startsWith(QStringLiteral("Error:\r\n")), qPrintable(answerer.texts.first()));
    // "Error:\r\n" is 8 characters long, 6 for the word with its colon and 2 for the line break,
    // so a longer text proves that a reason follows the heading.
    QVERIFY(answerer.texts.first().size() > 8);
    QCOMPARE(answerer.icons.first(), QMessageBox::NoIcon);
    QVERIFY(!dlg.finished);
    QCOMPARE(dlg->fileStream(), std::optional<QByteArray>(QByteArray("kept")));

    // A stream-less save is an error, not a crash.
    DialogUnderTest empty;
    empty->SaveFile(folder.path(), Start, QStringLiteral("*"), QStringLiteral("b.txt"), std::nullopt, false, QString(),
                    0);
    BoxAnswerer second({QMessageBox::Ok});
    pressMainButton(empty);
    QTRY_COMPARE(second.answered(), 1);
    QVERIFY(second.texts.first().startsWith(QStringLiteral("Error:\r\n")));
    // The refusal must come before anything is created; not even an empty b.txt may be left.
    QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("b.txt"))));
}

void TestFileDialogOperations::fileNameFieldWarnsWhileTyping_data()
{
    addLangRows();
}

// The warning belongs to the keystroke, not to the button. After "ab" the count is still 0, and
// the "?" alone raises exactly one box, without the main button being pressed.
void TestFileDialogOperations::fileNameFieldWarnsWhileTyping()
{
    QFETCH(int, lang);
    BrowseFolder folder;
    DialogUnderTest dlg;
    dlg->SaveFile(folder.path(), Start, QStringLiteral("*"), QString(), QByteArray("x"), false, QString(), lang);
    BoxAnswerer answerer({QMessageBox::Ok});
    QTest::keyClicks(dlg.control<QLineEdit>("EdFileName"), QStringLiteral("ab"));
    QCOMPARE(answerer.answered(), 0);
    QTest::keyClicks(dlg.control<QLineEdit>("EdFileName"), QStringLiteral("?"));
    QCOMPARE(answerer.texts, QStringList({unallowableWarning(lang)}));
    QCOMPARE(answerer.icons.first(), QMessageBox::Information);
}

void TestFileDialogOperations::loadCopiesTheChosenFile_data()
{
    addLangRows();
}

// The picked backup replaces the content of the target file given to LoadFile(). The target
// exists, yet the only question is the general one, with no separate replace question. The source
// must remain, as this is a copy and not a move.
void TestFileDialogOperations::loadCopiesTheChosenFile()
{
    QFETCH(int, lang);
    BrowseFolder folder;
    folder.writeFile(QStringLiteral("LOCKETTE_1.DB3"), "backup");
    folder.writeFile(QStringLiteral("other.txt"), "not listed");
    folder.writeFile(QStringLiteral("vault.db3"), "current");
    DialogUnderTest dlg;
    dlg->LoadFile(folder.path(), Start, QStringLiteral("DB3"), folder.file(QStringLiteral("vault.db3")), QString(),
                  lang);
    // The filter "DB3" also finds vault.db3, so extensions match regardless of case, while
    // other.txt is left out.
    QCOMPARE(dlg.itemTexts(), QStringList({"LOCKETTE_1.DB3", "vault.db3"}));
    click(dlg, QStringLiteral("LOCKETTE_1.DB3"));

    BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
    pressMainButton(dlg);
    QTRY_COMPARE(answerer.answered(), 2);
    QCOMPARE(answerer.texts, QStringList({areYouSure(lang), success(lang)}));
    QCOMPARE(answerer.icons, QList<QMessageBox::Icon>({QMessageBox::Information, QMessageBox::Information}));
    QCOMPARE(folder.read(QStringLiteral("vault.db3")), QByteArray("backup"));
    QCOMPARE(folder.read(QStringLiteral("LOCKETTE_1.DB3")), QByteArray("backup"));
    QVERIFY(dlg.finished);
    QCOMPARE(dlg.result, int(QDialog::Accepted));
    QCOMPARE(dlg.dialogResult, 0); // this mode leaves it alone
}

// What the callback returns is what gets written, hence "good checked" in the target. An AppError
// thrown from it ends the load with its text after "Error:" and leaves the target as it was.
void TestFileDialogOperations::loadPassesTheContentThroughTheCallersCheck()
{
    BrowseFolder folder;
    folder.writeFile(QStringLiteral("good.db3"), "good");
    folder.writeFile(QStringLiteral("bad.db3"), "bad");
    folder.writeFile(QStringLiteral("vault.db3"), "current");
    DialogUnderTest dlg;
    dlg->LoadFile(folder.path(), Start, QStringLiteral("db3"), folder.file(QStringLiteral("vault.db3")), QString(), 0);
    QStringList checked;
    dlg->setPrepareLoad([&checked](const QString& chosen, const QByteArray& content, const std::optional<QString>&) {
        checked << chosen;
        if (content == "bad")
            throw AppError(QStringLiteral("Not a vault."));
        return content + " checked";
    });

    click(dlg, QStringLiteral("bad.db3"));
    BoxAnswerer refusal({QMessageBox::Yes, QMessageBox::Ok});
    pressMainButton(dlg);
    QTRY_COMPARE(refusal.answered(), 2);
    QCOMPARE(refusal.texts.last(), QStringLiteral("Error:\r\nNot a vault."));
    QCOMPARE(folder.read(QStringLiteral("vault.db3")), QByteArray("current"));
    QVERIFY(!dlg.finished);

    // The same dialog goes on after the refusal, which shows that a failed check does not use it
    // up.
    click(dlg, QStringLiteral("good.db3"));
    BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
    pressMainButton(dlg);
    QTRY_COMPARE(answerer.answered(), 2);
    QCOMPARE(folder.read(QStringLiteral("vault.db3")), QByteArray("good checked"));
    // The callback got the full path of the chosen file, once for each confirmed load and in that
    // order.
    QCOMPARE(checked, QStringList({folder.file(QStringLiteral("bad.db3")), folder.file(QStringLiteral("good.db3"))}));
    QVERIFY(dlg.finished);
}

// The situation column selects the branch taken in the test. The messages are prefixes, one per
// expected box, so "Error:" matches whatever reason the system gives.
void TestFileDialogOperations::loadRefusalsAndFailures_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("nothing picked") << 0 << "nothing picked" << QStringList({selectFile(0)});
    QTest::newRow("nothing picked, Bulgarian") << 1 << "nothing picked" << QStringList({selectFile(1)});
    QTest::newRow("answered No") << 0 << "answer No" << QStringList({areYouSure(0)});
    QTest::newRow("chosen file vanished") << 1 << "file vanished" << QStringList({areYouSure(1), "Error:"});
    QTest::newRow("target folder missing") << 0 << "target missing" << QStringList({areYouSure(0), "Error:"});
    QTest::newRow("name kept after Back") << 0 << "back" << QStringList({areYouSure(0), "Error:"});
}

void TestFileDialogOperations::loadRefusalsAndFailures()
{
    QFETCH(int, lang);
    QFETCH(QString, situation);
    QFETCH(QStringList, messages);
    BrowseFolder folder;
    folder.makeFolder(QStringLiteral("sub"));
    folder.writeFile(QStringLiteral("sub/inner.db3"), "inner");
    folder.writeFile(QStringLiteral("chosen.db3"), "chosen");
    folder.writeFile(QStringLiteral("vault.db3"), "current");
    QString target = folder.file(QStringLiteral("vault.db3"));
    if (situation == QLatin1String("target missing"))
        target = folder.file(QStringLiteral("missing/vault.db3"));

    DialogUnderTest dlg;
    dlg->LoadFile(folder.path(), Start, QStringLiteral("db3"), target, QString(), lang);
    // Back returns to the outer folder but leaves inner.db3 in the name field. No such file exists
    // there, so the load passes the question and then fails on reading.
    if (situation == QLatin1String("back")) {
        doubleClick(dlg, QStringLiteral("sub"));
        click(dlg, QStringLiteral("inner.db3"));
        QTest::mouseClick(dlg.control<QToolButton>("ButtonBack"), Qt::LeftButton);
        QCOMPARE(dlg.control<QLineEdit>("EdFileName")->text(), QStringLiteral("inner.db3"));
    } else if (situation != QLatin1String("nothing picked")) {
        click(dlg, QStringLiteral("chosen.db3"));
    }

    // More than one message means the question was answered with Yes and an error followed. The
    // rows "nothing picked" and "answered No" stop after one box, so the checks on the error text
    // do not apply to them.
    const bool confirmed = messages.size() > 1;
    QList<QMessageBox::StandardButton> answers = {QMessageBox::Yes, QMessageBox::Ok};
    if (situation == QLatin1String("nothing picked"))
        answers = {QMessageBox::Ok};
    else if (situation == QLatin1String("answer No"))
        answers = {QMessageBox::No};
    BoxAnswerer answerer(answers);
    // The file is removed while the question is open: it was there when it was picked and is gone
    // by the time it is read.
    if (situation == QLatin1String("file vanished"))
        answerer.beforeAnswer([&] { QFile::remove(folder.file(QStringLiteral("chosen.db3"))); });
    pressMainButton(dlg);
    QTRY_COMPARE(answerer.answered(), messages.size());
    for (int i = 0; i < messages.size(); ++i)
        QVERIFY2(answerer.texts.at(i).startsWith(messages.at(i)), qPrintable(answerer.texts.at(i)));
    if (confirmed) {
        QVERIFY(answerer.texts.last().startsWith(QStringLiteral("Error:\r\n")));
        QCOMPARE(answerer.icons.last(), QMessageBox::NoIcon);
    }
    // Lets pending events run, so a dialog that closed itself late would be noticed by the next
    // check.
    QTest::qWait(20);
    QVERIFY(!dlg.finished);
    QCOMPARE(folder.read(QStringLiteral("vault.db3")), QByteArray("current"));
}

void TestFileDialogOperations::loadIntoMemory_data()
{
    addLangRows();
}

void TestFileDialogOperations::loadIntoMemory()
{
    QFETCH(int, lang);
    BrowseFolder folder;
    // The explicit length is needed because the data begins with a zero byte, at which a
    // length-less constructor would stop and yield an empty array. Two control bytes plus the 7
    // letters of "payload" make 9.
    folder.writeFile(QStringLiteral("data.bin"), QByteArray("\x00\x01payload", 9));
    DialogUnderTest dlg;
    dlg->LoadFileToStream(folder.path(), Start, QStringLiteral("*"), QString(), lang);
    click(dlg, QStringLiteral("data.bin"));

    BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
    pressMainButton(dlg);
    QTRY_COMPARE(answerer.answered(), 2);
    QCOMPARE(answerer.texts, QStringList({areYouSure(lang), success(lang)}));
    QVERIFY(dlg.finished);
    QCOMPARE(dlg.result, int(QDialog::Accepted));
    // Loading into memory reports 1, whereas LoadFile() leaves dialogResult at 0. The caller gets
    // the bytes through the stream instead of a file on disk.
    QCOMPARE(dlg.dialogResult, 1);
    QCOMPARE(dlg.stream, std::optional<QByteArray>(QByteArray("\x00\x01payload", 9)));
}

// A read failure after the confirmation must not look like success: the dialog stays open and its
// result is still ResultNothing.
void TestFileDialogOperations::loadIntoMemoryFailure()
{
    BrowseFolder folder;
    folder.writeFile(QStringLiteral("data.bin"), "payload");
    DialogUnderTest dlg;
    dlg->LoadFileToStream(folder.path(), Start, QStringLiteral("*"), QString(), 0);
    click(dlg, QStringLiteral("data.bin"));

    BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
    answerer.beforeAnswer([&] { QFile::remove(folder.file(QStringLiteral("data.bin"))); });
    pressMainButton(dlg);
    QTRY_COMPARE(answerer.answered(), 2);
    QVERIFY(answerer.texts.last().startsWith(QStringLiteral("Error:\r\n")));
    QVERIFY(!dlg.finished);
    QCOMPARE(dlg->operationResult(), int(ResultNothing));
}

void TestFileDialogOperations::shareComposesTheMessage()
{
    TempProgramFolder program;
    program.writeIni(QStringLiteral("[Mail]\nRecipient=friend@example.com\n"));
    BrowseFolder folder;
    folder.makeFolder(QStringLiteral("sub"));
    // "&" and "#" would end the attachment field early in a mailto link, so they must arrive as
    // %26 and %23, and "?" as %3F. Blanks stay as they are.
    folder.writeFile(QStringLiteral("R&D #1?.txt"));
    folder.writeFile(QStringLiteral("b.txt"));
    folder.writeFile(QStringLiteral("c.txt"));
    DialogUnderTest dlg;
    dlg->ShareFile(folder.path(), QStringLiteral("Lockette path"), QStringLiteral("*"), QString(), 1,
                   QStringLiteral("Lockette"), QStringLiteral("Send from Lockette"));
    dlg.select({QStringLiteral("R&D #1?.txt"), QStringLiteral("sub"), QStringLiteral("b.txt")});

    pressMainButton(dlg);
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened.first(), QStringLiteral("mailto:friend@example.com?subject=Lockette&body=Send from Lockette"
                                              "&Attach=") +
                                   folder.path() + QStringLiteral("/b.txt;") + folder.path() +
                                   QStringLiteral("/R%26D %231%3F.txt;"));
    // The dialog stays for more; the user leaves it with Exit.
    QVERIFY(!dlg.finished);
    pressMainButton(dlg);
    QCOMPARE(m_opened.size(), 2);
}

void TestFileDialogOperations::shareNeedsAFile_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QStringList>("selection");
    QTest::newRow("nothing selected") << 0 << QStringList();
    QTest::newRow("folders only, Bulgarian") << 1 << QStringList({"sub"});
}

// Sharing and deleting have the same precondition, at least one selected file, and selected
// folders do not count. Both must stop with the "Select file!" text before anything is opened or
// removed; the delete does not even ask.
void TestFileDialogOperations::shareNeedsAFile()
{
    QFETCH(int, lang);
    QFETCH(QStringList, selection);
    BrowseFolder folder;
    folder.makeFolder(QStringLiteral("sub"));
    folder.writeFile(QStringLiteral("a.txt"));
    // The numbers only choose between the two calls below: 5 shares and 6 deletes. Each pass uses
    // a new dialog and a new answerer.
    for (int mode : {5, 6}) {
        DialogUnderTest dlg;
        if (mode == 5)
            dlg->ShareFile(folder.path(), Start, QStringLiteral("*"), QString(), lang, "s", "b");
        else
            dlg->DeleteFiles(folder.path(), Start, QStringLiteral("*"), false, QString(), lang);
        dlg.select(selection);
        BoxAnswerer answerer({QMessageBox::Ok});
        pressMainButton(dlg);
        QCOMPARE(answerer.texts, QStringList({selectFile(lang)}));
        QCOMPARE(answerer.icons.first(), QMessageBox::Information);
    }
    QVERIFY(m_opened.isEmpty());
    QVERIFY(QFileInfo::exists(folder.file(QStringLiteral("a.txt"))));
}

void TestFileDialogOperations::shareWithoutMailClient()
{
    m_mailClient = false;
    BrowseFolder folder;
    folder.writeFile(QStringLiteral("a.txt"));
    DialogUnderTest dlg;
    dlg->ShareFile(folder.path(), Start, QStringLiteral("*"), QString(), 0, "s", "b");
    dlg.select({QStringLiteral("a.txt")});
    BoxAnswerer answerer({QMessageBox::Ok});
    pressMainButton(dlg);
    QTRY_COMPARE(answerer.answered(), 1);
    // The expected text is Bulgarian although the dialog was opened with lang 0, so this message
    // does not follow the language setting in the way the others do.
    QCOMPARE(answerer.texts.first(), QStringLiteral("Няма програма за изпращане на e-mail."));
    QVERIFY(!dlg.finished);
}

void TestFileDialogOperations::deleteRemovesSelectedFiles_data()
{
    addLangRows();
}

// Deleting asks once and shows no success box, so a single Yes is enough. The refreshed list is
// the visible result, and the dialog stays open for more.
void TestFileDialogOperations::deleteRemovesSelectedFiles()
{
    QFETCH(int, lang);
    BrowseFolder folder;
    folder.makeFolder(QStringLiteral("sub"));
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        folder.writeFile(QLatin1String(name));
    DialogUnderTest dlg;
    dlg->DeleteFiles(folder.path(), Start, QStringLiteral("*"), false, QString(), lang);
    dlg.select({QStringLiteral("sub"), QStringLiteral("a.txt"), QStringLiteral("c.txt")});

    BoxAnswerer answerer({QMessageBox::Yes});
    pressMainButton(dlg);
    QTRY_COMPARE(answerer.answered(), 1);
    QCOMPARE(answerer.texts.first(), areYouSure(lang));
    QCOMPARE(answerer.icons.first(), QMessageBox::Information);
    QTRY_COMPARE(dlg.itemTexts(), QStringList({"sub", "b.txt"}));
    QVERIFY(QFileInfo(folder.file(QStringLiteral("sub"))).isDir()); // selected folders are ignored
    QVERIFY(!dlg.finished);
}

void TestFileDialogOperations::deleteAnsweredNoListsAgain()
{
    BrowseFolder folder;
    folder.writeFile(QStringLiteral("a.txt"));
    DialogUnderTest dlg;
    dlg->DeleteFiles(folder.path(), Start, QStringLiteral("*"), false, QString(), 0);
    dlg.select({QStringLiteral("a.txt")});
    // Created after the dialog has made its list, so it can appear only if answering No reads the
    // folder again.
    folder.writeFile(QStringLiteral("later.txt"));

    BoxAnswerer answerer({QMessageBox::No});
    pressMainButton(dlg);
    QTRY_COMPARE(dlg.itemTexts(), QStringList({"a.txt", "later.txt"}));
    QVERIFY(QFileInfo::exists(folder.file(QStringLiteral("a.txt"))));
}

void TestFileDialogOperations::deleteStopsAtTheFirstFailure_data()
{
    addLangRows();
}

// With three files selected and the second one removed behind the dialog's back, a.txt is deleted,
// b.txt fails and c.txt must survive. This fixes both the order of work and the stop at the first
// error.
void TestFileDialogOperations::deleteStopsAtTheFirstFailure()
{
    QFETCH(int, lang);
    BrowseFolder folder;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        folder.writeFile(QLatin1String(name));
    DialogUnderTest dlg;
    dlg->DeleteFiles(folder.path(), Start, QStringLiteral("*"), false, QString(), lang);
    dlg.select({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});

    BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
    answerer.beforeAnswer([&] { QFile::remove(folder.file(QStringLiteral("b.txt"))); });
    pressMainButton(dlg);
    QTRY_COMPARE(answerer.answered(), 2);
    const QString heading =
        lang == 1 ? QStringLiteral("Не може да се изтрие файл:") : QStringLiteral("Can not delete file:");
    // The box names the file that failed between the heading and the reason, so the user can tell
    // where the deletion stopped.
    QVERIFY2(answerer.texts.at(1).startsWith(heading + "\r\n" + folder.file(QStringLiteral("b.txt")) + "\r\n"),
             qPrintable(answerer.texts.at(1)));
    QCOMPARE(answerer.icons.at(1), QMessageBox::NoIcon);
    QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("a.txt"))));
    QVERIFY(QFileInfo::exists(folder.file(QStringLiteral("c.txt"))));
    // Not listed again: the deleted file still shows until the next listing.
    QCOMPARE(dlg.itemTexts(), QStringList({"a.txt", "b.txt", "c.txt"}));
}

// Supplies main() with an application object, which widgets need. The include after it brings in
// the meta-object code for a Q_OBJECT class defined in a .cpp file; without it the test does not
// link.
QTEST_MAIN(TestFileDialogOperations)
#include "tst_filedialogoperations.moc"
