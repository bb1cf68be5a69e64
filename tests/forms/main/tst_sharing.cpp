// Share Item, Share Files, the about box's links, backup and restore.
#include "common/coretestsupport.h"
#include "common/testsupport.h"
#include "forms/filedialog/core/filedialogtexts.h"
#include "forms/filedialog/dialogtestsupport.h"

#include "app/startup.h"
#include "forms/main/tfrmpasswordmain.h"
#include "platform/messages.h"
#include "platform/shell.h"
#include "ui_tfrmpasswordmain.h"
#include "vault/backupstamp.h"
#include "vault/masterpassword.h"
#include "vault/vaultcipher.h"
#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"

#include <sqlcipher/sqlite3.h>

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Tests what the main window hands out and takes in: mail and web links, shared files, backups and
// restores. Each test of the first class gets its own program folder and a shell opener that
// records links instead of opening them. A backup goes through the file dialog, and its path is
// read back from the message box that follows. A restore chooses a file in the same dialog while a
// BoxAnswerer replies to the boxes; then the vault's bytes, the shown list and often a login are
// checked. The second class starts the program on an unreadable vault.
QStringList webNames()
{
    QStringList names;
    for (const QString& text : ShownList("ListBoxWEB").texts())
        names << text.section(QLatin1Char('\n'), 0, 0);
    return names;
}

// What stands before the path in the backup's message, character for character: tests cut off this
// many characters to get the path.
const QString BackupWritten = QStringLiteral("Data exportet to:\n\r");

// Runs the backup command and picks the dialog's start folder.
void backUp()
{
    // Leaves the resulting message box open, whether it reports success or an error, so the caller
    // must read and answer it. QVERIFY needs a function that returns void, which is why the path
    // is not returned here.
    mainWindow()->LExportClick();
    QVERIFY(fileDialog());
    fileDialog()->BSaveClick();
    QTRY_VERIFY(!fileDialog());
}

} // namespace

class TestSharing : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init() can build a new fixture, and cleanup() destroy it, around
    // each test function and each data row.
    std::unique_ptr<FormsFixture> m_forms;
    // The links and mails handed to the shell opener since init(), in order.
    QStringList m_opened;

    // The folder's path is joined without a separator, so it has to end in one. The folder itself
    // does not exist until a backup or a test makes it.
    QString backupDir() const { return m_forms->folder().path() + QStringLiteral("Lockette/"); }

