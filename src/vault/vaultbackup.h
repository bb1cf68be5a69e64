#pragma once

#include <QString>

class VaultConnection;

// Writes a backup of the open vault as the new file `target`: the encrypted vault file itself, byte for
// byte, as it stands between two saves (another program's save waits for the copy, or the backup is
// refused when that program holds the vault too long), owner-only, never over an existing file, on disk
// before this returns. The copy is then opened under the vault key and checked; one that fails is removed.
// Throws AppError with the reason.
void backupVault(VaultConnection& db, const QString& target, const QString& vaultKey);

// The same, the copy checked under `bareKey`: the bare vault key, or a protected vault's raw key data.
void backupVaultUnderKey(VaultConnection& db, const QString& target, const QByteArray& bareKey);
