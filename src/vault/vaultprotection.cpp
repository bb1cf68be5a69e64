#include "vault/vaultprotection.h"

#include "common/apperror.h"
#include "common/atomicfile.h"
#include "vault/masterpassword.h"
#include "vault/vaultbackup.h"
#include "vault/vaultcipher.h"
#include "vault/vaultconnection.h"
#include "vault/vaultkey.h"
#include "vault/vaultquery.h"

#include <sqlcipher/sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace VaultProtection {

namespace {

// Key material, overwritten when it goes.
class Secret
{
public:
    explicit Secret(QByteArray bytes = {}) : m_bytes(std::move(bytes)) {}
    ~Secret() { wipe(); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    const QByteArray& bytes() const { return m_bytes; }
    QByteArray& bytes() { return m_bytes; }
    void wipe()
    {
        if (!m_bytes.isEmpty())
            sodium_memzero(m_bytes.data(), std::size_t(m_bytes.size()));
    }

private:
    QByteArray m_bytes;
};

constexpr int CheckBytes = 16;
constexpr char CheckContext[] = "Lockette master password change";

// What the change marker holds: a keyed hash of a fixed text under the new page key, in hex. Anyone who
// could test a page key against it can test it against the file's own page checksums as well.
QByteArray changeCheck(const QByteArray& pageKey)
{
    unsigned char check[CheckBytes];
    crypto_generichash(check, sizeof check, reinterpret_cast<const unsigned char*>(CheckContext),
                       sizeof CheckContext - 1, reinterpret_cast<const unsigned char*>(pageKey.constData()),
                       std::size_t(pageKey.size()));
    return QByteArray(reinterpret_cast<const char*>(check), CheckBytes).toHex();
}

QByteArray fileSalt(const QString& path)
{
    const QByteArray salt = VaultKey::salt(path);
    if (salt.isEmpty())
        throw AppError(QStringLiteral("The vault %1 is not an encrypted vault.").arg(QDir::toNativeSeparators(path)));
    return salt;
}

void requireMasterPassword(VaultQuery& query, const QString& password)
{
    const QString stored = storedMasterPassword(query);
    if (stored.trimmed().isEmpty())
        throw AppError(QStringLiteral("The vault has no master password. Set one first."));
    if (!VerifyMasterPassword(password, stored))
        throw AppError(QStringLiteral("Invalid password!"));
}

QString backupInto(VaultConnection& db, const QString& folder, const QByteArray& bareKey)
{
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(folder)));
    return backupVaultUnderFreeName(db, folder, QDateTime::currentDateTime(), bareKey);
}

// Rekeys the open vault to `newKey` (bare key data or raw key data) and keeps it for later opens.
void rekey(VaultConnection& db, const QByteArray& newKey)
{
    if (db.inTransaction())
        throw AppError(QStringLiteral("The vault is busy; try again."));
    sqlite3* handle = db.handle();
    if (sqlite3_rekey(handle, newKey.constData(), int(newKey.size())) != SQLITE_OK)
        throw sqliteError(handle);
    db.setDatabase(db.databasePath(), newKey);
}

void setStoredHash(VaultQuery& query, const QString& hash)
{
    query.close();
    query.setSql(QStringLiteral("update MASTERPASSWORD set pass = :pass"));
    query.setText(QStringLiteral("pass"), hash);
    query.execute();
    query.close();
}

} // namespace

