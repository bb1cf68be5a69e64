/*
 * Keeps browser connections and their permitted sites in three vault tables: BROWSERVAULT holds
 * one random id, BROWSERCONNECTION a row per connection, and BROWSERSITE the sites, tied by RID to
 * a connection's ID. The methods work through one shared statement, so they close it before
 * setting new SQL, and none may call another while its own result is still being read. Outside
 * code refers to a connection by name, which works because add() stores a name only once it is
 * free. mergeFrom() matches by identification key instead, since the same browser can carry
 * different names in two copies of a vault.
 */
#include "browser/browserconnections.h"

#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"

#include <sodium.h>

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace browser {

namespace {

// UTC to the second, so that CREATED values written in different time zones still compare as text.
QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

} // namespace

// The first call writes to the vault, so even asking for the hash can fail as a write does. Later
// calls find the stored row and give the same answer.
QString BrowserConnections::vaultHash()
{
    const StatementCloser closer(m_query);
    m_query.close();
    m_query.setSql(QStringLiteral("select VAULTID from BROWSERVAULT limit 1"));
    m_query.open();
    QString vaultId = m_query.eof() ? QString() : m_query.fieldText(QStringLiteral("VAULTID"));
    m_query.close();
    if (vaultId.isEmpty()) {
        unsigned char random[32];
        randombytes_buf(random, sizeof random);
        vaultId = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
        m_query.setSql(QStringLiteral("insert into BROWSERVAULT (VAULTID) values (:VaultId)"));
        m_query.setText(QStringLiteral("VaultId"), vaultId);
        m_query.execute();
        m_query.close();
    }
    // The hash is taken over the 64 hex characters as stored, not over the 32 bytes behind them.
    // Hashing the raw bytes instead would change the id of every existing vault.
    const QByteArray text = vaultId.toLatin1();
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(text.constData()), quint64(text.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toHex());
}

// Runs on the shared statement, so a caller must have finished with its own result first.
bool BrowserConnections::nameTaken(const QString& name)
{
    const StatementCloser closer(m_query);
    m_query.close();
    m_query.setSql(QStringLiteral("select count(*) as N from BROWSERCONNECTION where NAME = :Name"));
    m_query.setText(QStringLiteral("Name"), name);
    m_query.open();
    return m_query.fieldInt(QStringLiteral("N")) > 0;
}

QString BrowserConnections::add(const QString& name, const QString& identityKey)
{
    QString stored = name;
    // The number is put after the name as given, not after the last try: with "Work" and "Work
    // (2)" taken, the third try is "Work (3)", not "Work (2) (3)".
    for (int n = 2; nameTaken(stored); ++n)
        stored = QStringLiteral("%1 (%2)").arg(name).arg(n);
    const StatementCloser closer(m_query);
    m_query.close();
    m_query.setSql(QStringLiteral("insert into BROWSERCONNECTION (NAME, IDKEY, CREATED) values (:Name, :IdKey, "
                                  ":Created)"));
    m_query.setText(QStringLiteral("Name"), stored);
    m_query.setText(QStringLiteral("IdKey"), identityKey);
    m_query.setText(QStringLiteral("Created"), now());
    m_query.execute();
    return stored;
}

// Name and key must match in the same row; a known name with another connection's key counts as
// unknown.
bool BrowserConnections::contains(const QString& name, const QString& identityKey)
{
    const StatementCloser closer(m_query);
    m_query.close();
    m_query.setSql(QStringLiteral("select count(*) as N from BROWSERCONNECTION where NAME = :Name and IDKEY = :IdKey"));
    m_query.setText(QStringLiteral("Name"), name);
    m_query.setText(QStringLiteral("IdKey"), identityKey);
    m_query.open();
    return m_query.fieldInt(QStringLiteral("N")) > 0;
}

// A second call on the same day matches no row and so changes nothing. The null test is needed for
// a connection never used, because in SQL a comparison with null is not true. An unknown name is
// passed over silently.
void BrowserConnections::markUsed(const QString& name)
{
    const StatementCloser closer(m_query);
    m_query.close();
    // The day alone: a write, and its wait for the disk, once a day rather than on every page.
    m_query.setSql(QStringLiteral("update BROWSERCONNECTION set LASTUSED = :LastUsed where NAME = :Name and "
                                  "(LASTUSED is null or LASTUSED <> :LastUsed)"));
    m_query.setText(QStringLiteral("LastUsed"), QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate));
    m_query.setText(QStringLiteral("Name"), name);
    m_query.execute();
}

std::vector<BrowserConnection> BrowserConnections::list()
{
    std::vector<BrowserConnection> connections;
    const StatementCloser closer(m_query);
    m_query.close();
    m_query.setSql(QStringLiteral("select ID, NAME, CREATED, LASTUSED from BROWSERCONNECTION order by NAME, ID"));
    m_query.open();
    for (; !m_query.eof(); m_query.next())
        connections.push_back({m_query.fieldInt(QStringLiteral("ID")), m_query.fieldText(QStringLiteral("NAME")),
                               m_query.fieldText(QStringLiteral("CREATED")),
                               m_query.fieldText(QStringLiteral("LASTUSED"))});
    return connections;
}

void BrowserConnections::remove(qint64 id)
{
    const StatementCloser closer(m_query);
    // Both deletes belong to one transaction, so a connection cannot vanish while its sites
    // remain, or the other way round. The sites go first, while the row their RID points to still
    // exists.
    VaultTransaction transaction(m_db);
    m_query.close();
    m_query.setSql(QStringLiteral("delete from BROWSERSITE where RID = :ID"));
    m_query.setInt(QStringLiteral("ID"), id);
    m_query.execute();
    m_query.close();
    m_query.setSql(QStringLiteral("delete from BROWSERCONNECTION where ID = :ID"));
    m_query.setInt(QStringLiteral("ID"), id);
    m_query.execute();
    m_query.close();
    transaction.commit();
}

