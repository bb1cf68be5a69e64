// The browser extension's host, spoken to by a client written here with libsodium, as the extension
// speaks it: the key exchange, sealed requests, the user's decisions and a small vault of web records.
#include "browser/browserconnections.h"
#include "browser/browserhost.h"
#include "browser/browserlogins.h"
#include "browser/browsersocket.h"
#include "common/browsertestclient.h"
#include "common/coretestsupport.h"
#include "records/editrules.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"
#include "vault/vaultrestore.h"
#include "vault/vaultschema.h"

#include <sodium.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <deque>
#include <memory>

using namespace browser;

namespace {

// The user, answering from a script and noting what was asked.
class ScriptedUser : public BrowserUser
{
public:
    // An empty optional stands for the user's No, a value for Yes under that name. The host may
    // still change the name before it keeps it, as it does for a second browser called "Work
    // laptop".
    std::optional<QString> connectionName = QStringLiteral("Test Firefox");
    SiteDecision siteDecision = SiteDecision::Once;
    bool saveConfirmed = true;

    // These lists grow before the hook below runs, so a question counts as asked even when the
    // vault is locked or the connection removed while it is open.
    QStringList connectionsAsked;
    QStringList sitesAsked;
    QList<BrowserSave> savesAsked;
    QStringList messages;
    int loginBroughtForward = 0;
    int lockAsked = 0;
    // Runs while the user is asked anything, as other events do while a question is open.
    std::function<void()> whileAsked;

    // The order matters to the tests: the question is noted first, then the hook plays the events
    // that arrive meanwhile, and the scripted answer is read last. A hook may therefore also
    // change the answer that is about to be given.
    std::optional<QString> allowConnection(const QString& defaultName) override
    {
        connectionsAsked << defaultName;
        if (whileAsked)
            whileAsked();
        return connectionName;
    }
    SiteDecision allowLogins(const QString& name, const QString& site) override
    {
        // Name and site are joined as "name|site", so one comparison checks both which browser
        // asked and for which site.
        sitesAsked << name + QLatin1Char('|') + site;
        if (whileAsked)
            whileAsked();
        return siteDecision;
    }
    bool confirmSave(const BrowserSave& save) override
    {
        savesAsked << save;
        if (whileAsked)
            whileAsked();
        return saveConfirmed;
    }
    void showMessage(const QString& text) override { messages << text; }
    void bringLoginForward() override { ++loginBroughtForward; }
    // This counts the request and locks nothing. A test that needs the vault locked afterwards has
    // to call the host's vaultLocked() itself.
    void lockVault() override { ++lockAsked; }
};

// The client speaking to the host of the test directly, as connection `connectionId`.
class TestClient : public BrowserTestClient
{
public:
    // The lambda keeps a reference to the host and a copy of the connection number. The host must
    // outlive any use of the client: a client made before m_host is replaced may not send again.
    // Two clients with the same number speak to the same session of the host.
    TestClient(BrowserHost& host, quint64 connectionId)
        : BrowserTestClient(
              [&host, connectionId](const QJsonObject& request) { return host.handle(connectionId, request); })
    {
    }
};

// Codes are compared as text because the answers carry them as JSON strings. An answer without the
// field gives an empty string, which equals none of the codes, so a request that succeeded by
// mistake also fails the comparison.
QString errorCode(const QJsonObject& answer)
{
    return answer.value("errorCode").toString();
}

// The order of the answer is kept, since the tests of the ranking depend on it. An answer without
// entries, such as an error, gives an empty list.
QStringList entryNames(const QJsonObject& answer)
{
    QStringList names;
    for (const QJsonValue& entry : answer.value("entries").toArray())
        names << entry.toObject().value("name").toString();
    return names;
}

} // namespace

// QTest's data columns hold their values as QVariant, which needs the enum known as a meta type.
// The macro has to stand outside any namespace and before the first addColumn or QFETCH that uses
// the type.
Q_DECLARE_METATYPE(browser::SiteDecision)

class TstBrowserHost : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init() and cleanup() around each test function, and again around each row of a
    // data-driven one, so no row sees the records, permissions or sessions of the row before.
    void init();
    void cleanup();

    void keyExchangeAnswersTheHostsKeyAndTheNonceIncremented();
    void requestBeforeTheKeyExchangeIsRefused();
    void lowOrderKeyIsRefusedAtTheKeyExchange_data();
    void lowOrderKeyIsRefusedAtTheKeyExchange();
    void messageUnderAnotherKeyDoesNotDecrypt();
    void badOrReusedNonceIsRefused_data();
    void badOrReusedNonceIsRefused();
    void emptyOrUnknownRequestIsRefused();
    void allowedBrowserIsKeptInTheVault();
    void deniedBrowserIsNotKept();
    void databaseHashIsStableAndTheSameForEveryConnection();
    void loginsAreOfferedBestFirst();
    void siteDecisionIsAskedBeforeAnythingIsSent_data();
    void siteDecisionIsAskedBeforeAnythingIsSent();
    void loginsNeedAStoredKeyAURLAndAMatch();
    void savedLoginBecomesAWebRecordAfterConfirmation();
    void declinedSaveWritesNothing();
    void passwordUpdateChangesOnlyThatRecord();
    void passwordUpdateOnlyForARecordThePageIsOffered_data();
    void passwordUpdateOnlyForARecordThePageIsOffered();
    void recordEditedWhileAskedKeepsTheEdit();
    void duplicateSaveIsRefusedWithTheEditorsMessage();
    void lockedVaultAnswersNothingAndBringsTheLoginForwardOnce();
    void vaultLockedWhileAskingGivesNothing();
    void connectionGoneWhileAskingIsAnsweredSafely();
    void lockAndUnlockAreAnnouncedToEveryConnection();
    void browserCanLockTheVault();
    void generatedPasswordComesFromOurGenerator();
    void removedConnectionLosesItsSites();
    void removedConnectionCanDoNothingMoreInAnOpenSession();
    void vaultWithoutTheBrowserTablesStillOpens();
    void vaultHeldByAnotherProgramIsAnsweredAtOnceAsBusy();
    void vaultTakenWhileTheUserIsAskedIsAnsweredAsBusy();
    void manyFittingRecordsAreAnsweredNearestFirstWithinOneMessage();

private:
    qint64 addWeb(const QString& name, const QString& url, const QString& user, const QString& password,
                  const QString& email = {});
    QJsonObject associated(TestClient& client);

    // The query, the store and the host are built from objects declared above them. init() builds
    // downwards and cleanup() takes apart from the host up, so that nothing outlives what it works
    // on.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VaultConnection> m_db;
    std::unique_ptr<VaultQuery> m_query;
    std::unique_ptr<RecordStore> m_store;
    std::unique_ptr<ScriptedUser> m_user;
    std::unique_ptr<BrowserHost> m_host;
    // What the host sends of its own accord, without a request, lands here with the number of the
    // connection it was meant for, in the order of sending.
    QList<std::pair<quint64, QJsonObject>> m_sent;
};

