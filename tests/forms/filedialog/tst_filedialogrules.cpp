// The file browser's window-free rules: paths, listing order and filter, type pictures, names.
#include "forms/filedialog/core/filedialogtexts.h"
#include "forms/filedialog/core/filepaths.h"
#include "forms/filedialog/core/filetypes.h"
#include "forms/filedialog/core/tablefiles.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates the file, or empties an existing one, and fills it with data. The QFile closes as it
// goes out of scope, so the bytes are on disk before the caller lists the folder and checks sizes.
// Without a second argument the file holds one byte, enough for tests that look at names alone.
void writeFile(const QString& path, const QByteArray& data = "x")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Reduces each row to its bare file name while keeping the row order, so comparing the result with
// a list checks sorting as well as content. The slash has to match the separator the tests pass to
// readFolder, because that is where the name is cut from PATH.
QStringList namesOf(const TTableFiles& table)
{
    QStringList names;
    for (const TableFileRow& row : table.rows())
        names << fileNameOf(row.PATH, QLatin1Char('/'));
    return names;
}

} // namespace

// Qt Test finds the tests through the private slots and pairs them by name: X_data fills a table,
// then X runs once for each row of it. Rename both halves together, since QFETCH in X has nothing
// to read without its table.
class TestFileDialogRules : public QObject
{
    Q_OBJECT

private slots:
    void pathRules_data();
    void pathRules();
    void pseudoFileSystems_data();
    void pseudoFileSystems();
    void drivesStartWithTheRoot();

    void listsFoldersFirstThenFilesIgnoringCase();
    void filterAndFolderChoice_data();
    void filterAndFolderChoice();
    void listsHiddenEntriesButNeverDotEntries();
    void unreadableFolderListsNothing();

    void pictureNames_data();
    void pictureNames();
    void everyMappedTypeHasItsOwnPicture();

    void forbiddenCharacters_data();
    void forbiddenCharacters();
    void fileNameChecks_data();
    void fileNameChecks();
    void messages_data();
    void messages();
    void attachmentLists_data();
    void attachmentLists();
};

// The separator is a column of its own, passed to the rules as an argument, so the Windows cases
// run on Linux too and the other way round.
void TestFileDialogRules::pathRules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QChar>("sep");
    QTest::addColumn<QString>("expected");
    const QChar unix('/');
    const QChar win('\\');

    QTest::newRow("strip: folder") << "strip"
                                   << "/home/ann/" << unix << "/home/ann";
    // The root is the one path whose separator must survive: stripping "/" would leave an empty
    // path.
    QTest::newRow("strip: root stays") << "strip"
                                       << "/" << unix << "/";
    // A drive root is held without its backslash, as "C:". The parent and join rows below start
    // from or arrive at this same short form.
    QTest::newRow("strip: drive root") << "strip"
                                       << "C:\\" << win << "C:";
    QTest::newRow("strip: windows folder") << "strip"
                                           << "C:\\Data\\" << win << "C:\\Data";
    QTest::newRow("strip: nothing to strip") << "strip"
                                             << "C:\\Data" << win << "C:\\Data";
    // The backslash differs from the separator passed in, so it counts as an ordinary last
    // character of the name and stays.
    QTest::newRow("strip: backslash is a name on linux") << "strip"
                                                         << "/tmp/a\\" << unix << "/tmp/a\\";

    QTest::newRow("parent: windows") << "parent"
                                     << "C:\\Data\\Sub" << win << "C:\\Data";
    QTest::newRow("parent: to drive root") << "parent"
                                           << "C:\\Data" << win << "C:";
    // Roots are their own parent, so going up repeatedly comes to rest instead of ending in an
    // empty path. From "C:\Data\Sub" the steps are "C:\Data", "C:", and then "C:" again.
    QTest::newRow("parent: drive root is its own") << "parent"
                                                   << "C:" << win << "C:";
    QTest::newRow("parent: linux") << "parent"
                                   << "/home/ann" << unix << "/home";
    // Cutting "/home" at its last slash would leave nothing, so the result has to be put back to
    // "/".
    QTest::newRow("parent: to the root") << "parent"
                                         << "/home" << unix << "/";
    QTest::newRow("parent: root is its own") << "parent"
                                             << "/" << unix << "/";
    // The closing separator must not count as a level. If it did, the parent of "/home/ann/" would
    // come out as "/home/ann".
    QTest::newRow("parent: trailing separator") << "parent"
                                                << "/home/ann/" << unix << "/home";

    QTest::newRow("join: folder") << "join"
                                  << "/home" << unix << "/home/x.txt";
    // A path that already ends in the separator gets no second one, so "/" gives "/x.txt" and not
    // "//x.txt". The drive form "C:" has none and receives it.
    QTest::newRow("join: root") << "join"
                                << "/" << unix << "/x.txt";
    QTest::newRow("join: drive root") << "join"
                                      << "C:" << win << "C:\\x.txt";
    QTest::newRow("join: backslash root") << "join"
                                          << "\\" << win << "\\x.txt";

    // This form ends in exactly one separator: "/home" gains one, "/" keeps its own, and "C:"
    // becomes "C:\".
    QTest::newRow("floor form: folder") << "withSeparator"
                                        << "/home" << unix << "/home/";
    QTest::newRow("floor form: root") << "withSeparator"
                                      << "/" << unix << "/";
    QTest::newRow("floor form: drive") << "withSeparator"
                                       << "C:" << win << "C:\\";

    QTest::newRow("name of path") << "name"
                                  << "C:\\Data\\a.txt" << win << "a.txt";
    QTest::newRow("name under root") << "name"
                                     << "/a" << unix << "a";
}

