/*
 * Turns the text of a one-time code key into a checked OneTimeCodeKey, writes such a key as a URI,
 * and computes codes from it. readOneTimeCodeKey picks a reader by the shape of the text, and the
 * readers for the three accepted forms end in readParameters, where the limits on digits and
 * period are enforced. Reading reports bad input as a sentence in the result, while oneTimeCodeUri
 * and oneTimeCode throw AppError. Code that calls liboath runs initOath first.
 */
#include "records/onetimecode.h"

#include "common/apperror.h"

#include <QUrl>
#include <QUrlQuery>

#include <liboath/oath.h>
#include <sodium.h>

#include <cstdlib>
#include <mutex>

namespace {

const QString NotBase32 = QStringLiteral("The secret is not base32: only the letters A to Z and the digits 2 to 7.");
const QString NotTotpUri = QStringLiteral("The key URI is not an otpauth://totp key.");
const QString NoSecret = QStringLiteral("The key URI has no secret.");
const QString BadAlgorithm = QStringLiteral("The algorithm is not SHA1, SHA256 or SHA512.");
const QString BadDigits = QStringLiteral("A code has 6 to 8 digits.");
const QString BadPeriod = QStringLiteral("The period is not a number of seconds.");
const QString SteamRefused = QStringLiteral("Steam codes are not supported.");

constexpr int MinDigits = 6;
constexpr int MaxDigits = 8;
// A period longer than a day is no one-time code an app would set.
constexpr int MaxPeriod = 24 * 60 * 60;

void initOath()
{
    static std::once_flag once;
    // liboath must be initialised before its other calls. If the lambda throws, call_once leaves
    // the flag unset, so the next caller tries again.
    std::call_once(once, [] {
        if (oath_init() != OATH_OK)
            throw AppError(QStringLiteral("The one-time code library could not start."));
    });
}

// The secret as the base32 alphabet writes it: upper case, without spaces, hyphens or padding.
QString normalizedSecret(const QString& text)
{
    QString secret;
    secret.reserve(text.size());
    for (QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('='))
            continue;
        // For example "abcd-efgh ij==" becomes "ABCDEFGHIJ". Other characters are kept, so
        // decodeBase32 can reject them.
        secret += c.toUpper();
    }
    return secret;
}

std::optional<QByteArray> decodeBase32(const QString& normalized)
{
    if (normalized.isEmpty())
        return std::nullopt;
    // Checking the alphabet first also means that toLatin1() below cannot lose a character.
    for (QChar c : normalized) {
        const bool letter = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
        const bool digit = c >= QLatin1Char('2') && c <= QLatin1Char('7');
        if (!letter && !digit)
            return std::nullopt;
    }
    // liboath wants whole groups of eight, padded.
    QByteArray padded = normalized.toLatin1();
    // "MZXW6" has five characters and gets three signs, "MZXW6===", which decodes to the three
    // bytes "foo". A length that is already a multiple of eight gets none.
    while (padded.size() % 8 != 0)
        padded += '=';
    initOath();
    char* out = nullptr;
    size_t length = 0;
    // The output buffer is allocated by liboath and must be freed here on both paths; free()
    // accepts the null left by an early failure. A decoded length of 0 counts as no secret.
    if (oath_base32_decode(padded.constData(), size_t(padded.size()), &out, &length) != OATH_OK || length == 0) {
        std::free(out);
        return std::nullopt;
    }
    QByteArray secret(out, qsizetype(length));
    // The bytes have been copied into `secret`, so the C buffer is wiped before it goes back to
    // the heap. sodium_memzero is used because a plain memset before free() may be optimised away.
    sodium_memzero(out, length);
    std::free(out);
    return secret;
}

std::optional<CodeAlgorithm> algorithmNamed(const QString& name)
{
    // Accepts spellings such as "sha-256" and the older form's "Sha256"; both become "SHA256".
    const QString upper = name.toUpper().remove(QLatin1Char('-'));
    if (upper == QLatin1String("SHA1"))
        return CodeAlgorithm::Sha1;
    if (upper == QLatin1String("SHA256"))
        return CodeAlgorithm::Sha256;
    if (upper == QLatin1String("SHA512"))
        return CodeAlgorithm::Sha512;
    return std::nullopt;
}

