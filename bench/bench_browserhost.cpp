// Times the browser host's answer to get-logins on a vault of 10,000 web records: one sealed request
// in, the sealed answer out, as the browser's proxy hands it over (the proxy's own relay is not in it).
// Then a page that very many records fit (266,000 by default, an imported list of one company's
// accounts): the time until the user is asked about the site, the whole answer, and its size.
//
//   build/bench/bench_browserhost [web-records] [runs] [fitting-records]     (defaults 10000, 50 and 266000)
#include "benchvault.h"
#include "browser/browserhost.h"
#include "browser/browsersocket.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <sodium.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Plays the person at the browser questions and answers each of them at once, so that no timed
// request waits for input. The hooks that only show or move something do nothing. An instance must
// outlive the host built on it.
class AllowingUser : public browser::BrowserUser
{
public:
    browser::SiteDecision siteDecision = browser::SiteDecision::Always;
    // Started by the benchmark with a request; read when the site question comes.
    QElapsedTimer sinceRequest;
    // Stays -1 until the site question first comes. It is not reset between requests, so a request
    // that asks nothing leaves the figure of an earlier one.
    double questionAfterMs = -1;

    // Returning the suggested name accepts the connection. An empty optional is the other answer
    // this signature allows.
    std::optional<QString> allowConnection(const QString& defaultName) override { return defaultName; }
    browser::SiteDecision allowLogins(const QString&, const QString&) override
    {
        // Taken before the decision is returned, so the figure leaves out the work the host does
        // after the question.
        questionAfterMs = double(sinceRequest.nsecsElapsed()) / 1e6;
        return siteDecision;
    }
    bool confirmSave(const browser::BrowserSave&) override { return true; }
    void showMessage(const QString&) override {}
    void bringLoginForward() override {}
    void lockVault() override {}
};

// Makes nonces and the identity key. The buffer is left uninitialised because every byte is
// overwritten at once. sodium_init() has to run before the first call, which main sees to.
QByteArray random(std::size_t size)
{
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    randombytes_buf(data.data(), size);
    return data;
}

// libsodium takes unsigned pointers where QByteArray gives char. The pointer is borrowed: it holds
// only while the array lives and is not modified.
const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// The extension's end of the crypto_box channel. Requests are sealed with its secret key and the
// host's public key, and answers are opened with the same two keys.
struct Client
{
    // Both keys have their full size from the start, because crypto_box_keypair writes through raw
    // pointers and cannot enlarge an array.
    QByteArray publicKey = QByteArray(crypto_box_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_box_SECRETKEYBYTES, '\0');
    // Empty until connectSession has the host's reply. request() and opened() hand it to libsodium
    // without a length, so neither may be used for sealed messages before then.
    QByteArray hostKey;

    QJsonObject request(const QString& action, QJsonObject message) const
    {
        // The action goes inside the sealed text as well as in clear beside it. The message was
        // taken by value, so the caller's object stays as it was.
        message.insert(QStringLiteral("action"), action);
        const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
        const QByteArray nonce = random(crypto_box_NONCEBYTES);
        // The sealed form is the text plus a 16-byte authentication tag: 100 bytes of JSON become
        // 116, and 156 characters once in Base64.
        QByteArray sealed(text.size() + qsizetype(crypto_box_MACBYTES), '\0');
        if (crypto_box_easy(reinterpret_cast<unsigned char*>(sealed.data()), bytes(text), quint64(text.size()),
                            bytes(nonce), bytes(hostKey), bytes(secretKey)) != 0)
            std::exit(1);
        return {{QStringLiteral("action"), action},
                {QStringLiteral("message"), QString::fromLatin1(sealed.toBase64())},
                {QStringLiteral("nonce"), QString::fromLatin1(nonce.toBase64())}};
    }

