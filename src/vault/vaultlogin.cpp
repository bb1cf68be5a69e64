#include "vault/vaultlogin.h"

#include "common/apperror.h"
#include "common/textrules.h"
#include "vault/masterpassword.h"
#include "vault/vaultcipher.h"
#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"
#include "vault/vaultkey.h"
#include "vault/vaultopen.h"
#include "vault/vaultprotection.h"
#include "vault/vaultquery.h"

#include <sodium.h>

namespace {

// The typed password, overwritten before its memory is released.
class TypedPassword
{
public:
    explicit TypedPassword(QString text) : m_text(std::move(text)) {}
    ~TypedPassword()
    {
        if (!m_text.isEmpty())
            sodium_memzero(m_text.data(), std::size_t(m_text.size()) * sizeof(QChar));
    }
    TypedPassword(const TypedPassword&) = delete;
    TypedPassword& operator=(const TypedPassword&) = delete;
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

} // namespace

VaultLogin logInToVault(VaultConnection& db, VaultQuery& query, const QString& vaultKey, const AskPassword& askPassword)
{
    if (db.isConfigured() && !db.isOpen() && !VaultKey::isRawKeyData(db.key())) {
        // Start-up that found the vault held by another program could not tell whether the vault key opens
        // it. A file it does not open is taken for a protected vault here, as start-up would have taken it.
        const QString path = db.databasePath();
        try {
            db.open();
        } catch (const VaultError& e) {
            if (e.isBusy() || VaultKey::salt(path).isEmpty())
                throw;
            db.awaitPassword(path);
        }
    }
    // The password is asked for once, when it is first needed.
    std::optional<TypedPassword> typed;
    bool asked = false;
    auto password = [&]() -> const QString* {
        if (!asked) {
            asked = true;
            if (std::optional<QString> answer = askPassword()) {
                typed.emplace(std::move(*answer));
                if (!isValidPasswordText(typed->text()))
                    throw AppError(invalidPasswordTextMessage());
            }
        }
        return typed ? &typed->text() : nullptr;
    };
    // A second round only when another Lockette program changed the vault's protection since this connection
    // found it: the vault is then opened afresh, as it now is, and checked with the same password.
    for (int round = 0; round < 2; ++round) {
        const QString awaited = db.awaitedPath();
        if (!db.isConfigured() && !awaited.isEmpty()) {
            // A protected vault always has a master password: it is asked for first.
            const QString* text = password();
            if (!text)
                return VaultLogin::NoPassword;
            VaultProtection::ProtectedOpen opened = VaultProtection::ProtectedOpen::WrongPassword;
            try {
                opened = VaultProtection::openProtectedVault(db, query, awaited, vaultKey, *text);
            } catch (...) {
                // Busy, say: the next try finds the vault still waiting for its password.
                db.awaitPassword(awaited);
                throw;
            }
            if (opened == VaultProtection::ProtectedOpen::Opened) {
                // Only now can the file be read: it gets what start-up gives an unprotected vault.
                completeVaultOpen(db, query);
                return VaultLogin::LoggedIn;
            }
            db.awaitPassword(awaited);
            if (opened == VaultProtection::ProtectedOpen::PreviousPasswordNeeded)
                return VaultLogin::PreviousPasswordNeeded;
            // Refused: unless another program has removed the protection, and the vault key opens the file now.
            if (round == 0) {
                try {
                    reopenAfterKeyChange(db, vaultKey);
                } catch (const AppError&) {
                }
                if (db.isOpen())
                    continue;
                db.awaitPassword(awaited);
            }
            return VaultLogin::InvalidPassword;
        }
        QString stored;
        try {
            stored = storedMasterPassword(query);
        } catch (const VaultError& e) {
            // Another program protected the vault, or changed its key, since this connection opened it.
            if (round > 0 || !e.isKeyChanged())
                throw;
            reopenAfterKeyChange(db, vaultKey);
            continue;
        }
        if (isBlank(stored))
            return VaultLogin::NoMasterPassword;
        const QString* text = password();
        if (!text)
            return VaultLogin::NoPassword;
        const PasswordMatch match = matchMasterPassword(*text, stored);
        if (match == PasswordMatch::None)
            return VaultLogin::InvalidPassword;
        // A clear value, or a hash of a form other than NFC, is replaced by the hash of the NFC form.
        if (!IsMasterPasswordHashed(stored) || match == PasswordMatch::OtherForm)
            upgradeLegacyMasterPassword(query, *text, stored);
        return VaultLogin::LoggedIn;
    }
    return VaultLogin::InvalidPassword;
}

void reopenAfterKeyChange(VaultConnection& db, const QString& vaultKey)
{
    const QString path = db.isConfigured() ? db.databasePath() : db.awaitedPath();
    if (path.isEmpty())
        return;
    db.clearSettings();
    db.setDatabase(path, VaultCipher::bareVaultKey(vaultKey));
    try {
        db.open();
    } catch (const VaultError& e) {
        if (e.isBusy())
            return;
        if (VaultKey::salt(path).isEmpty()) {
            db.clearSettings(e.message());
            throw;
        }
        db.awaitPassword(path);
    }
}
