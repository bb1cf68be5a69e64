#include "transfer/transferimport.h"

#include "transfer/csvtable.h"
#include "transfer/foreignimport.h"
#include "transfer/locketteexport.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <optional>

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
    // Exports written before one-time codes have no TOTP column, and those written before identities no IDENTITY,
    // CREATED and CHANGED: the columns that are always there decide.
    const auto withoutLater = [](QStringList names) {
        for (const char* later : {"totp", "identity", "created", "changed"})
            names.removeAll(QLatin1String(later));
        names.sort();
        return names;
    };
    const bool onlyOwn =
        std::all_of(header.begin(), header.end(), [&own](const QString& name) { return own.contains(name); });
    if (onlyOwn && withoutLater(header) == withoutLater(own))
        return Format::Lockette;
    throw TransferError(QStringLiteral("The file's header \"%1\" is not that of an export of KeePassXC, Bitwarden, "
                                       "Chrome, Firefox or Lockette.")
                            .arg(header.join(QLatin1Char(','))));
}

Format csvFormat(const CsvRow& header, const KindLayouts& kinds)
{
    return csvFormat(QList<CsvRow>{header}, kinds);
}

constexpr qint64 ChunkBytes = 256 * 1024;

// Reads the device from its start, without a byte order mark, in pieces, while `piece` answers true. A device
// longer than `maxBytes` (when not negative) throws FileTooLarge.
template <typename Piece> void readPieces(QIODevice& file, qint64 maxBytes, Piece piece)
{
    if (!file.seek(0))
        throw TransferError(QStringLiteral("The file could not be read again from its start."));
    qint64 total = 0;
    bool first = true;
    QByteArray buffer;
    for (;;) {
        buffer.resize(ChunkBytes);
        const qint64 got = file.read(buffer.data(), ChunkBytes);
        if (got < 0)
            throw TransferError(QStringLiteral("The file could not be read: %1").arg(file.errorString()));
        if (got == 0)
            return;
        total += got;
        if (maxBytes >= 0 && total > maxBytes)
            throw FileTooLarge();
        QByteArrayView bytes(buffer.constData(), qsizetype(got));
        if (first) {
            // A byte order mark is read whole with the first piece: a piece is far longer than three bytes.
            if (bytes.startsWith("\xEF\xBB\xBF"))
                bytes = bytes.sliced(3);
            first = false;
        }
        if (!piece(bytes))
            return;
    }
}

bool fileStartsWithJson(QIODevice& file, qint64 maxBytes)
{
    bool json = false;
    readPieces(file, maxBytes, [&json](QByteArrayView bytes) {
        for (char c : bytes) {
            if (!QChar::isSpace(uchar(c))) {
                json = c == '{' || c == '[';
                return false;
            }
        }
        return true;
    });
    return json;
}

// The whole of a file in memory, without its byte order mark.
QByteArray wholeFile(QIODevice& file, qint64 maxBytes)
{
    QByteArray data;
    if (file.size() > 0 && (maxBytes < 0 || file.size() <= maxBytes))
        data.reserve(qsizetype(file.size()));
    readPieces(file, maxBytes, [&data](QByteArrayView bytes) {
        data.append(bytes);
        return true;
    });
    return data;
}

QJsonDocument jsonDocument(QByteArray&& data)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(data, &error);
    data = QByteArray(); // the text is not needed beside its document
    if (document.isNull())
        throw TransferError(QStringLiteral("The file is not valid JSON: %1 at character %2.")
                                .arg(error.errorString())
                                .arg(error.offset));
    return document;
}

// A large JSON export is one object around one long list (Bitwarden's "items", this program's "records"). Parsed
// whole, its document takes several times the file's size; so the object is parsed with that list left empty, and
// the list's elements one at a time. These scans only find where a value ends in sound JSON: the parser checks
// every piece, and anything laid out otherwise is parsed whole, which names its fault.

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype skipSpace(QByteArrayView text, qsizetype at)
{
    while (at < text.size() && isJsonSpace(text.at(at)))
        ++at;
    return at;
}

// One past the end of the value that begins at `at`; -1 when the text ends first.
qsizetype valueEnd(QByteArrayView text, qsizetype at)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = at; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                if (depth == 0)
                    return i + 1;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                return i;
            if (--depth == 0)
                return i + 1;
        } else if (depth == 0 && (c == ',' || isJsonSpace(c))) {
            return i;
        }
    }
    return depth == 0 && !inString ? text.size() : -1;
}

struct SplitJson
{
    QByteArray rest;     // the object with the list left empty
    QByteArrayView list; // the list's text, brackets included
};

// The object of `text` with its one list under `key` (quoted, as written) cut out.
std::optional<SplitJson> splitList(QByteArrayView text, QByteArrayView key)
{
    qsizetype at = skipSpace(text, 0);
    if (at >= text.size() || text.at(at) != '{')
        return std::nullopt;
    at = skipSpace(text, at + 1);
    qsizetype listStart = -1;
    qsizetype listEnd = -1;
    for (;;) {
        if (at >= text.size() || text.at(at) != '"')
            return std::nullopt;
        const qsizetype nameEnd = valueEnd(text, at);
        if (nameEnd < 0)
            return std::nullopt;
        const QByteArrayView name = text.sliced(at, nameEnd - at);
        at = skipSpace(text, nameEnd);
        if (at >= text.size() || text.at(at) != ':')
            return std::nullopt;
        at = skipSpace(text, at + 1);
        const qsizetype end = at < text.size() ? valueEnd(text, at) : -1;
        if (end <= at)
            return std::nullopt;
        if (name == key) {
            if (listStart >= 0 || text.at(at) != '[')
                return std::nullopt;
            listStart = at;
            listEnd = end;
        }
        at = skipSpace(text, end);
        if (at < text.size() && text.at(at) == ',') {
            at = skipSpace(text, at + 1);
            continue;
        }
        if (at < text.size() && text.at(at) == '}')
            break;
        return std::nullopt;
    }
    if (listStart < 0 || skipSpace(text, at + 1) != text.size())
        return std::nullopt;
    QByteArray rest = text.first(listStart).toByteArray();
    rest += "[]";
    rest += text.sliced(listEnd);
    return SplitJson{rest, text.sliced(listStart, listEnd - listStart)};
}