private Q_SLOTS:
    void init()
    {
        m_forms = std::make_unique<FormsFixture>();
        m_forms->folder().writeIni(QStringLiteral("[Mail]\nRecipient=to@example.org\n[About]\n"
                                                  "Email=help@example.org\nUrl=https://lockette.example.org\n"));
        m_opened.clear();
        // Returning true reports the link as opened, so the program shows no error of its own
        // while nothing leaves the test.
        setShellOpener([this](const QString& text) {
            m_opened << text;
            return true;
        });
        mainWindow()->show();
    }

    void cleanup()
    {
        // The opener holds a pointer to this object and is shared by the whole process, so it is
        // taken out before another test could call it.
        setShellOpener({});
        m_forms.reset();
    }

    void shareItemNeedsASelection()
    {
        mainWindow()->LShareItemClick();
        QCOMPARE(answerMessageBox(), QStringLiteral("Select item to share!"));
        QVERIFY(m_opened.isEmpty());
    }

    void shareItemMailsTheRecordTextEncoded()
    {
        // The ampersands and the line break are chosen to break a mail link if they went in raw:
        // "&" starts a new field there, and a bare line break is not allowed in a link.
        runSql("insert into WEB (NAME, URL, EMAIL, USER, PASS, COMMENT) values "
               "('Shop & Co', 'https://shop.example', 'me@example.org', 'me', 'p&ss', 'line one\r\nline two')");
        mainWindow()->reloadList(RecordKind::Web);
        ShownList("ListBoxWEB").selectRow(0);
        mainWindow()->LShareItemClick();
        QCOMPARE(m_opened.size(), 1);
        const QString mail = m_opened.first();
        QVERIFY2(mail.startsWith(QStringLiteral("mailto:to@example.org?subject=Lockette&body=")), qPrintable(mail));
        QVERIFY2(mail.endsWith(QStringLiteral("&Attach=")), qPrintable(mail));
        // The values arrive encoded, so "&" cannot cut the body short and line breaks survive.
        QVERIFY2(mail.contains(QStringLiteral("Shop%20%26%20Co")), qPrintable(mail));
        QVERIFY2(mail.contains(QStringLiteral("line%20one%0D%0Aline%20two")), qPrintable(mail));
        // The two left over are the separators before "body" and "Attach"; an ampersand from a
        // value would make it three or more.
        QCOMPARE(mail.count(QLatin1Char('&')), 2);
    }

    void aboutLinksUseTheSettings()
    {
        mainWindow()->TextEmailClick();
        mainWindow()->TextURLClick();
        QCOMPARE(m_opened, QStringList({"mailto:help@example.org?subject=Lockette&body=Lockette&Attach=",
                                        "https://lockette.example.org"}));
    }

    void aboutLinkOfAnotherKindSaysWhyItIsNotOpened()
    {
        // Replaces the settings of init() after the window is up, and the click already follows
        // the new ones. A file: address could start a local program, so the empty m_opened below
        // matters as much as the message.
        m_forms->folder().writeIni(QStringLiteral("[About]\nUrl=file:///usr/bin/xterm\n"));
        mainWindow()->TextURLClick();
        QVERIFY(
            expectMessage(QMessageBox::Information, QStringLiteral("Only web addresses (http, https) are opened.")));
        QVERIFY(m_opened.isEmpty());
    }

    void shareFilesOpensInTheMissingBackupFolderInBulgarian()
    {
        // Checked before the dialog opens and again once it is shown: looking for files to share
        // must not create the backup folder.
        QVERIFY(!QFileInfo::exists(backupDir()));
        mainWindow()->LShareClick();
        TFrmDialog* dialog = fileDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // In Bulgarian, with the share mode's Exit.
        QCOMPARE(dialog->windowTitle(), dialogText(DialogText::Caption, LangBulgarian));
        QCOMPARE(control<QPushButton>(dialog, "BCancel")->text(), dialogText(DialogText::Exit, LangBulgarian));
        QCOMPARE(control<QListWidget>(dialog, "LBDialogFiles")->count(), 0);
        auto* path = control<QComboBox>(dialog, "PBPath");
        QVERIFY(path->count() >= 2); // the drives and the start folder
        QVERIFY(!QFileInfo::exists(backupDir()));

        // A file put there meanwhile is mailed with the program's subject and body.
        QDir().mkpath(backupDir());
        writeFileBytes(backupDir() + QStringLiteral("a.db3"), "backup");
        // A combo box signals only a change of its index. Going to the first entry and back to the
        // last, the start folder, makes the dialog read the folder again and find the new file.
        path->setCurrentIndex(0);
        path->setCurrentIndex(path->count() - 1);
        auto* files = control<QListWidget>(dialog, "LBDialogFiles");
        QCOMPARE(files->count(), 1);
        files->item(0)->setSelected(true);
        dialog->BSaveClick();
        // Each attached path ends in a semicolon, so a single file gives "a.db3;". The address
        // comes from the Recipient setting written by init().
        QCOMPARE(m_opened, QStringList({QStringLiteral("mailto:to@example.org?subject=Lockette&body=Send from Lockette"
                                                       "&Attach=") +
                                        backupDir() + QStringLiteral("a.db3;")}));
        // Sharing leaves the dialog open, unlike a backup, so the test has to close it.
        dialog->BCancelClick();
        QTRY_VERIFY(!fileDialog());
    }

    void backupCopiesTheVaultByteForByte()
    {
        runSql("insert into WEB (NAME) values ('kept')");
        // Under this mask a file made in the ordinary way would get mode 0644, so the 0600
        // expected below has to come from the backup itself. The mask belongs to the process and
        // is put back right after.
        const mode_t oldMask = ::umask(022);
        backUp();
        ::umask(oldMask);
        QVERIFY(QFileInfo(backupDir()).isDir());
        const QString text = answerMessageBox();
        QVERIFY2(text.startsWith(QStringLiteral("Data exportet to:\n\r") + backupDir() + QStringLiteral("LOCKETTE_")),
                 qPrintable(text));
        const QString target = text.mid(QStringLiteral("Data exportet to:\n\r").size());
        QVERIFY(target.endsWith(QStringLiteral(".DB3")));
        // Equal bytes mean the vault is copied as it stands, still encrypted, and not exported
        // record by record.
        QCOMPARE(fileBytes(target), fileBytes(m_forms->folder().vaultPath()));
        // Readable by its owner alone, whatever the umask lets other files be.
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
        // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }

    void backupNeverReplacesAnExistingFile()
    {
        // Whatever two-second step the backup falls in, its name is taken already.
        const QDateTime now = QDateTime::currentDateTime();
        QDir().mkpath(backupDir());
        // Takes the names of the current two-second step and the next two, so a backup made up to
        // about four seconds later still meets an existing file.
        for (int step = 0; step < 3; ++step)
            writeFileBytes(backupDir() + backupFileName(now.addSecs(2 * step)), "earlier backup");
        backUp();
        QMessageBox* box = findMessageBox();
        QVERIFY(box);
        // Refusing is not enough: the user has to be told, and the three earlier files must still
        // hold their bytes afterwards.
        QVERIFY2(box->text().contains(QStringLiteral("already exists")), qPrintable(box->text()));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        answerMessageBox();
        for (int step = 0; step < 3; ++step)
            QCOMPARE(fileBytes(backupDir() + backupFileName(now.addSecs(2 * step))), QByteArray("earlier backup"));
    }

    void backupCancelledWritesNothing()
    {
        mainWindow()->LExportClick();
        fileDialog()->BCancelClick();
        QTRY_VERIFY(!fileDialog());
        QVERIFY(!findMessageBox(100));
        // A folder that does not exist lists as empty, so this holds whether or not the dialog
        // made it.
        QCOMPARE(QDir(backupDir()).entryList(QDir::Files), QStringList());
    }

    // Another program is in the middle of a save whose pages are already in the vault file: the backup
    // waits for it and then refuses, never copying that half. Once it has stopped, the backup is the vault.
    void backupDuringAnotherProgramsSaveIsRefusedNotDamaged()
    {
        setMasterPassword(QStringLiteral("master"));
        runSql("insert into WEB (NAME) values ('kept')");
        {
            // The other save lasts as long as this object, so the refused backup has to run inside
            // the block and the successful one after it.
            UnfinishedSave other(m_forms->folder().path());
            // Without the lock really held, the backup would simply succeed and the test would not
            // reach the case it is about.
            QVERIFY(other.isHolding());
            backUp();
            QVERIFY(expectMessage(QMessageBox::Critical, vaultBusyMessage()));
            // Hidden files are listed too, so a partial copy under a temporary name would also be
            // noticed.
            QCOMPARE(QDir(backupDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
        backUp();
        const QString target = answerMessageBox().mid(BackupWritten.size());
        QCOMPARE(fileBytes(target), fileBytes(m_forms->folder().vaultPath()));

        // A login reads the vault anew, which shows that the interrupted save and the two backups
        // left it usable.
        restartAndLogIn(QStringLiteral("master"));
        QCOMPARE(webNames(), QStringList({"Name: kept"}));
    }

    void backupThatFailsItsCheckIsRemovedAndTheReasonShown()
    {
        setMasterPassword(QStringLiteral("master"));
        // A hundred comments of 400 characters are 40,000 bytes of text, enough to push the middle
        // of the file well away from the schema at its start.
        for (int i = 0; i < 100; ++i)
            runSql(QStringLiteral("insert into WEB (NAME, COMMENT) values ('record %1', '%2')")
                       .arg(i)
                       .arg(QString(400, QLatin1Char('c'))));
        // A page far from the schema's is damaged: the vault still opens, the copy's check finds it.
        QByteArray bytes = fileBytes(m_forms->folder().vaultPath());
        // Inverting all bits changes each of the 64 bytes for certain, whereas writing a fixed
        // value might match what is there.
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
            bytes[i] = char(~bytes[i]);
        writeFileBytes(m_forms->folder().vaultPath(), bytes);

        backUp();
        QMessageBox* box = findMessageBox();
        QVERIFY(box);
        QVERIFY2(box->text().contains(QStringLiteral(" failed its check and was removed: ")), qPrintable(box->text()));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        answerMessageBox();
        // A copy that failed its check must not stay behind, where it could later be taken for a
        // good backup.
        QCOMPARE(QDir(backupDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void restoreOfABackupShowsItsRecords()
    {
        // Set for the whole test, so that the restored vault's mode 0600, checked near the end,
        // cannot be owed to a strict umask.
        const Umask usual(022);
        setMasterPassword(QStringLiteral("master of the backup"));
        runSql("insert into WEB (NAME) values ('before')");
        runSql("insert into PCOMPUTER (NAME, HOST) values ('before', 'old.lan')");
        backUp();
        const QString target = answerMessageBox().mid(QStringLiteral("Data exportet to:\n\r").size());
        // Both tables are changed after the backup, so that old and new records can be told apart
        // in each list.
        runSql("delete from WEB");
        runSql("insert into WEB (NAME) values ('after')");
        runSql("delete from PCOMPUTER");
        runSql("insert into PCOMPUTER (NAME, HOST) values ('after', 'new.lan')");
        mainWindow()->reloadList(RecordKind::Web);
        mainWindow()->reloadList(RecordKind::Computer);
        QCOMPARE(webNames(), QStringList({"Name: after"}));

        mainWindow()->LImportClick();
        // The vault is closed as soon as the dialog opens, since its file is about to be replaced.
        QVERIFY(!vaultConnection().isOpen());
        TFrmDialog* dialog = fileDialog();
        // The bare file name is enough because the dialog starts in the backup folder.
        control<QLineEdit>(dialog, "EdFileName")->setText(QFileInfo(target).fileName());
        // Has to exist before the click, as it answers the boxes that the click brings up: Yes to
        // "Are you sure?", then Ok to the result.
        BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
        dialog->BSaveClick();
        QTRY_VERIFY2(!fileDialog(), qPrintable(answerer.texts.join(QLatin1Char('|'))));
        QCOMPARE(answerer.texts.first(), QStringLiteral("Are you sure?"));
        QCOMPARE(answerer.texts.at(1), QStringLiteral("Operation completed successfully."));
        // No reloadList is called here: the restore itself must refresh the list on show.
        QCOMPARE(webNames(), QStringList({"Name: before"}));
        // The computers' tab, not the active one, shows the restored records once chosen.
        control<QTabWidget>(mainWindow(), "TabControl1")->setCurrentIndex(int(RecordKind::Computer));
        const ShownList computers("ListBoxComputer");
        QCOMPARE(computers.count(), 1);
        // The record was added without an OS; its label is still shown, with nothing after it.
        QCOMPARE(computers.text(0), QStringLiteral("Name: before\nHost: old.lan\nOS: "));
        QCOMPARE(fileMode(m_forms->folder().vaultPath()), 0600);

        restartAndLogIn(QStringLiteral("master of the backup"));
        QCOMPARE(webNames(), QStringList({"Name: before"}));
    }

    // A program killed in the middle of a save leaves its journal beside the vault. It belongs to the old
    // vault: played onto the restored one it would damage it.
    void restoreAfterAnotherProgramStoppedMidSaveKeepsTheRestoredVault()
    {
        setMasterPassword(QStringLiteral("master of the backup"));
        runSql("insert into WEB (NAME) values ('before')");
        backUp();
        const QString target = answerMessageBox().mid(BackupWritten.size());
        runSql("delete from WEB");
        runSql("insert into WEB (NAME) values ('after')");
        {
            // Ends with the block, leaving its journal beside the vault as a killed program would.
            UnfinishedSave other(m_forms->folder().path());
            QVERIFY(other.isHolding());
        }
        const QString journal = m_forms->folder().vaultPath() + QStringLiteral("-journal");
        // The precondition of the test: with no journal left over, the restore would have nothing
        // to get rid of.
        QVERIFY(QFileInfo::exists(journal));

        mainWindow()->LImportClick();
        TFrmDialog* dialog = fileDialog();
        control<QLineEdit>(dialog, "EdFileName")->setText(QFileInfo(target).fileName());
        BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
        dialog->BSaveClick();
        QTRY_VERIFY2(!fileDialog(), qPrintable(answerer.texts.join(QLatin1Char('|'))));
        QCOMPARE(answerer.texts.value(1), QStringLiteral("Operation completed successfully."));
        QVERIFY(!QFileInfo::exists(journal));
        // Equal bytes show that no page of the old journal was written over the restored vault.
        QCOMPARE(fileBytes(m_forms->folder().vaultPath()), fileBytes(target));
        QCOMPARE(webNames(), QStringList({"Name: before"}));

        restartAndLogIn(QStringLiteral("master of the backup"));
        QCOMPARE(webNames(), QStringList({"Name: before"}));
    }

    void restoreWhileAnotherProgramHoldsTheVaultIsRefused()
    {
        setMasterPassword(QStringLiteral("master"));
        runSql("insert into WEB (NAME) values ('precious')");
        backUp();
        const QString target = answerMessageBox().mid(BackupWritten.size());
        runSql("insert into WEB (NAME) values ('added since')");
        mainWindow()->reloadList(RecordKind::Web);

        mainWindow()->LImportClick();
        TFrmDialog* dialog = fileDialog();
        control<QLineEdit>(dialog, "EdFileName")->setText(QFileInfo(target).fileName());
        {
            // Starts only after the dialog has opened and the program has closed its own vault, so
            // the lock is met when the file is to be replaced and not earlier.
            UnfinishedSave other(m_forms->folder().path());
            QVERIFY(other.isHolding());
            const QByteArray before = fileBytes(m_forms->folder().vaultPath());
            BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
            dialog->BSaveClick();
            QTRY_COMPARE(answerer.answered(), 2);
            // The error follows the answered question, so it is the second text, and the dialog
            // stays open for another try.
            QCOMPARE(answerer.texts.at(1), QStringLiteral("Error:\r\n") + vaultBusyMessage());
            QCOMPARE(fileBytes(m_forms->folder().vaultPath()), before);
        }
        dialog->BCancelClick();
        QTRY_VERIFY(!fileDialog());
        // Cancelling after the refusal brings the old vault back into use. The record added since
        // the backup is still there, and the list is in order of name.
        QCOMPARE(webNames(), QStringList({"Name: added since", "Name: precious"}));

        restartAndLogIn(QStringLiteral("master"));
        QCOMPARE(webNames(), QStringList({"Name: added since", "Name: precious"}));
    }

    // Each row gives the SQL run on a new, valid vault and the reason the restore must show. Some
    // rows add objects, others redefine known ones under their own names, so checking names alone
    // would let the latter pass.
    void restoreRefusesWhatTheProgramNeverMakes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("reason");
        // Such a file opens and lists its records normally; the loss would come with the first
        // record added after the restore.
        QTest::newRow("a trigger that empties the vault on the next add")
            << "CREATE TRIGGER WIPE AFTER INSERT ON WEB BEGIN DELETE FROM WEB WHERE ID <> new.ID; "
               "DELETE FROM CREDITCARD; END"
            << "it holds the trigger WIPE, which Lockette never makes";
        // The file also holds the unknown table LOOT, but the message must name the trigger.
        // SQLite accepts the trigger before its table exists, as it looks up the tables in the
        // body only when the trigger runs.
        QTest::newRow("a trigger that copies every new password")
            << "CREATE TRIGGER STEAL AFTER INSERT ON WEB BEGIN INSERT INTO LOOT VALUES (new.PASS); END; "
               "CREATE TABLE LOOT (P)"
            << "it holds the trigger STEAL, which Lockette never makes";
        QTest::newRow("a view") << "CREATE VIEW EVERYTHING AS SELECT * FROM WEB"
                                << "it holds the view EVERYTHING, which Lockette never makes";
        // SQLite adds helper tables of its own for a full-text table; the reason must name the
        // virtual table itself.
        QTest::newRow("a virtual table") << "CREATE VIRTUAL TABLE NOTES USING fts4(TEXT)"
                                         << "it holds the virtual table NOTES, which Lockette never makes";
        // Tables, indexes and columns that are unknown get the hint about a newer version, while
        // triggers and views are things no version makes.
        QTest::newRow("a table of a newer version")
            << "CREATE TABLE TOTP (ID INTEGER PRIMARY KEY, SECRET CHAR(100))"
            << "it holds the table TOTP, which this version of Lockette does not make (it may have been made by a "
               "newer version of Lockette)";
        QTest::newRow("an index of a newer version")
            << "CREATE INDEX INDWEBNAME ON WEB (NAME)"
            << "it holds the index INDWEBNAME, which this version of Lockette does not make (it may have been made "
               "by a newer version of Lockette)";
        // The file's own tables and indexes, redefined under the names this version makes.
        const QString web = QStringLiteral(
            "DROP TABLE WEB; CREATE TABLE WEB (ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, NAME Char(200), "
            "URL char(700), EMAIL Char(400), USER %1, PASS %2, COMMENT CHAR(500)); "
            "CREATE INDEX INDURL ON WEB (URL,USER,PASS)");
        // The first argument defines USER, the second PASS. An INTEGER column turns text that
        // looks like a number into one, so the password "007" would come back as 7.
        QTest::newRow("web passwords stored as numbers")
            << web.arg("Char(256)", "INTEGER")
            << "the table WEB of this file declares PASS as INTEGER; Lockette makes it text";
        // A length is never below zero, so the check fails for any password that is not null, and
        // adding such a record would be an error.
        QTest::newRow("a check that refuses every web password")
            << web.arg("Char(256)", "Char(256) CHECK(length(PASS) < 0)")
            << "the table WEB of this file defines PASS as \"PASS Char(256) CHECK(length(PASS) < 0)\"; Lockette makes "
               "it \"PASS Char(256)\"";
        // With this rule "Ann" and "ann" collide, so the same user name could not be kept for two
        // sites.
        QTest::newRow("a user name unique without letter case")
            << web.arg("Char(256) COLLATE NOCASE UNIQUE", "Char(256)")
            << "the table WEB of this file defines USER as \"USER Char(256) COLLATE NOCASE UNIQUE\"; Lockette makes it "
               "\"USER Char(256)\"";
        // The name is a known one, so the uniqueness and the columns have to be compared as well.
        QTest::newRow("a known index made unique on another column")
            << "DROP INDEX INDURL; CREATE UNIQUE INDEX INDURL ON WEB(USER)"
            << "the index INDURL of this file is unique on WEB (USER); Lockette makes it on WEB (URL, USER, PASS)";
        // The table must match in what it forbids too: without NOT NULL on URI, a row with no key
        // could be stored.
        QTest::newRow("a later table that takes a missing key")
            << "DROP TABLE ONETIMECODE; CREATE TABLE ONETIMECODE (WEBID INTEGER NOT NULL PRIMARY KEY, URI TEXT)"
            << "the table ONETIMECODE of this file lets URI be empty; Lockette requires a value (NOT NULL)";
        QTest::newRow("a column of a newer version")
            << "ALTER TABLE WEB ADD COLUMN TAGS CHAR(100) DEFAULT ''"
            << "the table WEB of this file has the column TAGS, which this version of Lockette does not make (it may "
               "have been made by a newer version of Lockette)";
        // This is the largest row number SQLite has, 2^63 - 1. An AUTOINCREMENT table never reuses
        // lower numbers, so the next insert would fail.
        QTest::newRow("record numbers used up") << "INSERT INTO WEB (ID, NAME) VALUES (9223372036854775807, 'last')"
                                                << "the table WEB has used up its record numbers, so no record "
                                                   "could be added";
    }

    void restoreRefusesWhatTheProgramNeverMakes()
    {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        setMasterPassword(QStringLiteral("master"));
        runSql("insert into WEB (NAME) values ('precious')");
        mainWindow()->reloadList(RecordKind::Web);
        QDir().mkpath(backupDir());
        const QString chosen = backupDir() + QStringLiteral("chosen.db3");
        {
            // Opening a path that does not exist yet makes a complete vault there. The block
            // closes it again before the row's SQL is run on the file.
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, chosen, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)), QStringLiteral("OK"));
        }
        runSqlOnFile(chosen, sql, QByteArrayLiteral(LOCKETTE_DEFAULT_VAULT_KEY));
        const QByteArray before = fileBytes(m_forms->folder().vaultPath());

        mainWindow()->LImportClick();
        TFrmDialog* dialog = fileDialog();
        control<QLineEdit>(dialog, "EdFileName")->setText(QStringLiteral("chosen.db3"));
        BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
        dialog->BSaveClick();
        QTRY_COMPARE(answerer.answered(), 2);
        // The whole text is compared, so a file refused for some other reason does not pass the
        // test.
        QCOMPARE(answerer.texts.at(1),
                 QStringLiteral("Error:\r\nThe file is not a Lockette vault this program can use: %1.").arg(reason));
        dialog->BCancelClick();
        QTRY_VERIFY(!fileDialog());
        QCOMPARE(fileBytes(m_forms->folder().vaultPath()), before);

        restartAndLogIn(QStringLiteral("master"));
        QCOMPARE(webNames(), QStringList({"Name: precious"}));
    }

    // The copy a restore prepares cannot be written (here at a file size limit, as on a full disk): the message
    // gives the system's reason, nothing of the copy stays, and the vault is as it was.
    void restoreThatCannotBeWrittenSaysWhy()
    {
        setMasterPassword(QStringLiteral("master"));
        runSql("insert into WEB (NAME) values ('precious')");
        backUp();
        const QString target = answerMessageBox().mid(BackupWritten.size());
        mainWindow()->reloadList(RecordKind::Web);
        const QString vault = m_forms->folder().vaultPath();
        const QByteArray before = fileBytes(vault);

        mainWindow()->LImportClick();
        TFrmDialog* dialog = fileDialog();
        control<QLineEdit>(dialog, "EdFileName")->setText(QFileInfo(target).fileName());
        {
            // Going over the size limit raises SIGXFSZ, which by default ends the process.
            // Ignored, it lets the write fail with EFBIG, an error the program can report.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit usual{};
            ::getrlimit(RLIMIT_FSIZE, &usual);
            // The limit is 1024 bytes under the vault's size, so a full copy cannot fit: a vault
            // of 40,960 bytes would get a limit of 39,936. The hard limit is kept, as an ordinary
            // process could not raise it again.
            const rlimit small{rlim_t(before.size() - 1024), usual.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &small);
            // A failed QCOMPARE returns from the test at once; the guard lifts the limit even
            // then, or the tests after it could not write their files.
            const auto lifted = qScopeGuard([&usual] { ::setrlimit(RLIMIT_FSIZE, &usual); });
            BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
            dialog->BSaveClick();
            QTRY_COMPARE(answerer.answered(), 2);
            QCOMPARE(answerer.texts.at(1), QStringLiteral("Error:\r\nCannot prepare the restore in %1: %2")
                                               .arg(QDir::toNativeSeparators(QFileInfo(vault).absolutePath()),
                                                    QString::fromLocal8Bit(std::strerror(EFBIG))));
        }
        dialog->BCancelClick();
        QTRY_VERIFY(!fileDialog());
        QCOMPARE(fileBytes(vault), before);
        // Only the vault and the settings remain, so the unfinished copy is gone, even one with a
        // hidden name.
        QCOMPARE(QDir(m_forms->folder().path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"LOCKETTE.DB3", "lockette.ini"}));

        restartAndLogIn(QStringLiteral("master"));
        QCOMPARE(webNames(), QStringList({"Name: precious"}));
    }

    void restoreCancelledKeepsTheVault()
    {
        runSql("insert into WEB (NAME) values ('still here')");
        mainWindow()->reloadList(RecordKind::Web);
        // Taken before the dialog opens, so that closing and reopening the vault around a
        // cancelled restore is covered by the comparison too.
        const QByteArray before = fileBytes(m_forms->folder().vaultPath());
        mainWindow()->LImportClick();
        fileDialog()->BCancelClick();
        QTRY_VERIFY(!fileDialog());
        QCOMPARE(webNames(), QStringList({"Name: still here"}));
        QCOMPARE(fileBytes(m_forms->folder().vaultPath()), before);
        QVERIFY2(!QFileInfo::exists(backupDir()), "only a backup creates the backup folder");
    }

    // The kind picks how the test builds the file; the reason is a part of the message that must
    // appear.
    void restoreRefusesFilesThatAreNotVaults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a text file") << "text"
                                     << "file is encrypted or is not a database";
        QTest::newRow("a plain database of other tables") << "other tables"
                                                          << "its tables are missing";
        QTest::newRow("a vault whose card table lacks columns") << "missing columns"
                                                                << "the table CREDITCARD has no column CARDTYPE";
        QTest::newRow("a vault whose unique index cannot be made") << "duplicate IBAN"
                                                                   << "UNIQUE constraint failed: BANKACCOUNT.IBAN";
    }

    void restoreRefusesFilesThatAreNotVaults()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        runSql("insert into WEB (NAME) values ('precious')");
        mainWindow()->reloadList(RecordKind::Web);
        QDir().mkpath(backupDir());
        const QString chosen = backupDir() + QStringLiteral("chosen.db3");
        if (kind == QLatin1String("text")) {
            writeFileBytes(chosen, "just some notes\n");
        } else if (kind == QLatin1String("other tables")) {
            // No key is passed, so this is an unencrypted database: it can be read, and is refused
            // for its content.
            runSqlOnFile(chosen, "create table NOTES (TEXT char(10)); insert into NOTES values ('x')");
        } else if (kind == QLatin1String("missing columns")) {
            // All seven tables, but the card table holds only two of its columns.
            QStringList statements = {"create table CREDITCARD (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name Char(200))"};
            // The narrow card table comes first, so it is already there when the schema's own
            // statement for that table runs. Indexes are left out, which makes the missing columns
            // the file's first problem.
            for (const QStringList& statement : vaultSchemaStatements()) {
                if (statement.first().startsWith(QLatin1String("CREATE TABLE")))
                    statements << statement.join(QLatin1Char('\n'));
            }
            runSqlOnFile(chosen, statements.join(QLatin1Char(';')));
        } else {
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, chosen, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)), QStringLiteral("OK"));
            // Without its unique index the table takes the same IBAN twice. The restore then tries
            // to make the index again, and SQLite refuses it on the duplicate.
            db.execute("DROP INDEX INDIBAN");
            db.execute("INSERT INTO BANKACCOUNT (NAME, IBAN) VALUES ('one', 'DE89370400440532013000'),"
                       " ('two', 'DE89370400440532013000')");
        }
        // Both files are compared afterwards: a refused restore must change neither the vault nor
        // the file that was offered.
        const QByteArray chosenBefore = fileBytes(chosen);
        const QByteArray before = fileBytes(m_forms->folder().vaultPath());

        mainWindow()->LImportClick();
        TFrmDialog* dialog = fileDialog();
        control<QLineEdit>(dialog, "EdFileName")->setText(QStringLiteral("chosen.db3"));
        BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
        dialog->BSaveClick();
        QTRY_COMPARE(answerer.answered(), 2);
        QVERIFY2(answerer.texts.at(1).startsWith(QStringLiteral("Error:\r\nThe file is not a Lockette vault")),
                 qPrintable(answerer.texts.at(1)));
        // The reason is only searched for, since part of its wording is SQLite's and other text
        // may stand around it.
        QVERIFY2(answerer.texts.at(1).contains(reason), qPrintable(answerer.texts.at(1)));
        dialog->BCancelClick();
        QTRY_VERIFY(!fileDialog());

        QCOMPARE(fileBytes(m_forms->folder().vaultPath()), before);
        QCOMPARE(fileBytes(chosen), chosenBefore);
        QCOMPARE(webNames(), QStringList({"Name: precious"}));
        QCOMPARE(QDir(m_forms->folder().path()).entryList(QDir::Files), QStringList({"LOCKETTE.DB3", "lockette.ini"}));
    }

    void restoreOfAPlainVaultEncryptsIt()
    {
        QDir().mkpath(backupDir());
        const QString plain = backupDir() + QStringLiteral("plain.DB3");
        QStringList statements;
        for (const QStringList& statement : vaultSchemaStatements())
            statements << statement.join(QLatin1Char('\n'));
        // The login checks the password against the vault's own table, so the file has to bring
        // its hash; otherwise the login at the end could not succeed.
        statements << QStringLiteral("insert into WEB (NAME) values ('from a plain vault')")
                   << QStringLiteral("insert into MASTERPASSWORD (pass) values ('%1')")
                          .arg(HashMasterPassword(QStringLiteral("plain master")));
        // Without a key the file is written unencrypted, which is the case under test.
        runSqlOnFile(plain, statements.join(QLatin1Char(';')));

        mainWindow()->LImportClick();
        TFrmDialog* dialog = fileDialog();
        control<QLineEdit>(dialog, "EdFileName")->setText(QStringLiteral("plain.DB3"));
        BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
        dialog->BSaveClick();
        QTRY_VERIFY(!fileDialog());
        QCOMPARE(webNames(), QStringList({"Name: from a plain vault"}));
        // Asks whether the restored file opens with this cipher and key; the answer is the
        // cipher's name. The plain file must not have been put in place as it was.
        QCOMPARE(VaultCipher::checkEncryption(m_forms->folder().vaultPath(),
                                              QStringLiteral("aes-256:" LOCKETTE_DEFAULT_VAULT_KEY)),
                 QStringLiteral("aes-256"));

        restartAndLogIn(QStringLiteral("plain master"));
        QCOMPARE(webNames(), QStringList({"Name: from a plain vault"}));
    }

    // A vault restored from a file in WAL mode is kept with the rollback journal, so the next
    // backup, a copy of the vault file alone, holds the record saved just before it.
    void backupAfterRestoringAWalVaultHoldsTheLastSave()
    {
        QDir().mkpath(backupDir());
        const QString chosen = backupDir() + QStringLiteral("wal.DB3");
        {
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, chosen, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)), QStringLiteral("OK"));
            query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
            query.setText(QStringLiteral("pass"), HashMasterPassword(QStringLiteral("wal master")));
            query.execute();
            // The journal mode is stored in the database file, so it outlasts this connection and
            // is still WAL when the restore reads the file.
            db.execute("PRAGMA journal_mode = WAL");
        }
        mainWindow()->LImportClick();
        TFrmDialog* dialog = fileDialog();
        control<QLineEdit>(dialog, "EdFileName")->setText(QStringLiteral("wal.DB3"));
        BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
        dialog->BSaveClick();
        QTRY_VERIFY(!fileDialog());
        QCOMPARE(answerer.texts.value(1), QStringLiteral("Operation completed successfully."));

        // In WAL mode this record could still lie in the separate -wal file, and a backup that
        // copies the vault file alone would miss it.
        runSql("insert into WEB (NAME) values ('saved just before the backup')");
        backUp();
        const QString target = answerMessageBox().mid(QStringLiteral("Data exportet to:\n\r").size());
        VaultConnection copy;
        VaultQuery query(copy);
        // The backup is opened by its own connection, away from the vault's folder, so that what
        // is read comes from the copy.
        copy.setDatabase(target, QByteArrayLiteral(LOCKETTE_DEFAULT_VAULT_KEY));
        query.setSql(QStringLiteral("select NAME from WEB"));
        query.open();
        QCOMPARE(query.fieldText(QStringLiteral("NAME")), QStringLiteral("saved just before the backup"));
        // The query is closed before the connection it runs on.
        query.close();
        copy.close();

        restartAndLogIn(QStringLiteral("wal master"));
        QCOMPARE(webNames(), QStringList({"Name: saved just before the backup"}));
    }
};

