#pragma once

#include <QString>

// Page encryption of the vault file. The key is given cipher-qualified: "aes-256:" + the vault key.
namespace VaultCipher {

inline constexpr const char* CipherName = "aes-256";

// "aes-256" when the file is encrypted and the key opens it; "none" for a plain SQLite file
// (an empty file included); "unknown" for anything else (another key, not a database, unreadable).
QString checkEncryption(const QString& path, const QString& qualifiedKey);

// True when the file starts as a plain SQLite database does, or is empty.
bool hasPlainHeader(const QString& path);

// Encrypts a plain file under the key, keeping every row. The encrypted copy is written beside
// the file and then renamed over it, so a failure leaves the original untouched. Throws VaultError.
void encryptInPlace(const QString& path, const QString& qualifiedKey);

// The bare key of a cipher-qualified one; throws VaultError when the cipher is not "aes-256".
QByteArray bareKey(const QString& qualifiedKey);

} // namespace VaultCipher
