#include "browser/browserhost.h"

#include "browser/browserconnections.h"
#include "browser/browserlogins.h"
#include "browser/browsersocket.h"
#include "browser/sitematch.h"
#include "common/apperror.h"
#include "hints/passwordgenerator.h"
#include "records/editrules.h"
#include "records/recordkind.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"

#include <sodium.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSysInfo>
#include <QUrl>

#include <array>

namespace browser {

namespace {

// The codes the extension knows.
enum ErrorCode {
    UnknownError = 0,
    VaultNotOpen = 1,
    NoClientPublicKey = 3,
    CannotDecrypt = 4,
    Denied = 6,
    AssociationFailed = 8,
    KeyChangeFailed = 9,
    IncorrectAction = 12,
    EmptyMessage = 13,
    NoUrl = 14,
    NoLogins = 15,
};

// Another program (lockette-cli, a second Lockette) holds the vault. The extension has no code of its own for
// that; every other code makes it think the vault locked, the connection lost or the site empty. Under the
// unknown error's code it shows the text as given, vaultBusyMessage(), and the next request simply tries again.
constexpr int VaultBusy = UnknownError;

// The browser takes no message above MaxFrameBytes. A sealed answer travels as base64 (4 bytes for 3), with
// the action and the nonce beside it in the frame.
constexpr qsizetype FrameFieldsBytes = 256;
constexpr qsizetype SealedAnswerLimit = (MaxFrameBytes - FrameFieldsBytes) / 4 * 3 - qsizetype(crypto_box_MACBYTES);

QString errorText(int code)
{
    switch (code) {
    case VaultNotOpen:
        return QStringLiteral("Database not opened");
    case NoClientPublicKey:
        return QStringLiteral("Client public key not received");
    case CannotDecrypt:
        return QStringLiteral("Cannot decrypt message");
    case Denied:
        return QStringLiteral("Action cancelled or denied");
    case AssociationFailed:
        return QStringLiteral("Association failed");
    case KeyChangeFailed:
        return QStringLiteral("Key change was not successful");
    case IncorrectAction:
        return QStringLiteral("Incorrect action");
    case EmptyMessage:
        return QStringLiteral("Empty message received");
    case NoUrl:
        return QStringLiteral("No URL provided");
    case NoLogins:
        return QStringLiteral("No logins found");
    default:
        return QStringLiteral("Unknown error");
    }
}

// The longest password a web record holds.
constexpr int WebPasswordLimit = 256;

// Base64 of exactly `size` bytes, or nothing.
std::optional<QByteArray> decodeKey(const QJsonValue& value, qsizetype size)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}

QString incremented(QByteArray nonce)
{
    sodium_increment(reinterpret_cast<unsigned char*>(nonce.data()), size_t(nonce.size()));
    return QString::fromLatin1(nonce.toBase64());
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

bool isBusy(const std::exception& e)
{
    const auto* vaultError = dynamic_cast<const VaultError*>(&e);
    return vaultError && vaultError->isBusy();
}

// The day a connection was last used is not worth failing a request for: while another program holds the vault
// it stays as it was.
void markUsedUnlessBusy(BrowserConnections& connections, const QString& name)
{
    try {
        connections.markUsed(name);
    } catch (const VaultError& e) {
        if (!e.isBusy())
            throw;
    }
}

// The user's questions run an event loop of their own, in which the window's work goes on as always: they are
// asked with the vault's usual wait, which the host's own reads go without.
class WaitingUser final : public BrowserUser
{
public:
    WaitingUser(BrowserUser& user, VaultConnection& db) : m_user(user), m_db(db) {}

    std::optional<QString> allowConnection(const QString& defaultName) override
    {
        const VaultWaitResumed wait(m_db);
        return m_user.allowConnection(defaultName);
    }
    SiteDecision allowLogins(const QString& connectionName, const QString& site) override
    {
        const VaultWaitResumed wait(m_db);
        return m_user.allowLogins(connectionName, site);
    }
    bool confirmSave(const BrowserSave& save) override
    {
        const VaultWaitResumed wait(m_db);
        return m_user.confirmSave(save);
    }
    void showMessage(const QString& text) override
    {
        const VaultWaitResumed wait(m_db);
        m_user.showMessage(text);
    }
    void bringLoginForward() override
    {
        const VaultWaitResumed wait(m_db);
        m_user.bringLoginForward();
    }
    void lockVault() override
    {
        const VaultWaitResumed wait(m_db);
        m_user.lockVault();
    }

private:
    BrowserUser& m_user;
    VaultConnection& m_db;
};

} // namespace

// One connection's keys after the key exchange, and what it has proved since.
struct BrowserSession
{
    std::array<unsigned char, crypto_box_PUBLICKEYBYTES> clientKey{};
    std::array<unsigned char, crypto_box_PUBLICKEYBYTES> publicKey{};
    std::array<unsigned char, crypto_box_SECRETKEYBYTES> secretKey{};
    QSet<QByteArray> usedNonces;
    // The stored connections this one has shown the key of, by name: what it may do is checked against
    // the vault again at every request, so that a connection removed meanwhile can do nothing more.
    QHash<QString, QString> associated;