QString algorithmName(CodeAlgorithm algorithm)
{
    // There is no default label, so a compiler that checks enum switches can point here when an
    // algorithm is added.
    switch (algorithm) {
    case CodeAlgorithm::Sha256:
        return QStringLiteral("SHA256");
    case CodeAlgorithm::Sha512:
        return QStringLiteral("SHA512");
    case CodeAlgorithm::Sha1:
        break;
    }
    return QStringLiteral("SHA1");
}

OneTimeCodeReading problem(const QString& text)
{
    return {std::nullopt, text};
}

// The parameters both key forms share; an absent one keeps its default.
OneTimeCodeReading readParameters(const QString& secretText, const QString& algorithm, const QString& digits,
                                  const QString& period)
{
    // The key starts with the defaults of OneTimeCodeKey, and an empty argument leaves its default
    // in place. The first bad value ends the reading, the secret being checked before the rest.
    OneTimeCodeKey key;
    const std::optional<QByteArray> secret = decodeBase32(normalizedSecret(secretText));
    if (!secret)
        return problem(NotBase32);
    key.secret = *secret;
    if (!algorithm.isEmpty()) {
        const std::optional<CodeAlgorithm> named = algorithmNamed(algorithm);
        if (!named)
            return problem(BadAlgorithm);
        key.algorithm = *named;
    }
    bool ok = true;
    if (!digits.isEmpty()) {
        key.digits = digits.toInt(&ok);
        // The upper limit also protects oneTimeCode, whose buffer holds MaxDigits characters and a
        // terminator.
        if (!ok || key.digits < MinDigits || key.digits > MaxDigits)
            return problem(BadDigits);
    }
    if (!period.isEmpty()) {
        key.period = period.toInt(&ok);
        // A period of 0 must not get through, because oneTimeCodeSecondsLeft divides by it.
        if (!ok || key.period < 1 || key.period > MaxPeriod)
            return problem(BadPeriod);
    }
    return {key, {}};
}

OneTimeCodeReading readUri(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("otpauth"), Qt::CaseInsensitive) != 0 ||
        url.host().compare(QLatin1String("totp"), Qt::CaseInsensitive) != 0)
        return problem(NotTotpUri);
    const QUrlQuery query(url);
    const QString secret = query.queryItemValue(QStringLiteral("secret"), QUrl::FullyDecoded);
    // Tested separately because an empty secret would otherwise be reported as not being base32.
    if (secret.isEmpty())
        return problem(NoSecret);
    return readParameters(secret, query.queryItemValue(QStringLiteral("algorithm")),
                          query.queryItemValue(QStringLiteral("digits")),
                          query.queryItemValue(QStringLiteral("period")));
}

bool isOlderForm(const QString& text)
{
    // The name must open the text or follow an ampersand. A bare padded secret such as "MONKEY=="
    // contains "KEY=" but is not taken for this form.
    return text.startsWith(QLatin1String("key="), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("&key="), Qt::CaseInsensitive);
}

// KeeOtp's key=BASE32&step=30&size=6[&otpHashMode=Sha256][&type=Totp].
OneTimeCodeReading readOlderForm(const QString& text)
{
    QString secret, step, size, hashMode, type;
    for (const QString& pair : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString name = pair.section(QLatin1Char('='), 0, 0).trimmed().toLower();
        // The value is everything after the first equals sign, so "key=MZXW6===" keeps its
        // padding. Decoding comes after the split, so an encoded ampersand does not break a pair
        // in two.
        const QString value = QUrl::fromPercentEncoding(pair.section(QLatin1Char('='), 1).toUtf8()).trimmed();
        if (name == QLatin1String("key"))
            secret = value;
        else if (name == QLatin1String("step"))
            step = value;
        else if (name == QLatin1String("size"))
            size = value;
        else if (name == QLatin1String("otphashmode"))
            hashMode = value;
        else if (name == QLatin1String("type"))
            type = value;
    }
    // A missing type is taken as totp.
    if (!type.isEmpty() && type.compare(QLatin1String("totp"), Qt::CaseInsensitive) != 0)
        return problem(NotTotpUri);
    return readParameters(secret, hashMode, size, step);
}

