#pragma once

#include <QString>

// Page encryption of the vault file. The key is given cipher-qualified: "aes-256:" + the vault key.
namespace VaultCipher {

inline constexpr const char* CipherName = "aes-256";

// "aes-256" when the file is encrypted and the key opens it; "none" for a plain SQLite file
// (an empty file included); "unknown" for anything else (another key, not a database, unreadable).
// Throws a busy VaultError when another process holds the file past the wait.
QString checkEncryption(const QString& path, const QString& qualifiedKey);

// True when the file starts as a plain SQLite database does, or is empty.
bool hasPlainHeader(const QString& path);

// Encrypts a plain file under the key, keeping every row. The encrypted copy is written beside
// the file and then renamed over it, so a failure leaves the original untouched. A symbolic link
// stays a link: the file it points to is the one encrypted. Throws VaultError.
void encryptInPlace(const QString& path, const QString& qualifiedKey);

// Removes what an encryption of `path` killed part-way left beside the file: its encrypted copy,
// named after the file with ".encrypting-" and 32 hex digits, and that copy's journal. Nothing else.
void removeEncryptingLeftovers(const QString& path);

// The bare key of a cipher-qualified one; throws VaultError when the cipher is not "aes-256".
QByteArray bareKey(const QString& qualifiedKey);

// The vault key of the settings, cipher-qualified ("aes-256:" + key), and as the bare key that opens a file.
QString qualifiedKey(const QString& vaultKey);
QByteArray bareVaultKey(const QString& vaultKey);

} // namespace VaultCipher
