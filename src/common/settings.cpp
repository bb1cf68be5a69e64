/*
 * Reads lockette.ini into a table of texts and hands out checked values from it. load() turns the
 * file's bytes into text and fromText() splits that into entries; a read failure is not thrown
 * there but kept in m_problem. The getters go through value(), which throws that stored reason, so
 * a broken file is never mistaken for a missing one. The vault key and path throw on a bad entry,
 * while the whole numbers fall back to their defaults and warnings() names them.
 */
#include "common/settings.h"

#include "common/apperror.h"
#include "common/apppaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace {

constexpr int VaultKeyLength = 23;
constexpr int DefaultClipboardSeconds = 10;
constexpr int DefaultLockMinutes = 5;
constexpr int DefaultHistoryDepth = 10;
constexpr int DefaultRemovedDays = 90;
const QString SecuritySection = QStringLiteral("Security");
// These names serve both the getters and warnings(), so the two look up the same entries.
const QString ClipboardSecondsKey = QStringLiteral("ClipboardSeconds");
const QString LockMinutesKey = QStringLiteral("LockMinutes");
const QString HistoryDepthKey = QStringLiteral("HistoryDepth");
const QString RemovedDaysKey = QStringLiteral("RemovedDays");

// Makes the table key for storing and for looking up, which is what makes names case-blind: "
// Vault " and "KEY" become "vault/key".
QString slot(const QString& section, const QString& key)
{
    return section.trimmed().toLower() + QLatin1Char('/') + key.trimmed().toLower();
}

} // namespace

bool isValidVaultKey(const QString& key)
{
    // size() counts UTF-16 units; with the range check below, an accepted key is also exactly that
    // many ASCII bytes.
    if (key.size() != VaultKeyLength)
        return false;
    for (const QChar c : key) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

Settings Settings::load()
{
    const QString path = executableFolder() + QStringLiteral("lockette.ini");
    const QFileInfo info(path);
    // Only a file that is not there at all means "no settings"; a link to nowhere is a file that cannot be read.
    if (!info.exists() && !info.isSymLink())
        return {};
    Settings settings;
    // Only the path is filled in here; the second place stays open for the reason given by each
    // failure below.
    const QString problem =
        QStringLiteral("The settings file %1 cannot be read: %2").arg(QDir::toNativeSeparators(path));
    if (info.isDir()) {
        settings.m_problem = problem.arg(QStringLiteral("it is a folder."));
        return settings;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        settings.m_problem = problem.arg(file.errorString());
        return settings;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before an error, so the error state is checked before the
    // bytes are used.
    if (file.error() != QFileDevice::NoError) {
        settings.m_problem = problem.arg(file.errorString());
        return settings;
    }
    // A leading byte-order mark is dropped by the decoder; any other text encoding is refused rather than misread.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // UTF-16 text in plain Latin letters without a byte-order mark would pass as UTF-8 with zero
    // characters in between, so zero bytes are refused as well.
    if (decoder.hasError() || bytes.contains('\0')) {
        settings.m_problem = problem.arg(QStringLiteral("it is not UTF-8 text."));
        return settings;
    }
    return fromText(text);
}

Settings Settings::fromText(const QString& text)
{
    Settings settings;
    QString section;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        // Trimming also takes off a carriage return left by Windows line ends.
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The line is already trimmed, so a position of 0 means an empty name and -1 means no
        // equals sign. Such lines are skipped silently.
        if (eq <= 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // Blanks outside the quotes are gone by now, those inside survive. The size check keeps a
        // lone quote from counting as both ends.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // A repeated entry replaces the earlier one, so the last in the file wins.
        settings.m_values.insert(slot(section, line.left(eq)), value);
    }
    return settings;
}

QString Settings::value(const QString& section, const QString& key, const QString& fallback) const
{
    if (!m_problem.isEmpty())
        throw AppError(m_problem);
    return m_values.value(slot(section, key), fallback);
}

QString Settings::vaultKey() const
{
    // The default stands in only for a missing entry. "Key=" stores an empty text, which fails the
    // length check below and throws.
    const QString key =
        value(QStringLiteral("Vault"), QStringLiteral("Key"), QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY));
    if (!isValidVaultKey(key))
        throw AppError(
            QStringLiteral("The vault key in lockette.ini must be %1 printable ASCII characters.").arg(VaultKeyLength));
    return key;
}

namespace {

// The file a path names, symbolic links followed (a chain of them too, up to a limit that ends a loop); the path
// itself when it is no link.
QString followLinks(const QString& path)
{
    QString current = path;
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = QDir::cleanPath(info.symLinkTarget());
    }
    return current;
}

} // namespace

