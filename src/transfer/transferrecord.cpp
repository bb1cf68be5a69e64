#include "transfer/transferrecord.h"

#include <QJsonParseError>

#include <algorithm>
#include <cmath>

namespace transfer {

namespace {

const QString Amount = QStringLiteral("AMOUNT");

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
        key += QByteArray::number(number == 0.0 ? 0.0 : number, 'g', 17);
        key += ';';
        return;
    }
    const QByteArray text = value.toString().toUtf8();
    key += 'T';
    key += QByteArray::number(text.size());
    key += ':';
    key += text;
}

QByteArray rowKey(const QVariantMap& row, const QStringList& columns)
{
    QByteArray key;
    for (const QString& column : columns)
        appendValue(key, row.value(column));
    return key;
}

QByteArray rowsKey(const QList<QVariantMap>& rows, const QStringList& columns)
{
    QList<QByteArray> keys;
    for (const QVariantMap& row : rows)
        keys << rowKey(row, columns);
    std::sort(keys.begin(), keys.end());
    QByteArray key = QByteArray::number(keys.size()) + '[';
    for (const QByteArray& one : keys)
        key += QByteArray::number(one.size()) + ':' + one;
    return key + ']';
}

} // namespace

const QStringList& recordColumns(Kind kind)
{
    static const QStringList web = {"NAME", "URL", "EMAIL", "USER", "PASS", "COMMENT"};
    static const QStringList card = {"Name", "CARDTYPE", "CARDNUMBER", "CARDVALID", "CVC", "PIN", "COMMENT"};
    static const QStringList bank = {"NAME", "BANKTYPE", "IBAN", "BIG", "CURRENCY", "AMOUNT", "COMMENT"};
    static const QStringList computer = {"NAME", "HOST", "MB",  "CPU", "RAM",    "VGA",
                                         "VGA2", "SSD",  "HDD", "OS",  "COMMENT"};
    switch (kind) {
    case Kind::Web:
        return web;
    case Kind::Card:
        return card;
    case Kind::Bank:
        return bank;
    case Kind::Computer:
        break;
    }
    return computer;
}

const QStringList& addressColumns()
{
    static const QStringList columns = {"NAME", "IP", "MAC", "COMMENT"};
    return columns;
}

const QStringList& accountColumns()
{
    static const QStringList columns = {"NAME", "URL", "user", "pass", "COMMENT"};
    return columns;
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Web:
        return QStringLiteral("web");
    case Kind::Card:
        return QStringLiteral("card");
    case Kind::Bank:
        return QStringLiteral("bank");
    case Kind::Computer:
        break;
    }
    return QStringLiteral("computer");
}

Record blankRecord(Kind kind)
{
    Record record;
    record.kind = kind;
    for (const QString& column : recordColumns(kind))
        record.values.insert(column, column == Amount ? QVariant(0.0) : QVariant(QString()));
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

QByteArray identityKey(const Record& record)
{
    QByteArray key = kindName(record.kind).toLatin1() + '|' + rowKey(record.values, recordColumns(record.kind));
    if (record.kind == Kind::Computer)
        key += '|' + rowsKey(record.addresses, addressColumns()) + '|' + rowsKey(record.accounts, accountColumns());
    // Only a record with a key says so: the keys of records without one stay as they always were.
    if (!record.oneTimeCode.isEmpty())
        key += "|TOTP=" + record.oneTimeCode.toUtf8().toBase64();
    return key;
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
