#pragma once

#include <QString>

#include <functional>
#include <optional>

class VaultConnection;
class VaultQuery;

// The master password check that lets a user in, the same for the window and the command line. The
// caller says what each outcome means to its user.
enum class VaultLogin {
    LoggedIn,         // the password is right; a legacy clear value has been replaced by its hash
    NoMasterPassword, // the vault has none: the password was not asked for
    NoPassword,       // the password was asked for and none was given
    InvalidPassword,
    PreviousPasswordNeeded, // a protected vault whose last master password change did not finish
};

// Asks for the password when it is needed: answers it, or nothing when the user gave none.
using AskPassword = std::function<std::optional<QString>()>;

// Checks the master password of the vault on `db`, which the vault key `vaultKey` has opened (or opens
// again with its settings); `query` runs on `db`. A protected vault that awaits its password
// (VaultConnection::awaitPassword) is opened here with the key that the password gives: the open is the
// check, and a refusal leaves it awaiting. Throws the vault's failure, a busy vault among them.
VaultLogin logInToVault(VaultConnection& db, VaultQuery& query, const QString& vaultKey,
                        const AskPassword& askPassword);