    ~BrowserSession() { sodium_memzero(secretKey.data(), secretKey.size()); }
};

struct BrowserHost::Outcome
{
    int errorCode = -1; // -1: success
    QString error;
    QJsonObject fields;

    static Outcome failure(int code, const QString& text = {})
    {
        Outcome outcome;
        outcome.errorCode = code;
        outcome.error = text.isEmpty() ? errorText(code) : text;
        return outcome;
    }
    static Outcome success(QJsonObject fields) { return {-1, {}, std::move(fields)}; }
};

namespace {

QJsonObject errorAnswer(const QString& action, int code, const QString& text, const QJsonObject& request)
{
    // The extension reads the code as KeePassXC sends it: as text. An error carries no nonce; it is
    // matched to its request by the action (and the request's ID when there is one).
    QJsonObject answer{{QStringLiteral("action"), action},
                       {QStringLiteral("errorCode"), QString::number(code)},
                       {QStringLiteral("error"), text}};
    if (request.contains(QStringLiteral("requestID")))
        answer.insert(QStringLiteral("requestID"), request.value(QStringLiteral("requestID")));
    return answer;
}

QJsonObject errorAnswer(const QString& action, int code, const QJsonObject& request)
{
    return errorAnswer(action, code, errorText(code), request);
}

} // namespace

BrowserHost::BrowserHost(RecordStore& store, BrowserUser& user, Send send)
    : m_store(store), m_waitingUser(std::make_unique<WaitingUser>(user, store.connection())), m_user(*m_waitingUser),
      m_send(std::move(send))
{
    if (sodium_init() < 0)
        throw AppError(QStringLiteral("The random number generator could not be started."));
}

BrowserHost::~BrowserHost() = default;

QString BrowserHost::protocolVersion()
{
    // 2.7.0 and later: the extension fills a generated password from the answer's `password`, and
    // keeps the identification key (not the session key) as the connection's key since 2.3.4.
    return QStringLiteral("2.7.4");
}

void BrowserHost::forget(quint64 connectionId)
{
    m_sessions.erase(connectionId);
}

void BrowserHost::vaultUnlocked()
{
    m_unlocked = true;
    m_loginAsked = false;
    notify(QStringLiteral("database-unlocked"));
}

void BrowserHost::vaultLocked()
{
    m_unlocked = false;
    notify(QStringLiteral("database-locked"));
}

void BrowserHost::notify(const QString& action)
{
    if (!m_send)
        return;
    // The sender may end a connection it cannot write to: go over a copy of the list.
    std::vector<quint64> connectionIds;
    for (const auto& entry : m_sessions)
        connectionIds.push_back(entry.first);
    for (quint64 connectionId : connectionIds)
        m_send(connectionId, QJsonObject{{QStringLiteral("action"), action}});
}

bool BrowserHost::needsVault()
{
    if (m_unlocked)
        return true;
    if (!m_loginAsked) {
        m_loginAsked = true;
        m_user.bringLoginForward();
    }
    return false;
}

QJsonObject BrowserHost::handle(quint64 connectionId, const QJsonObject& request)
{
    const QString action = request.value(QStringLiteral("action")).toString();
    try {
        if (request.isEmpty())
            return errorAnswer(action, EmptyMessage, request);
        if (action == QLatin1String("change-public-keys"))
            return keyExchange(connectionId, request);
        if (action.isEmpty())
            return errorAnswer(action, IncorrectAction, request);

        const auto found = m_sessions.find(connectionId);
        if (found == m_sessions.end())
            return errorAnswer(action, NoClientPublicKey, request);
        const std::shared_ptr<BrowserSession> held = found->second;
        BrowserSession& session = *held;

        const QString sealed = request.value(QStringLiteral("message")).toString();
        if (sealed.isEmpty())
            return errorAnswer(action, EmptyMessage, request);
        const std::optional<QByteArray> nonce =
            decodeKey(request.value(QStringLiteral("nonce")), crypto_box_NONCEBYTES);
        if (!nonce)
            return errorAnswer(action, CannotDecrypt, request);
        if (session.usedNonces.contains(*nonce))
            return errorAnswer(action, CannotDecrypt, QStringLiteral("Nonce already used"), request);
        const auto cipher = QByteArray::fromBase64Encoding(sealed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!cipher || cipher.decoded.size() < qsizetype(crypto_box_MACBYTES))
            return errorAnswer(action, CannotDecrypt, request);
        QByteArray plain(cipher.decoded.size() - qsizetype(crypto_box_MACBYTES), Qt::Uninitialized);
        if (crypto_box_open_easy(reinterpret_cast<unsigned char*>(plain.data()), bytes(cipher.decoded),
                                 quint64(cipher.decoded.size()), bytes(*nonce), session.clientKey.data(),
                                 session.secretKey.data()) != 0)
            return errorAnswer(action, CannotDecrypt, request);
        session.usedNonces.insert(*nonce);

        const QJsonDocument document = QJsonDocument::fromJson(plain);
        sodium_memzero(plain.data(), size_t(plain.size()));
        if (!document.isObject() || document.object().isEmpty())
            return errorAnswer(action, EmptyMessage, request);
        const QJsonObject message = document.object();
        if (message.value(QStringLiteral("action")).toString() != action)
            return errorAnswer(action, IncorrectAction, request);

        const Outcome outcome = [&] {
            const VaultNoWait noWait(m_store.connection());
            return answer(session, action, message);
        }();
        if (outcome.errorCode >= 0)
            return errorAnswer(action, outcome.errorCode, outcome.error, request);

        const QString answerNonce = incremented(*nonce);
        QJsonObject inner = outcome.fields;
        inner.insert(QStringLiteral("action"), action);
        inner.insert(QStringLiteral("version"), protocolVersion());
        inner.insert(QStringLiteral("success"), QStringLiteral("true"));
        inner.insert(QStringLiteral("nonce"), answerNonce);
        QByteArray text = QJsonDocument(inner).toJson(QJsonDocument::Compact);
        QByteArray sealedAnswer(text.size() + qsizetype(crypto_box_MACBYTES), Qt::Uninitialized);
        const QByteArray outNonce = QByteArray::fromBase64(answerNonce.toLatin1());
        const int sealedOk =
            crypto_box_easy(reinterpret_cast<unsigned char*>(sealedAnswer.data()), bytes(text), quint64(text.size()),
                            bytes(outNonce), session.clientKey.data(), session.secretKey.data());
        sodium_memzero(text.data(), size_t(text.size()));
        if (sealedOk != 0)
            return errorAnswer(action, UnknownError, request);
        return QJsonObject{{QStringLiteral("action"), action},
                           {QStringLiteral("message"), QString::fromLatin1(sealedAnswer.toBase64())},
                           {QStringLiteral("nonce"), answerNonce}};
    } catch (const std::exception& e) {
        if (isBusy(e))
            return errorAnswer(action, VaultBusy, vaultBusyMessage(), request);
        // A vault that fails under a request fails that request only; the user meets the failure in
        // Lockette's own windows.
        return errorAnswer(action, UnknownError, request);
    }
}

QJsonObject BrowserHost::keyExchange(quint64 connectionId, const QJsonObject& request)
{
    const QString action = request.value(QStringLiteral("action")).toString();
    const std::optional<QByteArray> clientKey =
        decodeKey(request.value(QStringLiteral("publicKey")), crypto_box_PUBLICKEYBYTES);
    if (!clientKey)
        return errorAnswer(action, NoClientPublicKey, request);
    const std::optional<QByteArray> nonce = decodeKey(request.value(QStringLiteral("nonce")), crypto_box_NONCEBYTES);
    if (!nonce)
        return errorAnswer(action, KeyChangeFailed, request);

    auto session = std::make_shared<BrowserSession>();
    std::copy(clientKey->begin(), clientKey->end(), session->clientKey.begin());
    crypto_box_keypair(session->publicKey.data(), session->secretKey.data());
    // A key of low order (all zeros among them) would make a shared secret anyone knows, and libsodium
    // refuses to seal with it: refused here, the connection may exchange proper keys again.
    std::array<unsigned char, crypto_box_BEFORENMBYTES> shared{};
    const int agreed = crypto_box_beforenm(shared.data(), session->clientKey.data(), session->secretKey.data());
    sodium_memzero(shared.data(), shared.size());
    if (agreed != 0)
        return errorAnswer(action, KeyChangeFailed, request);
    session->usedNonces.insert(*nonce);
    const QByteArray publicKey(reinterpret_cast<const char*>(session->publicKey.data()),
                               qsizetype(session->publicKey.size()));
    m_sessions[connectionId] = std::move(session);
    return QJsonObject{{QStringLiteral("action"), action},
                       {QStringLiteral("version"), protocolVersion()},
                       {QStringLiteral("publicKey"), QString::fromLatin1(publicKey.toBase64())},
                       {QStringLiteral("nonce"), incremented(*nonce)},
                       {QStringLiteral("success"), QStringLiteral("true")}};
}

BrowserHost::Outcome BrowserHost::answer(BrowserSession& session, const QString& action, const QJsonObject& message)
{
    if (action == QLatin1String("generate-password"))
        return generatePassword();
    if (action == QLatin1String("lock-database"))
        return lockDatabase();
    const bool needsRecords = action == QLatin1String("get-databasehash") || action == QLatin1String("associate") ||
                              action == QLatin1String("test-associate") || action == QLatin1String("get-logins") ||
                              action == QLatin1String("set-login");
    if (!needsRecords)
        return Outcome::failure(IncorrectAction);
    if (!needsVault())
        return Outcome::failure(VaultNotOpen);
    if (action == QLatin1String("get-databasehash"))
        return databaseHash();
    if (action == QLatin1String("associate"))
        return associate(session, message);
    if (action == QLatin1String("test-associate"))
        return testAssociate(session, message);
    if (action == QLatin1String("get-logins"))
        return logins(message);
    return saveLogin(session, message);
}

BrowserHost::Outcome BrowserHost::databaseHash()
{
    BrowserConnections connections(m_store.connection(), m_store.query());
    return Outcome::success({{QStringLiteral("hash"), connections.vaultHash()}});
}

BrowserHost::Outcome BrowserHost::associate(BrowserSession& session, const QJsonObject& message)
{
    const std::optional<QByteArray> key = decodeKey(message.value(QStringLiteral("key")), crypto_box_PUBLICKEYBYTES);
    const std::optional<QByteArray> identityKey =
        decodeKey(message.value(QStringLiteral("idKey")), crypto_box_PUBLICKEYBYTES);
    // The session key it names must be the one this connection exchanged.
    if (!key || !identityKey || sodium_memcmp(bytes(*key), session.clientKey.data(), session.clientKey.size()) != 0)
        return Outcome::failure(AssociationFailed);

    const QString defaultName = QStringLiteral("Firefox on %1").arg(QSysInfo::machineHostName());
    const std::optional<QString> chosen = m_user.allowConnection(defaultName);
    if (!chosen)
        return Outcome::failure(Denied);
    // The vault may have been locked while the user was asked.
    if (!needsVault())
        return Outcome::failure(VaultNotOpen);
    const QString name = chosen->trimmed().isEmpty() ? defaultName : chosen->trimmed();
    BrowserConnections connections(m_store.connection(), m_store.query());
    const QString storedKey = QString::fromLatin1(identityKey->toBase64());
    const QString stored = connections.add(name, storedKey);
    session.associated.insert(stored, storedKey);
    return Outcome::success({{QStringLiteral("id"), stored}, {QStringLiteral("hash"), connections.vaultHash()}});
}

BrowserHost::Outcome BrowserHost::testAssociate(BrowserSession& session, const QJsonObject& message)
{
    const QString name = message.value(QStringLiteral("id")).toString();
    const QString key = message.value(QStringLiteral("key")).toString();
    BrowserConnections connections(m_store.connection(), m_store.query());
    if (name.isEmpty() || key.isEmpty() || !connections.contains(name, key))
        return Outcome::failure(AssociationFailed);
    session.associated.insert(name, key);
    markUsedUnlessBusy(connections, name);
    return Outcome::success({{QStringLiteral("id"), name}, {QStringLiteral("hash"), connections.vaultHash()}});
}

BrowserHost::Outcome BrowserHost::logins(const QJsonObject& message)
{
    const QString url = message.value(QStringLiteral("url")).toString();
    if (url.trimmed().isEmpty())
        return Outcome::failure(NoUrl);
    BrowserConnections connections(m_store.connection(), m_store.query());
    QString name;
    QString nameKey;
    for (const QJsonValue& pair : message.value(QStringLiteral("keys")).toArray()) {
        const QString id = pair.toObject().value(QStringLiteral("id")).toString();
        const QString key = pair.toObject().value(QStringLiteral("key")).toString();
        if (!id.isEmpty() && !key.isEmpty() && connections.contains(id, key)) {
            name = id;
            nameKey = key;
            break;
        }
    }
    if (name.isEmpty())
        return Outcome::failure(AssociationFailed);
    const std::optional<SiteAddress> page = pageAddress(url);
    if (!page)
        return Outcome::failure(NoLogins);

    const QString site = siteOrigin(*page);
    if (!connections.isSiteAllowed(name, site)) {
        // Nobody is asked about a site that would get nothing; the first record that fits is enough to ask.
        if (!hasMatchingLogin(m_store.query(), *page))
            return Outcome::failure(NoLogins);
        const SiteDecision decision = m_user.allowLogins(name, siteForDisplay(*page));
        if (decision == SiteDecision::Deny)
            return Outcome::failure(Denied);
        if (!needsVault())
            return Outcome::failure(VaultNotOpen);
        // The connection may have been removed while the user was asked.
        if (!connections.contains(name, nameKey))
            return Outcome::failure(AssociationFailed);
        if (decision == SiteDecision::Always)
            connections.allowSite(name, site);
    }

    // Read only now: the records may have changed while the user was asked. As many of the best as fit in one
    // message go; the size counted is the answer's as handle() seals it, the count with room for any number.
    QJsonObject fields{{QStringLiteral("count"), 9999999},
                       {QStringLiteral("entries"), QJsonArray()},
                       {QStringLiteral("id"), name},
                       {QStringLiteral("hash"), connections.vaultHash()},
                       {QStringLiteral("action"), QStringLiteral("get-logins")},
                       {QStringLiteral("version"), protocolVersion()},
                       {QStringLiteral("success"), QStringLiteral("true")},
                       {QStringLiteral("nonce"), QString(qsizetype(crypto_box_NONCEBYTES) / 3 * 4, QLatin1Char('A'))}};
    qsizetype answerBytes = QJsonDocument(fields).toJson(QJsonDocument::Compact).size();
    QJsonArray entries;
    matchingLogins(m_store.query(), *page, [&](const BrowserLogin& login) {
        const QJsonObject entry{{QStringLiteral("login"), login.login},
                                {QStringLiteral("name"), login.name},
                                {QStringLiteral("password"), login.password},
                                {QStringLiteral("uuid"), loginUuid(login.id)}};
        // With the comma before it.
        const qsizetype entryBytes = QJsonDocument(entry).toJson(QJsonDocument::Compact).size() + 1;
        if (answerBytes + entryBytes > SealedAnswerLimit)
            return false;
        answerBytes += entryBytes;
        entries.append(entry);
        return true;
    });
    if (entries.isEmpty())
        return Outcome::failure(NoLogins);
    markUsedUnlessBusy(connections, name);
    return Outcome::success({{QStringLiteral("count"), entries.size()},
                             {QStringLiteral("entries"), entries},
                             {QStringLiteral("id"), name},
                             {QStringLiteral("hash"), fields.value(QStringLiteral("hash"))}});
}

BrowserHost::Outcome BrowserHost::saveLogin(BrowserSession& session, const QJsonObject& message)
{
    const QString name = message.value(QStringLiteral("id")).toString();
    if (!isStillAssociated(session, name))
        return Outcome::failure(AssociationFailed);
    const QString url = message.value(QStringLiteral("url")).toString();
    const std::optional<SiteAddress> page = pageAddress(url);
    if (!page)
        return Outcome::failure(NoUrl);
    const QString login = message.value(QStringLiteral("login")).toString();
    const QString password = message.value(QStringLiteral("password")).toString();

    const QString uuid = message.value(QStringLiteral("uuid")).toString();
    const bool update = !uuid.isEmpty();
    const qint64 id = update ? loginIdFromUuid(uuid) : 0;
    // A page may change only a record it would be offered, whatever uuid it names.
    if (update && (id == 0 || !isLoginOffered(m_store.query(), *page, id)))
        return Outcome::failure(NoLogins);

    // The web record's columns by the editor's rows they fill.
    const std::vector<EditorRow>& rows = recordKindInfo(browserRecordKind()).editorRows;
    const auto column = [&rows](EditField field) { return rows.at(std::size_t(field)).column; };
    Record record;
    if (update) {
        record = m_store.load(browserRecordKind(), id);
    } else {
        record.kind = recordKindWord(browserRecordKind());
        record.values.insert(column(EditField::Name), QUrl::fromAce(page->host.toLatin1()));
        // Without the query and fragment, which may carry a session's token.
        record.values.insert(
            column(EditField::UrlCardTypeOrIban),
            QUrl(url.trimmed()).adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString());
        record.values.insert(column(EditField::User), login);
    }
    record.values.insert(column(EditField::Pass), password);
    if (const std::optional<EditCheckFailure> failure = checkEditValues(browserRecordKind(), record, password)) {
        m_user.showMessage(failure->message);
        return Outcome::failure(Denied, failure->message);
    }

    BrowserSave save;
    save.connectionName = name;
    save.site = siteForDisplay(*page);
    save.recordName = record.values.value(column(EditField::Name)).toString();
    save.login = update ? record.values.value(column(EditField::User)).toString() : login;
    save.update = update;
    if (!m_user.confirmSave(save))
        return Outcome::failure(Denied);
    if (!needsVault())
        return Outcome::failure(VaultNotOpen);
    // The user said yes: from here on, a failure is theirs to read, as in the editor.
    try {
        // The connection, or the record's address, may have changed while the user was asked.
        if (!isStillAssociated(session, name))
            return Outcome::failure(AssociationFailed);
        if (update) {
            if (!isLoginOffered(m_store.query(), *page, id))
                return Outcome::failure(NoLogins);
            // What the user edited meanwhile stays; only the password is the browser's.
            record = m_store.load(browserRecordKind(), id);
            record.values.insert(column(EditField::Pass), password);
        }
        m_store.store(update ? ActionEdit : ActionAdd, id, record);
    } catch (const AppError& e) {
        const QString text = saveFailureMessage(e.message());
        m_user.showMessage(text);
        // A vault held by another program is worth another try, not a refusal.
        if (isBusy(e))
            return Outcome::failure(VaultBusy, vaultBusyMessage());
        return Outcome::failure(Denied, text);
    }
    BrowserConnections connections(m_store.connection(), m_store.query());
    markUsedUnlessBusy(connections, name);
    // The extension reads "success" here as saved.
    return Outcome::success({{QStringLiteral("error"), QStringLiteral("success")},
                             {QStringLiteral("id"), name},
                             {QStringLiteral("hash"), connections.vaultHash()}});
}

bool BrowserHost::isStillAssociated(BrowserSession& session, const QString& name)
{
    const auto known = session.associated.constFind(name);
    if (known == session.associated.cend())
        return false;
    BrowserConnections connections(m_store.connection(), m_store.query());
    if (connections.contains(name, known.value()))
        return true;
    session.associated.erase(known);
    return false;
}

BrowserHost::Outcome BrowserHost::generatePassword()
{
    const QString password = hints::generatePassword(hints::GeneratorOptions{}, WebPasswordLimit);
    if (password.isEmpty())
        return Outcome::failure(UnknownError);
    // The extension fills `password` from a host of 2.7.0 or later, which this one answers as; it would
    // take the older `entries` list first if that were there too.
    return Outcome::success({{QStringLiteral("password"), password}});
}

BrowserHost::Outcome BrowserHost::lockDatabase()
{
    if (!m_unlocked)
        return Outcome::failure(VaultNotOpen);
    m_user.lockVault();
    return Outcome::success({});
}

} // namespace browser
