/*
 * Holds the vault's schema as SQL text and brings an open vault up to it. The base statements and
 * the later additions are both the SQL that makeMissingSchema runs and the source from which
 * vaultTables reads table and column names, so a change to the SQL text changes what the restore's
 * checks expect. A separate hand-written list names what a file must already hold before anything
 * is made in it. Functions that take a query work on the caller's shared statement and leave it
 * closed.
 */
#include "vault/vaultschema.h"

#include "vault/vaultquery.h"

const std::vector<QStringList>& vaultSchemaStatements()
{
    // The layout of the text matters as much as the SQL. A table's first line ends after its name
    // and bracket, and each further line starts with one column's name, because tableOf reads them
    // so. An index stands on one line with single spaces and upper-case INDEX and EXISTS: the
    // restore's knownIndexes takes the word after EXISTS as its name, so "CREATE UNIQUE INDEX IF
    // NOT EXISTS INDIBAN ON ..." gives INDIBAN. A table comes before its indexes, since the
    // statements run in this order.
    static const std::vector<QStringList> statements = {
        {"CREATE TABLE IF NOT EXISTS MASTERPASSWORD (", "pass Char(256) Not null,", "Name Char(200),",
         "Phone Char(100),", "EMAIL Char(400),", "Country Char(100),", "State Char(100),", "Province Char(100),",
         "City Char(200),", "Address Char(400),", "COMMENT CHAR(500))"},
        {"CREATE TABLE IF NOT EXISTS WEB (", "ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,", "NAME Char(200),",
         "URL char(700),", "EMAIL Char(400),", "USER Char(256),", "PASS Char(256),", "COMMENT CHAR(500))"},
        {"CREATE INDEX IF NOT EXISTS INDURL ON WEB (URL,USER,PASS)"},
        {"CREATE TABLE IF NOT EXISTS CREDITCARD (", "ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,", "Name Char(200),",
         "CARDTYPE char(100) Not Null,", "CARDNUMBER char(16) Not Null,", "CARDVALID CHAR(5),", "CVC CHAR(3),",
         "PIN CHAR(4),", "COMMENT CHAR(500))"},
        {"CREATE UNIQUE INDEX IF NOT EXISTS INDCARDNUMBER ON CREDITCARD (CARDTYPE,CARDNUMBER)"},
        {"CREATE TABLE IF NOT EXISTS BANKACCOUNT (", "ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,",
         "NAME Char(200) Not Null,", "BANKTYPE char(100),", "IBAN Char(27),", "BIG CHAR(8),", "CURRENCY CHAR(3),",
         "AMOUNT DOUBLE PRECISION,", "COMMENT CHAR(500))"},
        {"CREATE UNIQUE INDEX IF NOT EXISTS INDIBAN ON BANKACCOUNT (IBAN)"},
        {"CREATE TABLE IF NOT EXISTS PCOMPUTER (", "ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,", "NAME Char(200),",
         "HOST CHAR(400),", "MB Char(500),", "CPU Char(500),", "RAM Char(500),", "VGA Char(500),", "VGA2 Char(500),",
         "SSD Char(500),", "HDD Char(500),", "OS Char(254),", "COMMENT CHAR(500))"},
        {"CREATE UNIQUE INDEX IF NOT EXISTS INDPCOMPUTER ON PCOMPUTER (NAME,HOST)"},
        {"CREATE TABLE IF NOT EXISTS COMPUTERIP (", "ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,",
         "RID INTEGER NOT NULL,", "NAME Char(200),", "IP char(15),", "MAC char(17),", "COMMENT CHAR(500))"},
        {"CREATE UNIQUE INDEX IF NOT EXISTS INDCOMPUTERIP ON COMPUTERIP (ID,RID)"},
        {"CREATE INDEX IF NOT EXISTS INDCOMPUTERIPRID ON COMPUTERIP (RID)"},
        {"CREATE TABLE IF NOT EXISTS COMPUTERPASSWORD (", "ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,",
         "RID Integer not null,", "NAME Char(200),", "URL char(700),", "user Char(256),", "pass Char(256),",
         "COMMENT CHAR(500))"},
        {"CREATE UNIQUE INDEX IF NOT EXISTS INDCOMPUTERPASSWORD ON COMPUTERPASSWORD (ID,RID)"},
        {"CREATE INDEX IF NOT EXISTS INDCOMPUTERPASSWORDRID ON COMPUTERPASSWORD (RID)"},
        {"CREATE INDEX IF NOT EXISTS INDURL1 ON COMPUTERPASSWORD (URL,USER,PASS)"},
    };
    return statements;
}

