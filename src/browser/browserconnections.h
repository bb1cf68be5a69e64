#pragma once

#include <QString>

#include <vector>

class VaultConnection;
class VaultQuery;

namespace browser {

// A browser the user allowed, as the "Browser connections" window lists it.
struct BrowserConnection
{
    qint64 id;
    QString name;
    QString created;  // ISO 8601, UTC
    QString lastUsed; // the day, ISO 8601, UTC; empty until its first use
};

// The browsers the user allowed and the sites each may always read, kept in the vault's own tables
// (so encrypted with it). Runs on the shared statement and closes it on every path; failures throw
// VaultError.
class BrowserConnections
{
public:
    BrowserConnections(VaultConnection& db, VaultQuery& query) : m_db(db), m_query(query) {}

    // A stable id of the open vault that tells nothing about it: SHA-256 hex of a random number made the
    // first time it is asked for and kept in the vault.
    QString vaultHash();

    // Stores a connection under `name`, or under "<name> (2)"... when that name is taken, and answers the
    // name it got. `identityKey` is the public half of the extension's identification key (base64).
    QString add(const QString& name, const QString& identityKey);
    // Whether a connection has this name and key.
    bool contains(const QString& name, const QString& identityKey);
    void markUsed(const QString& name);

    std::vector<BrowserConnection> list();
    // Removes a connection with its sites.
    void remove(qint64 id);

    // Takes in the connections and sites of another copy of the vault, read on `other`: a browser is the same
    // when its identification key is (its name and creation kept, the later day of use), one new here is added
    // (under a free name, as add() names it), and every site it may always read is added where missing. Runs no
    // transaction of its own. Answers whether anything was written.
    bool mergeFrom(VaultQuery& other);

    bool isSiteAllowed(const QString& name, const QString& site);
    void allowSite(const QString& name, const QString& site);

private:
    bool nameTaken(const QString& name);

    VaultConnection& m_db;
    VaultQuery& m_query;
};

} // namespace browser