// Steam's codes are five characters of an alphabet of its own, not the digits of RFC 6238. Besides steam://,
// KeePassXC marks such a key with encoder=steam, in a key URI and in the older form alike.
bool isSteamKey(const QString& text)
{
    if (text.startsWith(QLatin1String("steam://"), Qt::CaseInsensitive))
        return true;
    // In a URI only the part after the first question mark holds parameters. A bare secret passes
    // through the loop as a single pair whose name is not "encoder".
    const QString parameters = text.contains(QLatin1String("://")) ? text.section(QLatin1Char('?'), 1) : text;
    for (const QString& pair : parameters.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString name = pair.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = QUrl::fromPercentEncoding(pair.section(QLatin1Char('='), 1).toUtf8()).trimmed();
        if (name.compare(QLatin1String("encoder"), Qt::CaseInsensitive) == 0 &&
            value.compare(QLatin1String("steam"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

OneTimeCodeReading readOneTimeCodeKey(const QString& given)
{
    const QString text = given.trimmed();
    // This must come before the other readers: they ignore the encoder parameter and would accept
    // such a key as an ordinary one, giving wrong codes.
    if (isSteamKey(text))
        return problem(SteamRefused);
    // Tested before the older form, since a URI may itself carry a "&key=" parameter.
    if (text.contains(QLatin1String("://")))
        return readUri(text);
    if (isOlderForm(text))
        return readOlderForm(text);
    return readParameters(text, {}, {}, {});
}

QString oneTimeCodeUri(const QString& given, const QString& label)
{
    const QString text = given.trimmed();
    const OneTimeCodeReading reading = readOneTimeCodeKey(text);
    if (!reading.key)
        throw AppError(reading.problem);
    // The URI has passed the reading above but is not rebuilt, so its label and any parameters
    // unknown here survive.
    if (text.contains(QLatin1String("://")))
        return text;
    const OneTimeCodeKey& key = *reading.key;
    initOath();
    char* encoded = nullptr;
    size_t length = 0;
    if (oath_base32_encode(key.secret.constData(), size_t(key.secret.size()), &encoded, &length) != OATH_OK)
        throw AppError(NotBase32);
    // liboath pads its output; normalizedSecret removes the signs, which would otherwise need
    // escaping in the query.
    const QString secret = normalizedSecret(QString::fromLatin1(encoded, qsizetype(length)));
    sodium_memzero(encoded, length);
    std::free(encoded);
    const QString name = label.trimmed().isEmpty() ? QStringLiteral("Lockette") : label.trimmed();
    QString uri = QStringLiteral("otpauth://totp/") + QString::fromLatin1(QUrl::toPercentEncoding(name)) +
                  QStringLiteral("?secret=") + secret;
    if (key.algorithm != CodeAlgorithm::Sha1)
        uri += QStringLiteral("&algorithm=") + algorithmName(key.algorithm);
    if (key.digits != 6)
        uri += QStringLiteral("&digits=%1").arg(key.digits);
    if (key.period != 30)
        uri += QStringLiteral("&period=%1").arg(key.period);
    return uri;
}

QString oneTimeCode(const OneTimeCodeKey& key, qint64 unixSeconds)
{
    initOath();
    int flags = 0;
    if (key.algorithm == CodeAlgorithm::Sha256)
        flags = OATH_TOTP_HMAC_SHA256;
    else if (key.algorithm == CodeAlgorithm::Sha512)
        flags = OATH_TOTP_HMAC_SHA512;
    char code[MaxDigits + 1] = {};
    // The 0 after the period is the start of counting, the Unix epoch: with a period of 30, second
    // 59 falls in step 1 and second 60 in step 2. Flags of 0 select SHA-1.
    const int rc = oath_totp_generate2(key.secret.constData(), size_t(key.secret.size()), time_t(unixSeconds),
                                       unsigned(key.period), 0, unsigned(key.digits), flags, code);
    if (rc != OATH_OK)
        throw AppError(
            QStringLiteral("The one-time code could not be made: %1.").arg(QString::fromUtf8(oath_strerror(rc))));
    const QString result = QString::fromLatin1(code);
    sodium_memzero(code, sizeof code);
    return result;
}

int oneTimeCodeSecondsLeft(const OneTimeCodeKey& key, qint64 unixSeconds)
{
    // The remainder of a negative time is negative in C++, so the period is added back. With a
    // period of 30, second 59 leaves 1, second 60 leaves 30 and second -1 leaves 1.
    const qint64 into = unixSeconds % key.period;
    return int(key.period - (into < 0 ? into + key.period : into));
}
