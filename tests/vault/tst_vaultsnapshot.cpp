// Backups and restores while another Lockette program uses the vault. The other program is a real
// process (the crash test's writer) that holds a save with pages already in the vault file, or is
// killed in it and leaves its journal behind.
#include "common/coretestsupport.h"

#include "common/apperror.h"
#include "vault/vaultbackup.h"
#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"
#include "vault/vaultrestore.h"
#include "vault/vaultsnapshot.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sets up a real vault file with 20 web records in a temporary directory for each test, then runs
// backupVault and replaceVault against it while a second process holds a save or has died in one.
// Outcomes are judged from outside the connection under test: by file bytes, file mode, directory
// listings and the names webNames reads back. Refusals arrive as AppError, and the tests then
// check that the files were left as they should be.
const QString Key = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);

// Gives the records the names "prefix 0", "prefix 1" and so on, which numbered() repeats for the
// comparison. The query is closed around each insert, so the caller gets it back with no statement
// running.
void addWebRecords(VaultQuery& query, const QString& prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        query.close();
        query.setSql(QStringLiteral("insert into WEB (NAME, COMMENT) values (:Name, :Comment)"));
        query.setText(QStringLiteral("Name"), QStringLiteral("%1 %2").arg(prefix).arg(i));
        // Filler that makes the file grow over many pages: 200 records carry 80,000 characters of
        // comment.
        query.setText(QStringLiteral("Comment"), QString(400, QLatin1Char('c')));
        query.execute();
        query.close();
    }
}

// The web records' names in a vault file, read by a connection of the test's own; "damaged: ..." when the
// file does not pass SQLite's quick check.
QStringList webNames(const QString& path)
{
    VaultConnection db;
    VaultQuery query(db);
    db.setDatabase(path, Key.toUtf8());
    QStringList names;
    try {
        query.setSql(QStringLiteral("PRAGMA quick_check"));
        query.open();
        // A sound file gives the single row "ok"; otherwise the first row already describes a
        // problem, and it is returned in place of the names.
        if (query.firstFieldText() != QLatin1String("ok"))
            return {QStringLiteral("damaged: ") + query.firstFieldText()};
        query.close();
        // Ordered by ID, so the names come in the order of insertion, as numbered() lists them.
        query.setSql(QStringLiteral("select NAME from WEB order by ID"));
        query.open();
        for (; !query.eof(); query.next())
            names << query.fieldText(QStringLiteral("NAME"));
        query.close();
    } catch (const AppError& e) {
        // Returned as a one-item list rather than thrown, so a comparison with the expected names
        // fails and shows the reason.
        return {QStringLiteral("damaged: ") + e.message()};
    }
    return names;
}

QStringList numbered(const QString& prefix, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("%1 %2").arg(prefix).arg(i);
    return names;
}

} // namespace

class TestVaultSnapshot : public QObject
{
    Q_OBJECT

private:
    // The query refers to the connection and the connection uses a file in the directory, so the
    // members are declared in that order and destroyed in reverse.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VaultConnection> m_db;
    std::unique_ptr<VaultQuery> m_query;

