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