// Restore when the vault could not be opened at start-up.
class TestRestoreWithoutVault : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void restoreIsRefusedAndTheFileKept()
    {
        // The fixture of the other class is not used here, since the unreadable file has to be in
        // place before the forms start.
        TempProgramFolder folder;
        writeFileBytes(folder.vaultPath(), "not a vault, but maybe the user's only copy");
        // Taken for a protected vault: start-up says nothing, the login would open it.
        startForms();
        mainWindow()->show();
        // Clears away boxes left from start-up, so that the next one answered is the restore's.
        closeAllMessageBoxes();
        guarded([] { mainWindow()->LImportClick(); });
        const QString text = answerMessageBox();
        QVERIFY2(text.startsWith(QStringLiteral("The vault could not be opened, so it is not replaced: ")),
                 qPrintable(text));
        // The refusal comes before a file can be chosen, so there is no way on to replacing the
        // vault.
        QVERIFY(!fileDialog());
        // The forms are ended by hand, while the folder still exists, and before the file is
        // compared.
        endForms();
        QCOMPARE(fileBytes(folder.vaultPath()), QByteArray("not a vault, but maybe the user's only copy"));
    }
};

// Written out because QTEST_MAIN runs one test class and this file has two; both run in one
// process under a single QApplication.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return runTestObjects<TestSharing, TestRestoreWithoutVault>(argc, argv);
}

#include "tst_sharing.moc"
