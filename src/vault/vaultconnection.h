#pragma once

#include "vault/vaulterror.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_set>

struct sqlite3;
class VaultQuery;

// The one connection to the vault. Its settings are kept, so that a statement run while it
// is closed (after a restore, for instance) opens it again exactly as before.
class VaultConnection
{
public:
    VaultConnection();
    ~VaultConnection();
    VaultConnection(const VaultConnection&) = delete;
    VaultConnection& operator=(const VaultConnection&) = delete;

    // Database path and, for an encrypted vault, the bare key. An empty key opens the file plain.
    void setDatabase(const QString& path, const QByteArray& key = {});
    // Forget the settings: nothing reopens until they are set again, and every statement
    // fails with `reason` instead.
    void clearSettings(const QString& reason = {});
    bool isConfigured() const { return !m_path.isEmpty(); }
    // A protected vault found at `path`: unconfigured until the login sets the key its master password
    // gives, and every statement fails until then.
    void awaitPassword(const QString& path);
    // The vault that awaits its master password; empty otherwise.
    QString awaitedPath() const { return m_awaitedPath; }
    // The key the connection opens with: the bare vault key, or a protected vault's raw key data.
    const QByteArray& key() const { return m_key; }
    QString databasePath() const { return m_path; }

    void open();
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // The open handle; opens the connection with the kept settings when it is closed.
    sqlite3* handle();

    // False within a VaultNoWait scope: a statement meeting another program's lock then fails at once.
    bool waitsWhenBusy() const { return m_noWaitScopes == 0; }

    // A failure of a statement on the open handle `handle` as the error to throw. This connection read the
    // vault when it opened, so "file is encrypted or is not a database" now means the file is under another
    // key: another Lockette program protected, unprotected or changed the password of the vault. That comes
    // as a KeyChanged error (vaultKeyChangedMessage()), and the key-changed handler is called first.
    VaultError statementError(sqlite3* handle) const;
    // Called when a statement, or keyStillOpens(), finds the file under another key; may be called more
    // than once for one change. It must not throw.
    void setKeyChangedHandler(std::function<void()> handler) { m_keyChanged = std::move(handler); }
    // The cheap watch: reads the vault again on the open connection, without waiting for another program.
    // False when the file is now under another key (the handler has been called); true otherwise, also
    // when the connection is closed or the vault is busy.
    bool keyStillOpens();

    // True when the file at the path is no longer the one this connection has open: another program (a file
    // sync tool, another Lockette's restore) put a new file in its place. A path with no file at all is not
    // replaced yet. False when the connection is closed.
    bool fileReplaced() const;
    // Called when a statement fails because the file was replaced under the open connection (SQLite refuses to
    // write into it); the failure then says so and that the new file is being opened. It must not throw.
    void setReplacedHandler(std::function<void()> handler) { m_replaced = std::move(handler); }

    bool inTransaction() const;
    // The ID of the row the last insert on this connection made.
    qint64 lastInsertRowId() const;
    void commit();
    void execute(const char* sql);

private:
    friend class VaultQuery;
    friend class VaultNoWait;
    friend class VaultWaitResumed;
    // The wait a statement gets: none within a VaultNoWait scope, the usual one otherwise.
    void applyBusyWait();
    void attach(VaultQuery* query) { m_queries.insert(query); }
    void detach(VaultQuery* query) { m_queries.erase(query); }

    QString m_path;
    QByteArray m_key;
    QString m_closedReason;
    QString m_awaitedPath;
    std::function<void()> m_keyChanged;
    std::function<void()> m_replaced;
    // The file the open connection has: device and inode, read right after the open.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    sqlite3* m_db = nullptr;
    std::unordered_set<VaultQuery*> m_queries;
    int m_noWaitScopes = 0;
};

// Within its scope the connection never waits for another program that holds the vault: a statement that meets
// the lock fails at once as busy (VaultError::isBusy()). For requests from other programs (the browsers) that are
// answered on the window's thread, which a wait would freeze. Scopes nest; the usual wait is back when the last ends.
class VaultNoWait
{
public:
    explicit VaultNoWait(VaultConnection& db);
    ~VaultNoWait();
    VaultNoWait(const VaultNoWait&) = delete;
    VaultNoWait& operator=(const VaultNoWait&) = delete;

private:
    VaultConnection& m_db;
};

// The usual wait again for the length of its scope, inside VaultNoWait scopes: around a question to the user, whose
// event loop runs the window's own work (which waits as always) meanwhile.
class VaultWaitResumed
{
public:
    explicit VaultWaitResumed(VaultConnection& db);
    ~VaultWaitResumed();
    VaultWaitResumed(const VaultWaitResumed&) = delete;
    VaultWaitResumed& operator=(const VaultWaitResumed&) = delete;

private:
    VaultConnection& m_db;
    int m_noWaitScopes;
};

// Runs its statements in one transaction: committed by commit(), rolled back otherwise.
class VaultTransaction
{
public:
    explicit VaultTransaction(VaultConnection& db);
    ~VaultTransaction();
    VaultTransaction(const VaultTransaction&) = delete;
    VaultTransaction& operator=(const VaultTransaction&) = delete;
    void commit();

private:
    VaultConnection& m_db;
    bool m_done = false;
};

// SQLite's message for the last failure on a handle; for SQLITE_BUSY, vaultBusyMessage().
QString sqliteMessage(sqlite3* db);

// The last failure on a handle as the error to throw; isBusy() tells a vault held by another process.
VaultError sqliteError(sqlite3* db);

// How long a connection waits for another process to let go of the vault before it fails as busy.
int vaultBusyTimeoutMs();
// For tests: a shorter wait, so that a vault held by a helper process fails at once; 0 puts the usual one back.
void setVaultBusyTimeoutForTests(int milliseconds);

// A handle of its own on a vault file, for work beside the vault's one connection (checks, copies,
// encryption), closed when it goes. Opened with `flags`, extended result codes and the vault's busy
// wait set before anything is read. Throws the failure of the open.
struct SqliteCloser
{
    void operator()(sqlite3* db) const;
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;
SqliteHandle openSqliteFile(const QString& path, int flags);
