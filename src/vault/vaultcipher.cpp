#include "vault/vaultcipher.h"

#include "common/atomicfile.h"
#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"
#include "vault/vaultfiles.h"
#include "vault/vaultkey.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <memory>

namespace {

bool plainHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() == 0)
        return true; // SQLite treats an empty file as an empty database
    return QByteArrayView(file.read(VaultKey::SaltBytes)) == QByteArrayView(VaultKey::PlainHeader, VaultKey::SaltBytes);
}

// The encrypted copy's name while it is written: the file's name, ".encrypting-" and 32 hex digits.
constexpr const char* EncryptingInfix = ".encrypting-";

QString encryptingCopyName(const QString& path)
{
    return path + QLatin1String(EncryptingInfix) + QUuid::createUuid().toString(QUuid::Id128);
}

void run(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw sqliteError(db);
}

} // namespace

namespace VaultCipher {

bool hasPlainHeader(const QString& path)
{
    return plainHeader(path);
}

QByteArray bareKey(const QString& qualifiedKey)
{
    const QString prefix = QLatin1String(CipherName) + QLatin1Char(':');
    if (!qualifiedKey.startsWith(prefix))
        throw VaultError(QStringLiteral("Unknown cipher: the vault key must start with \"%1\".").arg(prefix));
    return qualifiedKey.mid(prefix.size()).toUtf8();
}

QString qualifiedKey(const QString& vaultKey)
{
    return QLatin1String(CipherName) + QLatin1Char(':') + vaultKey;
}

QByteArray bareVaultKey(const QString& vaultKey)
{
    return bareKey(qualifiedKey(vaultKey));
}

QString checkEncryption(const QString& path, const QString& qualifiedKey)
{
    if (!QFileInfo(path).isFile())
        return QStringLiteral("unknown");
    if (hasPlainHeader(path))
        return QStringLiteral("none");
    try {
        const QByteArray key = bareKey(qualifiedKey);
        // Read-write, so that a journal left by a crash mid-save is rolled back on the first read;
        // a read-only connection cannot do that and would call the vault unreadable.
        SqliteHandle db = openSqliteFile(path, SQLITE_OPEN_READWRITE);
        if (VaultKey::keyConnection(db.get(), path, key) != SQLITE_OK)
            return QStringLiteral("unknown");
        run(db.get(), "PRAGMA cipher_compatibility = 3");
        run(db.get(), "SELECT count(*) FROM sqlite_master");
        return QLatin1String(CipherName);
    } catch (const VaultError& e) {
        // A file held by another process may well be a vault under the key: that is not for this answer.
        if (e.isBusy())
            throw;
        return QStringLiteral("unknown");
    }
}

void encryptInPlace(const QString& path, const QString& qualifiedKey)
{
    const QByteArray key = bareKey(qualifiedKey);
    if (!hasPlainHeader(path))
        throw VaultError(QStringLiteral("file is encrypted or is not a database"));

    // Through a symbolic link the file it points to is encrypted and replaced, and the link stays: replacing
    // the link would leave the plain original behind it.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        throw VaultError(QStringLiteral("unable to open database file"));
    const QString temp = encryptingCopyName(target);
    try {
        // The encrypted copy becomes the vault: owner-only from its first byte.
        if (!createOwnerOnlyFile(temp))
            throw VaultError(QStringLiteral("unable to open database file"));
        {
            // Opened read-write with create: SQLite refuses the ATTACH on a read-only main database.
            SqliteHandle db = openSqliteFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            run(db.get(), "SELECT count(*) FROM sqlite_master");
            run(db.get(), "PRAGMA cipher_default_compatibility = 3");

            sqlite3_stmt* raw = nullptr;
            const char* attach = "ATTACH DATABASE ?1 AS enc KEY ?2";
            if (sqlite3_prepare_v2(db.get(), attach, -1, &raw, nullptr) != SQLITE_OK)
                throw sqliteError(db.get());
            std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
            const QByteArray tempName = QFile::encodeName(temp);
            sqlite3_bind_text(raw, 1, tempName.constData(), int(tempName.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(raw, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(raw) != SQLITE_DONE)
                throw sqliteError(db.get());
            stmt.reset();

            run(db.get(), "SELECT sqlcipher_export('enc')");
            run(db.get(), "DETACH DATABASE enc");
        }
        replaceFileAtomically(temp, target);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

void removeEncryptingLeftovers(const QString& path)
{
    static const QRegularExpression rest(QStringLiteral("^[0-9a-f]{32}(-journal)?$"));
    // Beside the vault's name, and, for a link, beside the file it points to, where the copy is made now.
    QStringList places{QFileInfo(path).absoluteFilePath()};
    const QString target = QFileInfo(path).canonicalFilePath();
    if (!target.isEmpty() && !places.contains(target))
        places << target;
    for (const QString& place : places) {
        const QFileInfo info(place);
        const QString prefix = info.fileName() + QLatin1String(EncryptingInfix);
        for (const QFileInfo& entry :
             info.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
            if (entry.fileName().startsWith(prefix) && rest.match(entry.fileName().mid(prefix.size())).hasMatch())
                QFile::remove(entry.absoluteFilePath());
        }
    }
}

} // namespace VaultCipher
