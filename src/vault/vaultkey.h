#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

// Keys a connection to a vault file. The vault's pages are encrypted under a key derived from the vault
// key and the file's salt (its first 16 bytes) with PBKDF2-HMAC-SHA1, 64,000 rounds, 32 bytes: the
// SQLCipher 3 file format. SQLCipher derives it through OpenSSL 3, whose PBKDF2 takes about three times as
// long as Nettle's (some 45 ms against 15 on the development machine), and every open pays it: the
// login, every lockette-cli command. So for a file that already has its salt the key is derived here with
// Nettle and handed to SQLCipher as raw key data, x'<64 hex digits>', which it takes as the page key as
// it stands. The file is the same either way; a new, empty or plain file is keyed with the vault key
// itself, for SQLCipher to make the salt or to refuse the file as before.
namespace VaultKey {

inline constexpr int SaltBytes = 16;
inline constexpr int PageKeyBytes = 32;
inline constexpr unsigned KeyRounds = 64000;
// What a plain SQLite file starts with where an encrypted one has its salt.
inline constexpr char PlainHeader[SaltBytes] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// The page key of a file with `salt`, as SQLCipher 3 derives it from `vaultKey`.
QByteArray pageKey(const QByteArray& vaultKey, const QByteArray& salt);

// The file's salt: its first 16 bytes, or nothing when it is missing, shorter, or a plain SQLite file.
QByteArray salt(const QString& path);

// SQLCipher's raw key data for a page key: x'<64 hex digits>', no terminating zero.
QByteArray rawKeyData(const QByteArray& pageKey);

// True when `key` is raw key data as rawKeyData() makes it: such a key is the page key itself.
bool isRawKeyData(const QByteArray& key);

// Calls sqlite3_key on `db` for the file at `path` as described above; answers sqlite3_key's code. Raw key
// data (a protected vault's page key) goes to SQLCipher as it is.
int keyConnection(sqlite3* db, const QString& path, const QByteArray& vaultKey);

} // namespace VaultKey