void TstBrowserHost::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<VaultConnection>();
    m_query = std::make_unique<VaultQuery>(*m_db);
    m_store = std::make_unique<RecordStore>(*m_db, *m_query);
    // A plain vault with the real schema: the host does not depend on the encryption.
    m_db->setDatabase(m_dir->filePath(QStringLiteral("LOCKETTE.DB3")));
    // SQLite then does not wait for the disk at each commit. That could cost data only if the
    // system itself went down, which does not matter for a file in a temporary directory, and the
    // many small commits become much quicker.
    m_db->execute("PRAGMA synchronous = OFF");
    // The whole schema a vault opened now has, the browsers' tables with the later additions.
    makeMissingSchema(*m_query);
    m_user = std::make_unique<ScriptedUser>();
    m_sent.clear();
    // The callback writes into m_sent through `this`, so the host has to be gone before the test
    // object is. cleanup() resets it first.
    m_host = std::make_unique<BrowserHost>(*m_store, *m_user, [this](quint64 connectionId, const QJsonObject& message) {
        m_sent.append({connectionId, message});
    });
    // A host starts out locked and would answer code 1 to requests that need the vault, so it is
    // told of the unlock here. The list is cleared once more afterwards, so that a test finds in
    // it only what its own steps caused.
    m_host->vaultUnlocked();
    m_sent.clear();
}

// The host goes first because it uses the store and the user, then the store, the query and the
// connection. The directory goes last: its database file must be closed by then, as some systems
// refuse to delete an open file.
void TstBrowserHost::cleanup()
{
    m_host.reset();
    m_user.reset();
    m_store.reset();
    m_query.reset();
    m_db.reset();
    m_dir.reset();
}

// The row list does not follow the order of the parameters: the e-mail comes before the user name,
// and the password fills two rows in succession. The returned number is the new record's ID, which
// loginUuid() turns into the uuid a browser would send.
qint64 TstBrowserHost::addWeb(const QString& name, const QString& url, const QString& user, const QString& password,
                              const QString& email)
{
    return m_store->store(ActionAdd, 0,
                          recordFromRows(RecordKind::Web, {name, url, email, user, password, password, QString()}));
}

// The keys have to be exchanged first, because the associate request is already sealed with them.
// The answer holds the kept name under "id", or an error code if the user or the host refused. A
// successful call adds one entry to connectionsAsked, which later counts have to include.
QJsonObject TstBrowserHost::associated(TestClient& client)
{
    client.exchangeKeys();
    return client.associate();
}

void TstBrowserHost::keyExchangeAnswersTheHostsKeyAndTheNonceIncremented()
{
    TestClient client(*m_host, 1);
    // A nonce whose first byte overflows: the increment carries into the next, as libsodium counts.
    QByteArray nonce(crypto_box_NONCEBYTES, '\0');
    nonce[0] = char(0xff);
    const QJsonObject answer = client.exchangeKeys(nonce);
    QCOMPARE(answer.value("action").toString(), QStringLiteral("change-public-keys"));
    QCOMPARE(answer.value("success").toString(), QStringLiteral("true"));
    QCOMPARE(answer.value("version").toString(), QStringLiteral("2.7.4"));
    // libsodium counts a nonce as a little-endian number. The bytes ff 00 00 … are 255, and one
    // more is 256, written 00 01 00 …, so the first byte falls back to zero and the second becomes
    // 1.
    QByteArray expected(crypto_box_NONCEBYTES, '\0');
    expected[1] = 1;
    QCOMPARE(answer.value("nonce").toString(), QString::fromLatin1(expected.toBase64()));
    QCOMPARE(QByteArray::fromBase64(answer.value("publicKey").toString().toLatin1()).size(),
             qsizetype(crypto_box_PUBLICKEYBYTES));

    // Every later answer is sealed with the exchanged keys.
    const QJsonObject hash = client.ask("get-databasehash");
    QCOMPARE(hash.value("success").toString(), QStringLiteral("true"));
    QCOMPARE(hash.value("hash").toString().size(), 64);

    // Another connection gets keys of its own.
    TestClient other(*m_host, 2);
    // Keys shared between connections would let one session open what was sealed for another, so
    // the two public keys must differ.
    QVERIFY(other.exchangeKeys().value("publicKey") != answer.value("publicKey"));
}

void TstBrowserHost::requestBeforeTheKeyExchangeIsRefused()
{
    TestClient client(*m_host, 1);
    const QJsonObject answer = client.ask("get-databasehash");
    // Code 3 is what a connection without a session gets. The same code comes back after a refused
    // key exchange and after forget(), which is how other tests here show that no session is left.
    QCOMPARE(errorCode(answer), QStringLiteral("3"));
    QCOMPARE(answer.value("action").toString(), QStringLiteral("get-databasehash"));
    QVERIFY(!answer.value("error").toString().isEmpty());
    // A key exchange without a key is refused the same way.
    QCOMPARE(errorCode(m_host->handle(1, {{"action", "change-public-keys"}, {"nonce", "AAAA"}})), QStringLiteral("3"));
}

// With a key of low order, the X25519 exchange gives the same all-zero result whatever the host's
// secret key is. The messages would then be sealed with something anybody can work out, so such
// keys must be turned away before a session exists.
void TstBrowserHost::lowOrderKeyIsRefusedAtTheKeyExchange_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("all zeros") << QByteArray(crypto_box_PUBLICKEYBYTES, '\0');
    QByteArray one(crypto_box_PUBLICKEYBYTES, '\0');
    one[0] = 1;
    QTest::newRow("one") << one;
    // p - 1, a point of order 2.
    QByteArray orderTwo(crypto_box_PUBLICKEYBYTES, char(0xff));
    // The number is stored lowest byte first. The prime is 2^255 - 19, whose lowest byte is 0x100
    // - 19 = 0xed, so one less gives 0xec. The top byte is 0x7f because bit 255 is clear, and the
    // bytes between stay 0xff.
    orderTwo[0] = char(0xec);
    orderTwo[31] = char(0x7f);
    QTest::newRow("order two") << orderTwo;
    QTest::newRow("order eight") << QByteArray::fromHex(
        "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800");
}

void TstBrowserHost::lowOrderKeyIsRefusedAtTheKeyExchange()
{
    QFETCH(QByteArray, key);
    const QJsonObject answer = m_host->handle(1, {{"action", "change-public-keys"},
                                                  {"publicKey", QString::fromLatin1(key.toBase64())},
                                                  {"nonce", QString::fromLatin1(randomBytes(24).toBase64())},
                                                  {"clientID", "client-1"}});
    // A malformed exchange without any key gets code 3, but a key of the right length that cannot
    // be used gets 9.
    QCOMPARE(errorCode(answer), QStringLiteral("9"));
    QVERIFY(!answer.contains("publicKey"));
    // This client has the same connection number and has exchanged nothing. Code 3 shows that the
    // refused exchange left no half-made session behind.
    QCOMPARE(errorCode(TestClient(*m_host, 1).ask("get-databasehash")), QStringLiteral("3"));

    // The same connection exchanges proper keys afterwards.
    TestClient client(*m_host, 1);
    QCOMPARE(client.exchangeKeys().value("success").toString(), QStringLiteral("true"));
    QCOMPARE(client.ask("get-databasehash").value("success").toString(), QStringLiteral("true"));
}

