// The vault layer: creating, encrypting and opening the vault, its schema, and the shared statement.
#include "common/coretestsupport.h"

#include "common/apppaths.h"
#include "vault/vaultcipher.h"
#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The key is held bare, as openVault takes it. The VaultCipher calls below want it behind
// "aes-256:", while runSqlOnFile and setDatabase get its UTF-8 bytes.
const QString Key = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
// It has to differ from Key: a vault made with it stands for one that Key cannot read.
const QString OtherKey = QStringLiteral("Another-Vault-Key-12345");

// Answers the names in alphabetical order, so callers can compare the whole list with a literal
// one. Names that begin with sqlite_ are left out, such as the sqlite_sequence table that
// AUTOINCREMENT brings along.
QStringList schemaNames(VaultQuery& query, const char* type)
{
    // The helpers run on the caller's own statement, so a result that the test left open is let go
    // before the text is replaced.
    query.close();
    query.setSql(QStringLiteral("select name from sqlite_master where type = :type and name not like 'sqlite_%' "
                                "order by name"));
    // The statement says :type, yet the name is given here in upper case and with its colon. Other
    // tests leave the colon out, so both spellings have to reach the parameter.
    query.setText(QStringLiteral(":TYPE"), QLatin1String(type));
    query.open();
    QStringList names;
    // After open the statement already stands on the first row, if there is one. With no match eof
    // holds at once and the list stays empty.
    for (; !query.eof(); query.next())
        names << query.fieldText(QStringLiteral("NAME"));
    query.close();
    return names;
}

// The table name is joined into the SQL because SQLite cannot bind an identifier as a parameter,
// so pass fixed names and no outside text. A count without grouping gives one row even for an
// empty table, so eof needs no check.
qint64 count(VaultQuery& query, const QString& table)
{
    query.close();
    query.setSql(QStringLiteral("select count(*) as N from ") + table);
    query.open();
    const qint64 n = query.fieldInt(QStringLiteral("n"));
    query.close();
    return n;
}

} // namespace