    QJsonObject opened(const QJsonObject& answer) const
    {
        const QByteArray nonce = QByteArray::fromBase64(answer.value(QStringLiteral("nonce")).toString().toLatin1());
        const QByteArray sealed = QByteArray::fromBase64(answer.value(QStringLiteral("message")).toString().toLatin1());
        // Anything shorter than the tag cannot be a sealed message. An answer in clear has no
        // "message", which decodes to 0 bytes, so it is returned unchanged and its fields can
        // still be read.
        if (sealed.size() < qsizetype(crypto_box_MACBYTES))
            return answer;
        QByteArray plain(sealed.size() - qsizetype(crypto_box_MACBYTES), '\0');
        // A wrong key, nonce or altered text fails the tag check and gives an empty object, in
        // which callers find neither a count nor an error.
        if (crypto_box_open_easy(reinterpret_cast<unsigned char*>(plain.data()), bytes(sealed), quint64(sealed.size()),
                                 bytes(nonce), bytes(hostKey), bytes(secretKey)) != 0)
            return {};
        return QJsonDocument::fromJson(plain).object();
    }
};

// A connection of the extension to `host`, key exchanged and allowed.
struct Session
{
    Client client;
    // What each get-logins request carries to show the association: one object with the id the
    // host gave and the identity key sent to it.
    QJsonArray keys;
};

// Goes through the handshake in its fixed order: make a key pair, swap public keys, then associate
// over the sealed channel. The same connectionId must be used for the later requests of this
// session.
Session connectSession(browser::BrowserHost& host, quint64 connectionId)
{
    Session session;
    Client& client = session.client;
    crypto_box_keypair(reinterpret_cast<unsigned char*>(client.publicKey.data()),
                       reinterpret_cast<unsigned char*>(client.secretKey.data()));
    // This request goes in clear, since nothing can be sealed before the host's public key is
    // known.
    const QJsonObject exchanged = host.handle(
        connectionId, {{QStringLiteral("action"), QStringLiteral("change-public-keys")},
                       {QStringLiteral("publicKey"), QString::fromLatin1(client.publicKey.toBase64())},
                       {QStringLiteral("nonce"), QString::fromLatin1(random(crypto_box_NONCEBYTES).toBase64())}});
    client.hostKey = QByteArray::fromBase64(exchanged.value(QStringLiteral("publicKey")).toString().toLatin1());
    // Random bytes of the right length are enough here: nothing in this client seals or opens with
    // the identity key, it is only sent and repeated.
    const QString identityKey = QString::fromLatin1(random(crypto_box_PUBLICKEYBYTES).toBase64());
    const QJsonObject association = client.opened(host.handle(
        connectionId, client.request(QStringLiteral("associate"),
                                     {{QStringLiteral("key"), QString::fromLatin1(client.publicKey.toBase64())},
                                      {QStringLiteral("idKey"), identityKey}})));
    session.keys = QJsonArray{QJsonObject{{QStringLiteral("id"), association.value(QStringLiteral("id"))},
                                          {QStringLiteral("key"), identityKey}}};
    return session;
}

// A vault of `count` web records that all fit https://login.example.com/: a third on that host, a third on
// example.com, a third without a scheme, each with a URL of its own.
void fillFittingVault(const QString& path, int count)
{
    // Called with zero counts, since the records of this vault are all inserted below.
    fillBenchVault(path, 0, 0);
    VaultConnection db;
    VaultQuery query(db);
    if (openVault(db, query, path, BenchVaultKey) != QLatin1String("OK"))
        std::exit(1);
    // One transaction for all the rows. Otherwise SQLite would commit each insert on its own,
    // which would make filling hundreds of thousands of rows very slow.
    VaultTransaction transaction(db);
    query.setSql(QStringLiteral("insert into WEB (NAME, URL, EMAIL, USER, PASS) values (:n, :u, :e, :us, :p)"));
    const QString urls[] = {QStringLiteral("https://login.example.com/account/%1"),
                            QStringLiteral("https://example.com/sign-in?user=%1"), QStringLiteral("example.com/%1")};
    for (int i = 0; i < count; ++i) {
        // Scatters the names so that they are not in insertion order: records 0, 1 and 127 become
        // Account 0, 7919 and 5710. With the default count no two are alike, as 1000003 is prime.
        query.setText(QStringLiteral("n"), QStringLiteral("Account %1").arg(i * 7919 % 1000003));
        query.setText(QStringLiteral("u"), urls[i % 3].arg(i));
        query.setText(QStringLiteral("e"), QStringLiteral("user%1@example.com").arg(i));
        query.setText(QStringLiteral("us"), QStringLiteral("user%1").arg(i));
        query.setText(QStringLiteral("p"), QStringLiteral("secret-%1-with-some-length").arg(i));
        query.execute();
    }
    transaction.commit();
}