void TstBrowserHost::messageUnderAnotherKeyDoesNotDecrypt()
{
    addWeb("Mail", "https://mail.example.com", "me", "secret");
    TestClient client(*m_host, 1);
    client.exchangeKeys();
    QByteArray otherPublic(crypto_box_PUBLICKEYBYTES, '\0');
    QByteArray otherSecret(crypto_box_SECRETKEYBYTES, '\0');
    // libsodium makes both halves together. The secret half is never used; the public one only has
    // to be a valid key that is not the host's.
    crypto_box_keypair(reinterpret_cast<unsigned char*>(otherPublic.data()),
                       reinterpret_cast<unsigned char*>(otherSecret.data()));
    const QByteArray nonce = randomBytes(crypto_box_NONCEBYTES);
    // The request is sealed with otherPublic in place of the host's public key, so the shared key
    // differs and the check that crypto_box makes on opening fails. The envelope, action and nonce
    // are in order, which leaves the key as the cause of code 4.
    const QJsonObject answer = m_host->handle(1, client.request("get-databasehash", {}, nonce, otherPublic));
    QCOMPARE(errorCode(answer), QStringLiteral("4"));
    QVERIFY(!answer.contains("message"));
    // The session still works with its own key.
    QCOMPARE(client.ask("get-databasehash").value("success").toString(), QStringLiteral("true"));
}

// A nonce must be exactly 24 bytes once decoded. The first two rows are proper base64 of 16 and 32
// bytes, so the length itself has to be checked; the last row puts an empty string in the
// envelope.
void TstBrowserHost::badOrReusedNonceIsRefused_data()
{
    QTest::addColumn<QString>("nonce");
    QTest::newRow("too short") << QString::fromLatin1(QByteArray(16, 'n').toBase64());
    QTest::newRow("too long") << QString::fromLatin1(QByteArray(32, 'n').toBase64());
    QTest::newRow("not base64") << QStringLiteral("!!!!not-base64!!!!!!!!!!!!!!!!!!");
    QTest::newRow("missing") << QString();
}

void TstBrowserHost::badOrReusedNonceIsRefused()
{
    QFETCH(QString, nonce);
    TestClient client(*m_host, 1);
    client.exchangeKeys();
    // The message is sealed with a good nonce first, and then the nonce on the envelope alone is
    // replaced. Everything else about the request stays as the host expects it.
    QJsonObject request = client.request("get-databasehash", {}, randomBytes(crypto_box_NONCEBYTES));
    request.insert("nonce", nonce);
    QCOMPARE(errorCode(m_host->handle(1, request)), QStringLiteral("4"));

    // A request played again, nonce and all, is refused the second time.
    const QByteArray used = randomBytes(crypto_box_NONCEBYTES);
    const QJsonObject again = client.request("get-databasehash", {}, used);
    // The first delivery has to succeed, otherwise the refusal of the second would prove nothing
    // about the reuse. Both calls pass the same object, so the sealed bytes are identical too.
    QVERIFY(!m_host->handle(1, again).contains("errorCode"));
    QCOMPARE(errorCode(m_host->handle(1, again)), QStringLiteral("4"));
}

void TstBrowserHost::emptyOrUnknownRequestIsRefused()
{
    TestClient client(*m_host, 1);
    client.exchangeKeys();
    // Code 13 covers a request with nothing to act on: an empty object, or an envelope from which
    // the sealed message was removed. Code 12 is for an action that is unknown or does not agree
    // with the sealed one.
    QCOMPARE(errorCode(m_host->handle(1, {})), QStringLiteral("13"));
    QJsonObject withoutMessage = client.request("get-databasehash", {}, randomBytes(crypto_box_NONCEBYTES));
    withoutMessage.remove("message");
    QCOMPARE(errorCode(m_host->handle(1, withoutMessage)), QStringLiteral("13"));
    QCOMPARE(errorCode(client.ask("get-database-groups")), QStringLiteral("12"));
    // The sealed action must be the one on the envelope.
    const QByteArray nonce = randomBytes(crypto_box_NONCEBYTES);
    QJsonObject swapped = client.request("get-logins", {}, nonce);
    // The action on the envelope lies outside the sealed message, so it can be changed without
    // breaking the seal. Comparing it with the one inside ties the two together; here get-logins
    // is sealed and get-databasehash is written outside, which gives 12.
    swapped.insert("action", "get-databasehash");
    QCOMPARE(errorCode(m_host->handle(1, swapped)), QStringLiteral("12"));
    // An error answer carries the request's ID, so that the extension can match it.
    QJsonObject withId = client.request("get-database-groups", {}, randomBytes(crypto_box_NONCEBYTES));
    withId.insert("requestID", "abc123");
    QCOMPARE(m_host->handle(1, withId).value("requestID").toString(), QStringLiteral("abc123"));
}

void TstBrowserHost::allowedBrowserIsKeptInTheVault()
{
    m_user->connectionName = QStringLiteral("Work laptop");
    TestClient client(*m_host, 1);
    const QJsonObject answer = associated(client);
    QCOMPARE(answer.value("success").toString(), QStringLiteral("true"));
    QCOMPARE(answer.value("id").toString(), QStringLiteral("Work laptop"));
    QCOMPARE(answer.value("hash").toString(), client.ask("get-databasehash").value("hash").toString());
    QCOMPARE(m_user->connectionsAsked.size(), 1);
    QVERIFY(m_user->connectionsAsked.first().startsWith(QStringLiteral("Firefox on ")));

    // Another session of the same extension proves itself with its identification key.
    TestClient later(*m_host, 2);
    later.exchangeKeys();
    // The later client has session keys of its own and takes over the identification key alone.
    // This is what links a new session to a connection that was kept earlier.
    later.identityKey = client.identityKey;
    QCOMPARE(later.ask("test-associate", {{"id", "Work laptop"}, {"key", later.identityKey}}).value("success"),
             QJsonValue("true"));
    // Name and key are checked as a pair. The right name with another key gives 8, and so does the
    // right key with a name that was never kept.
    QCOMPARE(errorCode(later.ask("test-associate", {{"id", "Work laptop"}, {"key", later.publicKey()}})),
             QStringLiteral("8"));
    QCOMPARE(errorCode(later.ask("test-associate", {{"id", "Home"}, {"key", later.identityKey}})), QStringLiteral("8"));

    // A second browser given the same name keeps its own.
    TestClient second(*m_host, 3);
    // Requests refer to a connection by its name, so two must not share one. The second asks for
    // "Work laptop", finds it taken, and is told in its answer the name it has to use from now on.
    QCOMPARE(associated(second).value("id").toString(), QStringLiteral("Work laptop (2)"));

    BrowserConnections connections(*m_db, *m_query);
    const std::vector<BrowserConnection> listed = connections.list();
    QCOMPARE(listed.size(), std::size_t(2));
    QCOMPARE(listed.front().name, QStringLiteral("Work laptop"));
    QVERIFY(!listed.front().created.isEmpty());
    // The first connection has passed a test-associate since it was kept, and that fills its last
    // use. The second was only just allowed, and being allowed does not count as a use.
    QVERIFY(!listed.front().lastUsed.isEmpty());
    QVERIFY(listed.back().lastUsed.isEmpty());
}

void TstBrowserHost::deniedBrowserIsNotKept()
{
    m_user->connectionName.reset();
    TestClient client(*m_host, 1);
    QCOMPARE(errorCode(associated(client)), QStringLiteral("6"));
    // An associate that names another session's key is no association either, and nobody is asked.
    m_user->connectionName = QStringLiteral("Test Firefox");
    QCOMPARE(errorCode(
                 client.ask("associate", {{"key", TestClient(*m_host, 9).publicKey()}, {"idKey", client.identityKey}})),
             QStringLiteral("8"));
    QCOMPARE(m_user->connectionsAsked.size(), 1);
    QVERIFY(BrowserConnections(*m_db, *m_query).list().empty());
}

