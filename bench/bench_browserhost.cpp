// Times the browser host's answer to get-logins on a vault of 10,000 web records: one sealed request
// in, the sealed answer out, as the browser's proxy hands it over (the proxy's own relay is not in it).
//
//   build/bench/bench_browserhost [web-records] [runs]     (defaults 10000 and 50)
#include "benchvault.h"
#include "browser/browserhost.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <sodium.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

class AllowingUser : public browser::BrowserUser
{
public:
    std::optional<QString> allowConnection(const QString& defaultName) override { return defaultName; }
    browser::SiteDecision allowLogins(const QString&, const QString&) override { return browser::SiteDecision::Always; }
    bool confirmSave(const browser::BrowserSave&) override { return true; }
    void showMessage(const QString&) override {}
    void bringLoginForward() override {}
    void lockVault() override {}
};

QByteArray random(std::size_t size)
{
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    randombytes_buf(data.data(), size);
    return data;
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

struct Client
{
    QByteArray publicKey = QByteArray(crypto_box_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_box_SECRETKEYBYTES, '\0');
    QByteArray hostKey;

    QJsonObject request(const QString& action, QJsonObject message) const
    {
        message.insert(QStringLiteral("action"), action);
        const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
        const QByteArray nonce = random(crypto_box_NONCEBYTES);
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
        if (sealed.size() < qsizetype(crypto_box_MACBYTES))
            return answer;
        QByteArray plain(sealed.size() - qsizetype(crypto_box_MACBYTES), '\0');
        if (crypto_box_open_easy(reinterpret_cast<unsigned char*>(plain.data()), bytes(sealed), quint64(sealed.size()),
                                 bytes(nonce), bytes(hostKey), bytes(secretKey)) != 0)
            return {};
        return QJsonDocument::fromJson(plain).object();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 50;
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

    Client client;
    crypto_box_keypair(reinterpret_cast<unsigned char*>(client.publicKey.data()),
                       reinterpret_cast<unsigned char*>(client.secretKey.data()));
    const QJsonObject exchanged =
        host.handle(1, {{QStringLiteral("action"), QStringLiteral("change-public-keys")},
                        {QStringLiteral("publicKey"), QString::fromLatin1(client.publicKey.toBase64())},
                        {QStringLiteral("nonce"), QString::fromLatin1(random(crypto_box_NONCEBYTES).toBase64())}});
    client.hostKey = QByteArray::fromBase64(exchanged.value(QStringLiteral("publicKey")).toString().toLatin1());
    const QString identityKey = QString::fromLatin1(random(crypto_box_PUBLICKEYBYTES).toBase64());
    const QJsonObject association = client.opened(
        host.handle(1, client.request(QStringLiteral("associate"),
                                      {{QStringLiteral("key"), QString::fromLatin1(client.publicKey.toBase64())},
                                       {QStringLiteral("idKey"), identityKey}})));
    const QJsonArray keys{QJsonObject{{QStringLiteral("id"), association.value(QStringLiteral("id"))},
                                      {QStringLiteral("key"), identityKey}}};

    std::printf("get-logins at the host, %d web records, median of %d:\n", records, runs);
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
            count = answer.value(QStringLiteral("count")).toInt(0);
        });
        std::printf("  %-28s %8.2f ms   (%d entries; goal at the proxy 20 ms)\n", what, median(times), count);
    }
    return 0;
}