    QString vault() const { return m_dir->filePath(QStringLiteral("LOCKETTE.DB3")); }
    // SQLite names its rollback journal after the database file with this suffix and looks for it
    // there on the next access.
    QString journal() const { return vault() + QStringLiteral("-journal"); }
    QString backups() const { return m_dir->filePath(QStringLiteral("backups")); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(backups()));
        m_db = std::make_unique<VaultConnection>();
        m_query = std::make_unique<VaultQuery>(*m_db);
        QCOMPARE(openVault(*m_db, *m_query, vault(), Key), QStringLiteral("OK"));
        addWebRecords(*m_query, QStringLiteral("kept"), 20);
    }

    // Query, connection and directory go in this order, so the vault file is no longer open when
    // its directory is deleted.
    void cleanup()
    {
        m_query.reset();
        m_db.reset();
        m_dir.reset();
    }

    void backupWaitsOutOrRefusesAnotherProgramsSave()
    {
        const QString target = QDir(backups()).filePath(QStringLiteral("LOCKETTE_1.DB3"));
        UnfinishedSave other(m_dir->path());
        QVERIFY(other.isHolding());
        try {
            backupVault(*m_db, target, Key);
            QFAIL(qPrintable(QStringLiteral("a backup was written in the middle of a save: ") +
                             webNames(target).join(QLatin1Char('|')).left(200)));
        } catch (const AppError& e) {
            QCOMPARE(e.message(), vaultBusyMessage());
        }
        // Hidden files are listed too, so a partial copy left under a dotted name would also be
        // caught.
        QCOMPARE(QDir(backups()).entryList(QDir::Files | QDir::Hidden), QStringList());

        // Killed in its save: the next backup rolls that save back first and copies the vault as it was.
        other.kill();
        // The journal proves that the save was really cut short; without it the next backup would
        // have nothing to roll back.
        QVERIFY(QFileInfo::exists(journal()));
        backupVault(*m_db, target, Key);
        QVERIFY(!QFileInfo::exists(journal()));
        // Compared after the rollback: the copy must equal the vault byte for byte, without the
        // pages the killed save had already written.
        QCOMPARE(fileBytes(target), fileBytes(vault()));
        QCOMPARE(fileMode(target), 0600);
        QCOMPARE(webNames(target), numbered(QStringLiteral("kept"), 20));
    }

    void backupThatFailsItsCheckIsRemoved()
    {
        addWebRecords(*m_query, QStringLiteral("more"), 200);
        // Closed before the file is changed underneath, so the reopened connection reads the
        // damaged bytes and not pages it had cached.
        m_db->close();
        // A page far from the schema's is damaged: the vault still opens, the copy's check finds it.
        QByteArray bytes = fileBytes(vault());
        // Inverting the bits changes each of the 64 bytes whatever it held. In a file of 81,920
        // bytes this hits bytes 40,960 to 41,023, and the 200 extra records are there to push the
        // middle away from the schema.
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
            bytes[i] = char(~bytes[i]);
        writeFileBytes(vault(), bytes);
        m_db->open();

        const QString target = QDir(backups()).filePath(QStringLiteral("LOCKETTE_1.DB3"));
        try {
            backupVault(*m_db, target, Key);
            QFAIL("a damaged backup was reported as written");
        } catch (const AppError& e) {
            // Only the beginning is compared, since the rest is the reason given by the check.
            QVERIFY2(e.message().startsWith(QStringLiteral("The backup %1 failed its check and was removed: ")
                                                .arg(QDir::toNativeSeparators(target))),
                     qPrintable(e.message()));
        }
        QCOMPARE(QDir(backups()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void restorePutsNoLeftOverJournalOntoTheRestoredVault()
    {
        const QString chosen = m_dir->filePath(QStringLiteral("chosen.DB3"));
        {
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, chosen, Key), QStringLiteral("OK"));
            addWebRecords(query, QStringLiteral("restored"), 3);
        }
        m_db->close();
        UnfinishedSave other(m_dir->path());
        QVERIFY(other.isHolding());
        // The journal now left behind holds pages of the old vault. Beside the restored file it
        // would be played back at the next opening and overwrite restored pages.
        other.kill();
        QVERIFY(QFileInfo::exists(journal()));

        replaceVault(vault(), fileBytes(chosen), Key);
        QVERIFY(!QFileInfo::exists(journal()));
        // Checked before webNames opens the vault, so this shows the file just as the restore left
        // it.
        QCOMPARE(fileBytes(vault()), fileBytes(chosen));
        QCOMPARE(fileMode(vault()), 0600);
        QCOMPARE(webNames(vault()), numbered(QStringLiteral("restored"), 3));
    }

    void restoredVaultThatFailsItsCheckIsReplacedByTheOldOne()
    {
        m_db->close();
        const QByteArray before = fileBytes(vault());
        try {
            // These bytes are no database under this key, so the failure shows only when the
            // restored file is checked, and the old vault has to come back.
            replaceVault(vault(), QByteArray(4096, 'x'), Key);
            QFAIL("a vault that does not open was put in place");
        } catch (const AppError& e) {
            QVERIFY2(e.message().startsWith(
                         QStringLiteral("The restored vault failed its check, so the vault was left as it was: ")),
                     qPrintable(e.message()));
        }
        QCOMPARE(fileBytes(vault()), before);
        QCOMPARE(fileMode(vault()), 0600);
        // The vault must be alone in the directory: no rejected file, set-aside copy or journal
        // may stay.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"LOCKETTE.DB3"}));
        QCOMPARE(webNames(vault()), numbered(QStringLiteral("kept"), 20));
    }

    void restoreIsRefusedWhileAnotherProgramHoldsTheVault()
    {
        const QString chosen = m_dir->filePath(QStringLiteral("chosen.DB3"));
        {
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, chosen, Key), QStringLiteral("OK"));
        }
        m_db->close();
        UnfinishedSave other(m_dir->path());
        QVERIFY(other.isHolding());
        // Taken in the middle of the other program's save, so it includes pages not yet committed.
        // The refused restore must leave even these untouched.
        const QByteArray before = fileBytes(vault());
        try {
            replaceVault(vault(), fileBytes(chosen), Key);
            QFAIL("the vault was replaced under another program's save");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), vaultBusyMessage());
        }
        QCOMPARE(fileBytes(vault()), before);
        // The journal has to survive the refusal, because it is the only way to undo the
        // unfinished save. QDir sorts without regard to case, which puts "chosen" before
        // "LOCKETTE".
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"chosen.DB3", "LOCKETTE.DB3", "LOCKETTE.DB3-journal"}));

        other.kill();
        // Opening the vault after the kill rolls the save back, so exactly the first 20 records
        // remain.
        QCOMPARE(webNames(vault()), numbered(QStringLiteral("kept"), 20));
    }
    void saveIntoAVaultReplacedByARestoreIsRefused()
    {
        const QString chosen = m_dir->filePath(QStringLiteral("chosen.DB3"));
        {
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, chosen, Key), QStringLiteral("OK"));
            addWebRecords(query, QStringLiteral("restored"), 2);
        }
        // This connection stands for a program that opened the vault before another one restored it.
        QCOMPARE(webNames(vault()).size(), 20);
        m_query->close();
        // Makes this connection read the vault before it is replaced, then closes the query so
        // that no read is still running during the restore.
        m_query->setSql(QStringLiteral("select count(*) from WEB"));
        m_query->open();
        m_query->close();
        // Unlike in the other restore tests, m_db stays open here, so it still belongs to the
        // vault as it was before the restore.
        replaceVault(vault(), fileBytes(chosen), Key);
        try {
            // If this insert were accepted, the record would be reported as saved yet be missing
            // for whoever opens the restored vault.
            addWebRecords(*m_query, QStringLiteral("late"), 1);
            QFAIL("a save went into the file the restore replaced");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), QStringLiteral("The vault was replaced by a restore since this program opened it, "
                                                 "so nothing was saved. Open the vault again."));
        }
        // Neither the late record nor the former 20 may show up, only "restored 0" and "restored
        // 1".
        QCOMPARE(webNames(vault()), numbered(QStringLiteral("restored"), 2));
    }
};

QTEST_GUILESS_MAIN(TestVaultSnapshot)
#include "tst_vaultsnapshot.moc"