void TstBrowserHost::databaseHashIsStableAndTheSameForEveryConnection()
{
    TestClient first(*m_host, 1);
    first.exchangeKeys();
    const QString hash = first.ask("get-databasehash").value("hash").toString();
    QVERIFY(!hash.isEmpty());
    // A new host on the same vault, as after Lockette starts again.
    m_host = std::make_unique<BrowserHost>(*m_store, *m_user);
    m_host->vaultUnlocked();
    TestClient second(*m_host, 1);
    second.exchangeKeys();
    QCOMPARE(second.ask("get-databasehash").value("hash").toString(), hash);
}

void TstBrowserHost::loginsAreOfferedBestFirst()
{
    addWeb("Parent", "https://example.com", "parent-user", "p1");
    const qint64 exact = addWeb("Exact", "https://login.example.com/signin", "", "p2", "me@example.com");
    // The record's plain http does not keep it from an https page. It stands before "Exact"
    // because both are on the page's own host and then the name decides.
    addWeb("Also exact", "http://login.example.com", "other", "p3");
    // These two look similar and must not fit. The first merely begins with the page's domain and
    // really belongs to evil.net; the second ends in the same letters but has no dot in front of
    // them, so it is another domain.
    addWeb("Evil", "https://example.com.evil.net", "x", "x");
    addWeb("Bad", "https://badexample.com", "x", "x");
    // An address with a port of its own does not fit a page on the default one: the page is on
    // 443, this record on 8443 and the next on 80. "Also exact" is http as well but names no port.
    addWeb("Port", "https://login.example.com:8443", "x", "x");
    addWeb("Http only", "http://example.com:80", "x", "x");

    TestClient client(*m_host, 1);
    const QString name = associated(client).value("id").toString();
    const QJsonObject answer = client.logins("https://login.example.com/form", name);
    QCOMPARE(answer.value("success").toString(), QStringLiteral("true"));
    QCOMPARE(entryNames(answer), (QStringList{"Also exact", "Exact", "Parent"}));
    QCOMPARE(answer.value("count").toInt(), 3);
    const QJsonObject entry = answer.value("entries").toArray().at(1).toObject();
    // The e-mail stands in for an empty user name.
    QCOMPARE(entry.value("login").toString(), QStringLiteral("me@example.com"));
    QCOMPARE(entry.value("password").toString(), QStringLiteral("p2"));
    QCOMPARE(loginIdFromUuid(entry.value("uuid").toString()), exact);
    // The user is asked about scheme and host, without the path /form, and once for the whole
    // answer, not once for each of the three records.
    QCOMPARE(m_user->sitesAsked, QStringList{name + "|https://login.example.com"});
}

// The last column counts the questions after two equal requests. Always is remembered, so the
// second request asks nothing: 1. Once and Deny are not remembered, so both requests ask: 2.
void TstBrowserHost::siteDecisionIsAskedBeforeAnythingIsSent_data()
{
    QTest::addColumn<SiteDecision>("decision");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<int>("questionsAfterTwoRequests");
    QTest::newRow("allow once asks every time") << SiteDecision::Once << true << 2;
    QTest::newRow("always allow asks once") << SiteDecision::Always << true << 1;
    QTest::newRow("deny sends nothing") << SiteDecision::Deny << false << 2;
}

void TstBrowserHost::siteDecisionIsAskedBeforeAnythingIsSent()
{
    QFETCH(SiteDecision, decision);
    QFETCH(bool, sent);
    QFETCH(int, questionsAfterTwoRequests);
    addWeb("Mail", "mail.example.com", "me", "secret");
    addWeb("Shop", "shop.example.org", "me", "other");
    m_user->siteDecision = decision;
    TestClient client(*m_host, 1);
    const QString name = associated(client).value("id").toString();

    for (int i = 0; i < 2; ++i) {
        const QJsonObject answer = client.logins("https://mail.example.com/", name);
        QCOMPARE(answer.contains("entries"), sent);
        if (!sent) {
            QCOMPARE(errorCode(answer), QStringLiteral("6"));
            QVERIFY(!QJsonDocument(answer).toJson().contains("secret"));
        }
    }
    QCOMPARE(m_user->sitesAsked.size(), questionsAfterTwoRequests);

    // The decision holds for that site alone.
    m_user->siteDecision = SiteDecision::Deny;
    QCOMPARE(errorCode(client.logins("https://shop.example.org/", name)), QStringLiteral("6"));
    QCOMPARE(m_user->sitesAsked.size(), questionsAfterTwoRequests + 1);
}

void TstBrowserHost::loginsNeedAStoredKeyAURLAndAMatch()
{
    addWeb("Mail", "mail.example.com", "me", "secret");
    TestClient client(*m_host, 1);
    const QString name = associated(client).value("id").toString();
    // The four refusals are different cases: no record fits the page (15), the address is empty
    // (14), the name was never kept (8), and no name and key were sent at all (8).
    QCOMPARE(errorCode(client.logins("https://other.example.net/", name)), QStringLiteral("15"));
    QCOMPARE(errorCode(client.logins("", name)), QStringLiteral("14"));
    QCOMPARE(errorCode(client.logins("https://mail.example.com/", "Someone else")), QStringLiteral("8"));
    QCOMPARE(errorCode(client.ask("get-logins", {{"url", "https://mail.example.com/"}})), QStringLiteral("8"));
    // Nobody was asked about a site it would get nothing from, nor for a browser it is not.
    QVERIFY(m_user->sitesAsked.isEmpty());
}

void TstBrowserHost::savedLoginBecomesAWebRecordAfterConfirmation()
{
    TestClient client(*m_host, 1);
    const QString name = associated(client).value("id").toString();
    // Without a uuid the request means a new record. The query, with its session number, and the
    // fragment must not end up in the vault: the stored address stops at /login, and the record is
    // named after the host.
    const QJsonObject answer = client.ask("set-login", {{"url", "https://shop.example.org/login?session=42#top"},
                                                        {"submitUrl", "https://shop.example.org/login"},
                                                        {"id", name},
                                                        {"login", "buyer"},
                                                        {"password", "n3w-Secret"}});
    QCOMPARE(answer.value("success").toString(), QStringLiteral("true"));
    QCOMPARE(answer.value("error").toString(), QStringLiteral("success"));
    QCOMPARE(m_user->savesAsked.size(), 1);
    QCOMPARE(m_user->savesAsked.first().update, false);
    QCOMPARE(m_user->savesAsked.first().recordName, QStringLiteral("shop.example.org"));

    const std::vector<RecordListEntry> records = m_store->list(RecordKind::Web);
    QCOMPARE(records.size(), std::size_t(1));
    // rowsOfRecord() lays the loaded record out as the editor's rows, so its fields are picked by
    // EditField and not by column name.
    const QStringList stored = rowsOfRecord(RecordKind::Web, m_store->load(RecordKind::Web, records.front().id));
    QCOMPARE(stored.at(int(EditField::Name)), QStringLiteral("shop.example.org"));
    QCOMPARE(stored.at(int(EditField::UrlCardTypeOrIban)), QStringLiteral("https://shop.example.org/login"));
    QCOMPARE(stored.at(int(EditField::User)), QStringLiteral("buyer"));
    QCOMPARE(stored.at(int(EditField::Pass)), QStringLiteral("n3w-Secret"));

    // A session that never showed its key saves nothing.
    TestClient stranger(*m_host, 2);
    stranger.exchangeKeys();
    QCOMPARE(errorCode(stranger.ask("set-login",
                                    {{"url", "https://x.example/"}, {"id", name}, {"login", "a"}, {"password", "b"}})),
             QStringLiteral("8"));
    QCOMPARE(m_store->list(RecordKind::Web).size(), std::size_t(1));
}

