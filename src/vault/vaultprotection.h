#pragma once

#include <QByteArray>
#include <QString>

class VaultConnection;
class VaultQuery;

// A protected vault: its pages are encrypted under a key that needs the master password as well as the
// vault key. With the file's salt (its first 16 bytes):
//   A = Argon2id v1.3 of the UTF-8 of the password's NFC form (normalizedPassword()) and the salt, 3 passes,
//       64 MiB, 1 lane, 32 bytes;
//   V = the page key of the vault key (VaultKey::pageKey);
//   page key = BLAKE2b of A with a 32-byte output, keyed with V, handed to SQLCipher as raw key data.
// Nothing else in the file differs from an unprotected vault; the MASTERPASSWORD row keeps its hash.
namespace VaultProtection {

inline constexpr unsigned long long PasswordPasses = 3;
inline constexpr std::size_t PasswordMemoryBytes = std::size_t(64) * 1024 * 1024;

// The page key of a protected vault, 32 bytes, from `password` exactly as given: the callers hand it the NFC
// form, or another form to open a file keyed before passwords were normalised. Throws AppError when the
// memory for Argon2id is missing.
QByteArray pageKey(const QString& password, const QByteArray& vaultKey, const QByteArray& salt);

// True when the file at `path` is encrypted and the vault key does not open it: a protected vault, or a
// file that is no vault of this key at all. Throws a busy VaultError when another program holds it.
bool looksProtected(const QString& path, const QString& vaultKey);

// The file a master password change of a protected vault keeps beside it while it rekeys the file.
QString changeMarkerPath(const QString& vaultPath);

// Protects the open, unprotected vault on `db` with its master password `password`, which must match the
// stored one ("Invalid password!" otherwise). A stamped backup is written into `backupFolder` first (made
// when missing); answers its path. The vault is then rekeyed in place, and `db` keeps the new key for
// later opens. Throws AppError, the vault left as it was.
QString protectVault(VaultConnection& db, VaultQuery& query, const QString& password, const QString& vaultKey,
                     const QString& backupFolder);

// The reverse: the open, protected vault on `db` becomes a vault that the vault key alone opens, the file
// format of an unprotected vault. A stamped backup (a protected file) is written first; answers its path.
QString unprotectVault(VaultConnection& db, VaultQuery& query, const QString& password, const QString& vaultKey,
                       const QString& backupFolder);

// Changes the master password of the open, protected vault on `db` to `newPassword`: the file is rekeyed to
// it and its stored hash replaced. A kill at any moment leaves a file that the old or the new password opens
// with every record. While the rekey runs, changeMarkerPath() holds a check value of the new page key (it
// tells no more of that key than the file itself does), so that openProtectedVault() can tell a user who
// types the new password that the change did not finish. Throws AppError.
void changeProtectedMasterPassword(VaultConnection& db, VaultQuery& query, const QString& newPassword,
                                   const QString& vaultKey);

enum class ProtectedOpen {
    Opened,
    WrongPassword,
    PreviousPasswordNeeded, // the password is the one of a change that did not finish
};

// Opens the protected vault at `path` on `db` with the page key of `password`'s NFC form, or else of its other
// forms (passwordForms(): as typed, NFD); opening is the password check. After a change that was cut off the stored
// hash is brought in line with the password that opened the file. A file that only another form opens is moved to the
// NFC form's key and hash through changeProtectedMasterPassword(), in the same crash-safe steps; should that fail, the
// login goes on under the old key and the next one tries again. On a refusal `db` is left unconfigured.
// Throws a busy VaultError, and the vault's failures.
ProtectedOpen openProtectedVault(VaultConnection& db, VaultQuery& query, const QString& path, const QString& vaultKey,
                                 const QString& password);

} // namespace VaultProtection
