#include "vault/vaultlogin.h"

#include "common/textrules.h"
#include "vault/masterpassword.h"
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
    const QString awaited = db.awaitedPath();
    if (!db.isConfigured() && !awaited.isEmpty()) {
        // A protected vault always has a master password: it is asked for first.
        std::optional<QString> asked = askPassword();
        if (!asked)
            return VaultLogin::NoPassword;
        const TypedPassword typed(std::move(*asked));
        VaultProtection::ProtectedOpen opened = VaultProtection::ProtectedOpen::WrongPassword;
        try {
            opened = VaultProtection::openProtectedVault(db, query, awaited, vaultKey, typed.text());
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
        return opened == VaultProtection::ProtectedOpen::PreviousPasswordNeeded ? VaultLogin::PreviousPasswordNeeded
                                                                                : VaultLogin::InvalidPassword;
    }
    const QString stored = storedMasterPassword(query);
    if (isBlank(stored))
        return VaultLogin::NoMasterPassword;
    std::optional<QString> asked = askPassword();
    if (!asked)
        return VaultLogin::NoPassword;
    const TypedPassword typed(std::move(*asked));
    if (!VerifyMasterPassword(typed.text(), stored))
        return VaultLogin::InvalidPassword;
    if (!IsMasterPasswordHashed(stored))
        upgradeLegacyMasterPassword(query, typed.text(), stored);
    return VaultLogin::LoggedIn;
}
