#pragma once

#include "common/apperror.h"

// A database failure; its text is SQLite's own message, unchanged, except for a vault that another
// program holds locked past the wait (SQLITE_BUSY), which says so in the user's words.
class VaultError : public AppError
{
public:
    enum class Cause {
        Other,
        Busy,       // another process holds the lock: trying again later may work
        KeyChanged, // the open connection finds the file under another key: log in again
    };
    explicit VaultError(const QString& message, Cause cause = Cause::Other) : AppError(message), m_cause(cause) {}
    bool isBusy() const { return m_cause == Cause::Busy; }
    bool isKeyChanged() const { return m_cause == Cause::KeyChanged; }

private:
    Cause m_cause;
};

// What the user reads when another process held the vault for longer than the connection waits.
inline QString vaultBusyMessage()
{
    return QStringLiteral("The vault is in use by another Lockette program; try again.");
}

// What the user reads when another Lockette program protected, unprotected or changed the master password of
// the vault this program has open.
inline QString vaultKeyChangedMessage()
{
    return QStringLiteral(
        "The vault's master password protection was changed by another Lockette program; log in again.");
}
