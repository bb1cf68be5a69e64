#pragma once

#include <QString>

class VaultConnection;
class VaultQuery;

inline constexpr const char* VaultFileName = "LOCKETTE.DB3";

// The vault file beside the executable.
QString vaultPath();

// Creates the vault when missing, encrypts it when plain, opens the connection with the key and
// creates whatever tables and indexes are missing. Answers "OK", or the text of the first failure.
// When the failure came before the keyed open succeeded, the connection is left closed and
// unconfigured, so nothing reaches the file; after it, the connection stays usable.
QString openVault(VaultConnection& db, VaultQuery& query, const QString& path, const QString& vaultKey);
