/*
 * Puts a secret on the clipboard and takes it off when its time is up, keeping a keyed hash to
 * recognise it by. copy() stores the fingerprint and the due time, the caller's repeated tick()
 * checks both, and clearIfOurs() empties the clipboard if the fingerprint still matches. An empty
 * fingerprint means that nothing is pending.
 */
#include "session/secretclipboard.h"

#include <sodium.h>

SecretClipboard::SecretClipboard(ClipboardPort& port, int clearSeconds)
    : m_port(port), m_clearSeconds(clearSeconds), m_key(crypto_generichash_KEYBYTES, '\0')
{
    // A repeated call answers 1, so just a negative result is a failure. It must come before the
    // random key is drawn.
    if (sodium_init() < 0)
        qFatal("libsodium could not be initialised");
    randombytes_buf(m_key.data(), std::size_t(m_key.size()));
}

SecretClipboard::~SecretClipboard()
{
    clearIfOurs();
    sodium_memzero(m_key.data(), std::size_t(m_key.size()));
}

QByteArray SecretClipboard::fingerprint(const QString& text) const
{
    // The secret itself is not kept: a keyed hash tells whether the clipboard still holds it.
    QByteArray bytes = text.toUtf8();
    QByteArray hash(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), std::size_t(hash.size()),
                       reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()),
                       reinterpret_cast<const unsigned char*>(m_key.constData()), std::size_t(m_key.size()));
    sodium_memzero(bytes.data(), std::size_t(bytes.size()));
    return hash;
}

void SecretClipboard::copy(const QString& secret, qint64 nowMs)
{
    m_port.putSecret(secret);
    m_fingerprint = fingerprint(secret);
    if (m_clearSeconds > 0)
        m_clearAt = nowMs + qint64(m_clearSeconds) * 1000;
    else
        m_clearAt.reset();
}

bool SecretClipboard::holdsOurs() const
{
    // Text without the secret mark is turned away before it is read or hashed.
    if (m_fingerprint.isEmpty() || !m_port.markedSecret())
        return false;
    return fingerprint(m_port.currentText()) == m_fingerprint;
}

std::optional<qint64> SecretClipboard::clearAtMs() const
{
    return m_fingerprint.isEmpty() ? std::nullopt : m_clearAt;
}

bool SecretClipboard::tick(qint64 nowMs)
{
    if (m_fingerprint.isEmpty())
        return false;
    // Something else was copied since, so the fingerprint goes and later ticks return at once.
    if (!holdsOurs()) {
        forget();
        return false;
    }
    if (!m_clearAt || nowMs < *m_clearAt)
        return false;
    return clearIfOurs();
}

bool SecretClipboard::clearIfOurs()
{
    const bool ours = holdsOurs();
    if (ours)
        m_port.clear();
    forget();
    return ours;
}

void SecretClipboard::forget()
{
    m_fingerprint.clear();
    m_clearAt.reset();
}