void TstBrowserHost::declinedSaveWritesNothing()
{
    m_user->saveConfirmed = false;
    TestClient client(*m_host, 1);
    const QString name = associated(client).value("id").toString();
    // Code 6 is the user's No, here as with a refused connection or site. The empty list below
    // shows that nothing was written before the question was answered.
    QCOMPARE(
        errorCode(client.ask(
            "set-login", {{"url", "https://shop.example.org/"}, {"id", name}, {"login", "buyer"}, {"password", "pw"}})),
        QStringLiteral("6"));
    QVERIFY(m_store->list(RecordKind::Web).empty());
}

void TstBrowserHost::passwordUpdateChangesOnlyThatRecord()
{
    const qint64 mail = addWeb("Mail", "mail.example.com", "me", "old");
    const qint64 other = addWeb("Other", "mail.example.com", "you", "keep");
    TestClient client(*m_host, 1);
    const QString name = associated(client).value("id").toString();
    // The uuid makes this a change of an existing record. The same request is sent twice, once
    // declined and once confirmed, so the user's answer is all that differs between the two
    // results.
    const QJsonObject update{{"url", "https://mail.example.com/"},
                             {"id", name},
                             {"login", "me"},
                             {"password", "new"},
                             {"uuid", loginUuid(mail)}};

    m_user->saveConfirmed = false;
    QCOMPARE(errorCode(client.ask("set-login", update)), QStringLiteral("6"));
    QCOMPARE(m_store->columnText(RecordKind::Web, mail, "PASS"), QStringLiteral("old"));

    m_user->saveConfirmed = true;
    QCOMPARE(client.ask("set-login", update).value("success").toString(), QStringLiteral("true"));
    QCOMPARE(m_user->savesAsked.last().update, true);
    QCOMPARE(m_user->savesAsked.last().recordName, QStringLiteral("Mail"));
    QCOMPARE(m_store->columnText(RecordKind::Web, mail, "PASS"), QStringLiteral("new"));
    QCOMPARE(m_store->columnText(RecordKind::Web, mail, "USER"), QStringLiteral("me"));
    QCOMPARE(m_store->columnText(RecordKind::Web, other, "PASS"), QStringLiteral("keep"));
    QCOMPARE(m_store->list(RecordKind::Web).size(), std::size_t(2));

    // A uuid that names no record updates nothing.
    QJsonObject gone = update;
    // The vault holds two records, so 999 names none of them. The request is refused with 15 and
    // does not fall back to adding a new record.
    gone.insert("uuid", loginUuid(999));
    QCOMPARE(errorCode(client.ask("set-login", gone)), QStringLiteral("15"));
}

// Changing a password is open only to a page the record would be offered on, by the same rule as get-logins;
// elsewhere the uuid names no login, and nobody is asked.
void TstBrowserHost::passwordUpdateOnlyForARecordThePageIsOffered_data()
{
    QTest::addColumn<QString>("recordUrl");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("changed");
    QTest::newRow("the record's own site") << "https://bank.example.com"
                                           << "https://bank.example.com/login" << true;
    QTest::newRow("a page under the record's host") << "https://example.com"
                                                    << "https://www.example.com/" << true;
    QTest::newRow("another site") << "https://bank.example.com"
                                  << "https://evil.test/login" << false;
    QTest::newRow("a look-alike") << "https://bank.example.com"
                                  << "https://bank.example.com.evil.test/" << false;
    QTest::newRow("a sibling") << "https://bank.example.com"
                               << "https://mail.example.com/" << false;
    // The rule works one way. A record kept for plain http is offered on the https page, but one
    // kept for https is not open to a page that came over an unencrypted connection.
    QTest::newRow("plain http for an https record") << "https://bank.example.com"
                                                    << "http://bank.example.com/" << false;
    QTest::newRow("under a public suffix") << "https://github.io"
                                           << "https://attacker.github.io/" << false;
}

void TstBrowserHost::passwordUpdateOnlyForARecordThePageIsOffered()
{
    QFETCH(QString, recordUrl);
    QFETCH(QString, page);
    QFETCH(bool, changed);
    const qint64 bank = addWeb("Bank", recordUrl, "carol", "old");
    TestClient client(*m_host, 1);
    const QString name = associated(client).value("id").toString();
    const QJsonObject answer = client.ask(
        "set-login", {{"url", page}, {"id", name}, {"login", "carol"}, {"password", "new"}, {"uuid", loginUuid(bank)}});
    if (changed) {
        QCOMPARE(answer.value("success").toString(), QStringLiteral("true"));
        QCOMPARE(m_user->savesAsked.size(), 1);
    } else {
        // A page that does not fit gets the same code as a uuid naming no record, so it cannot
        // learn from the answer that the record exists. Neither a question nor a message reaches
        // the user.
        QCOMPARE(errorCode(answer), QStringLiteral("15"));
        QVERIFY(m_user->savesAsked.isEmpty());
        QVERIFY(m_user->messages.isEmpty());
    }
    QCOMPARE(m_store->columnText(RecordKind::Web, bank, "PASS"),
             changed ? QStringLiteral("new") : QStringLiteral("old"));
}

// The record as it is after the user's answer is the one changed: an edit made meanwhile stays, and a record
// moved to another address meanwhile is no longer the page's to change.
void TstBrowserHost::recordEditedWhileAskedKeepsTheEdit()
{
    const qint64 mail = addWeb("Mail", "mail.example.com", "me", "old");
    TestClient client(*m_host, 1);
    const QString name = associated(client).value("id").toString();
    const QJsonObject update{{"url", "https://mail.example.com/"},
                             {"id", name},
                             {"login", "me"},
                             {"password", "new"},
                             {"uuid", loginUuid(mail)}};

    // The hook runs inside confirmSave(), between the question and the write, and goes past the
    // store with plain SQL. The request still says "me", yet "me2" must survive: the update takes
    // the password from the request and leaves the user name as it now is.
    m_user->whileAsked = [this] { m_db->execute("update WEB set USER = 'me2' where NAME = 'Mail'"); };
    QCOMPARE(client.ask("set-login", update).value("success").toString(), QStringLiteral("true"));
    QCOMPARE(m_store->columnText(RecordKind::Web, mail, "USER"), QStringLiteral("me2"));
    QCOMPARE(m_store->columnText(RecordKind::Web, mail, "PASS"), QStringLiteral("new"));

    // The address fits when the question is put and no longer fits when it is answered. The fit
    // therefore has to be checked again after the Yes, and that second check gives 15.
    m_user->whileAsked = [this] {
        m_db->execute("update WEB set URL = 'https://other.example.net' where NAME = 'Mail'");
    };
    QCOMPARE(errorCode(client.ask("set-login", update)), QStringLiteral("15"));
    QCOMPARE(m_store->columnText(RecordKind::Web, mail, "PASS"), QStringLiteral("new"));
    QCOMPARE(m_store->columnText(RecordKind::Web, mail, "URL"), QStringLiteral("https://other.example.net"));
}