// Picks the function from the rule column. For join, the name added is fixed as "x.txt", which is
// why the expected values of those rows end in it. The last branch takes every tag not matched
// before it, so a misspelt rule would run as fileNameOf.
void TestFileDialogRules::pathRules()
{
    QFETCH(QString, rule);
    QFETCH(QString, path);
    QFETCH(QChar, sep);
    QFETCH(QString, expected);
    QString actual;
    if (rule == QLatin1String("strip"))
        actual = stripTrailingSeparator(path, sep);
    else if (rule == QLatin1String("parent"))
        actual = parentFolder(path, sep);
    else if (rule == QLatin1String("join"))
        actual = joinPath(path, QStringLiteral("x.txt"), sep);
    else if (rule == QLatin1String("withSeparator"))
        actual = folderWithSeparator(path, sep);
    else
        actual = fileNameOf(path, sep);
    QCOMPARE(actual, expected);
}

// Both columns matter. ext4 is an ordinary disk at "/" but is hidden under "/sys", so the mount
// point can decide regardless of the type.
void TestFileDialogRules::pseudoFileSystems_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<bool>("pseudo");
    QTest::newRow("proc") << QByteArray("proc") << "/proc" << true;
    QTest::newRow("cgroup") << QByteArray("cgroup2") << "/sys/fs/cgroup/unified" << true;
    QTest::newRow("shared memory") << QByteArray("tmpfs") << "/dev/shm" << true;
    QTest::newRow("snap image") << QByteArray("squashfs") << "/snap/core/1" << true;
    QTest::newRow("anything under /sys") << QByteArray("ext4") << "/sys/kernel/x" << true;
    QTest::newRow("root disk") << QByteArray("ext4") << "/" << false;
    // An overlay mounted at "/" must stay visible, or the file browser would have no root to show
    // inside a container.
    QTest::newRow("container root") << QByteArray("overlay") << "/" << false;
    QTest::newRow("usb stick") << QByteArray("vfat") << "/media/ann/STICK" << false;
    QTest::newRow("network share") << QByteArray("nfs4") << "/mnt/share" << false;
    // A mount point matches a system folder by whole path parts. "/devices" shares its first four
    // characters with "/dev" but is a different folder.
    QTest::newRow("name only starts like /dev") << QByteArray("ext4") << "/devices" << false;
}

