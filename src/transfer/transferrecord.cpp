/*
 * Builds the byte keys by which records are compared, and holds the lookups and conversions that
 * importing and exporting share. A key grows from the inside out: each value is tagged with its
 * type, rows are put together from named values, and a record from its kind, its own row and its
 * sorted address and account rows. The functions keep no state between calls, so they can be
 * called in any order. Bad input is handled in two ways: an unknown format name or malformed JSON
 * throws TransferError, while a time that cannot be read becomes 0.
 */
#include "transfer/transferrecord.h"

#include <QDateTime>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

namespace transfer {

namespace {

void appendValue(QByteArray& key, const QVariant& value)
{
    // Length-prefixed, so no value can imitate the boundary between two others.
    if (!value.isValid() || value.isNull()) {
        key += 'N';
        return;
    }
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        key += 'D';
        // Negative zero equals 0.0 but would print as "-0", so both are written as 0. Seventeen
        // significant digits keep any two different finite doubles apart.
        key += QByteArray::number(number == 0.0 ? 0.0 : number, 'g', 17);
        key += ';';
        return;
    }
    const QByteArray text = value.toString().toUtf8();
    key += 'T';
    // The length counts UTF-8 bytes, not characters: "é" gives "T2:é", and empty text gives "T0:".
    key += QByteArray::number(text.size());
    key += ':';
    key += text;
}

// The columns in the order of their names; a NULL is left out, so a missing column and NULL are one.
QByteArray rowKey(const QVariantMap& row)
{
    QByteArray key;
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (!it.value().isValid() || it.value().isNull())
            continue;
        const QByteArray name = it.key().toUtf8();
        // A PIN column holding the text "12" adds "3:PINT2:12".
        key += QByteArray::number(name.size()) + ':' + name;
        appendValue(key, it.value());
    }
    return key;
}

QByteArray rowsKey(const QList<QVariantMap>& rows)
{
    QList<QByteArray> keys;
    for (const QVariantMap& row : rows)
        keys << rowKey(row);
    // Sorting makes the order of the rows irrelevant, yet duplicates still count, since every row
    // stays in the list and in its size. No rows give "0[]".
    std::sort(keys.begin(), keys.end());
    QByteArray key = QByteArray::number(keys.size()) + '[';
    for (const QByteArray& one : keys)
        key += QByteArray::number(one.size()) + ':' + one;
    return key + ']';
}

} // namespace

const KindLayout* findLayout(const KindLayouts& kinds, const QString& name)
{
    for (const KindLayout& kind : kinds) {
        if (kind.name == name)
            return &kind;
    }
    return nullptr;
}

Record blankRecord(const KindLayout& kind)
{
    Record record;
    record.kind = kind.name;
    // In Qt 6 a variant holding a default QString is not null, so these columns count as empty
    // text in a key, not as NULL.
    for (const QString& column : kind.columns)
        record.values.insert(column, kind.numberColumns.contains(column) ? QVariant(0.0) : QVariant(QString()));
    return record;
}

namespace {

struct FormatNameEntry
{
    Format format;
    const char* name;
};

constexpr FormatNameEntry FormatNames[] = {
    {Format::Auto, "auto"},     {Format::KeePassXC, "keepassxc"}, {Format::Bitwarden, "bitwarden"},
    {Format::Chrome, "chrome"}, {Format::Firefox, "firefox"},     {Format::Lockette, "lockette"},
};

} // namespace

Format formatFromName(const QString& name)
{
    for (const FormatNameEntry& entry : FormatNames) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.format;
    }
    throw TransferError(QStringLiteral("Unknown import format \"%1\": use auto, keepassxc, bitwarden, chrome, "
                                       "firefox or lockette.")
                            .arg(name));
}

QString formatName(Format format)
{
    for (const FormatNameEntry& entry : FormatNames) {
        if (entry.format == format)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

QString timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

qint64 timeFromText(const QString& text)
{
    QDateTime time = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!time.isValid())
        return 0;
    // Text without an offset is parsed as local time. Changing only the spec keeps the clock
    // reading, so 05:33:40 stays 05:33:40 in UTC; a conversion would shift it by the machine's own
    // offset.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time.toMSecsSinceEpoch();
}

QByteArray identityKey(const Record& record)
{
    const QByteArray kind = record.kind.toUtf8();
    QByteArray key = QByteArray::number(kind.size()) + ':' + kind + '|' + rowKey(record.values) + '|' +
                     rowsKey(record.addresses) + '|' + rowsKey(record.accounts);
    // Only a record with a key says so: the keys of records without one stay as they always were.
    if (!record.oneTimeCode.isEmpty())
        key += "|TOTP=" + record.oneTimeCode.toUtf8().toBase64();
    return key;
}

JsonElements elementsOf(const QJsonArray& array)
{
    // The array is captured by value, so the returned function stays usable after the caller's
    // array is gone.
    return [array](const JsonElementHandler& each) {
        for (qsizetype i = 0; i < array.size(); ++i)
            each(array.at(i), i);
    };
}

QJsonDocument parseJson(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (document.isNull())
        throw TransferError(QStringLiteral("The file is not valid JSON: %1 at character %2.")
                                .arg(error.errorString())
                                .arg(error.offset));
    return document;
}

} // namespace transfer