QString Settings::vaultFile() const
{
    const QString defaultFile = executableFolder() + QStringLiteral("LOCKETTE.DB3");
    // Read first: a file that could not be read stops here with its own reason.
    const QString configured = value(QStringLiteral("Vault"), QStringLiteral("Path"));
    // value() gives an empty text both for a missing entry and for an empty one; only the table
    // tells them apart.
    const bool isSet = m_values.contains(slot(QStringLiteral("Vault"), QStringLiteral("Path")));
    const auto refuse = [](const QString& reason) {
        return AppError(
            QStringLiteral("The entry Path under [Vault] in lockette.ini must name the vault file: %1").arg(reason));
    };
    if (isSet && configured.trimmed().isEmpty())
        throw refuse(QStringLiteral("it is empty."));
    QString path = defaultFile;
    if (isSet) {
        const QString given = QDir::fromNativeSeparators(configured.trimmed());
        // cleanPath resolves dots by text alone: "data/../my.db3" becomes my.db3 in the program's
        // folder.
        path = QDir::cleanPath(QDir::isAbsolutePath(given) ? given : QDir(executableFolder()).filePath(given));
    }
    const QString file = followLinks(path);
    const QFileInfo info(file);
    // The vault beside the program is opened as it always was, whatever stands in its place.
    if (!isSet)
        return file != path ? QDir::toNativeSeparators(info.absoluteFilePath()) : defaultFile;
    if (info.isDir())
        throw refuse(QStringLiteral("%1 is a folder.").arg(QDir::toNativeSeparators(file)));
    // Only the folder must exist. A vault file that is not there yet passes, and its path is
    // returned.
    if (!QFileInfo(info.absolutePath()).isDir())
        throw refuse(
            QStringLiteral("the folder %1 does not exist.").arg(QDir::toNativeSeparators(info.absolutePath())));
    return QDir::toNativeSeparators(info.absoluteFilePath());
}

QString Settings::mailRecipient() const
{
    // An entry that is present but empty gives an empty recipient, not the placeholder; the two
    // getters below behave alike.
    return value(QStringLiteral("Mail"), QStringLiteral("Recipient"), QStringLiteral("recipient@example.com"));
}

QString Settings::aboutEmail() const
{
    return value(QStringLiteral("About"), QStringLiteral("Email"), QStringLiteral("support@lockette.example"));
}

QString Settings::aboutUrl() const
{
    return value(QStringLiteral("About"), QStringLiteral("Url"), QStringLiteral("https://lockette.example"));
}

// Nothing is returned only for an entry that is there and unusable. A missing one is read as the
// fallback's own digits and passes the same checks, so warnings() stays quiet about it.
std::optional<int> Settings::wholeNumber(const QString& section, const QString& key, int fallback, int maximum) const
{
    const QString text = value(section, key, QString::number(fallback));
    bool ok = false;
    // toInt also fails on a number too large for an int, such as 99999999999, so the range check
    // never sees a wrapped value.
    const int number = text.toInt(&ok);
    // Digits only: no sign, no blanks inside, no "1e3" or "0x10".
    const bool digitsOnly =
        !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!ok || !digitsOnly || number < 0 || number > maximum)
        return std::nullopt;
    return number;
}

int Settings::clipboardSeconds() const
{
    // The maximum itself is allowed: 3600 is taken as it is, while 3601 gives the default of 10,
    // not the nearest limit.
    return wholeNumber(SecuritySection, ClipboardSecondsKey, DefaultClipboardSeconds, MaxClipboardSeconds)
        .value_or(DefaultClipboardSeconds);
}

int Settings::lockMinutes() const
{
    return wholeNumber(SecuritySection, LockMinutesKey, DefaultLockMinutes, MaxLockMinutes)
        .value_or(DefaultLockMinutes);
}

int Settings::historyDepth() const
{
    return wholeNumber(SecuritySection, HistoryDepthKey, DefaultHistoryDepth, MaxHistoryDepth)
        .value_or(DefaultHistoryDepth);
}

int Settings::removedDays() const
{
    return wholeNumber(SecuritySection, RemovedDaysKey, DefaultRemovedDays, MaxRemovedDays)
        .value_or(DefaultRemovedDays);
}

QStringList Settings::warnings() const
{
    // wholeNumber() would throw here, as value() does once a problem is stored.
    if (!m_problem.isEmpty())
        return {};
    struct Entry
    {
        QString key;
        int fallback;
        int maximum;
    };
    QStringList lines;
    // Each row must carry the same default and maximum as its getter above, or the warning would
    // name a value other than the one in use. A new whole-number setting needs a row here to be
    // reported.
    for (const Entry& entry : {Entry{ClipboardSecondsKey, DefaultClipboardSeconds, MaxClipboardSeconds},
                               Entry{LockMinutesKey, DefaultLockMinutes, MaxLockMinutes},
                               Entry{HistoryDepthKey, DefaultHistoryDepth, MaxHistoryDepth},
                               Entry{RemovedDaysKey, DefaultRemovedDays, MaxRemovedDays}}) {
        if (!wholeNumber(SecuritySection, entry.key, entry.fallback, entry.maximum))
            lines << QStringLiteral("The entry %1 under [%2] in lockette.ini must be a whole number from 0 to %3; "
                                    "the default, %4, is used.")
                         .arg(entry.key, SecuritySection)
                         .arg(entry.maximum)
                         .arg(entry.fallback);
    }
    return lines;
}
