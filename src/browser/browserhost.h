#pragma once

#include "browser/browseruser.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class RecordStore;

namespace browser {

struct BrowserSession;

// The vault's side of the KeePassXC-Browser protocol. Each connection of the browser's proxy brings
// one request at a time as a JSON object and gets one answer; notices nobody asked for (the vault
// locked or unlocked) go out through `send`. After the key exchange every request is sealed with
// libsodium's crypto_box under the connection's session keys, and so is every answer.
//
// Nothing from the vault leaves without the user's decision (BrowserUser), and nothing that needs the
// records is answered while the vault is locked.
//
// Requests are answered on the window's thread, so they never wait for another program that holds the vault
// (VaultNoWait): such a request is answered at once as busy, and the user's questions get the usual wait back.
// An answer holds as many of the best-fitting logins as the browser takes in one message.
class BrowserHost
{
public:
    using Send = std::function<void(quint64 connectionId, const QJsonObject& message)>;

    BrowserHost(RecordStore& store, BrowserUser& user, Send send = {});
    ~BrowserHost();
    BrowserHost(const BrowserHost&) = delete;
    BrowserHost& operator=(const BrowserHost&) = delete;

    // The answer to one request of a connection. Never throws.
    QJsonObject handle(quint64 connectionId, const QJsonObject& request);
    // The connection is gone: its session keys are wiped.
    void forget(quint64 connectionId);

    // Lockette tells the host when the vault is opened by the login and when it is locked. The host
    // starts locked.
    void vaultUnlocked();
    void vaultLocked();
    bool isVaultUnlocked() const { return m_unlocked; }

    // The KeePassXC version the host answers as: the extension turns its features on by it.
    static QString protocolVersion();

private:
    struct Outcome;

    QJsonObject keyExchange(quint64 connectionId, const QJsonObject& request);
    Outcome answer(BrowserSession& session, const QString& action, const QJsonObject& message);
    Outcome databaseHash();
    Outcome associate(BrowserSession& session, const QJsonObject& message);
    Outcome testAssociate(BrowserSession& session, const QJsonObject& message);
    Outcome logins(const QJsonObject& message);
    Outcome saveLogin(BrowserSession& session, const QJsonObject& message);
    Outcome generatePassword();
    Outcome lockDatabase();
    bool needsVault();
    // Whether the session showed the key of the stored connection `name`, and that is still stored.
    bool isStillAssociated(BrowserSession& session, const QString& name);
    void notify(const QString& action);

    RecordStore& m_store;
    // The user as given, asked with the vault's usual wait: a question runs the window's own work meanwhile.
    std::unique_ptr<BrowserUser> m_waitingUser;
    BrowserUser& m_user;
    Send m_send;
    // Shared: a question to the user runs the event loop, and the connection may go meanwhile.
    std::map<quint64, std::shared_ptr<BrowserSession>> m_sessions;
    bool m_unlocked = false;
    bool m_loginAsked = false;
};

} // namespace browser
