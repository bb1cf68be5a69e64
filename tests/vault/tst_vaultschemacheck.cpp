// Whether a vault's own tables and indexes are defined as this version makes them.
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"
#include "vault/vaultschemacheck.h"

#include <sqlcipher/sqlite3.h>

#include <QTest>

// Builds a fresh in-memory vault for each case with makeMissingSchema, alters it with plain SQL,
// and compares the sentence schemaDifference returns with the expected one. An empty sentence
// means that the schema agrees. The data rows cover column types, defaults, keys, constraints and
// indexes, one deviation at a time, and the last test takes the path of an older vault that is
// brought up to date.
class TestVaultSchemaCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void differenceIsNamed_data()
    {
        QTest::addColumn<QString>("sql"); // run after the schema is made
        QTest::addColumn<QString>("difference");
        QTest::newRow("as this version makes it") << QString() << QString();
        // Names, keywords and types in another letter case, bracket quoting and extra spaces must
        // not count as a difference, so the expected sentence is empty.
        QTest::newRow("spelled in other letter case and spacing")
            << "DROP TABLE BROWSERVAULT; create table [browservault] ( vaultid char( 64 )  not null )" << QString();
        // Dropping a table drops its indexes too, so INDIBAN is made again here; the changed type
        // of AMOUNT is then what gets reported.
        QTest::newRow("a number column made text")
            << "DROP TABLE BANKACCOUNT; CREATE TABLE BANKACCOUNT (ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, NAME "
               "Char(200) Not Null, BANKTYPE char(100), IBAN Char(27), BIG CHAR(8), CURRENCY CHAR(3), AMOUNT TEXT, "
               "COMMENT CHAR(500)); CREATE UNIQUE INDEX INDIBAN ON BANKACCOUNT (IBAN)"
            << "the table BANKACCOUNT of this file declares AMOUNT as TEXT; Lockette makes it real";
        QTest::newRow("a column without a type")
            << "DROP TABLE BROWSERVAULT; CREATE TABLE BROWSERVAULT (VAULTID Not Null)"
            << "the table BROWSERVAULT of this file declares VAULTID without a type; Lockette makes it text";
        QTest::newRow("a default")
            << "DROP TABLE BROWSERVAULT; CREATE TABLE BROWSERVAULT (VAULTID Char(64) Not Null DEFAULT 'x')"
            << "the table BROWSERVAULT of this file gives VAULTID the default 'x'; Lockette gives it none";
        QTest::newRow("another key")
            << "DROP TABLE BROWSERVAULT; CREATE TABLE BROWSERVAULT (VAULTID Char(64) Not Null PRIMARY KEY)"
            << "the table BROWSERVAULT of this file makes VAULTID part of its primary key; Lockette does not";
        // The column itself is declared as expected, so only the constraint after it can give the
        // table away.
        QTest::newRow("a table constraint")
            << "DROP TABLE BROWSERVAULT; CREATE TABLE BROWSERVAULT (VAULTID Char(64) Not Null, UNIQUE (VAULTID))"
            << "the table BROWSERVAULT of this file adds the constraint \"UNIQUE (VAULTID)\", which Lockette does not "
               "make";
        QTest::newRow("an index under another collation")
            << "DROP INDEX INDBROWSERCONNECTION; CREATE UNIQUE INDEX INDBROWSERCONNECTION ON BROWSERCONNECTION (NAME "
               "COLLATE NOCASE)"
            << "the index INDBROWSERCONNECTION of this file is unique on BROWSERCONNECTION (NAME COLLATE NOCASE); "
               "Lockette makes it unique on BROWSERCONNECTION (NAME)";
        // Uniqueness and columns match here, so a sentence built from those alone would show no
        // difference; both statements are quoted whole to bring out the WHERE clause.
        QTest::newRow("an index for some rows only")
            << "DROP INDEX INDIBAN; CREATE UNIQUE INDEX INDIBAN ON BANKACCOUNT (IBAN) WHERE NAME <> 'x'"
            << "the index INDIBAN of this file is \"CREATE UNIQUE INDEX INDIBAN ON BANKACCOUNT (IBAN) WHERE NAME <> "
               "'x'\"; Lockette makes it \"CREATE UNIQUE INDEX INDIBAN ON BANKACCOUNT (IBAN)\"";
        QTest::newRow("an index no longer unique")
            << "DROP INDEX INDCARDNUMBER; CREATE INDEX INDCARDNUMBER ON CREDITCARD (CARDTYPE,CARDNUMBER)"
            << "the index INDCARDNUMBER of this file is on CREDITCARD (CARDTYPE, CARDNUMBER); Lockette makes it "
               "unique on CREDITCARD (CARDTYPE, CARDNUMBER)";
    }

    void differenceIsNamed()
    {
        QFETCH(QString, sql);
        QFETCH(QString, difference);
        VaultConnection db;
        db.setDatabase(QStringLiteral(":memory:"), QByteArray());
        VaultQuery query(db);
        makeMissingSchema(query);
        // sqlite3_exec runs all the statements of the string in turn. Checking its result keeps a
        // row whose DROP works but whose CREATE fails from being compared as if it were set up.
        if (!sql.isEmpty())
            QCOMPARE(sqlite3_exec(db.handle(), sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(schemaDifference(db.handle()), difference);
    }

    // A vault of the first version gets the later tables made, and then agrees with this version.
    void olderVaultAgreesOnceTheLaterTablesAreMade()
    {
        VaultConnection db;
        db.setDatabase(QStringLiteral(":memory:"), QByteArray());
        // Each statement is kept as a list of its lines, hence the join before it is run.
        for (const QStringList& statement : vaultSchemaStatements())
            db.execute(statement.join(QLatin1Char('\n')).toUtf8().constData());
        VaultQuery query(db);
        // The first version's tables are already there, so this call has to leave them alone and
        // add just what is missing.
        makeMissingSchema(query);
        QCOMPARE(schemaDifference(db.handle()), QString());
    }
};

QTEST_GUILESS_MAIN(TestVaultSchemaCheck)
#include "tst_vaultschemacheck.moc"
