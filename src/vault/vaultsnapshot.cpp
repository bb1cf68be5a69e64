#include "vault/vaultsnapshot.h"

#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"
#include "vault/vaultkey.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>

#include <algorithm>
#include <memory>

namespace {

constexpr qint64 PieceBytes = 1 << 16;

[[noreturn]] void fail(sqlite3* db, int rc)
{
    if ((rc & 0xff) == SQLITE_BUSY)
        throw VaultError(vaultBusyMessage(), VaultError::Cause::Busy);
    if (rc == SQLITE_READONLY_ROLLBACK)
        throw VaultError(QStringLiteral("the file holds a save that a program left unfinished; open it with Lockette "
                                        "once to undo that save"));
    throw VaultError(sqliteMessage(db));
}

void run(sqlite3* db, const char* sql)
{
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(db, rc);
}

// Keyed before the first read, which is also the key check; the busy wait is set before that.
SqliteHandle openFile(const QString& path, const QByteArray& bareKey, int flags)
{
    SqliteHandle db = openSqliteFile(path, flags);
    if (!bareKey.isEmpty()) {
        if (VaultKey::keyConnection(db.get(), path, bareKey) != SQLITE_OK)
            throw VaultError(sqliteMessage(db.get()));
        run(db.get(), "PRAGMA cipher_compatibility = 3");
    }
    return db;
}

// Starts a transaction and reads, so the connection holds at least a shared lock from here on.
void beginReading(sqlite3* db, const char* begin)
{
    run(db, begin);
    const int rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // The failed read is reported, not the rollback's answer.
        const QString message = sqliteMessage(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if ((rc & 0xff) == SQLITE_BUSY || rc == SQLITE_READONLY_ROLLBACK)
            fail(db, rc);
        throw VaultError(message);
    }
}

// The main file's bytes, read through the connection's own handle. Opening the file a second time would
// not do: closing that second descriptor would drop every lock this process holds on the file.
QByteArray rawContent(sqlite3* db)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        throw VaultError(QStringLiteral("The vault file cannot be read."));
    sqlite3_int64 size = 0;
    int rc = file->pMethods->xFileSize(file, &size);
    QByteArray data;
    if (rc == SQLITE_OK)
        data.resize(qsizetype(size));
    for (qint64 offset = 0; rc == SQLITE_OK && offset < size; offset += PieceBytes) {
        const int piece = int(std::min(PieceBytes, qint64(size) - offset));
        rc = file->pMethods->xRead(file, data.data() + offset, piece, offset);
    }
    if (rc != SQLITE_OK)
        throw VaultError(
            QStringLiteral("The vault file cannot be read (%1).").arg(QString::fromUtf8(sqlite3_errstr(rc))));
    return data;
}

} // namespace

QByteArray vaultSnapshot(sqlite3* db)
{
    beginReading(db, "BEGIN");
    try {
        QByteArray data = rawContent(db);
        run(db, "COMMIT");
        return data;
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

QByteArray readVaultFile(const QString& path, const QByteArray& bareKey)
{
    SqliteHandle db = openFile(path, bareKey, SQLITE_OPEN_READONLY);
    return vaultSnapshot(db.get());
}

bool fileOpensUnder(const QString& path, const QByteArray& bareKey)
{
    SqliteHandle db = openFile(path, bareKey, SQLITE_OPEN_READONLY);
    const int rc = sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_NOTADB)
        return false;
    if (rc != SQLITE_OK)
        fail(db.get(), rc);
    return true;
}

void checkVaultFile(const QString& path, const QByteArray& bareKey)
{
    SqliteHandle db = openFile(path, bareKey, SQLITE_OPEN_READONLY);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &raw, nullptr) != SQLITE_OK)
        fail(db.get(), sqlite3_extended_errcode(db.get()));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    const int rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW)
        fail(db.get(), rc);
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
    if (answer != QLatin1String("ok"))
        throw VaultError(answer);
}

ExclusiveVaultHold::ExclusiveVaultHold(const QString& path, const QByteArray& bareKey)
{
    SqliteHandle db = openFile(path, bareKey, SQLITE_OPEN_READWRITE);
    // The shared lock taken on the way rolls a hot journal back; the exclusive one keeps every other
    // program out, including one that would start a save of its own.
    beginReading(db.get(), "BEGIN EXCLUSIVE");
    m_db = db.release();
}

ExclusiveVaultHold::~ExclusiveVaultHold()
{
    // Nothing was written: the rollback only lets go of the lock.
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
}

QByteArray ExclusiveVaultHold::content() const
{
    return rawContent(m_db);
}
