#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class VaultQuery;

// The vault's sixteen schema statements, in the order they run. Each creates a table or an
// index only when it is missing; nothing existing is ever changed.
const std::vector<QStringList>& vaultSchemaStatements();

// A table of the vault and the columns the program reads and writes in it.
struct VaultTable
{
    QString name;
    QStringList columns;
};

// Every table the schema makes, with its columns: the schema statements' tables and the later additions below.
std::vector<VaultTable> vaultTables();

// The seven tables and columns that every vault has had from the first version on. A file without one of
// them is no vault of this program; whatever came later is made where it is missing.
const std::vector<VaultTable>& requiredVaultTables();

// The first of requiredVaultTables() that the vault on `query` lacks (letter case aside, as SQLite matches
// names), or an empty text when it has them all.
QString missingRequiredTable(VaultQuery& query);

// What a version after the first adds to the vault: a table (its CREATE TABLE IF NOT EXISTS statement and
// its indexes' CREATE INDEX IF NOT EXISTS), or a column of an existing table (`column` and its `definition`:
// type and default, as ALTER TABLE ... ADD COLUMN takes it, "CHAR(100) DEFAULT ''"). A table's columns are
// read off its statement. Opening a vault and preparing a restore make whatever of them is missing.
struct VaultAddition
{
    QString table;
    QString column; // empty for a table
    QString definition;
    std::vector<QStringList> statements;
};

// The later additions, oldest first. A feature that adds a table or column appends it here, in
// vaultschema.cpp; an older vault or backup then gets it when it is opened or restored.
const std::vector<VaultAddition>& vaultAdditions();

// Makes what the schema statements and the additions make and the vault on `query` lacks: tables,
// indexes, and columns with their defaults. Nothing existing is changed. Throws the failing statement's error.
void makeMissingSchema(VaultQuery& query);

// For tests: additions of a version still to come, appended to vaultAdditions() while this lives.
class LaterVaultAdditionsForTests
{
public:
    explicit LaterVaultAdditionsForTests(std::vector<VaultAddition> additions);
    ~LaterVaultAdditionsForTests();
    LaterVaultAdditionsForTests(const LaterVaultAdditionsForTests&) = delete;
    LaterVaultAdditionsForTests& operator=(const LaterVaultAdditionsForTests&) = delete;

private:
    std::size_t m_count;
};