void TestFileDialogRules::pseudoFileSystems()
{
    QFETCH(QByteArray, type);
    QFETCH(QString, mountPoint);
    QFETCH(bool, pseudo);
    QCOMPARE(isPseudoFileSystem(type, mountPoint), pseudo);
}

void TestFileDialogRules::drivesStartWithTheRoot()
{
#ifdef Q_OS_WIN
    QSKIP("Drive letters depend on the machine");
#else
    // The list depends on the machine, so only what holds everywhere is checked: "/" comes first
    // and appears once, and the two system mounts are absent. The emptiness check must precede
    // first(), which may not be called on an empty list.
    const QStringList drives = logicalDrives();
    QVERIFY(!drives.isEmpty());
    QCOMPARE(drives.first(), QStringLiteral("/"));
    QCOMPARE(drives.count(QStringLiteral("/")), 1);
    QVERIFY(!drives.contains(QStringLiteral("/proc")));
    QVERIFY(!drives.contains(QStringLiteral("/dev/shm")));
#endif
}

// The entries are created out of order, so the listing has to sort them itself.
void TestFileDialogRules::listsFoldersFirstThenFilesIgnoringCase()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Zed")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    writeFile(dir.filePath(QStringLiteral("b.txt")), "bb");
    writeFile(dir.filePath(QStringLiteral("A.TXT")), "12345");

    TTableFiles table;
    table.buildIndex();
    table.readFolder(dir.path(), QStringLiteral("*"), false, QLatin1Char('/'));
    // The folder pair proves that case is ignored: by character code "Z" comes before "s", which
    // would put "Zed" ahead of "sub". Folders form a group of their own, so "Zed" still precedes
    // "A.TXT".
    QCOMPARE(namesOf(table), QStringList({"sub", "Zed", "A.TXT", "b.txt"}));

    const TableFileRow& folder = table.rows().at(0);
    QCOMPARE(folder.PATH, dir.path() + QStringLiteral("/sub"));
    // TYPE is 1 for a folder and 2 for a file. A folder's SIZE is 0 whatever the disk reports for
    // it.
    QCOMPARE(folder.TYPE, 1);
    QCOMPARE(folder.SIZE, 0);
    const TableFileRow& file = table.rows().at(2);
    QCOMPARE(file.TYPE, 2);
    // EXT keeps both the dot and the spelling found on disk, so code comparing extensions has to
    // deal with case itself. SIZE is in bytes, here the five characters of "12345".
    QCOMPARE(file.EXT, QStringLiteral(".TXT"));
    QCOMPARE(file.SIZE, 5);
    QVERIFY(file.ATTRIBUTES.isEmpty());

    // Reading again replaces the rows rather than adding to them.
    table.readFolder(dir.path(), QStringLiteral("*"), false, QLatin1Char('/'));
    QCOMPARE(table.rows().size(), 4);
}

// The filter is given without a dot and applies to files alone, so "sub" appears in every row.
void TestFileDialogRules::filterAndFolderChoice_data()
{
    QTest::addColumn<QString>("fileExt");
    QTest::addColumn<bool>("onlyFolders");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all files") << "*" << false << QStringList({"sub", "notes.txt", "x", "x.DB3", "x.db3.bak"});
    // Only the last extension counts: "x.DB3" matches despite its case, while "x.db3.bak" ends in
    // "bak" and drops out.
    QTest::newRow("db3 in any case") << "db3" << false << QStringList({"sub", "x.DB3"});
    QTest::newRow("folders only") << "db3" << true << QStringList({"sub"});
    // An empty filter means files with no extension, not all files. Listing everything takes "*".
    QTest::newRow("files without extension") << "" << false << QStringList({"sub", "x"});
}