// The site is compared as exact text, so it must be spelled the way allowSite() was given it.
bool BrowserConnections::isSiteAllowed(const QString& name, const QString& site)
{
    const StatementCloser closer(m_query);
    m_query.close();
    m_query.setSql(QStringLiteral("select count(*) as N from BROWSERSITE S join BROWSERCONNECTION C on C.ID = S.RID "
                                  "where C.NAME = :Name and S.SITE = :Site"));
    m_query.setText(QStringLiteral("Name"), name);
    m_query.setText(QStringLiteral("Site"), site);
    m_query.open();
    return m_query.fieldInt(QStringLiteral("N")) > 0;
}

void BrowserConnections::allowSite(const QString& name, const QString& site)
{
    const StatementCloser closer(m_query);
    m_query.close();
    // The insert takes its RID from a select: if the connection was removed meanwhile, the select
    // gives no row and no site is left without an owner.
    m_query.setSql(QStringLiteral("insert or ignore into BROWSERSITE (RID, SITE) select ID, :Site from "
                                  "BROWSERCONNECTION where NAME = :Name"));
    m_query.setText(QStringLiteral("Site"), site);
    m_query.setText(QStringLiteral("Name"), name);
    m_query.execute();
}

namespace {

// Carries no ID, because row numbers of the other vault mean nothing in this one.
struct OtherConnection
{
    QString name;
    QString identityKey;
    QString created;
    QString lastUsed;
    QStringList sites;
};

std::vector<OtherConnection> readConnections(VaultQuery& query)
{
    std::vector<OtherConnection> connections;
    const StatementCloser closer(query);
    query.close();
    query.setSql(QStringLiteral("select ID, NAME, IDKEY, CREATED, LASTUSED from BROWSERCONNECTION order by ID"));
    query.open();
    // Runs parallel to connections: the same index is the same connection. With ids 4 and 9, a
    // site whose RID is 9 goes to connections[1].
    std::vector<qint64> ids;
    for (; !query.eof(); query.next()) {
        ids.push_back(query.fieldInt(QStringLiteral("ID")));
        connections.push_back({query.fieldText(QStringLiteral("NAME")),
                               query.fieldText(QStringLiteral("IDKEY")),
                               query.fieldText(QStringLiteral("CREATED")),
                               query.fieldText(QStringLiteral("LASTUSED")),
                               {}});
    }
    query.close();
    query.setSql(QStringLiteral("select RID, SITE from BROWSERSITE order by ID"));
    query.open();
    for (; !query.eof(); query.next()) {
        const auto found = std::find(ids.begin(), ids.end(), query.fieldInt(QStringLiteral("RID")));
        // A site whose connection is not in the list is dropped.
        if (found != ids.end())
            connections[std::size_t(found - ids.begin())].sites << query.fieldText(QStringLiteral("SITE"));
    }
    return connections;
}

} // namespace

bool BrowserConnections::mergeFrom(VaultQuery& other)
{
    bool wrote = false;
    // The other vault is read completely into memory before the first write here.
    for (const OtherConnection& connection : readConnections(other)) {
        const StatementCloser closer(m_query);
        m_query.close();
        m_query.setSql(QStringLiteral("select ID, LASTUSED from BROWSERCONNECTION where IDKEY = :IdKey"));
        m_query.setText(QStringLiteral("IdKey"), connection.identityKey);
        m_query.open();
        qint64 id = m_query.eof() ? -1 : m_query.fieldInt(QStringLiteral("ID"));
        const QString lastUsed = m_query.fieldText(QStringLiteral("LASTUSED"));
        // add() below uses this same statement, so the result has to be read and closed by now.
        m_query.close();
        if (id < 0) {
            const QString name = add(connection.name, connection.identityKey);
            m_query.close();
            // add() stamped the present time; the original creation time replaces it. The row is
            // found by the name add() answered, which may differ from connection.name.
            m_query.setSql(QStringLiteral("update BROWSERCONNECTION set CREATED = :Created where NAME = :Name"));
            m_query.setText(QStringLiteral("Created"), connection.created);
            m_query.setText(QStringLiteral("Name"), name);
            m_query.execute();
            m_query.close();
            m_query.setSql(QStringLiteral("select ID from BROWSERCONNECTION where NAME = :Name"));
            m_query.setText(QStringLiteral("Name"), name);
            m_query.open();
            id = m_query.fieldInt(QStringLiteral("ID"));
            m_query.close();
            wrote = true;
        }
        // ISO dates order as texts do.
        if (connection.lastUsed > lastUsed) {
            // An empty day sorts before any date, so a connection unused here takes the other's
            // day, and one unused there changes nothing.
            m_query.setSql(QStringLiteral("update BROWSERCONNECTION set LASTUSED = :LastUsed where ID = :ID"));
            m_query.setText(QStringLiteral("LastUsed"), connection.lastUsed);
            m_query.setInt(QStringLiteral("ID"), id);
            m_query.execute();
            m_query.close();
            wrote = true;
        }
        for (const QString& site : connection.sites) {
            m_query.setSql(QStringLiteral("insert or ignore into BROWSERSITE (RID, SITE) values (:ID, :Site)"));
            m_query.setInt(QStringLiteral("ID"), id);
            m_query.setText(QStringLiteral("Site"), site);
            m_query.execute();
            // A site already present is ignored and affects 0 rows, so merging the same copy again
            // reports no change. The count is read before the statement is closed.
            wrote = wrote || m_query.rowsAffected() > 0;
            m_query.close();
        }
    }
    return wrote;
}

} // namespace browser
