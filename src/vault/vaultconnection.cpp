#include "vault/vaultconnection.h"

#include "vault/vaulterror.h"
#include "vault/vaultkey.h"
#include "vault/vaultquery.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>

#include <optional>
#include <utility>

#include <cstring>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr int BusyTimeoutMs = 2000;
int busyTimeoutForTests = 0;

// The device and inode of the file at `path`; nothing when there is none.
std::optional<std::pair<quint64, quint64>> fileNode(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::pair<quint64, quint64>(quint64(info.st_dev), quint64(info.st_ino));
}

bool isBusy(sqlite3* db)
{
    return db && (sqlite3_extended_errcode(db) & 0xff) == SQLITE_BUSY;
}

} // namespace

QString sqliteMessage(sqlite3* db)
{
    if (isBusy(db))
        return vaultBusyMessage();
    // SQLite refuses to write into a file that was renamed or replaced since it was opened: a restore
    // by another Lockette program put a new vault in its place, and a save here would be lost.
    if (db && sqlite3_extended_errcode(db) == SQLITE_READONLY_DBMOVED)
        return QStringLiteral("The vault was replaced by a restore since this program opened it, so nothing was "
                              "saved. Open the vault again.");
    if (!db)
        return QStringLiteral("out of memory");
    QString message = QString::fromUtf8(sqlite3_errmsg(db));
    // SQLite says "disk I/O error" for every failed read or write: the system's reason tells the user what to do.
    const int code = sqlite3_extended_errcode(db) & 0xff;
    const int error = sqlite3_system_errno(db);
    if ((code == SQLITE_IOERR || code == SQLITE_FULL) && error != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        if (!message.contains(reason, Qt::CaseInsensitive))
            message += QStringLiteral(" (%1)").arg(reason);
    }
    return message;
}

VaultError sqliteError(sqlite3* db)
{
    return VaultError(sqliteMessage(db), isBusy(db) ? VaultError::Cause::Busy : VaultError::Cause::Other);
}

int vaultBusyTimeoutMs()
{
    return busyTimeoutForTests > 0 ? busyTimeoutForTests : BusyTimeoutMs;
}

void setVaultBusyTimeoutForTests(int milliseconds)
{
    busyTimeoutForTests = milliseconds;
}

VaultConnection::VaultConnection() = default;

VaultConnection::~VaultConnection()
{
    for (VaultQuery* query : std::vector<VaultQuery*>(m_queries.begin(), m_queries.end()))
        query->forgetConnection();
    close();
}

void VaultConnection::setDatabase(const QString& path, const QByteArray& key)
{
    m_path = path;
    m_awaitedPath.clear();
    m_key.fill('\0');
    m_key = key;
    m_closedReason.clear();
}

void VaultConnection::clearSettings(const QString& reason)
{
    close();
    m_closedReason = reason;
    m_path.clear();
    m_awaitedPath.clear();
    m_key.fill('\0');
    m_key.clear();
}

void VaultConnection::awaitPassword(const QString& path)
{
    clearSettings(QStringLiteral("The vault is protected by its master password: log in first."));
    m_awaitedPath = path;
}