// Each row gets a fresh temporary folder with the same five entries, so differences between the
// results come from the filter and the folder switch alone.
void TestFileDialogRules::filterAndFolderChoice()
{
    QFETCH(QString, fileExt);
    QFETCH(bool, onlyFolders);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    for (const char* name : {"x.DB3", "x.db3.bak", "x", "notes.txt"})
        writeFile(dir.filePath(QLatin1String(name)));

    TTableFiles table;
    table.buildIndex();
    table.readFolder(dir.path(), fileExt, onlyFolders, QLatin1Char('/'));
    QCOMPARE(namesOf(table), expected);
}

// Hidden entries have to be asked for when a folder is read through QDir, and doing so must not
// let in "." and "..". The comparison is with the full list, so either of these would fail the
// test as an extra row.
void TestFileDialogRules::listsHiddenEntriesButNeverDotEntries()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral(".hidden")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral(".config")));
    TTableFiles table;
    table.buildIndex();
    table.readFolder(dir.path(), QStringLiteral("*"), false, QLatin1Char('/'));
    QCOMPARE(namesOf(table), QStringList({".config", ".hidden"}));
}

// The missing folder is named inside an existing temporary one, so nothing else can have created
// it. Qt treats an empty QDir path as the current folder, so the empty case needs handling of its
// own.
void TestFileDialogRules::unreadableFolderListsNothing()
{
    QTemporaryDir dir;
    TTableFiles table;
    table.readFolder(dir.filePath(QStringLiteral("missing")), QStringLiteral("*"), false, QLatin1Char('/'));
    QVERIFY(table.rows().isEmpty());
    // An empty path must not fall back to the working folder.
    table.readFolder(QString(), QStringLiteral("*"), false, QLatin1Char('/'));
    QVERIFY(table.rows().isEmpty());
}

// A picture is found in two steps. The file name first gives an icon name, then that name is used
// if a picture exists and replaced by "file" if not. "notes.xyz" gives "xyzfile", which has no
// picture, so "file" is shown.
void TestFileDialogRules::pictureNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("iconName");
    QTest::addColumn<QString>("picture");
    QTest::newRow("upper-case jpeg") << "photo.JPEG"
                                     << "jpgfile"
                                     << "jpgfile";
    QTest::newRow("unknown type") << "notes.xyz"
                                  << "xyzfile"
                                  << "file";
    QTest::newRow("no extension") << "README"
                                  << "file"
                                  << "file";
    // Nothing follows the dot, so the name is treated as having no extension.
    QTest::newRow("ends with a dot") << "draft."
                                     << "file"
                                     << "file";
    QTest::newRow("last extension counts") << "report.final.PDF"
                                           << "pdffile"
                                           << "pdffile";
    QTest::newRow("7z") << "backup.7z"
                        << "archivefile"
                        << "archivefile";
    QTest::newRow("csv") << "table.csv"
                         << "xlsfile"
                         << "xlsfile";
    QTest::newRow("m3u") << "list.m3u"
                         << "soundfile"
                         << "soundfile";
    QTest::newRow("ico") << "app.ico"
                         << "imagefile"
                         << "imagefile";
    // The leading dot counts as the start of an extension, giving "bashrcfile" rather than the
    // plain "file" that "README" gets.
    QTest::newRow("dot file") << ".bashrc"
                              << "bashrcfile"
                              << "file";
    // A file named like a folder is still a file: its tag says "file", never "folder".
    QTest::newRow("folder extension") << "x.folder"
                                      << "folderfile"
                                      << "file";
}

void TestFileDialogRules::pictureNames()
{
    QFETCH(QString, fileName);
    QFETCH(QString, iconName);
    QFETCH(QString, picture);
    QCOMPARE(GetFileIconName(fileName), iconName);
    // The lookup is handed in as a function, so the fallback can be tested against the list of
    // names without loading a picture.
    const auto known = [](const QString& name) { return fileTypePictureNames().contains(name); };
    QCOMPARE(resolvePictureName(iconName, known), picture);
    QCOMPARE(itemTagString(iconName), QStringLiteral("file"));
}

