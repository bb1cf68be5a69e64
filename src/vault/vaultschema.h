#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The vault's schema statements, in the order they run. Each creates a table or an
// index only when it is missing; nothing existing is ever changed.
const std::vector<QStringList>& vaultSchemaStatements();

// A table of the vault and the columns the program reads and writes in it.
struct VaultTable
{
    QString name;
    QStringList columns;
    bool required = true; // false: a table a later version added, which an older vault lacks
};

// The tables with their columns, as the schema statements above create them.
const std::vector<VaultTable>& vaultTables();