void TstBrowserHost::duplicateSaveIsRefusedWithTheEditorsMessage()
{
    addWeb("Shop", "https://shop.example.org/", "buyer", "pw");
    // A vault that keeps one record per address and user, so the store refuses the second as the
    // editor's save would.
    m_query->setSql(QStringLiteral("CREATE UNIQUE INDEX TESTWEBUNIQUE ON WEB (URL, USER)"));
    m_query->execute();
    m_query->close();
    TestClient client(*m_host, 1);
    const QString name = associated(client).value("id").toString();
    const QJsonObject answer = client.ask(
        "set-login", {{"url", "https://shop.example.org/"}, {"id", name}, {"login", "buyer"}, {"password", "pw"}});
    QCOMPARE(errorCode(answer), QStringLiteral("6"));
    // saveFailureMessage() turns SQLite's text into the editor's wording. The sample text names a
    // single column although the index has two; the message is the same.
    QCOMPARE(m_user->messages, QStringList{saveFailureMessage("UNIQUE constraint failed: WEB.URL")});
    QCOMPARE(m_user->messages.first(), QStringLiteral("Record already exists!"));
    QCOMPARE(m_store->list(RecordKind::Web).size(), std::size_t(1));
}

void TstBrowserHost::lockedVaultAnswersNothingAndBringsTheLoginForwardOnce()
{
    addWeb("Mail", "mail.example.com", "me", "secret");
    TestClient client(*m_host, 1);
    const QString name = associated(client).value("id").toString();
    m_host->vaultLocked();
    for (const QString& action :
         QStringList{"get-databasehash", "associate", "test-associate", "get-logins", "set-login"}) {
        // One message carries the fields of all five actions. Nothing is missing for any of them,
        // so the lock is the one reason left to refuse, and it has to win over every other check.
        const QJsonObject answer =
            client.ask(action, {{"url", "https://mail.example.com/"},
                                {"id", name},
                                {"key", client.identityKey},
                                {"keys", QJsonArray{QJsonObject{{"id", name}, {"key", client.identityKey}}}},
                                {"login", "me"},
                                {"password", "x"}});
        QVERIFY2(errorCode(answer) == QStringLiteral("1"), qPrintable(action));
    }
    // Five refused requests bring the login window forward once. The host notes that it has done
    // so until the next unlock, otherwise a browser that keeps asking would pull the window up
    // again and again. The one connection question counted below dates from before the lock.
    QCOMPARE(m_user->loginBroughtForward, 1);
    QCOMPARE(m_user->connectionsAsked.size(), 1);
    QVERIFY(m_user->sitesAsked.isEmpty());
    QVERIFY(m_user->savesAsked.isEmpty());
    // The password generator needs no records.
    QVERIFY(!client.ask("generate-password").value("password").toString().isEmpty());

    // After the next login, and the next lock, the login window comes forward again once.
    m_host->vaultUnlocked();
    QCOMPARE(client.logins("https://mail.example.com/", name).value("count").toInt(), 1);
    m_host->vaultLocked();
    QCOMPARE(errorCode(client.ask("get-databasehash")), QStringLiteral("1"));
    QCOMPARE(m_user->loginBroughtForward, 2);

    // A host made before the login starts locked.
    BrowserHost fresh(*m_store, *m_user);
    TestClient early(fresh, 1);
    early.exchangeKeys();
    QCOMPARE(errorCode(early.ask("get-databasehash")), QStringLiteral("1"));
}

void TstBrowserHost::vaultLockedWhileAskingGivesNothing()
{
    addWeb("Mail", "mail.example.com", "me", "secret");
    TestClient client(*m_host, 1);
    const QString name = associated(client).value("id").toString();
    // The scripted answers are still Yes, so the lock alone stops the three requests below: a
    // connection, a site and a save. The hook locks the vault each time, which is why it has to be
    // unlocked before the next one.
    m_user->whileAsked = [this] { m_host->vaultLocked(); };

    TestClient second(*m_host, 2);
    QCOMPARE(errorCode(associated(second)), QStringLiteral("1"));
    m_host->vaultUnlocked();
    QCOMPARE(errorCode(client.logins("https://mail.example.com/", name)), QStringLiteral("1"));
    m_host->vaultUnlocked();
    QCOMPARE(
        errorCode(client.ask(
            "set-login", {{"url", "https://shop.example.org/"}, {"id", name}, {"login", "buyer"}, {"password", "pw"}})),
        QStringLiteral("1"));
    m_host->vaultUnlocked();
    m_user->whileAsked = {};
    // The one connection left is that of the first client, allowed before the hook was set, and
    // the one record is "Mail". Neither the second browser nor the shop's login was written.
    QCOMPARE(BrowserConnections(*m_db, *m_query).list().size(), std::size_t(1));
    QCOMPARE(m_store->list(RecordKind::Web).size(), std::size_t(1));
}

void TstBrowserHost::connectionGoneWhileAskingIsAnsweredSafely()
{
    TestClient client(*m_host, 1);
    client.exchangeKeys();
    // The session is dropped while handle() is still working on a request from it. After the
    // question the host may not rely on the session being there; whatever it needs for the answer
    // has to be held separately.
    m_user->whileAsked = [this] { m_host->forget(1); };
    // The answer is still sealed with the keys the request came under; the next request finds no session.
    QCOMPARE(client.associate().value("success").toString(), QStringLiteral("true"));
    QCOMPARE(errorCode(client.ask("get-databasehash")), QStringLiteral("3"));
}

void TstBrowserHost::lockAndUnlockAreAnnouncedToEveryConnection()
{
    TestClient first(*m_host, 1);
    first.exchangeKeys();
    TestClient second(*m_host, 2);
    second.exchangeKeys();
    TestClient gone(*m_host, 3);
    gone.exchangeKeys();
    m_host->forget(3);

    m_host->vaultLocked();
    m_host->vaultUnlocked();
    // The order is part of the check: both connections hear of the lock before either hears of the
    // unlock, and within one announcement they follow their numbers. Connection 3 was forgotten
    // before and gets nothing.
    const QList<std::pair<quint64, QJsonObject>> expected = {
        {1, {{"action", "database-locked"}}},
        {2, {{"action", "database-locked"}}},
        {1, {{"action", "database-unlocked"}}},
        {2, {{"action", "database-unlocked"}}},
    };
    QCOMPARE(m_sent, expected);
    // A forgotten connection has no session left.
    QCOMPARE(errorCode(gone.ask("get-databasehash")), QStringLiteral("3"));
}

void TstBrowserHost::browserCanLockTheVault()
{
    // Exchanged keys are enough to lock the vault; the browser need not have been allowed. Locking
    // gives nothing away.
    TestClient client(*m_host, 1);
    client.exchangeKeys();
    QCOMPARE(client.ask("lock-database").value("success").toString(), QStringLiteral("true"));
    QCOMPARE(m_user->lockAsked, 1);
    // The scripted user only counts the wish to lock, so the lock itself is played here. A second
    // request then gets code 1 and is not passed on to the user.
    m_host->vaultLocked();
    QCOMPARE(errorCode(client.ask("lock-database")), QStringLiteral("1"));
    QCOMPARE(m_user->lockAsked, 1);
}

void TstBrowserHost::generatedPasswordComesFromOurGenerator()
{
    TestClient client(*m_host, 1);
    client.exchangeKeys();
    const QJsonObject answer = client.ask("generate-password");
    const QString password = answer.value("password").toString();
    QCOMPARE(password.size(), 20);
    // The extension takes `entries` first when it is there, and would then fill the list, not the text.
    QVERIFY(!answer.contains("entries"));
    // Two random passwords of 20 characters practically never come out the same, so equal ones
    // would mean a fixed or repeated result. As with locking, no association is needed.
    QVERIFY(client.ask("generate-password").value("password").toString() != password);
}

