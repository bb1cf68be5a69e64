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
};

// Asks for the password when it is needed: answers it, or nothing when the user gave none.
using AskPassword = std::function<std::optional<QString>()>;

// Checks the master password of the vault at `path` that `db` has open (or opens again with its settings)
// under the vault key `vaultKey`; `query` runs on `db`. Throws the vault's failure, a busy vault among them.
VaultLogin logInToVault(VaultConnection& db, VaultQuery& query, const QString& path, const QString& vaultKey,
                        const AskPassword& askPassword);
