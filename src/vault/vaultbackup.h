#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class VaultConnection;

// Writes a backup of the open vault as the new file `target`: the encrypted vault file itself, byte for
// byte, as it stands between two saves (another program's save waits for the copy, or the backup is
// refused when that program holds the vault too long), owner-only, never over an existing file, on disk
// before this returns. The copy is then opened under the vault key and checked; one that fails is removed.
// Throws AppError with the reason.
void backupVault(VaultConnection& db, const QString& target, const QString& vaultKey);

// The key a backup of the open vault is checked under: a protected vault's raw key data, else the bare vault key.
QByteArray backupCheckKey(VaultConnection& db, const QString& vaultKey);

// The same, the copy checked under `bareKey`: the bare vault key, or a protected vault's raw key data.
void backupVaultUnderKey(VaultConnection& db, const QString& target, const QByteArray& bareKey);

// Writes a backup as backupVaultUnderKey() does into `folder` under the stamp of `localTime`: the first name of
// backupFileName(localTime, attempt) that no file has, never replacing one, also one that appears meanwhile.
// Answers the backup's path. Throws AppError with the reason.
QString backupVaultUnderFreeName(VaultConnection& db, const QString& folder, const QDateTime& localTime,
                                 const QByteArray& bareKey);