// Guards the picture list against gaps and duplicates. The set drops repeated names, so it reaches
// 65 only if all are different. Adding or removing a picture means changing both numbers.
void TestFileDialogRules::everyMappedTypeHasItsOwnPicture()
{
    const QStringList names = fileTypePictureNames();
    QCOMPARE(names.size(), 65);
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 65);
    // Only the exact name "folder" gives the folder tag; "folderfile", in the table above, gives
    // "file".
    QCOMPARE(itemTagString(QStringLiteral("folder")), QStringLiteral("folder"));
    const char* mapped[] = {"a.jpg",  "a.jpeg", "a.doc",  "a.docx", "a.ppt",  "a.pptx", "a.mpg",  "a.mpeg",
                            "a.csv",  "a.xls",  "a.xlsx", "a.htm",  "a.html", "a.mid",  "a.midi", "a.tif",
                            "a.tiff", "a.mht",  "a.m3u",  "a.3gp",  "a.7z",   "a.appx", "a.wmf",  "a.ico"};
    // Types may share a picture, as "a.jpg" and "a.jpeg" do, so the check is that the name is in
    // the list. The file name is passed as the failure message because the loop would otherwise
    // not show which type failed.
    for (const char* file : mapped)
        QVERIFY2(names.contains(GetFileIconName(QLatin1String(file))), file);
}

void TestFileDialogRules::forbiddenCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("forbidden");
    // Ten characters in four positions give 40 rows, so a check that looked only at the start or
    // end of the name would be caught.
    for (const QChar c : QStringLiteral("\\/:*?\"<>|~")) {
        const QString tag = QStringLiteral("'%1' ").arg(c);
        QTest::newRow(qPrintable(tag + "alone")) << QString(c) << true;
        QTest::newRow(qPrintable(tag + "first")) << QString(c) + "name" << true;
        QTest::newRow(qPrintable(tag + "inside")) << "na" + QString(c) + "me" << true;
        QTest::newRow(qPrintable(tag + "last")) << "name" + QString(c) << true;
    }
    QTest::newRow("empty") << "" << false;
    QTest::newRow("ordinary name") << "Report 2024 (final)-v2_é.txt" << false;
    // Dots are allowed characters, so ".." passes here. It is checkFileName that turns it down, as
    // Blank.
    QTest::newRow("dots only") << ".." << false;
}

void TestFileDialogRules::forbiddenCharacters()
{
    QFETCH(QString, text);
    QFETCH(bool, forbidden);
    QCOMPARE(HasForbiddenChars(text), forbidden);
}

// The result travels as int, a type the test table can store and print without the enum being
// registered with Qt.
void TestFileDialogRules::fileNameChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("check");
    QTest::newRow("empty") << "" << int(FileNameCheck::Blank);
    QTest::newRow("blanks and controls") << " \t\r\n" << int(FileNameCheck::Blank);
    QTest::newRow("this folder") << "." << int(FileNameCheck::Blank);
    QTest::newRow("folder above") << ".." << int(FileNameCheck::Blank);
    // Dots alone are Blank, but a separator makes the name Forbidden, so a typed name cannot lead
    // to another folder. Both slashes are refused on every platform.
    QTest::newRow("path") << "../x.txt" << int(FileNameCheck::Forbidden);
    QTest::newRow("windows path") << "..\\x.txt" << int(FileNameCheck::Forbidden);
    // Blanks are ignored only in deciding whether anything was typed; around a real name they do
    // no harm.
    QTest::newRow("blanks kept around a name") << " a.txt " << int(FileNameCheck::Usable);
    QTest::newRow("three dots") << "..." << int(FileNameCheck::Usable);
}

