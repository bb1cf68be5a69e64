/*
 * Hands SQLCipher the key for a vault file, doing the slow derivation itself where it can.
 * keyConnection takes one of three routes: raw key data passes through, a file without a usable
 * salt gets the vault key unchanged, and otherwise the salt and vault key give a page key, passed
 * on as a hex literal. It has to run before the connection reads its first page.
 */
#include "vault/vaultkey.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>

#include <nettle/pbkdf2.h>
#include <sodium.h>

#include <array>
#include <cctype>

namespace VaultKey {

namespace {

// Wiped when it goes, as SQLCipher wipes its own copy of a key.
template <std::size_t N> struct WipedBytes
{
    std::array<char, N> bytes{};
    ~WipedBytes() { sodium_memzero(bytes.data(), bytes.size()); }
};

} // namespace

QByteArray pageKey(const QByteArray& vaultKey, const QByteArray& salt)
{
    QByteArray key(PageKeyBytes, '\0');
    pbkdf2_hmac_sha1(std::size_t(vaultKey.size()), reinterpret_cast<const uint8_t*>(vaultKey.constData()), KeyRounds,
                     std::size_t(salt.size()), reinterpret_cast<const uint8_t*>(salt.constData()),
                     std::size_t(key.size()), reinterpret_cast<uint8_t*>(key.data()));
    return key;
}

QByteArray salt(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(SaltBytes);
    // A 10-byte file yields a short read and so no salt, the same answer as a failed open.
    if (head.size() != SaltBytes || QByteArrayView(head) == QByteArrayView(PlainHeader, SaltBytes))
        return {};
    return head;
}

QByteArray rawKeyData(const QByteArray& pageKey)
{
    QByteArray raw(2 * pageKey.size() + 3, '\0');
    raw[0] = 'x';
    raw[1] = '\'';
    // sodium_bin2hex writes a terminating zero, which the closing quote then replaces.
    sodium_bin2hex(raw.data() + 2, std::size_t(2 * pageKey.size() + 1),
                   reinterpret_cast<const unsigned char*>(pageKey.constData()), std::size_t(pageKey.size()));
    raw[raw.size() - 1] = '\'';
    return raw;
}

bool isRawKeyData(const QByteArray& key)
{
    if (key.size() != 2 * PageKeyBytes + 3 || !key.startsWith("x'") || !key.endsWith('\''))
        return false;
    for (qsizetype i = 2; i < key.size() - 1; ++i) {
        // The cast matters: isxdigit is undefined for negative char values. Upper-case digits pass
        // too.
        if (!std::isxdigit(static_cast<unsigned char>(key.at(i))))
            return false;
    }
    return true;
}

int keyConnection(sqlite3* db, const QString& path, const QByteArray& vaultKey)
{
    // Tested first, since deriving from a page key again would give a different key.
    if (isRawKeyData(vaultKey))
        return sqlite3_key(db, vaultKey.constData(), int(vaultKey.size()));
    const QByteArray fileSalt = salt(path);
    if (fileSalt.isEmpty())
        return sqlite3_key(db, vaultKey.constData(), int(vaultKey.size()));
    QByteArray key = pageKey(vaultKey, fileSalt);
    // x'<hex>' with no terminating zero: sqlite3_key takes the length.
    WipedBytes<2 * PageKeyBytes + 3> raw;
    raw.bytes.front() = 'x';
    raw.bytes[1] = '\'';
    // The 64 digits fill indexes 2 to 65 and the terminating zero lands on 66, the last.
    sodium_bin2hex(raw.bytes.data() + 2, 2 * PageKeyBytes + 1, reinterpret_cast<const unsigned char*>(key.constData()),
                   std::size_t(key.size()));
    raw.bytes.back() = '\'';
    // The derived key is wiped here; raw must survive until sqlite3_key returns, so its destructor
    // wipes it.
    sodium_memzero(key.data(), std::size_t(key.size()));
    return sqlite3_key(db, raw.bytes.data(), int(raw.bytes.size()));
}

} // namespace VaultKey
