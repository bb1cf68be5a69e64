#pragma once

#include <QString>

#include <functional>
#include <optional>

class VaultConnection;
class VaultQuery;

// The master password check that lets a user in, the same for the window and the command line. The
// caller says what each outcome means to its user.
enum class VaultLogin {
    LoggedIn,         // the password is right; a legacy clear value or a hash of another form has been replaced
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
// check, and a refusal leaves it awaiting. When another Lockette program has changed the vault's protection
// since `db` found it (the file now opens with the vault key alone, or a statement fails as KeyChanged), the
// vault is opened afresh with reopenAfterKeyChange() and checked with the same password, asked for once. A password
// that is not valid UTF-8 text is refused with invalidPasswordTextMessage(), thrown. Throws the vault's failure, a busy
// vault among them.
VaultLogin logInToVault(VaultConnection& db, VaultQuery& query, const QString& vaultKey,
                        const AskPassword& askPassword);

// After another program changed the key of the vault on `db` (a KeyChanged failure): the connection is closed
// and finds out afresh, as start-up does, whether the vault key opens the file. If it does, `db` is left open
// with it; if the file is encrypted under another key, `db` awaits the master password
// (VaultConnection::awaitPassword). A vault held by another program is left configured with the vault key,
// unopened, for logInToVault() to try again. Throws the failure of a file that is no vault.
void reopenAfterKeyChange(VaultConnection& db, const QString& vaultKey);
