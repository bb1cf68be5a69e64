#pragma once

#include <QString>

class VaultConnection;
class VaultQuery;

inline constexpr const char* VaultFileName = "LOCKETTE.DB3";

// What the records add to every open of a vault, once its tables are complete: openVault, openExistingVault
// and the login that opens a protected vault run it. The record store sets it (it gives records that lack one
// their identity); until then there is none. It runs on the open connection, in a transaction of its own when
// it writes; what it throws is left for the next open to try again, and does not fail the open.
using VaultOpenStep = void (*)(VaultConnection& db, VaultQuery& query);
void setVaultOpenStep(VaultOpenStep step);

// Makes what the vault on the open connection `db` lacks of the schema and runs the open step; used where a
// vault is opened other than by the two functions below (a protected vault at its login).
void completeVaultOpen(VaultConnection& db, VaultQuery& query);

// The vault file: `[Vault] Path` of lockette.ini, or LOCKETTE.DB3 beside the executable; a symbolic link
// followed to the file it names (Settings::vaultFile()). Throws AppError when that entry is unusable or the
// settings file cannot be read.
QString vaultPath();

// The backup folder of the vault file `vaultFile`: "Lockette" in the folder that holds it, with a trailing
// separator. Backups and the conflict copies merged into the vault go there.
QString vaultBackupFolder(const QString& vaultFile);

// Creates the vault when missing, encrypts it when plain, opens the connection with the key and
// creates whatever tables and indexes are missing. Answers "OK", or the text of the first failure.
// When the failure came before the keyed open succeeded, the connection is left closed and
// unconfigured, so nothing reaches the file; after it, the connection stays usable. Only when
// another process held the vault (vaultBusyMessage()) during the keyed open of an encrypted file
// is the connection left configured with the key, closed: the next statement opens it again.
// Copies left by an encryption in place that was killed part-way are removed first. An encrypted file
// that the vault key does not open is a protected vault: the connection then awaits its master password
// (VaultConnection::awaitPassword) and the answer is "OK".
QString openVault(VaultConnection& db, VaultQuery& query, const QString& path, const QString& vaultKey);

// Opens the vault file at `path`, which must exist, as the command line does: nothing is created or
// encrypted, and none of the tables every version has made is added; what a later version added (a table,
// an index, a column) is made where missing, as start-up makes it. An empty file, a plain SQLite file and a
// file under the key without the vault's tables are refused with the reason; a file another process holds fails as busy
// (VaultError::isBusy). Throws AppError; the connection is then left unconfigured.
void openExistingVault(VaultConnection& db, VaultQuery& query, const QString& path, const QString& vaultKey);
