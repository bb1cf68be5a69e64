#include "transfer/transferimport.h"

#include "transfer/csvtable.h"
#include "transfer/foreignimport.h"
#include "transfer/locketteexport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace transfer {

namespace {

bool startsWithJson(const QByteArray& data)
{
    for (qsizetype i = data.startsWith("\xEF\xBB\xBF") ? 3 : 0; i < data.size(); ++i) {
        if (!QChar::isSpace(uchar(data.at(i))))
            return data.at(i) == '{' || data.at(i) == '[';
    }
    return false;
}

QByteArray withoutBom(const QByteArray& data)
{
    return data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data;
}

Format jsonFormat(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(withoutBom(data), &error);
    if (document.isNull())
        throw TransferError(QStringLiteral("The file is not valid JSON: %1 at character %2.")
                                .arg(error.errorString())
                                .arg(error.offset));
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() == QLatin1String("lockette-export"))
        return Format::Lockette;
    if (root.contains(QStringLiteral("items")) || root.contains(QStringLiteral("encrypted")))
        return Format::Bitwarden;
    throw TransferError(QStringLiteral("The JSON file is neither a Lockette export nor a Bitwarden export."));
}

Format csvFormat(const QList<CsvRow>& rows, const KindLayouts& kinds)
{
    if (rows.isEmpty())
        throw TransferError(QStringLiteral("The file is empty."));
    QStringList header;
    for (const CsvField& cell : rows.first())
        header << headerName(cell);

    const std::pair<Format, const QList<QStringList>*> layouts[] = {
        {Format::KeePassXC, &keePassXcHeaders()},
        {Format::Bitwarden, &bitwardenHeaders()},
        {Format::Chrome, &chromeHeaders()},
        {Format::Firefox, &firefoxHeaders()},
    };
    for (const auto& [format, headers] : layouts) {
        if (headers->contains(header))
            return format;
    }
    QStringList own;
    for (const QString& name : locketteCsvHeader(kinds))
        own << name.toLower();
    QStringList sorted = header;
    sorted.sort();
    own.sort();
    // Exports written before one-time codes have no TOTP column.
    QStringList older = own;
    older.removeAll(QStringLiteral("totp"));
    if (sorted == own || sorted == older)
        return Format::Lockette;
    throw TransferError(QStringLiteral("The file's header \"%1\" is not that of an export of KeePassXC, Bitwarden, "
                                       "Chrome, Firefox or Lockette.")
                            .arg(header.join(QLatin1Char(','))));
}

} // namespace

Format detectFormat(const QByteArray& data, const KindLayouts& kinds)
{
    if (startsWithJson(data))
        return jsonFormat(data);
    return csvFormat(readCsv(data), kinds);
}

ImportResult readImport(const QByteArray& data, const KindLayouts& kinds, Format format)
{
    if (startsWithJson(data)) {
        if (format == Format::Auto)
            format = jsonFormat(data);
        if (format == Format::Lockette) {
            ImportResult result;
            result.format = format;
            result.records = readLocketteJson(withoutBom(data), kinds);
            return result;
        }
        if (format == Format::Bitwarden)
            return readBitwardenJson(withoutBom(data));
        throw TransferError(QStringLiteral("A %1 export is CSV, and this file is JSON.").arg(formatName(format)));
    }

    const QList<CsvRow> rows = readCsv(data);
    if (format == Format::Auto)
        format = csvFormat(rows, kinds);
    switch (format) {
    case Format::KeePassXC:
        return readKeePassXcCsv(rows);
    case Format::Bitwarden:
        return readBitwardenCsv(rows);
    case Format::Chrome:
        return readChromeCsv(rows);
    case Format::Firefox:
        return readFirefoxCsv(rows);
    case Format::Lockette:
    case Format::Auto:
        break;
    }
    ImportResult result;
    result.format = Format::Lockette;
    result.records = readLocketteCsv(data, kinds);
    return result;
}

} // namespace transfer