void TestFileDialogRules::fileNameChecks()
{
    QFETCH(QString, name);
    QFETCH(int, check);
    QCOMPARE(int(checkFileName(name)), check);
}

// The texts are built while the table is being filled, so messages() only compares them. Language
// 0 is English and 1 is Bulgarian. The comparison is exact, line-break characters included.
void TestFileDialogRules::messages_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("warning en") << unallowableWarning(0) << QStringLiteral("Unallowable \\ / : * ? \" < > | ~");
    QTest::newRow("warning bg") << unallowableWarning(1) << QStringLiteral("Непозволени \\ / : * ? \" < > | ~");
    QTest::newRow("file name en") << fileNameMessage(0)
                                  << QStringLiteral("Unallowable \\ / : * ? \" < > | ~ in file name");
    QTest::newRow("file name bg") << fileNameMessage(1)
                                  << QStringLiteral("Непозволени \\ / : * ? \" < > | ~ в името на файла");
    QTest::newRow("replace en") << replaceQuestion(QStringLiteral("a.txt"), 0)
                                << QStringLiteral("File a.txt\n\rAlready exists.\n\rReplace?");
    QTest::newRow("replace bg") << replaceQuestion(QStringLiteral("a.txt"), 1)
                                << QStringLiteral("Файл a.txt\n\rAlready exists.\n\rReplace?");
    QTest::newRow("delete failed en") << deleteFailedMessage(QStringLiteral("/t/a"), QStringLiteral("Busy"), 0)
                                      << QStringLiteral("Can not delete file:\r\n/t/a\r\nBusy");
    QTest::newRow("delete failed bg") << deleteFailedMessage(QStringLiteral("/t/a"), QStringLiteral("Busy"), 1)
                                      << QStringLiteral("Не може да се изтрие файл:\r\n/t/a\r\nBusy");
    QTest::newRow("error") << errorMessage(QStringLiteral("Disk full")) << QStringLiteral("Error:\r\nDisk full");
    // The expected text is written as escapes because the Cyrillic letters look just like the
    // Latin "OK", yet the two strings are not equal.
    QTest::newRow("ok is cyrillic") << dialogText(DialogText::Ok, 1) << QStringLiteral("\u041E\u041A");
    // A language number with no texts of its own falls back to English instead of giving an empty
    // caption.
    QTest::newRow("other language reads as english") << dialogText(DialogText::Delete, 7) << QStringLiteral("Delete");
}

void TestFileDialogRules::messages()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestFileDialogRules::attachmentLists_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList() << "";
    // The semicolon closes each path, including the last one, so an empty list gives an empty
    // string. Slashes and spaces are left as they are.
    QTest::newRow("two files, each followed by ;") << QStringList({"/t/a.txt", "/t/b c.pdf"}) << "/t/a.txt;/t/b c.pdf;";
    // The percent sign must be encoded along with the others, or a literal "%" in a name could be
    // taken for the start of a code. Here "100%.txt" becomes "100%25.txt".
    QTest::newRow("characters that would end the parameter")
        << QStringList({"/t/R&D #1?.txt", "/t/100%.txt"}) << "/t/R%26D %231%3F.txt;/t/100%25.txt;";
    // A semicolon inside a name becomes "%3B", so splitting the result at ";" still finds two
    // paths.
    QTest::newRow("a ; in a name does not split the list")
        << QStringList({"/t/a;b.txt", "/t/c.txt"}) << "/t/a%3Bb.txt;/t/c.txt;";
}

void TestFileDialogRules::attachmentLists()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, expected);
    QCOMPARE(attachmentList(paths), expected);
}

// This main creates no application object, so tests added here must not need an event loop or
// widgets. The moc file is included below because the Q_OBJECT class is defined in a source file,
// not in a header.
QTEST_APPLESS_MAIN(TestFileDialogRules)
#include "tst_filedialogrules.moc"
