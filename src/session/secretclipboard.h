#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the rule needs of a clipboard; the window side implements it with the system clipboard,
// tests with a plain object.
class ClipboardPort
{
public:
    virtual ~ClipboardPort() = default;
    // Puts the text on the clipboard, marked for clipboard managers as a secret.
    virtual void putSecret(const QString& text) = 0;
    // The clipboard's text now, and whether it carries the secret mark.
    virtual QString currentText() const = 0;
    virtual bool markedSecret() const = 0;
    virtual void clear() = 0;
};

// A secret put on the clipboard and taken off again after a while. It only ever removes what it put
// there itself: once anything else was copied, the clipboard is left alone. Times are milliseconds
// of a monotonic clock the caller reads, so tests need no waiting.
class SecretClipboard
{
public:
    // `clearSeconds` 0 leaves the secret until something else replaces it.
    SecretClipboard(ClipboardPort& port, int clearSeconds);
    // Takes the secret off the clipboard if it is still there.
    ~SecretClipboard();
    SecretClipboard(const SecretClipboard&) = delete;
    SecretClipboard& operator=(const SecretClipboard&) = delete;

    int clearSeconds() const { return m_clearSeconds; }

    // Puts `secret` on the clipboard at the time `nowMs`.
    void copy(const QString& secret, qint64 nowMs);
    // True while the clipboard still holds the last secret copied.
    bool holdsOurs() const;
    // When the secret is due to go; none when nothing is pending or it is kept.
    std::optional<qint64> clearAtMs() const;
    // At the time `nowMs`: takes the secret off when it is due and still there. Answers true when it
    // cleared the clipboard. Once due, or once the clipboard holds something else, nothing is pending.
    bool tick(qint64 nowMs);
    // Takes the secret off at once if it is still there (the lock, the end of the program). Answers
    // true when it cleared the clipboard.
    bool clearIfOurs();

private:
    QByteArray fingerprint(const QString& text) const;
    void forget();

    ClipboardPort& m_port;
    int m_clearSeconds;
    QByteArray m_key;         // a random key for this run's fingerprints
    QByteArray m_fingerprint; // of the secret copied last; empty: none pending
    std::optional<qint64> m_clearAt;
};