void benchManyFitting(int count, int runs)
{
    // Declared before the connection and so destroyed after it: the vault is closed by the time
    // its folder is removed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
    fillFittingVault(path, count);
    VaultConnection db;
    VaultQuery query(db);
    if (openVault(db, query, path, BenchVaultKey) != QLatin1String("OK"))
        std::exit(1);
    RecordStore store(db, query);
    AllowingUser user;
    // Once instead of the default, because every timed request is meant to raise the question
    // whose moment is recorded.
    user.siteDecision = browser::SiteDecision::Once;
    browser::BrowserHost host(store, user);
    host.vaultUnlocked();
    const Session session = connectSession(host, 1);

    std::printf("get-logins at the host, %d web records fitting the page, median of %d (\"Allow once\"):\n", count,
                runs);
    std::vector<double> questions;
    int entries = -1;
    qsizetype frameBytes = 0;
    QString error;
    // The time of a run covers the client's share too: sealing the request, writing the answer as
    // JSON for its size, and opening it.
    const std::vector<double> times = timed(runs, [&] {
        // Started before the request is built, so the time until the question includes sealing it.
        user.sinceRequest.start();
        const QJsonObject sealed = host.handle(
            1, session.client.request(QStringLiteral("get-logins"),
                                      {{QStringLiteral("url"), QStringLiteral("https://login.example.com/")},
                                       {QStringLiteral("keys"), session.keys}}));
        questions.push_back(user.questionAfterMs);
        frameBytes = QJsonDocument(sealed).toJson(QJsonDocument::Compact).size();
        const QJsonObject answer = session.client.opened(sealed);
        // Stays -1 if the answer could not be opened or has no count, which tells a failure from
        // an answer with 0 entries.
        entries = answer.value(QStringLiteral("count")).toInt(-1);
        error = answer.value(QStringLiteral("error")).toString();
    });
    std::printf("  %-28s %8.2f ms\n", "until the site question", median(questions));
    std::printf("  %-28s %8.2f ms   (%d entries, %lld bytes framed%s; at most %lld reach the browser)\n",
                "the whole answer", median(times), entries, static_cast<long long>(frameBytes),
                error.isEmpty() ? "" : qPrintable(QStringLiteral(", error \"%1\"").arg(error)),
                static_cast<long long>(browser::MaxFrameBytes));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 50;
    const int fitting = argc > 3 ? std::atoi(argv[3]) : 266000;
    // A result of 1 only means that the library was initialised already, so just negative values
    // are failures.
    if (sodium_init() < 0)
        return 1;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
    fillBenchVault(path, 0, records);

    VaultConnection db;
    VaultQuery query(db);
    if (openVault(db, query, path, BenchVaultKey) != QLatin1String("OK"))
        return 1;
    RecordStore store(db, query);
    AllowingUser user;
    browser::BrowserHost host(store, user);
    host.vaultUnlocked();

    const Session session = connectSession(host, 1);
    const Client& client = session.client;
    const QJsonArray& keys = session.keys;

    std::printf("get-logins at the host, %d web records, median of %d:\n", records, runs);
    // With the default 10,000 records the first page is site5000.example.com, in the middle of the
    // numbering. The second shows what a request costs when nothing matches.
    const std::pair<const char*, QString> pages[] = {
        {"one record for the page", QStringLiteral("https://site%1.example.com/login").arg(records / 2)},
        {"no record for the page", QStringLiteral("https://nowhere.example.net/")},
    };
    for (const auto& [what, url] : pages) {
        int count = -1;
        const std::vector<double> times = timed(runs, [&] {
            const QJsonObject answer = client.opened(
                host.handle(1, client.request(QStringLiteral("get-logins"),
                                              {{QStringLiteral("url"), url}, {QStringLiteral("keys"), keys}})));
            // Here an answer without a count is printed as 0 entries, not as -1.
            count = answer.value(QStringLiteral("count")).toInt(0);
        });
        std::printf("  %-28s %8.2f ms   (%d entries; goal at the proxy 20 ms)\n", what, median(times), count);
    }
    // A tenth of the runs, but at least one, as each request here handles far more records: 50
    // runs become 5, and 5 become 1. A third argument of 0 skips this part.
    if (fitting > 0)
        benchManyFitting(fitting, std::max(1, runs / 10));
    return 0;
}