void VaultConnection::open()
{
    if (m_db)
        return;
    if (m_path.isEmpty())
        throw VaultError(m_closedReason.isEmpty() ? QStringLiteral("The vault is not open.") : m_closedReason);

    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(m_path);
    const int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const VaultError error = sqliteError(db);
        sqlite3_close(db);
        throw error;
    }
    auto fail = [&db]() {
        const VaultError error = sqliteError(db);
        sqlite3_close(db);
        throw error;
    };
    // Before anything reads the file, the key check included: a vault that another process is writing
    // is waited for, and then reported as busy rather than as a file that is not a vault.
    sqlite3_busy_timeout(db, m_noWaitScopes > 0 ? 0 : vaultBusyTimeoutMs());
    sqlite3_extended_result_codes(db, 1);
    if (!m_key.isEmpty()) {
        if (VaultKey::keyConnection(db, m_path, m_key) != SQLITE_OK)
            fail();
        // SQLCipher 4 reads the 3.x file format only when told to; 3.x ignores the pragma.
        if (sqlite3_exec(db, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    // The key is only checked when a page is read: read one now, so a wrong key fails here.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
    // With the rollback journal every commit lands in the vault file itself, so a copy of that one
    // file (a backup) always holds every saved record. A file restored in WAL mode is switched back.
    if (sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
    m_db = db;
    // Read after the first page: the file that was read is the one kept open.
    const auto node = fileNode(m_path);
    m_device = node ? node->first : 0;
    m_inode = node ? node->second : 0;
}

void VaultConnection::close()
{
    if (!m_db)
        return;
    for (VaultQuery* query : m_queries) {
        query->close();
        query->dropStatements();
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

sqlite3* VaultConnection::handle()
{
    open();
    return m_db;
}

qint64 VaultConnection::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

bool VaultConnection::fileReplaced() const
{
    if (!m_db || m_inode == 0)
        return false;
    const auto node = fileNode(m_path);
    return node && (node->first != m_device || node->second != m_inode);
}

VaultError VaultConnection::statementError(sqlite3* handle) const
{
    if (handle && handle == m_db && sqlite3_extended_errcode(handle) == SQLITE_READONLY_DBMOVED && m_replaced) {
        m_replaced();
        return VaultError(QStringLiteral("The vault file was replaced by another copy of it while this program had it "
                                         "open, so nothing was saved. Lockette opens the new file now: try again."),
                          VaultError::Cause::Other);
    }
    if (handle && handle == m_db && (sqlite3_extended_errcode(handle) & 0xff) == SQLITE_NOTADB) {
        if (m_keyChanged)
            m_keyChanged();
        return VaultError(vaultKeyChangedMessage(), VaultError::Cause::KeyChanged);
    }
    return sqliteError(handle);
}

bool VaultConnection::keyStillOpens()
{
    if (!m_db || inTransaction())
        return true;
    sqlite3_busy_timeout(m_db, 0);
    const int rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    applyBusyWait();
    if ((rc & 0xff) != SQLITE_NOTADB)
        return true;
    if (m_keyChanged)
        m_keyChanged();
    return false;
}

bool VaultConnection::inTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

void VaultConnection::commit()
{
    execute("COMMIT");
}

void VaultConnection::execute(const char* sql)
{
    sqlite3* db = handle();
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw statementError(db);
}

void VaultConnection::applyBusyWait()
{
    if (m_db)
        sqlite3_busy_timeout(m_db, m_noWaitScopes > 0 ? 0 : vaultBusyTimeoutMs());
}

VaultNoWait::VaultNoWait(VaultConnection& db) : m_db(db)
{
    if (m_db.m_noWaitScopes++ == 0)
        m_db.applyBusyWait();
}

VaultNoWait::~VaultNoWait()
{
    if (--m_db.m_noWaitScopes == 0)
        m_db.applyBusyWait();
}

VaultWaitResumed::VaultWaitResumed(VaultConnection& db) : m_db(db), m_noWaitScopes(db.m_noWaitScopes)
{
    m_db.m_noWaitScopes = 0;
    m_db.applyBusyWait();
}

VaultWaitResumed::~VaultWaitResumed()
{
    // Whatever scopes the question's event loop opened have ended by now.
    m_db.m_noWaitScopes = m_noWaitScopes;
    m_db.applyBusyWait();
}

VaultTransaction::VaultTransaction(VaultConnection& db) : m_db(db)
{
    m_db.execute("BEGIN IMMEDIATE");
}

VaultTransaction::~VaultTransaction()
{
    if (!m_done && m_db.inTransaction())
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void VaultTransaction::commit()
{
    m_db.commit();
    m_done = true;
}

void SqliteCloser::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

SqliteHandle openSqliteFile(const QString& path, int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    SqliteHandle db(raw);
    if (rc != SQLITE_OK)
        throw sqliteError(raw);
    sqlite3_extended_result_codes(raw, 1);
    // Before the first read: another process writing the file is waited for, then reported as busy.
    sqlite3_busy_timeout(raw, vaultBusyTimeoutMs());
    return db;
}
