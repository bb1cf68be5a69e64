#include "vault/vaultschema.h"

const std::vector<QStringList>& vaultSchemaStatements()
{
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
        // Tables added later; see AddedTables below.
        {"CREATE TABLE IF NOT EXISTS ONETIMECODE (", "WEBID INTEGER NOT NULL PRIMARY KEY,", "URI TEXT NOT NULL)"},
    };
    return statements;
}

namespace {

// Tables a later version added: a vault or backup made before them lacks them and is still a vault. The
// schema's statements make them when it is opened.
const QStringList AddedTables = {QStringLiteral("ONETIMECODE")};

} // namespace

const std::vector<VaultTable>& vaultTables()
{
    // Read off the statements, so the two can never disagree.
    static const std::vector<VaultTable> tables = [] {
        const QString createTable = QStringLiteral("CREATE TABLE IF NOT EXISTS ");
        std::vector<VaultTable> result;
        for (const QStringList& statement : vaultSchemaStatements()) {
            if (!statement.first().startsWith(createTable))
                continue;
            VaultTable table;
            table.name = statement.first().mid(createTable.size()).section(QLatin1Char(' '), 0, 0);
            for (qsizetype i = 1; i < statement.size(); ++i)
                table.columns << statement.at(i).section(QLatin1Char(' '), 0, 0);
            table.required = !AddedTables.contains(table.name);
            result.push_back(table);
        }
        return result;
    }();
    return tables;
}