// Each element of the list `list`, parsed alone; false when the list is not laid out as sound JSON.
bool readElements(QByteArrayView list, const JsonElementHandler& each)
{
    qsizetype at = skipSpace(list, 1);
    if (at < list.size() && list.at(at) == ']')
        return at + 1 == list.size();
    for (qsizetype index = 0;; ++index) {
        const qsizetype end = at < list.size() ? valueEnd(list, at) : -1;
        if (end <= at)
            return false;
        QByteArray element = "[";
        element += list.sliced(at, end - at);
        element += ']';
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(element, &error);
        if (document.isNull() || document.array().size() != 1)
            return false;
        each(document.array().at(0), index);
        at = skipSpace(list, end);
        if (at < list.size() && list.at(at) == ',') {
            at = skipSpace(list, at + 1);
            continue;
        }
        return at + 1 == list.size() && list.at(at) == ']';
    }
}

Format jsonFormat(const QJsonDocument& document)
{
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() == QLatin1String("lockette-export"))
        return Format::Lockette;
    if (root.contains(QStringLiteral("items")) || root.contains(QStringLiteral("encrypted")))
        return Format::Bitwarden;
    throw TransferError(QStringLiteral("The JSON file is neither a Lockette export nor a Bitwarden export."));
}

} // namespace

Format detectFormat(const QByteArray& data, const KindLayouts& kinds)
{
    if (startsWithJson(data))
        return jsonFormat(jsonDocument(withoutBom(data)));
    return csvFormat(readCsv(data), kinds);
}

ImportResult readImport(QIODevice& file, const KindLayouts& kinds, Format format, const RecordSink& take,
                        qint64 maxBytes)
{
    ImportResult result;
    ImportOutput out{take, {}};
    if (fileStartsWithJson(file, maxBytes)) {
        const QByteArray text = wholeFile(file, maxBytes);
        const auto listKey = [](Format read) {
            return read == Format::Lockette ? QStringLiteral("records") : QStringLiteral("items");
        };
        const auto readAs = [&](const QJsonDocument& document, const JsonElements& elements) {
            if (format == Format::Lockette)
                readLocketteJson(document, elements, kinds, out);
            else if (format == Format::Bitwarden)
                readBitwardenJson(document, elements, out);
            else
                throw TransferError(
                    QStringLiteral("A %1 export is CSV, and this file is JSON.").arg(formatName(format)));
        };
        bool streamed = false;
        for (const char* key : {"items", "records"}) {
            const std::optional<SplitJson> split = splitList(text, QByteArray("\"") + key + '"');
            if (!split)
                continue;
            const QJsonDocument rest = QJsonDocument::fromJson(split->rest);
            if (rest.isNull())
                break;
            if (format == Format::Auto)
                format = jsonFormat(rest);
            if (listKey(format) != QLatin1String(key))
                break;
            bool sound = true;
            readAs(rest, [&](const JsonElementHandler& each) { sound = readElements(split->list, each); });
            if (!sound) {
                // Parsed whole, which names the fault.
                jsonDocument(QByteArray(text));
                throw TransferError(QStringLiteral("The JSON file could not be read."));
            }
            streamed = true;
            break;
        }
        if (!streamed) {
            const QJsonDocument document = jsonDocument(QByteArray(text));
            if (format == Format::Auto)
                format = jsonFormat(document);
            readAs(document, elementsOf(document.object().value(listKey(format)).toArray()));
        }
        result.format = format;
        result.skipped = out.skipped;
        return result;
    }

    // A first pass only checks the CSV text, so that a file that is not sound CSV is refused as such before any
    // of its rows is read as records; the second reads the rows one at a time.
    std::optional<CsvRow> header;
    {
        CsvReader check([&header](CsvRow&& row) {
            if (!header)
                header = std::move(row);
        });
        readPieces(file, maxBytes, [&check](QByteArrayView bytes) {
            check.feed(bytes);
            return true;
        });
        check.finish();
    }
    if (!header)
        throw TransferError(QStringLiteral("The file is empty."));
    if (format == Format::Auto)
        format = csvFormat(*header, kinds);
    std::unique_ptr<CsvLayoutReader> layout =
        format == Format::Lockette ? locketteCsvReader(*header, kinds, out) : foreignCsvReader(format, *header, out);
    header.reset();
    qsizetype number = 0;
    CsvReader rows([&](CsvRow&& row) {
        if (number > 0)
            layout->read(row, number);
        ++number;
    });
    readPieces(file, maxBytes, [&rows](QByteArrayView bytes) {
        rows.feed(bytes);
        return true;
    });
    rows.finish();
    layout->finish();
    result.format = format;
    result.skipped = out.skipped;
    return result;
}

ImportResult readImport(const QByteArray& data, const KindLayouts& kinds, Format format)
{
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QList<std::pair<qsizetype, Record>> read;
    ImportResult result = readImport(buffer, kinds, format, [&read](Record&& record, qsizetype place) {
        read.append({place, std::move(record)});
    });
    std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [place, record] : read)
        result.records << std::move(record);
    return result;
}

} // namespace transfer