void TstBrowserHost::removedConnectionLosesItsSites()
{
    addWeb("Mail", "mail.example.com", "me", "secret");
    m_user->siteDecision = SiteDecision::Always;
    TestClient client(*m_host, 1);
    const QString name = associated(client).value("id").toString();
    QCOMPARE(client.logins("https://mail.example.com/", name).value("count").toInt(), 1);

    BrowserConnections connections(*m_db, *m_query);
    QVERIFY(connections.isSiteAllowed(name, "https://mail.example.com"));
    // Removing the connection has to take its remembered sites along. They are looked up by the
    // connection's name, which becomes free here and is given out again further down.
    connections.remove(connections.list().front().id);
    QVERIFY(connections.list().empty());
    QCOMPARE(errorCode(client.logins("https://mail.example.com/", name)), QStringLiteral("8"));

    // Allowed again under the same name, it is asked again.
    m_user->siteDecision = SiteDecision::Once;
    TestClient again(*m_host, 2);
    QCOMPARE(associated(again).value("id").toString(), name);
    QVERIFY(!connections.isSiteAllowed(name, "https://mail.example.com"));
    QCOMPARE(again.logins("https://mail.example.com/", name).value("count").toInt(), 1);
    // One question came before the removal, when the answer was Always, and one after the new
    // association. The refused request between them asked nothing.
    QCOMPARE(m_user->sitesAsked.size(), 2);
}

// Removed from "Browser connections" (or by anything else that writes the vault), a connection can do nothing
// more in a session it opened before, nor in one whose question was open while it went.
void TstBrowserHost::removedConnectionCanDoNothingMoreInAnOpenSession()
{
    const qint64 mail = addWeb("Mail", "mail.example.com", "me", "old");
    TestClient client(*m_host, 1);
    const QString name = associated(client).value("id").toString();
    // The helper goes through a BrowserConnections of its own, not through the host, so the host
    // is not told. It has to notice the removal by looking in the vault.
    const auto removeAll = [this] {
        BrowserConnections connections(*m_db, *m_query);
        for (const BrowserConnection& connection : connections.list())
            connections.remove(connection.id);
    };
    const QJsonObject newLogin{
        {"url", "https://shop.example.org/"}, {"id", name}, {"login", "buyer"}, {"password", "pw"}};
    const QJsonObject update{{"url", "https://mail.example.com/"},
                             {"id", name},
                             {"login", "me"},
                             {"password", "new"},
                             {"uuid", loginUuid(mail)}};

    // Removed while the question is open: the user's Yes saves nothing, the logins are not sent.
    m_user->whileAsked = removeAll;
    QCOMPARE(errorCode(client.ask("set-login", newLogin)), QStringLiteral("8"));
    QCOMPARE(m_user->savesAsked.size(), 1);
    QCOMPARE(m_store->list(RecordKind::Web).size(), std::size_t(1));
    // The hook is still set and also runs during this association. The new connection is not yet
    // stored while the question is open, so it escapes the removal; the question about the site
    // then removes it, and the logins are held back.
    TestClient second(*m_host, 2);
    const QString secondName = associated(second).value("id").toString();
    const QJsonObject logins = second.logins("https://mail.example.com/", secondName);
    QCOMPARE(errorCode(logins), QStringLiteral("8"));
    QVERIFY(!QJsonDocument(logins).toJson().contains("old"));
    m_user->whileAsked = {};

    // Removed before, and another browser allowed under the freed name since: nothing is asked.
    TestClient third(*m_host, 3);
    const QString thirdName = associated(third).value("id").toString();
    removeAll();
    TestClient fourth(*m_host, 4);
    // The freed name now belongs to the fourth browser, and the vault again has a connection
    // called thirdName. If an open session were checked by name alone, the third would pass as the
    // fourth; its key has to be compared as well.
    QCOMPARE(associated(fourth).value("id").toString(), thirdName);
    // The message is taken by value, so the two prepared requests stay as they are. insert()
    // replaces an "id" that is already there.
    const auto as = [](QJsonObject message, const QString& id) {
        message.insert("id", id);
        return message;
    };
    QCOMPARE(errorCode(third.ask("set-login", as(newLogin, thirdName))), QStringLiteral("8"));
    QCOMPARE(errorCode(third.ask("set-login", as(update, thirdName))), QStringLiteral("8"));
    QCOMPARE(errorCode(third.ask("test-associate", {{"id", thirdName}, {"key", third.identityKey}})),
             QStringLiteral("8"));
    QCOMPARE(m_user->savesAsked.size(), 1);
    QCOMPARE(m_store->list(RecordKind::Web).size(), std::size_t(1));
    QCOMPARE(m_store->columnText(RecordKind::Web, mail, "PASS"), QStringLiteral("old"));
}

void TstBrowserHost::vaultWithoutTheBrowserTablesStillOpens()
{
    // A vault made before the browser tables: the command line opens it, a restore takes it, and
    // start-up's open adds the tables.
    const QString key = QStringLiteral("Browser-Test-Key-123456");
    const QString path = m_dir->filePath(QStringLiteral("older.db3"));
    {
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, path, key), QStringLiteral("OK"));
        db.close();
    }
    VaultConnection probe;
    VaultQuery probeQuery(probe);
    // This opening serves to get the key in the form the connection holds it, which runSqlOnFile()
    // takes in place of the typed text. It has to be read before the connection is closed.
    QCOMPARE(openVault(probe, probeQuery, path, key), QStringLiteral("OK"));
    const QByteArray bareKey = probe.key();
    probe.close();
    // Without these three tables the file stands for a vault from before them. Each earlier
    // connection is closed by now, so none of them holds the file.
    runSqlOnFile(path, "DROP TABLE BROWSERCONNECTION; DROP TABLE BROWSERSITE; DROP TABLE BROWSERVAULT;", bareKey);

    {
        VaultConnection db;
        VaultQuery query(db);
        openExistingVault(db, query, path, key);
        db.close();
    }
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("work")));
    // A restore that takes the file returns its content; an empty result would be a refusal. The
    // work directory is made beforehand.
    QVERIFY(!prepareRestoredVault(path, fileBytes(path), m_dir->filePath(QStringLiteral("work")),
                                  ChosenFileKeys{key, {}, {}})
                 .content.isEmpty());

    VaultConnection db;
    VaultQuery query(db);
    // This opening comes last because it adds the tables. Done earlier, it would leave the two
    // checks above with an up-to-date vault. list() and add() then show that the tables are there
    // and can be written.
    QCOMPARE(openVault(db, query, path, key), QStringLiteral("OK"));
    BrowserConnections connections(db, query);
    QVERIFY(connections.list().empty());
    QCOMPARE(connections.add(QStringLiteral("Firefox"), QStringLiteral("key")), QStringLiteral("Firefox"));
}

namespace {

// Another program holding the vault: its exclusive lock, taken on a connection of its own.
class HeldVault
{
public:
    explicit HeldVault(const QString& path)
    {
        m_db.setDatabase(path);
        // An exclusive transaction in SQLite's usual journal mode keeps other connections from
        // reading as well as from writing, so even a request that changes nothing meets the lock.
        m_db.execute("BEGIN EXCLUSIVE");
    }
    // This ends the lock while the object lives on. Destroying the object does so too, since
    // SQLite rolls back an open transaction when its connection closes; the tests that call
    // held.reset() depend on that.
    void release() { m_db.execute("ROLLBACK"); }

private:
    VaultConnection m_db;
};

bool isBusyAnswer(const QJsonObject& answer)
{
    // Both parts count: code 0 alone could be some other unexpected failure, and the text is what
    // the user gets to read.
    return errorCode(answer) == QLatin1String("0") && answer.value("error").toString() == vaultBusyMessage();
}

} // namespace

