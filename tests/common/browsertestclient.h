#pragma once

// A client of the browsers' host written with libsodium as the KeePassXC-Browser extension speaks: the key
// exchange, requests sealed with crypto_box and their answers opened and checked.

#include <sodium.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <functional>

inline QByteArray randomBytes(std::size_t size)
{
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    randombytes_buf(data.data(), size);
    return data;
}

inline const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

inline QByteArray incremented(QByteArray nonce)
{
    sodium_increment(reinterpret_cast<unsigned char*>(nonce.data()), size_t(nonce.size()));
    return nonce;
}

// The extension's side: its session key pair, the host's public key once exchanged, and its long-lived
// identification key. `transport` carries one request to the host and brings its answer back.
class BrowserTestClient
{
public:
    using Transport = std::function<QJsonObject(const QJsonObject& request)>;

    explicit BrowserTestClient(Transport transport) : m_transport(std::move(transport))
    {
        m_publicKey = randomBytes(crypto_box_PUBLICKEYBYTES);
        m_secretKey = randomBytes(crypto_box_SECRETKEYBYTES);
        crypto_box_keypair(reinterpret_cast<unsigned char*>(m_publicKey.data()),
                           reinterpret_cast<unsigned char*>(m_secretKey.data()));
        identityKey = QString::fromLatin1(randomBytes(crypto_box_PUBLICKEYBYTES).toBase64());
    }

    QString publicKey() const { return QString::fromLatin1(m_publicKey.toBase64()); }

    QJsonObject exchangeKeys(const QByteArray& nonce = randomBytes(crypto_box_NONCEBYTES))
    {
        const QJsonObject answer = m_transport({{"action", "change-public-keys"},
                                                {"publicKey", publicKey()},
                                                {"nonce", QString::fromLatin1(nonce.toBase64())},
                                                {"clientID", "client-1"}});
        m_hostKey = QByteArray::fromBase64(answer.value("publicKey").toString().toLatin1());
        return answer;
    }

    // A request sealed for the host, under `sealingKey` (the host's key unless a test says otherwise).
    QJsonObject request(const QString& action, QJsonObject message, const QByteArray& nonce,
                        const QByteArray& sealingKey = {}) const
    {
        message.insert("action", action);
        const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
        QByteArray sealed(text.size() + qsizetype(crypto_box_MACBYTES), Qt::Uninitialized);
        const QByteArray key = sealingKey.isEmpty() ? m_hostKey : sealingKey;
        if (crypto_box_easy(reinterpret_cast<unsigned char*>(sealed.data()), bytes(text), quint64(text.size()),
                            bytes(nonce), bytes(key), bytes(m_secretKey)) != 0)
            qFatal("the test client could not seal a request");
        return {{"action", action},
                {"message", QString::fromLatin1(sealed.toBase64())},
                {"nonce", QString::fromLatin1(nonce.toBase64())},
                {"clientID", "client-1"}};
    }

    // The host's answer opened: its sealed message, or the plain error answer as it came. An answer
    // that does not open, or whose nonce is not the request's incremented, reads as {"testFailure": ...}.
    QJsonObject opened(const QJsonObject& answer, const QByteArray& nonce) const
    {
        if (!answer.contains("message"))
            return answer;
        const QByteArray answerNonce = QByteArray::fromBase64(answer.value("nonce").toString().toLatin1());
        if (answerNonce != incremented(nonce))
            return {{"testFailure", "the answer's nonce is not the request's incremented"}};
        const QByteArray sealed = QByteArray::fromBase64(answer.value("message").toString().toLatin1());
        QByteArray plain(sealed.size() - qsizetype(crypto_box_MACBYTES), Qt::Uninitialized);
        if (crypto_box_open_easy(reinterpret_cast<unsigned char*>(plain.data()), bytes(sealed), quint64(sealed.size()),
                                 bytes(answerNonce), bytes(m_hostKey), bytes(m_secretKey)) != 0)
            return {{"testFailure", "the answer does not open"}};
        const QJsonObject inner = QJsonDocument::fromJson(plain).object();
        if (inner.value("nonce").toString() != answer.value("nonce").toString())
            return {{"testFailure", "the sealed nonce differs"}};
        return inner;
    }

    QJsonObject ask(const QString& action, const QJsonObject& message = {})
    {
        const QByteArray nonce = randomBytes(crypto_box_NONCEBYTES);
        return opened(m_transport(request(action, message, nonce)), nonce);
    }

    QJsonObject associate() { return ask("associate", {{"key", publicKey()}, {"idKey", identityKey}}); }

    QJsonObject logins(const QString& url, const QString& name)
    {
        return ask("get-logins", {{"url", url}, {"keys", QJsonArray{QJsonObject{{"id", name}, {"key", identityKey}}}}});
    }

    QString identityKey;

private:
    Transport m_transport;
    QByteArray m_publicKey;
    QByteArray m_secretKey;
    QByteArray m_hostKey;
};
