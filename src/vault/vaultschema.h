#pragma once

#include <QStringList>
#include <vector>

// The vault's sixteen schema statements, in the order they run. Each creates a table or an
// index only when it is missing; nothing existing is ever changed.
const std::vector<QStringList>& vaultSchemaStatements();
