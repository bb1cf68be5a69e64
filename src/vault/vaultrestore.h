#pragma once

#include <QByteArray>
#include <QString>

// Examines a file chosen to replace the vault and answers the bytes to write in its place.
// The file must be a vault this program can open: encrypted under the vault key, or a plain
// SQLite file (which is answered encrypted, as start-up would encrypt it), holding the program's
// tables and passing SQLite's quick check. The chosen file itself is never changed: the work is
// done on a copy in `workFolder`, which is removed afterwards. Throws AppError with the reason.
QByteArray prepareRestoredVault(const QString& chosenPath, const QByteArray& content, const QString& workFolder,
                                const QString& vaultKey);

// Puts `content`, answered by prepareRestoredVault, in the place of the vault at `path`. The vault is held
// for this alone while it is replaced: a journal another program left behind is rolled back onto the old
// file first, never onto the new one, and a vault another Lockette program holds is not replaced (the
// reason is vaultBusyMessage()). The new vault is opened under the key and checked before this returns; when
// that fails the old one is put back byte for byte. Throws AppError with the reason.
void replaceVault(const QString& path, const QByteArray& content, const QString& vaultKey);