// The tests share one folder, and init clears away just the vault file in it. What a test leaves
// beside it, such as copy.DB3 or notes.txt, is still there for the later ones. Qt Test runs the
// slots in the order of their declaration, so a test that compares the whole listing of m_dir must
// stand before those that leave files; later ones filter the names or use a folder of their own.
class TestVault : public QObject
{
    Q_OBJECT

private:
    // The folder and the files in it are removed when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row. The six rows of
    // uniqueIndexesRefuseDuplicates therefore each start on a new vault and do not meet the
    // records of the row before.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        // The result is ignored, since before the first test there is no file to remove.
        QFile::remove(m_path);
    }

    void firstStartCreatesEncryptedVaultWithFullSchema()
    {
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        QVERIFY(QFile::exists(m_path));
        // A plain SQLite file begins with this text. SQLCipher keeps the salt of the key in those
        // first bytes instead, so the text must be gone.
        QVERIFY(!fileBytes(m_path).startsWith("SQLite format 3"));
        // The answer is the cipher's name when the key reads the file, and "unknown" when it does
        // not, as later tests show. The check runs while db still has the vault open.
        QCOMPARE(VaultCipher::checkEncryption(m_path, QStringLiteral("aes-256:") + Key), QStringLiteral("aes-256"));

        // The list is compared whole, so a table added to the schema must be added here too, in
        // its alphabetical place.
        QCOMPARE(schemaNames(query, "table"),
                 QStringList({"BANKACCOUNT", "BROWSERCONNECTION", "BROWSERSITE", "BROWSERVAULT", "COMPUTERIP",
                              "COMPUTERPASSWORD", "CREDITCARD", "MASTERPASSWORD", "ONETIMECODE", "PCOMPUTER",
                              "RECORDHISTORY", "RECORDIDENTITY", "RECORDREMOVAL", "WEB"}));
        // A name sorts before the longer names that begin with it: INDURL comes before INDURL1,
        // and INDCOMPUTERIP before INDCOMPUTERIPRID.
        QCOMPARE(
            schemaNames(query, "index"),
            QStringList({"INDBANKACCOUNTID", "INDBROWSERCONNECTION", "INDBROWSERSITE", "INDCARDNUMBER", "INDCOMPUTERIP",
                         "INDCOMPUTERIPRID", "INDCOMPUTERPASSWORD", "INDCOMPUTERPASSWORDRID", "INDCREDITCARDID",
                         "INDIBAN", "INDPCOMPUTER", "INDPCOMPUTERID", "INDRECORDHISTORY", "INDRECORDIDENTITY",
                         "INDRECORDIDENTITYID", "INDRECORDREMOVAL", "INDURL", "INDURL1", "INDWEBID"}));
        // Eight of the fourteen tables are checked. The BROWSER and RECORD ones are not, so this
        // test says nothing of rows that a first start may put there.
        for (const char* table : {"MASTERPASSWORD", "WEB", "CREDITCARD", "BANKACCOUNT", "PCOMPUTER", "COMPUTERIP",
                                  "COMPUTERPASSWORD", "ONETIMECODE"})
            QCOMPARE(count(query, QLatin1String(table)), 0);
    }

    void plainVaultIsEncryptedInPlaceKeepingRows()
    {
        // The rows get the identifiers 1 and 2, and then row 2 is deleted. The table's highest
        // identifier is now 1 while sqlite_sequence still holds 2, and the insert further down
        // relies on that difference.
        runSqlOnFile(m_path, "CREATE TABLE WEB (ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, NAME Char(200), "
                             "URL char(700), EMAIL Char(400), USER Char(256), PASS Char(256), COMMENT CHAR(500));"
                             "INSERT INTO WEB (NAME, PASS) VALUES ('mail', 's3cret'), ('bank', 'p@ss');"
                             "DELETE FROM WEB WHERE NAME = 'bank';");
        // Makes sure of the starting point: if the file were not plain here, the checks after the
        // open would prove no encryption.
        QVERIFY(fileBytes(m_path).startsWith("SQLite format 3"));

        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        QVERIFY(!fileBytes(m_path).contains("s3cret"));
        QCOMPARE(VaultCipher::checkEncryption(m_path, QStringLiteral("aes-256:") + Key), QStringLiteral("aes-256"));

        query.setSql(QStringLiteral("select * from WEB"));
        query.open();
        QCOMPARE(query.fieldText(QStringLiteral("Pass")), QStringLiteral("s3cret"));
        // A single step must reach the end: one row was carried over, and the deleted one did not
        // come back.
        query.next();
        QVERIFY(query.eof());
        // The sequence survived: the deleted row's identifier is not handed out again.
        query.setSql(QStringLiteral("insert into WEB (NAME) values (:n)"));
        query.setText(QStringLiteral("N"), QStringLiteral("new"));
        query.execute();
        query.setSql(QStringLiteral("select max(ID) as M from WEB"));
        query.open();
        // The kept sequence of 2 gives 3. Had the encryption copied the rows without the sequence,
        // the new row would have got 2.
        QCOMPARE(query.fieldInt(QStringLiteral("M")), 3);
        query.close();
        // No temporary file is left beside the vault.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList({"LOCKETTE.DB3"}));
    }

    void emptyFileBecomesAnEmptyVault()
    {
        // Opening for writing and closing at once leaves a file of zero bytes. It exists, but has
        // neither the plain header nor a salt, so it is a case apart from both a missing file and
        // a plain vault.
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        QCOMPARE(count(query, QStringLiteral("WEB")), 0);
        QCOMPARE(VaultCipher::checkEncryption(m_path, QStringLiteral("aes-256:") + Key), QStringLiteral("aes-256"));
    }

    // The files are compared byte by byte. SQLCipher encrypts a page under a fresh random vector
    // each time it writes it, so even a page rewritten with the same content would show up as a
    // difference.
    void secondStartChangesNothing()
    {
        {
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        }
        const QByteArray before = fileBytes(m_path);
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        // The connection is closed before the file is read, so that anything written on closing is
        // part of the comparison.
        db.close();
        QCOMPARE(fileBytes(m_path), before);
    }

    // A vault of today opened by a version that adds a table and a column, as the command line opens it: it is
    // a vault all the same (the new table is not demanded), and what is missing is made, the column with its
    // default in the rows already there.
    void laterVersionOpensAnOlderVaultAndAddsWhatItLacks()
    {
        {
            // This connection must be closed before the additions below come into force, so that
            // the vault on disk has neither the NOTE table nor the TAG column.
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
            db.execute("insert into WEB (NAME) values ('kept')");
        }
        // The first entry adds a whole table, whose CREATE statement is given as three lines, and
        // its index. The second adds one column to the existing WEB table. SQLite refuses to add a
        // NOT NULL column without a default other than NULL, so the default is needed here. The
        // object stays in scope for both opens.
        const LaterVaultAdditionsForTests later(
            {{QStringLiteral("NOTE"),
              {},
              {},
              {{"CREATE TABLE IF NOT EXISTS NOTE (", "ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,",
                "TEXT Char(500))"},
               {"CREATE INDEX IF NOT EXISTS INDNOTETEXT ON NOTE (TEXT)"}}},
             {QStringLiteral("WEB"), QStringLiteral("TAG"), QStringLiteral("CHAR(100) NOT NULL DEFAULT 'none'"), {}}});
        VaultConnection db;
        VaultQuery query(db);
        openExistingVault(db, query, m_path, Key);
        QVERIFY(schemaNames(query, "table").contains(QStringLiteral("NOTE")));
        QVERIFY(schemaNames(query, "index").contains(QStringLiteral("INDNOTETEXT")));
        query.setSql(QStringLiteral("select NAME, TAG from WEB"));
        query.open();
        QCOMPARE(query.fieldText(QStringLiteral("NAME")) + QLatin1Char('/') + query.fieldText(QStringLiteral("TAG")),
                 QStringLiteral("kept/none"));
        query.close();
        // Made once: the next open finds it all there.
        openExistingVault(db, query, m_path, Key);
        // SQLite has no IF NOT EXISTS for an added column, and adding TAG a second time would fail
        // with a duplicate column name. The open therefore has to find out first that the column
        // is there.
        QCOMPARE(count(query, QStringLiteral("WEB")), 1);
    }

    // Such a file may be a vault protected by its master password: the connection awaits it.
    void vaultUnderAnotherKeyAwaitsAPasswordAndIsLeftUnchanged()
    {
        {
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, m_path, OtherKey), QStringLiteral("OK"));
        }
        const QByteArray before = fileBytes(m_path);
        // Under a wrong key an encrypted vault cannot be told from any other unreadable file: the
        // text note in encryptInPlaceRefusesFilesThatAreNotPlain gets the same answer.
        QCOMPARE(VaultCipher::checkEncryption(m_path, QStringLiteral("aes-256:") + Key), QStringLiteral("unknown"));

        VaultConnection db;
        VaultQuery query(db);
        // "OK" does not mean here that the vault can be read. A caller must also ask isConfigured,
        // which is false while the connection waits for a password, and awaitedPath then names the
        // file.
        QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        QVERIFY(!db.isConfigured());
        QCOMPARE(db.awaitedPath(), m_path);
        // This is the text expected from the statement below, not an answer of openVault, which
        // was "OK".
        const QString result = QStringLiteral("The vault is protected by its master password: log in first.");
        QCOMPARE(fileBytes(m_path), before);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList({"LOCKETTE.DB3"}));

        // Nothing reaches the file afterwards: every statement reports the start-up failure.
        query.setSql(QStringLiteral("select * from WEB"));
        try {
            // The refusal must come as an exception. If open returned, QFAIL would end the test.
            query.open();
            QFAIL("a statement ran on a vault that could not be opened");
        } catch (const VaultError& e) {
            QCOMPARE(e.message(), result);
        }
        QCOMPARE(fileBytes(m_path), before);
    }

    void encryptInPlaceRefusesFilesThatAreNotPlain()
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Without the SQLite header the file is not a plain vault, so encrypting it would destroy
        // something that belongs to somebody else.
        file.write("this is a note, not a database at all");
        file.close();
        const QByteArray before = fileBytes(m_path);
        // The refusal has to come before the first write: the comparison after it wants the very
        // same bytes.
        QVERIFY_THROWS_EXCEPTION(VaultError, VaultCipher::encryptInPlace(m_path, QStringLiteral("aes-256:") + Key));
        QCOMPARE(fileBytes(m_path), before);
        QCOMPARE(VaultCipher::checkEncryption(m_path, QStringLiteral("aes-256:") + Key), QStringLiteral("unknown"));
    }

    // Each row gives a statement that is run twice on a new vault, and says whether the second run
    // must be refused.
    void uniqueIndexesRefuseDuplicates_data()
    {
        QTest::addColumn<QString>("insert");
        QTest::addColumn<bool>("refused");
        QTest::newRow("same card type and number")
            << "insert into CREDITCARD (CARDTYPE, CARDNUMBER) values ('Visa', '4111111111111111')" << true;
        QTest::newRow("same IBAN") << "insert into BANKACCOUNT (NAME, IBAN) values ('a', 'BG80BNBG96611020345678')"
                                   << true;
        // A unique index takes two empty texts as equal but each NULL as different from any other.
        // Bank accounts without an IBAN can therefore be stored side by side only if the column is
        // NULL, as the next row shows.
        QTest::newRow("two empty IBANs") << "insert into BANKACCOUNT (NAME, IBAN) values ('a', '')" << true;
        QTest::newRow("two NULL IBANs") << "insert into BANKACCOUNT (NAME, IBAN) values ('a', NULL)" << false;
        QTest::newRow("same computer name and host") << "insert into PCOMPUTER (NAME, HOST) values ('pc', 'h')" << true;
        // No unique index covers these columns, so a web entry may be stored twice.
        QTest::newRow("identical web entries")
            << "insert into WEB (NAME, URL, USER, PASS) values ('a','u','x','y')" << false;
    }

    void uniqueIndexesRefuseDuplicates()
    {
        QFETCH(QString, insert);
        QFETCH(bool, refused);
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        query.setSql(insert);
        // The first run stands outside the try block: an error here means that the statement
        // itself is bad, and must not count as a refused duplicate.
        query.execute();
        query.setSql(insert);
        try {
            query.execute();
            QVERIFY2(!refused, "the duplicate was stored");
        } catch (const VaultError& e) {
            // Reaching this with refused false fails the test and shows SQLite's message. With
            // refused true, the check of the message's beginning keeps some other error from
            // passing for a duplicate.
            QVERIFY2(refused, qPrintable(e.message()));
            QVERIFY(e.message().startsWith(QStringLiteral("UNIQUE constraint failed:")));
        }
    }

    void identifiersAreNeverReused()
    {
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        // Adds a computer and answers the highest identifier, which is that of the new row as long
        // as identifiers grow.
        auto add = [&query](const QString& name) {
            query.setSql(QStringLiteral("insert into PCOMPUTER (NAME) values (:Name)"));
            query.setText(QStringLiteral("NAME"), name);
            query.execute();
            query.setSql(QStringLiteral("select max(ID) as ID from PCOMPUTER"));
            query.open();
            const qint64 id = query.fieldInt(QStringLiteral("id"));
            query.close();
            return id;
        };
        add(QStringLiteral("a"));
        // The row with the highest identifier is the one to delete. Without AUTOINCREMENT SQLite
        // hands out the highest existing identifier plus one: after 1 and 2, with 2 deleted, the
        // next row would get 2 again. With it the row gets 3.
        const qint64 second = add(QStringLiteral("b"));
        query.setSql(QStringLiteral("delete from PCOMPUTER where ID = :ID"));
        query.setInt(QStringLiteral("id"), second);
        query.execute();
        QVERIFY(add(QStringLiteral("c")) > second);
    }

    void statementsMatchNamesWithoutCaseAndReadNullAsEmpty()
    {
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        query.setSql(QStringList{"insert into BANKACCOUNT (NAME, IBAN, AMOUNT, COMMENT)",
                                 "values (:Name, :iban, :Amount, :Comment)"});
        query.setText(QStringLiteral("NAME"), QStringLiteral("Ünïcode ✓ кирилица"));
        // This is the way to store NULL. The null QString given to setText below becomes empty
        // text, and the two must stay apart, as the unique index on IBAN treats them differently.
        query.setNull(QStringLiteral("IBAN"));
        query.setDouble(QStringLiteral("amount"), 12.5);
        query.setText(QStringLiteral("comment"), QString()); // empty text, not NULL
        query.execute();
        QCOMPARE(query.rowsAffected(), 1);

        query.setSql(QStringLiteral("select * from BANKACCOUNT"));
        query.open();
        QVERIFY(!query.isEmpty());
        QCOMPARE(query.fieldText(QStringLiteral("name")), QStringLiteral("Ünïcode ✓ кирилица"));
        // NULL reads as empty text here and as 0 through fieldInt, so fieldIsNull is what tells a
        // missing value from an empty or zero one.
        QCOMPARE(query.fieldText(QStringLiteral("Iban")), QString());
        QVERIFY(query.fieldIsNull(QStringLiteral("IBAN")));
        QCOMPARE(query.fieldInt(QStringLiteral("IBAN")), 0);
        QCOMPARE(query.fieldDouble(QStringLiteral("Amount")), 12.5);
        QVERIFY(!query.fieldIsNull(QStringLiteral("COMMENT")));
        // A misspelt column must throw; an empty answer would look like a NULL field.
        QVERIFY_THROWS_EXCEPTION(VaultError, query.fieldText(QStringLiteral("NoSuchColumn")));
        query.close();

        query.setSql(QStringLiteral("select * from WEB"));
        query.open();
        // With no rows, isEmpty and eof both hold straight after open, before any call of next.
        QVERIFY(query.isEmpty());
        QVERIFY(query.eof());
        query.close();
    }

    void failuresCarrySqliteMessages()
    {
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        // Setting the text stands outside the try block, so an unknown table must be reported when
        // the statement is opened and not here.
        query.setSql(QStringLiteral("select * from NOSUCHTABLE"));
        try {
            query.open();
            QFAIL("no error");
        } catch (const VaultError& e) {
            QCOMPARE(e.message(), QStringLiteral("no such table: NOSUCHTABLE"));
        }
        // CARDNUMBER is left out on purpose: it is NOT NULL and has no default to step in, and the
        // message must name that column.
        query.setSql(QStringLiteral("insert into CREDITCARD (CARDTYPE) values (:t)"));
        query.setText(QStringLiteral("t"), QStringLiteral("Visa"));
        try {
            query.execute();
            QFAIL("no error");
        } catch (const VaultError& e) {
            QCOMPARE(e.message(), QStringLiteral("NOT NULL constraint failed: CREDITCARD.CARDNUMBER"));
        }
        query.setSql(QStringLiteral("select * from WEB where ID = :ID"));
        // The statement has no parameter NOPE. Setting it passes without an error, and the
        // mismatch comes out when the statement is opened.
        query.setInt(QStringLiteral("NOPE"), 1);
        QVERIFY_THROWS_EXCEPTION(VaultError, query.open());
    }

    void closedConnectionReopensWithTheSameSettings()
    {
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        query.setSql(QStringLiteral("insert into WEB (NAME) values ('kept')"));
        query.execute();
        // The query outlives the close. The count below runs on it without another openVault, so
        // the connection must open itself again with the path and key it was given.
        db.close();
        QVERIFY(!db.isOpen());
        QCOMPARE(count(query, QStringLiteral("WEB")), 1);
        QVERIFY(db.isOpen());
        QCOMPARE(VaultCipher::checkEncryption(m_path, QStringLiteral("aes-256:") + Key), QStringLiteral("aes-256"));
    }

    void transactionRollsBackUnlessCommitted()
    {
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        try {
            // The transaction lives inside the try block, so the exception destroys it, and the
            // first insert is undone, before the checks below run. The empty catch hides nothing:
            // if the second insert did not throw, commit would run and the count would be 1
            // instead of 0.
            VaultTransaction transaction(db);
            query.setSql(QStringLiteral("insert into WEB (NAME) values ('half')"));
            query.execute();
            query.setSql(QStringLiteral("insert into NOSUCHTABLE values (1)"));
            query.execute();
            transaction.commit();
        } catch (const VaultError&) {
        }
        QVERIFY(!db.inTransaction());
        QCOMPARE(count(query, QStringLiteral("WEB")), 0);
        {
            VaultTransaction transaction(db);
            query.setSql(QStringLiteral("insert into WEB (NAME) values ('whole')"));
            query.execute();
            transaction.commit();
        }
        QCOMPARE(count(query, QStringLiteral("WEB")), 1);
    }

    void folderThatCannotHoldTheVaultGivesTheFailureText()
    {
        // A plain file where the folder should be: no user, root included, can create the vault there.
        const QString notAFolder = m_dir.filePath(QStringLiteral("notes.txt"));
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        VaultConnection db;
        VaultQuery query(db);
        // The path runs through the plain file notes.txt as if it were a folder. The failure comes
        // back as text and not as an exception.
        const QString result = openVault(db, query, notAFolder + QStringLiteral("/LOCKETTE.DB3"), Key);
        QCOMPARE(result, QStringLiteral("unable to open database file"));
        // No key has opened anything, so the connection stays without a database. In
        // schemaFailureAfterTheKeyedOpenKeepsTheConnection the failure comes after the keyed open,
        // and the connection is kept.
        QVERIFY(!db.isConfigured());
    }

    void vaultFilesAreOwnerOnlyWhateverTheUmask_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("created on the first start") << "missing";
        QTest::newRow("a plain vault encrypted in place") << "plain";
        QTest::newRow("an encrypted vault readable by all") << "encrypted";
    }

    void vaultFilesAreOwnerOnlyWhateverTheUmask()
    {
        QFETCH(QString, before);
        // With this mask a new file usually gets 0666 less 022, that is 0644, which everybody can
        // read. The 0600 expected below must therefore come from the vault code, and not from a
        // strict mask of whoever runs the tests.
        const Umask usual(022);
        if (before == QLatin1String("plain")) {
            runSqlOnFile(m_path, "CREATE TABLE NOTES (TEXT char(10)); INSERT INTO NOTES VALUES ('kept')");
            QCOMPARE(fileMode(m_path), 0644);
        } else if (before == QLatin1String("encrypted")) {
            {
                VaultConnection db;
                VaultQuery query(db);
                QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
            }
            // The rights are widened after the vault was made, so the next open has to narrow
            // those of an existing encrypted file, not just of one it creates.
            QVERIFY(::chmod(QFile::encodeName(m_path).constData(), 0644) == 0);
        }
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        QCOMPARE(fileMode(m_path), 0600);
        // The journal of a save takes the vault's rights.
        query.setSql(QStringLiteral("insert into WEB (NAME) values ('x')"));
        // A save must leave the rights as they are, so the mode is checked again after it.
        query.execute();
        QCOMPARE(count(query, QStringLiteral("WEB")), 1);
        QCOMPARE(fileMode(m_path), 0600);
    }

    // A vault left in WAL mode (a restored file, another tool) is opened with the rollback journal,
    // so the vault file alone, as a backup copies it, holds every save.
    void everySaveIsInTheVaultFileItself()
    {
        {
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        }
        // The compatibility setting must come before the first statement that reads the file, or
        // SQLCipher 4 would use its own page size and key derivation and not recognise the vault.
        // WAL mode is recorded in the database file, so it lasts after this connection closes.
        runSqlOnFile(m_path, "PRAGMA cipher_compatibility = 3; PRAGMA journal_mode = WAL", Key.toUtf8());

        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        query.setSql(QStringLiteral("PRAGMA journal_mode"));
        query.open();
        QCOMPARE(query.firstFieldText(), QStringLiteral("delete"));
        query.close();
        query.setSql(QStringLiteral("insert into WEB (NAME) values ('saved just now')"));
        query.execute();

        // A copy of the one file, taken while the vault is still open.
        const QString copy = m_dir.filePath(QStringLiteral("copy.DB3"));
        // QFile::copy does not overwrite, so a file of that name would make the copy fail.
        QFile::remove(copy);
        QVERIFY(QFile::copy(m_path, copy));
        VaultConnection copyDb;
        VaultQuery copyQuery(copyDb);
        // The copy is opened through setDatabase and not openVault, so it is read as it was
        // copied, without the start-up steps.
        copyDb.setDatabase(copy, Key.toUtf8());
        QCOMPARE(count(copyQuery, QStringLiteral("WEB")), 1);
    }

    // Once the key has opened the vault, a schema statement that fails (here a unique index that
    // two stored bank accounts contradict) is reported, and the records stay within reach.
    void schemaFailureAfterTheKeyedOpenKeepsTheConnection()
    {
        {
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        }
        // The index has to go first, or SQLite would refuse the second account. The next open then
        // tries to make INDIBAN again and fails on the two equal IBANs.
        runSqlOnFile(m_path,
                     "PRAGMA cipher_compatibility = 3; DROP INDEX INDIBAN;"
                     "INSERT INTO BANKACCOUNT (NAME, IBAN) VALUES ('one', 'BG80BNBG96611020345678'),"
                     " ('two', 'BG80BNBG96611020345678')",
                     Key.toUtf8());
        VaultConnection db;
        VaultQuery query(db);
        const QString result = openVault(db, query, m_path, Key);
        QVERIFY2(result.startsWith(QStringLiteral("UNIQUE constraint failed")), qPrintable(result));
        QVERIFY(db.isConfigured());
        // Both accounts are still there: the open did not drop a row to make the index fit.
        QCOMPARE(count(query, QStringLiteral("BANKACCOUNT")), 2);
    }
    // A vault that is a symbolic link is encrypted where the link points: the link stays, and no plain
    // original readable by others is left behind it.
    void plainVaultBehindALinkIsEncryptedWhereItPoints()
    {
        const Umask usual(022);
        // A folder of its own lets the listings at the end name every entry, without files from
        // other tests.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data")));
        const QString target = dir.filePath(QStringLiteral("data/vault.sqlite"));
        const QString link = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        runSqlOnFile(target, "CREATE TABLE WEB (ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, NAME Char(200), "
                             "URL char(700), EMAIL Char(400), USER Char(256), PASS Char(256), COMMENT CHAR(500));"
                             "INSERT INTO WEB (NAME, PASS) VALUES ('mail', 's3cret')");
        QVERIFY(QFile::link(target, link));
        // What a broken-off encryption left where the copy is made goes as well.
        writeFileBytes(target + QStringLiteral(".encrypting-0123456789abcdef0123456789abcdef"), "part of a copy");

        // The first start encrypts the plain vault through the link, and the second opens the
        // encrypted one the same way. The checks after the loop must hold after both.
        for (int start = 0; start < 2; ++start) {
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, link, Key), QStringLiteral("OK"));
            query.setSql(QStringLiteral("select PASS from WEB"));
            query.open();
            QCOMPARE(query.firstFieldText(), QStringLiteral("s3cret"));
            query.close();
        }
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QVERIFY(!fileBytes(target).startsWith("SQLite format 3"));
        QVERIFY(!fileBytes(target).contains("s3cret"));
        QCOMPARE(fileMode(target), 0600);
        QCOMPARE(QDir(dir.filePath(QStringLiteral("data"))).entryList(QDir::Files), QStringList{"vault.sqlite"});
        // The folder of the link holds nothing new: a working copy left beside the link, and not
        // in the target's folder, would show up here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                 QStringList({"LOCKETTE.DB3", "data"}));
    }

    // An encryption in place killed part-way leaves its copy and the copy's journal; the next start takes
    // them away, and nothing else.
    void leftoversOfAKilledEncryptionGoAtTheNextStart()
    {
        QTemporaryDir dir;
        const QString vault = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        {
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, vault, Key), QStringLiteral("OK"));
        }
        const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
        // The names to be removed are the vault's own name, ".encrypting-" and 32 lower-case
        // hexadecimal digits, with or without "-journal". Two different identifiers show that
        // leftovers of more than one run go.
        const QStringList leftovers = {"LOCKETTE.DB3.encrypting-" + id, "LOCKETTE.DB3.encrypting-" + id + "-journal",
                                       "LOCKETTE.DB3.encrypting-fedcba98765432100123456789abcdef"};
        // Each of these misses the pattern in one way: an extra ending, no hexadecimal identifier,
        // another vault's name, the vault's name in lower case, or digits in upper case. Some
        // differ from a leftover by case alone, so the test needs a file system that tells case
        // apart.
        const QStringList others = {"LOCKETTE.DB3.encrypting-" + id + ".bak", "LOCKETTE.DB3.encrypting-notes.txt",
                                    "OTHER.DB3.encrypting-" + id, "lockette.db3.encrypting-" + id,
                                    "LOCKETTE.DB3.encrypting-" + id.toUpper()};
        for (const QString& name : leftovers + others)
            writeFileBytes(dir.filePath(name), "part of something");

        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, vault, Key), QStringLiteral("OK"));
        QStringList expected = others;
        expected << QStringLiteral("LOCKETTE.DB3");
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }

    // Another program that holds the vault (here a connection of its own that holds the exclusive lock) makes
    // the open fail as busy, never as a file that is not a vault; nothing is changed, and once the lock is
    // let go the vault opens.
    void vaultHeldByAnotherConnectionIsBusyNotForeign_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::newRow("an encrypted vault") << false;
        QTest::newRow("a plain vault waiting to be encrypted") << true;
    }

    void vaultHeldByAnotherConnectionIsBusyNotForeign()
    {
        QFETCH(bool, plain);
        // The short timeout lets the blocked opens below give up soon.
        setVaultBusyTimeoutForTests(50);
        // A failed QCOMPARE returns from the function early. The guard runs then too, so the short
        // timeout does not carry over to later tests.
        const auto restore = qScopeGuard([] { setVaultBusyTimeoutForTests(0); });
        if (plain) {
            runSqlOnFile(m_path, "CREATE TABLE NOTES (TEXT char(10)); INSERT INTO NOTES VALUES ('kept')");
        } else {
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        }
        const QByteArray before = fileBytes(m_path);
        VaultConnection other;
        // A plain vault is opened with an empty key; the encrypted one needs its own, or the lock
        // below could not be taken.
        other.setDatabase(m_path, plain ? QByteArray() : Key.toUtf8());
        // With a rollback journal an exclusive lock keeps other connections from reading as well.
        // A lesser lock would still let them read, and the open would not be held up at its first
        // look at the file.
        other.execute("BEGIN EXCLUSIVE");

        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, m_path, Key), vaultBusyMessage());
        QCOMPARE(fileBytes(m_path), before);
        // The name filter passes over files of earlier tests, such as notes.txt, but would still
        // show a journal or an ".encrypting-" copy of this vault.
        QCOMPARE(QDir(m_dir.path()).entryList({"LOCKETTE.DB3*"}, QDir::Files), QStringList({"LOCKETTE.DB3"}));
        // A statement meanwhile says the same.
        query.setSql(QStringLiteral("select count(*) from sqlite_master"));
        try {
            query.open();
            QFAIL("a statement read a vault that another connection holds");
        } catch (const VaultError& e) {
            QCOMPARE(e.message(), vaultBusyMessage());
        }

        other.execute("ROLLBACK");
        other.close();
        // An encrypted vault is opened again, with the key, by the next statement; a plain one only by the
        // next start, which encrypts it.
        if (!plain)
            QCOMPARE(count(query, QStringLiteral("WEB")), 0);
        QCOMPARE(openVault(db, query, m_path, Key), QStringLiteral("OK"));
        // The plain vault must still hold its one note after being encrypted; the encrypted one
        // has had no web record yet.
        QCOMPARE(count(query, plain ? QStringLiteral("NOTES") : QStringLiteral("WEB")), plain ? 1 : 0);
    }
};

// The tests need no window system: this main makes a QCoreApplication.
QTEST_GUILESS_MAIN(TestVault)
#include "tst_vault.moc"