void TstBrowserHost::vaultHeldByAnotherProgramIsAnsweredAtOnceAsBusy()
{
    addWeb("Mail", "mail.example.com", "me", "secret");
    TestClient client(*m_host, 1);
    const QString name = associated(client).value("id").toString();
    // With Always remembered before the lock is taken, the later requests put no question. Their
    // busy answers therefore come from reading the vault and not from anything the user said.
    m_user->siteDecision = SiteDecision::Always;
    QCOMPARE(client.logins("https://mail.example.com/", name).value("count").toInt(), 1);

    HeldVault held(m_db->databasePath());
    // Under the unknown error's code the extension shows the text as it comes, and keeps its state.
    QVERIFY(isBusyAnswer(client.ask("get-databasehash")));
    QVERIFY(isBusyAnswer(client.ask("test-associate", {{"id", name}, {"key", client.identityKey}})));
    QVERIFY(isBusyAnswer(client.logins("https://mail.example.com/", name)));
    // Nothing the vault holds is needed for another browser's key exchange.
    TestClient other(*m_host, 2);
    QCOMPARE(other.exchangeKeys().value("success").toString(), QStringLiteral("true"));
    // The window's own statements wait for the other program as before.
    QVERIFY(m_db->waitsWhenBusy());

    // The same session works again at once. A busy vault is not treated as a locked one, so
    // neither a new key exchange nor an unlock is needed.
    held.release();
    QCOMPARE(client.logins("https://mail.example.com/", name).value("count").toInt(), 1);
}

void TstBrowserHost::vaultTakenWhileTheUserIsAskedIsAnsweredAsBusy()
{
    addWeb("Mail", "mail.example.com", "me", "secret");
    TestClient client(*m_host, 1);
    const QString name = associated(client).value("id").toString();
    // The lock is declared outside the hook so that it lasts beyond the question, into the host's
    // work after the answer. The hook sets it through its captured reference.
    std::unique_ptr<HeldVault> held;
    bool waitedWhileAsked = false;
    m_user->whileAsked = [&] {
        // The question's event loop runs the window's work, which waits for the vault as always.
        waitedWhileAsked = m_db->waitsWhenBusy();
        held = std::make_unique<HeldVault>(m_db->databasePath());
    };

    QVERIFY(isBusyAnswer(client.logins("https://mail.example.com/", name)));
    QVERIFY(waitedWhileAsked);
    // The lock has to go before the next request. The host would otherwise meet it before it could
    // ask, and the hook would try to take a second exclusive lock while the first is still held.
    held.reset();
    TestClient second(*m_host, 2);
    // Yes was the answer here as well, but the connection could not be written. The count of 1 at
    // the end shows that the second browser was not kept.
    QVERIFY(isBusyAnswer(associated(second)));
    held.reset();
    QVERIFY(isBusyAnswer(client.ask(
        "set-login", {{"url", "https://shop.example.org/"}, {"id", name}, {"login", "buyer"}, {"password", "pw"}})));
    // The user said yes to the save and is told why it did not happen.
    QCOMPARE(m_user->messages, QStringList{vaultBusyMessage()});
    held.reset();

    m_user->whileAsked = {};
    QCOMPARE(BrowserConnections(*m_db, *m_query).list().size(), std::size_t(1));
    QCOMPARE(m_store->list(RecordKind::Web).size(), std::size_t(1));
}

void TstBrowserHost::manyFittingRecordsAreAnsweredNearestFirstWithinOneMessage()
{
    // More than one message holds: parent-domain records whose names come first, and twice as many on the
    // page's own host, each with a long password.
    const int parents = 2000;
    const int exact = 4000;
    {
        // All 6000 inserts share one commit, which is far quicker than one for each. The closer is
        // declared after the transaction and so is destroyed first, which ends the statement
        // before the transaction object goes.
        VaultTransaction transaction(*m_db);
        const StatementCloser closer(*m_query);
        m_query->setSql(QStringLiteral("insert into WEB (NAME, URL, USER, PASS) values (:Name, :Url, :User, :Pass)"));
        // Numbers 0 to 1999 become "A 00000" to "A 01999" on the parent domain, 2000 to 5999
        // become "Z 02000" to "Z 05999" on the page's host. Five digits with leading zeros make
        // the order of the names that of the numbers. Sorted by name alone, the parents would come
        // first.
        for (int i = 0; i < parents + exact; ++i) {
            const bool parent = i < parents;
            m_query->setText(
                "Name", QStringLiteral("%1 %2").arg(QLatin1String(parent ? "A" : "Z")).arg(i, 5, 10, QLatin1Char('0')));
            m_query->setText("Url", parent ? QStringLiteral("https://example.com/%1").arg(i)
                                           : QStringLiteral("login.example.com/%1").arg(i));
            m_query->setText("User", QStringLiteral("user%1").arg(i));
            // The passwords of the 4000 records on the page's own host alone make up 4000 × 250 =
            // 1,000,000 characters, before names, user names and the growth from sealing and
            // base64.
            m_query->setText("Pass", QString(250, QLatin1Char('p')));
            m_query->execute();
        }
        transaction.commit();
    }
    TestClient client(*m_host, 1);
    const QString name = associated(client).value("id").toString();

    // The request is put together by hand because the size of the sealed answer is to be measured,
    // which an already opened one no longer shows. The nonce is kept because opening the answer
    // needs it too.
    const QByteArray nonce = randomBytes(crypto_box_NONCEBYTES);
    const QJsonObject sealed =
        m_host->handle(1, client.request("get-logins",
                                         {{"url", "https://login.example.com/"},
                                          {"keys", QJsonArray{QJsonObject{{"id", name}, {"key", client.identityKey}}}}},
                                         nonce));
    const qsizetype frameBytes = QJsonDocument(sealed).toJson(QJsonDocument::Compact).size();
    QVERIFY2(frameBytes <= MaxFrameBytes, qPrintable(QString::number(frameBytes)));
    const QJsonObject answer = client.opened(sealed, nonce);
    QCOMPARE(answer.value("success").toString(), QStringLiteral("true"));
    const QStringList names = entryNames(answer);
    QCOMPARE(answer.value("count").toInt(), names.size());
    // The page's own host before any parent, in the order of their names; the message as full as it gets.
    QVERIFY(names.size() < exact);
    QCOMPARE(names.first(), QStringLiteral("Z 02000"));
    // With n names the last one is number 2000 + n - 1: 3000 names would end at "Z 04999".
    // Together with the first name and the count this shows that the answer stops at a point and
    // does not pick here and there.
    QCOMPARE(names.last(), QStringLiteral("Z %1").arg(parents + names.size() - 1, 5, 10, QLatin1Char('0')));
    // The upper limit alone would also hold for a nearly empty answer. The message must therefore
    // fill more than nine tenths of the limit as well.
    QVERIFY2(frameBytes > MaxFrameBytes * 9 / 10, qPrintable(QString::number(frameBytes)));
    QCOMPARE(m_user->sitesAsked.size(), 1);
}

// The tests need an event loop but no window, so the main function made here sets up a
// QCoreApplication. The moc output is included because the class with Q_OBJECT is declared in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TstBrowserHost)
#include "tst_browserhost.moc"
