#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One-time codes (TOTP, RFC 6238) of web accounts. A key comes as authenticator apps give it: a key
// URI (otpauth://totp/LABEL?secret=...&algorithm=...&digits=...&period=...), a bare base32 secret
// (then SHA-1, 6 digits, 30 s), or the older KeeOtp form KeePassXC still reads (key=...&step=...&size=...).
// The codes themselves are liboath's.

enum class CodeAlgorithm {
    Sha1,
    Sha256,
    Sha512,
};

struct OneTimeCodeKey
{
    QByteArray secret; // the decoded secret
    CodeAlgorithm algorithm = CodeAlgorithm::Sha1;
    int digits = 6;
    int period = 30; // seconds
};

// A text read as a key: the key, or the reason it is none (a sentence the editor shows under the
// row and the import prints).
struct OneTimeCodeReading
{
    std::optional<OneTimeCodeKey> key;
    QString problem;
};

// Reads a key URI, a bare base32 secret (upper or lower case, with or without padding and spaces)
// or the older key=...&step=...&size=... form. Surrounding blanks are ignored.
OneTimeCodeReading readOneTimeCodeKey(const QString& text);

// What the vault keeps for a key the user or a file gave: a key URI exactly as given (trimmed), so
// nothing of it is lost; a bare secret or the older form written as a key URI under `label` (the
// record's name). Throws AppError with the reading's problem when the text is no key.
QString oneTimeCodeUri(const QString& text, const QString& label);

// The code at `unixSeconds` ("052840"), and the seconds it stays valid (1 to the period).
QString oneTimeCode(const OneTimeCodeKey& key, qint64 unixSeconds);
int oneTimeCodeSecondsLeft(const OneTimeCodeKey& key, qint64 unixSeconds);
