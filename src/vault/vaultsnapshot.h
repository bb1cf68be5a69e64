#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

// The vault file as it stands between two saves, byte for byte. Read through the connection's own file
// handle while it holds a read transaction: another program's save then waits on its busy timeout (or
// this one on ours, and answers vaultBusyMessage()), and a journal left by a program that stopped
// mid-save is rolled back first. Throws AppError.
QByteArray vaultSnapshot(sqlite3* db);

// Opens the file at `path` read-only, under `bareKey` (empty for a plain file), and runs SQLite's quick
// check. The file is never changed. Throws AppError with SQLite's reason.
void checkVaultFile(const QString& path, const QByteArray& bareKey);

// True when `bareKey` (the bare vault key, or raw key data) opens the file at `path`, which is encrypted;
// false when SQLite calls the file no database under it. Opened read-only: the file is never changed.
// Throws AppError for any other failure (busy, a save left unfinished), since the key's fit is then unknown.
bool fileOpensUnder(const QString& path, const QByteArray& bareKey);

// A snapshot of the file at `path` taken by a read-only connection of its own, which never writes to
// the file: under `bareKey`, or plain for a file with a plain SQLite header. Throws AppError.
QByteArray readVaultFile(const QString& path, const QByteArray& bareKey);

// Holds the vault file at `path` for itself alone while it is replaced: no other program reads or
// writes it until this is destroyed. A journal left by a program that stopped mid-save is rolled back
// first, so it can never be played onto a file put in the vault's place. Another program that holds
// the vault longer than we wait for it makes the constructor throw vaultBusyMessage(); so does any
// other failure to open the file, with SQLite's reason.
class ExclusiveVaultHold
{
public:
    ExclusiveVaultHold(const QString& path, const QByteArray& bareKey);
    ~ExclusiveVaultHold();
    ExclusiveVaultHold(const ExclusiveVaultHold&) = delete;
    ExclusiveVaultHold& operator=(const ExclusiveVaultHold&) = delete;

    // The held file, byte for byte.
    QByteArray content() const;

private:
    sqlite3* m_db = nullptr;
};