QByteArray pageKey(const QString& password, const QByteArray& vaultKey, const QByteArray& salt)
{
    if (sodium_init() < 0)
        throw AppError(QStringLiteral("The cryptography library could not start."));
    if (salt.size() != int(crypto_pwhash_SALTBYTES))
        throw AppError(QStringLiteral("The vault file has no salt."));
    const Secret utf8(password.toUtf8());
    Secret argon(QByteArray(VaultKey::PageKeyBytes, '\0'));
    if (crypto_pwhash(reinterpret_cast<unsigned char*>(argon.bytes().data()), std::size_t(argon.bytes().size()),
                      utf8.bytes().constData(), std::size_t(utf8.bytes().size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), PasswordPasses, PasswordMemoryBytes,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw AppError(QStringLiteral("Not enough memory to open the protected vault."));
    const Secret vaultPageKey(VaultKey::pageKey(vaultKey, salt));
    QByteArray key(VaultKey::PageKeyBytes, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(key.data()), std::size_t(key.size()),
                       reinterpret_cast<const unsigned char*>(argon.bytes().constData()),
                       std::size_t(argon.bytes().size()),
                       reinterpret_cast<const unsigned char*>(vaultPageKey.bytes().constData()),
                       std::size_t(vaultPageKey.bytes().size()));
    return key;
}

bool looksProtected(const QString& path, const QString& vaultKey)
{
    return !VaultKey::salt(path).isEmpty() &&
           VaultCipher::checkEncryption(path, VaultCipher::qualifiedKey(vaultKey)) == QLatin1String("unknown");
}

QString changeMarkerPath(const QString& vaultPath)
{
    return vaultPath + QStringLiteral("-rekey");
}

QString protectVault(VaultConnection& db, VaultQuery& query, const QString& password, const QString& vaultKey,
                     const QString& backupFolder)
{
    requireMasterPassword(query, password);
    const QByteArray salt = fileSalt(db.databasePath());
    const Secret bare(VaultCipher::bareVaultKey(vaultKey));
    const QString backup = backupInto(db, backupFolder, bare.bytes());
    const Secret key(pageKey(normalizedPassword(password), bare.bytes(), salt));
    const Secret raw(VaultKey::rawKeyData(key.bytes()));
    rekey(db, raw.bytes());
    return backup;
}

QString unprotectVault(VaultConnection& db, VaultQuery& query, const QString& password, const QString& vaultKey,
                       const QString& backupFolder)
{
    requireMasterPassword(query, password);
    const QByteArray salt = fileSalt(db.databasePath());
    const Secret bare(VaultCipher::bareVaultKey(vaultKey));
    // The key the file is under now, whichever form of the password made it.
    const Secret currentRaw(db.key());
    const QString backup = backupInto(db, backupFolder, currentRaw.bytes());
    const Secret plainKey(VaultKey::pageKey(bare.bytes(), salt));
    const Secret plainRaw(VaultKey::rawKeyData(plainKey.bytes()));
    rekey(db, plainRaw.bytes());
    // Later opens key the file with the vault key, as for any unprotected vault.
    db.setDatabase(db.databasePath(), bare.bytes());
    return backup;
}

void changeProtectedMasterPassword(VaultConnection& db, VaultQuery& query, const QString& newPassword,
                                   const QString& vaultKey)
{
    const QString path = db.databasePath();
    const QByteArray salt = fileSalt(path);
    const Secret bare(VaultCipher::bareVaultKey(vaultKey));
    const Secret key(pageKey(normalizedPassword(newPassword), bare.bytes(), salt));
    const Secret raw(VaultKey::rawKeyData(key.bytes()));
    // Hashed before the rekey, so that the stored hash follows the file as soon as it can.
    const QString hash = HashMasterPassword(newPassword);

    // The marker goes before the rekey starts and stays until the stored hash is in line: while it is
    // there, the next open checks the stored hash against the password that opened the file.
    const QString marker = changeMarkerPath(path);
    QFile::remove(marker);
    writeNewFile(marker, changeCheck(key.bytes()));
    try {
        rekey(db, raw.bytes());
    } catch (...) {
        QFile::remove(marker);
        throw;
    }
    setStoredHash(query, hash);
    QFile::remove(marker);
}

ProtectedOpen openProtectedVault(VaultConnection& db, VaultQuery& query, const QString& path, const QString& vaultKey,
                                 const QString& password)
{
    const QByteArray salt = fileSalt(path);
    const Secret bare(VaultCipher::bareVaultKey(vaultKey));
    const QString marker = changeMarkerPath(path);
    // The NFC form first; the text as typed, or its NFD form, opens a file keyed with another form before
    // passwords were normalised.
    const QStringList forms = passwordForms(password);
    std::vector<QByteArray> checks;
    bool opened = false;
    bool otherForm = false;
    for (qsizetype i = 0; i < forms.size() && !opened; ++i) {
        const Secret key(pageKey(forms.at(i), bare.bytes(), salt));
        {
            const Secret raw(VaultKey::rawKeyData(key.bytes()));
            db.clearSettings();
            db.setDatabase(path, raw.bytes());
        }
        try {
            db.open();
            opened = true;
            otherForm = i > 0;
        } catch (const VaultError& e) {
            db.clearSettings();
            if (e.isBusy())
                throw;
            checks.push_back(changeCheck(key.bytes()));
        }
    }
    if (!opened) {
        QFile file(marker);
        const QByteArray check = file.open(QIODevice::ReadOnly) ? file.read(2 * CheckBytes + 1) : QByteArray();
        if (!check.isEmpty() && std::find(checks.begin(), checks.end(), check) != checks.end())
            return ProtectedOpen::PreviousPasswordNeeded;
        return ProtectedOpen::WrongPassword;
    }
    // The open settled any change that was cut off (a rekey's journal is played back before the first read).
    // Only then can the stored hash be out of line: it follows the file's key one step behind.
    if (QFile::exists(marker)) {
        const QString stored = storedMasterPassword(query);
        if (matchMasterPassword(password, stored) != PasswordMatch::Normalized)
            setStoredHash(query, HashMasterPassword(password));
        QFile::remove(marker);
    }
    if (otherForm) {
        // The file is moved to the key of the NFC form, with its hash, as a change of password does: a kill
        // at any moment leaves a file that the old form or the NFC form opens. A failure leaves
        // the file under its old key, which this login keeps using.
        try {
            changeProtectedMasterPassword(db, query, password, vaultKey);
        } catch (const std::exception&) {
            query.close();
        }
    }
    return ProtectedOpen::Opened;
}

} // namespace VaultProtection