namespace {

// The trailing space counts: tableOf cuts off exactly this many characters and expects the table's
// name to start right there.
const QString CreateTable = QStringLiteral("CREATE TABLE IF NOT EXISTS ");

// The table a CREATE TABLE statement of ours makes, with its columns, one per line after the first.
bool tableOf(const QStringList& statement, VaultTable* table)
{
    // The match is case-sensitive. Index statements fail it and leave the caller's table
    // untouched.
    if (!statement.first().startsWith(CreateTable))
        return false;
    // "CREATE TABLE IF NOT EXISTS WEB (" leaves "WEB (", whose part before the first space is WEB.
    // Without a space before the bracket, the bracket would become part of the name.
    table->name = statement.first().mid(CreateTable.size()).section(QLatin1Char(' '), 0, 0);
    table->columns.clear();
    // The first word of each line is taken as a column: "URL char(700)," gives URL. A table
    // constraint on a line of its own, such as "UNIQUE (A,B)", would be listed as a column named
    // UNIQUE, and the column check would then refuse the vault.
    for (qsizetype i = 1; i < statement.size(); ++i)
        table->columns << statement.at(i).section(QLatin1Char(' '), 0, 0);
    return true;
}

// Answers the one list itself, open to change, so that LaterVaultAdditionsForTests can lengthen
// it; other code gets it read-only through vaultAdditions. Growing it may move its elements, so no
// reference or iterator into it may be held across that.
std::vector<VaultAddition>& additions()
{
    // Append a later version's tables and columns here, oldest first.
    static std::vector<VaultAddition> list = {
        // A web account's one-time code: its key URI.
        {"ONETIMECODE",
         {},
         {},
         {{"CREATE TABLE IF NOT EXISTS ONETIMECODE (", "WEBID INTEGER NOT NULL PRIMARY KEY,", "URI TEXT NOT NULL)"}}},
        // The browsers allowed to ask for logins, the sites each may always read, and the vault's id for them.
        {"BROWSERCONNECTION",
         {},
         {},
         {{"CREATE TABLE IF NOT EXISTS BROWSERCONNECTION (", "ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,",
           "NAME Char(200) Not Null,", "IDKEY Char(64) Not Null,", "CREATED Char(20),", "LASTUSED Char(20))"},
          {"CREATE UNIQUE INDEX IF NOT EXISTS INDBROWSERCONNECTION ON BROWSERCONNECTION (NAME)"}}},
        {"BROWSERSITE",
         {},
         {},
         {{"CREATE TABLE IF NOT EXISTS BROWSERSITE (", "ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,",
           "RID INTEGER NOT NULL,", "SITE Char(800) Not Null)"},
          {"CREATE UNIQUE INDEX IF NOT EXISTS INDBROWSERSITE ON BROWSERSITE (RID,SITE)"}}},
        {"BROWSERVAULT", {}, {}, {{"CREATE TABLE IF NOT EXISTS BROWSERVAULT (", "VAULTID Char(64) Not Null)"}}},
        // Every record's identity (32 hex digits, the same on every copy of the vault) with the times it was
        // created and last changed (milliseconds since 1970, UTC), by the word of its kind and its ID.
        {"RECORDIDENTITY",
         {},
         {},
         {{"CREATE TABLE IF NOT EXISTS RECORDIDENTITY (", "KIND Char(40) Not Null,", "RID INTEGER NOT NULL,",
           "IDENTITY Char(32) Not Null,", "CREATED INTEGER NOT NULL,", "CHANGED INTEGER NOT NULL)"},
          {"CREATE UNIQUE INDEX IF NOT EXISTS INDRECORDIDENTITY ON RECORDIDENTITY (KIND,RID)"},
          {"CREATE UNIQUE INDEX IF NOT EXISTS INDRECORDIDENTITYID ON RECORDIDENTITY (IDENTITY)"},
          // The records' IDs alone, so that the check at every open that each record has its identity reads
          // small indexes, not the records.
          {"CREATE INDEX IF NOT EXISTS INDWEBID ON WEB (ID)"},
          {"CREATE INDEX IF NOT EXISTS INDCREDITCARDID ON CREDITCARD (ID)"},
          {"CREATE INDEX IF NOT EXISTS INDBANKACCOUNTID ON BANKACCOUNT (ID)"},
          {"CREATE INDEX IF NOT EXISTS INDPCOMPUTERID ON PCOMPUTER (ID)"}}},
        // What is left of a deleted record: its identity, its kind's word and when it was deleted.
        {"RECORDREMOVAL",
         {},
         {},
         {{"CREATE TABLE IF NOT EXISTS RECORDREMOVAL (", "IDENTITY Char(32) Not Null,", "KIND Char(40) Not Null,",
           "REMOVED INTEGER NOT NULL)"},
          {"CREATE UNIQUE INDEX IF NOT EXISTS INDRECORDREMOVAL ON RECORDREMOVAL (IDENTITY)"}}},
        // Earlier versions of records: the whole record as JSON text, by its identity, with the times it became
        // current and was replaced, and a digest of the text so that the same version is kept once.
        {"RECORDHISTORY",
         {},
         {},
         {{"CREATE TABLE IF NOT EXISTS RECORDHISTORY (", "NUMBER INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,",
           "IDENTITY Char(32) Not Null,", "KIND Char(40) Not Null,", "CHANGED INTEGER NOT NULL,",
           "REPLACED INTEGER NOT NULL,", "DIGEST Char(32) Not Null,", "VERSION TEXT NOT NULL)"},
          {"CREATE UNIQUE INDEX IF NOT EXISTS INDRECORDHISTORY ON RECORDHISTORY (IDENTITY,CHANGED,DIGEST)"}}},
    };
    return list;
}

// Closes before setting the text because the statement is shared and may still be open on other
// SQL. When execute throws, the last close is skipped and the caller's StatementCloser does it.
void run(VaultQuery& query, const QString& sql)
{
    query.close();
    query.setSql(sql);
    query.execute();
    query.close();
}

bool hasColumn(VaultQuery& query, const QString& table, const QString& column)
{
    bool present = false;
    query.close();
    // The table's name is one of the program's own, never a file's.
    query.setSql(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    query.open();
    // Reads through to the last row, a match staying remembered. A table that does not exist
    // yields no rows, so the answer is false, not an error.
    for (; !query.eof(); query.next())
        present = present || query.fieldText(QStringLiteral("name")).compare(column, Qt::CaseInsensitive) == 0;
    query.close();
    return present;
}

} // namespace

// Built anew on each call, so additions appended for a test are seen at once; keep the result when
// it is needed repeatedly.
std::vector<VaultTable> vaultTables()
{
    std::vector<VaultTable> tables;
    VaultTable table;
    // One VaultTable serves for every statement: tableOf clears its columns first, and push_back
    // stores a copy.
    for (const QStringList& statement : vaultSchemaStatements()) {
        if (tableOf(statement, &table))
            tables.push_back(table);
    }
    for (const VaultAddition& addition : vaultAdditions()) {
        for (const QStringList& statement : addition.statements) {
            if (tableOf(statement, &table))
                tables.push_back(table);
        }
        // A column addition extends a table already gathered, from the base schema or from an
        // addition up to this one. If its table comes only later in the list, nothing matches and
        // the column is silently left out, hence oldest first.
        if (!addition.column.isEmpty()) {
            for (VaultTable& existing : tables) {
                if (existing.name.compare(addition.table, Qt::CaseInsensitive) == 0)
                    existing.columns << addition.column;
            }
        }
    }
    return tables;
}

// Kept apart from the SQL because checkVault tests these before makeMissingSchema runs. A column a
// later version brings belongs in the additions: listed here, it would make a restore refuse every
// older vault, although the column could have been made.
const std::vector<VaultTable>& requiredVaultTables()
{
    static const std::vector<VaultTable> tables = {
        {"MASTERPASSWORD",
         {"pass", "Name", "Phone", "EMAIL", "Country", "State", "Province", "City", "Address", "COMMENT"}},
        {"WEB", {"ID", "NAME", "URL", "EMAIL", "USER", "PASS", "COMMENT"}},
        {"CREDITCARD", {"ID", "Name", "CARDTYPE", "CARDNUMBER", "CARDVALID", "CVC", "PIN", "COMMENT"}},
        {"BANKACCOUNT", {"ID", "NAME", "BANKTYPE", "IBAN", "BIG", "CURRENCY", "AMOUNT", "COMMENT"}},
        {"PCOMPUTER", {"ID", "NAME", "HOST", "MB", "CPU", "RAM", "VGA", "VGA2", "SSD", "HDD", "OS", "COMMENT"}},
        {"COMPUTERIP", {"ID", "RID", "NAME", "IP", "MAC", "COMMENT"}},
        {"COMPUTERPASSWORD", {"ID", "RID", "NAME", "URL", "user", "pass", "COMMENT"}},
    };
    return tables;
}

// Answers the first missing table in list order, or an empty string when none is missing. A view
// or index of the same name does not count as the table.
QString missingRequiredTable(VaultQuery& query)
{
    const StatementCloser closer(query);
    for (const VaultTable& table : requiredVaultTables()) {
        query.close();
        query.setSql(QStringLiteral(
            "select count(*) as N from sqlite_master where type = 'table' and name = :Name collate nocase"));
        query.setText(QStringLiteral("Name"), table.name);
        // A count without grouping gives exactly one row even when nothing matches, so the field
        // can be read without testing eof.
        query.open();
        const bool present = query.fieldInt(QStringLiteral("N")) > 0;
        query.close();
        if (!present)
            return table.name;
    }
    return {};
}

const std::vector<VaultAddition>& vaultAdditions()
{
    return additions();
}

// Can be run again on a complete vault: IF NOT EXISTS skips what is there, and columns are looked
// up first. It begins no transaction itself, so after a failure the earlier statements stay in
// effect unless the caller holds one.
void makeMissingSchema(VaultQuery& query)
{
    const StatementCloser closer(query);
    // The base tables come first because additions build on them: RECORDIDENTITY's statements also
    // index WEB, CREDITCARD, BANKACCOUNT and PCOMPUTER.
    for (const QStringList& statement : vaultSchemaStatements())
        run(query, statement.join(QLatin1Char('\n')));
    for (const VaultAddition& addition : vaultAdditions()) {
        for (const QStringList& statement : addition.statements)
            run(query, statement.join(QLatin1Char('\n')));
        // SQLite's ADD COLUMN has no IF NOT EXISTS and fails on a column already there, hence the
        // lookup. It also refuses PRIMARY KEY and UNIQUE columns, which limits what a definition
        // may say.
        if (!addition.column.isEmpty() && !hasColumn(query, addition.table, addition.column))
            run(query, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                           .arg(addition.table, addition.column, addition.definition));
    }
}

// The length is noted before anything is appended, so the destructor can cut the list back to it.
LaterVaultAdditionsForTests::LaterVaultAdditionsForTests(std::vector<VaultAddition> later) : m_count(additions().size())
{
    for (VaultAddition& addition : later)
        additions().push_back(std::move(addition));
}

LaterVaultAdditionsForTests::~LaterVaultAdditionsForTests()
{
    // Cuts by length alone, so nested instances must end in the reverse order of their making.
    additions().resize(m_count);
}
