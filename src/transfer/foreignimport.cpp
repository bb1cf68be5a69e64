/*
 * Turns the exports of other password managers into records: CSV rows of KeePassXC, Bitwarden,
 * Chrome and Firefox, and Bitwarden's JSON. foreignCsvReader picks the reader of a format, which
 * checks the header once through Columns and then makes records of the rows through Notes and
 * webRecord. readBitwardenJson does the like for JSON items and makes card records too. Several
 * values without a column of their own end up as labelled lines in the notes, and Bitwarden items
 * of other kinds are listed as skipped. Results go to the caller's ImportOutput, broken files end
 * in a TransferError.
 */
#include "transfer/foreignimport.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QUrl>

namespace transfer {

namespace {

// The columns of one file, found by name.
class Columns
{
public:
    // Indexes the header's names by position and throws at an unknown, a repeated or a missing
    // required one. `headers` holds the known forms of the layout, and a column of any of them is
    // accepted, so the order is free and a column outside `required` may be absent.
    Columns(const CsvRow& header, const QString& layout, const QList<QStringList>& headers, const QStringList& required)
    {
        QStringList known;
        for (const QStringList& names : headers)
            known += names;
        for (qsizetype i = 0; i < header.size(); ++i) {
            // Names are compared in the form headerName gives, so " URL" finds "url". The layout
            // lists must therefore be written in lower case.
            const QString name = headerName(header.at(i));
            if (!known.contains(name))
                throw TransferError(QStringLiteral("The column \"%1\" is not part of the %2 layout.")
                                        .arg(fieldText(header.at(i)), layout));
            if (m_index.contains(name))
                throw TransferError(QStringLiteral("The file has the column \"%1\" twice.").arg(name));
            m_index.insert(name, i);
        }
        for (const QString& name : required) {
            if (!m_index.contains(name))
                throw TransferError(
                    QStringLiteral("The file lacks the column \"%1\" of the %2 layout.").arg(name, layout));
        }
        m_width = header.size();
        m_layout = layout;
    }

    // Must run before text() reads the same row: the positions come from the header, and a shorter
    // row would be read past its end. A longer row is refused too, since nothing tells which
    // column the extra field belongs to.
    void checkRow(const CsvRow& row, qsizetype number) const
    {
        if (row.size() != m_width)
            throw TransferError(QStringLiteral("Row %1 of the %2 file has %3 fields, its header %4.")
                                    .arg(number)
                                    .arg(m_layout)
                                    .arg(row.size())
                                    .arg(m_width));
    }

    // Empty when the file has no such column (an older layout).
    QString text(const CsvRow& row, const QString& name) const
    {
        // -1 can only mean an optional column here, because the constructor has refused a header
        // without the required ones.
        const qsizetype index = m_index.value(name, -1);
        return index < 0 ? QString() : fieldText(row.at(index));
    }

private:
    QHash<QString, qsizetype> m_index;
    qsizetype m_width = 0;
    QString m_layout;
};

// The notes of an imported record: the source's own notes, then a labelled line per value without a column.
class Notes
{
public:
    explicit Notes(const QString& notes) : m_text(notes) {}

    void add(const QString& label, const QString& value)
    {
        // An empty value leaves no line, so callers can add whatever they have without testing it
        // first.
        if (!value.isEmpty())
            m_lines << label + QStringLiteral(": ") + value;
    }

    // Joins both parts with one line break, or gives the one that is there without a stray break.
    // The notes "old" and the folder "Work" give "old" and, on the next line, "Folder: Work".
    QString text() const
    {
        if (m_lines.isEmpty())
            return m_text;
        const QString lines = m_lines.join(QLatin1Char('\n'));
        return m_text.isEmpty() ? lines : m_text + QLatin1Char('\n') + lines;
    }

private:
    QString m_text;
    QStringList m_lines;
};

// The part after the @ needs a dot with text on both sides, so a bare host name there does not
// pass, nor does a text with blanks within it or a second @.
bool isEmailAddress(const QString& text)
{
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$"));
    return address.match(text).hasMatch();
}

// QUrl finds no host in a bare domain without a scheme; such a text comes back as it was given, so
// a name made from it is not lost.
QString hostOf(const QString& url)
{
    const QString host = QUrl(url.trimmed()).host();
    return host.isEmpty() ? url : host;
}

// Shared by all web logins of this import. A blank name is replaced by the host of the URL. The
// user name goes to USER in any case, and to EMAIL as well when it has the form of an e-mail
// address.
Record webRecord(const QString& name, const QString& url, const QString& user, const QString& password,
                 const Notes& notes)
{
    Record record;
    record.kind = QStringLiteral("web");
    record.values[QStringLiteral("NAME")] = name.trimmed().isEmpty() ? hostOf(url) : name;
    record.values[QStringLiteral("URL")] = url;
    record.values[QStringLiteral("EMAIL")] = isEmailAddress(user) ? user : QString();
    record.values[QStringLiteral("USER")] = user;
    record.values[QStringLiteral("PASS")] = password;
    record.values[QStringLiteral("COMMENT")] = notes.text();
    return record;
}

QString quotedName(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// One CSV field holds all URIs of an item, joined by commas. Blank parts are dropped, so the first
// entry, which becomes the record's URL, is a real one.
QStringList splitUris(const QString& uris)
{
    QStringList result;
    for (const QString& uri : uris.split(QLatin1Char(','))) {
        if (!uri.trimmed().isEmpty())
            result << uri.trimmed();
    }
    return result;
}

// Takes the digits 0 to 9 and nothing else; an empty text is not a number.
bool isNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

// Month "3" and year "2027" become "03/27". Parts that are not digits of the expected length are
// joined as they stand, so an odd value is kept rather than lost: no month and "2027" give
// "/2027". Without either part the result is empty, not a lone slash.
QString cardValidity(const QString& month, const QString& year)
{
    if (month.isEmpty() && year.isEmpty())
        return {};
    if (isNumber(month) && month.size() <= 2 && isNumber(year) && (year.size() == 2 || year.size() == 4))
        return month.rightJustified(2, QLatin1Char('0')) + QLatin1Char('/') + year.right(2);
    return month + QLatin1Char('/') + year;
}

// JSON strings, numbers and booleans as text; null and anything else as empty text.
QString jsonText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    // The shortest form that reads back as the same number, so a month stored as 4 gives "4"
    // without decimals.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

} // namespace

// The one form in which header names are compared: no outer blanks, lower case. A cell without a
// value gives an empty name, which none of the layouts below has.
QString headerName(const CsvField& cell)
{
    return fieldText(cell).trimmed().toLower();
}

// The shortest form must stay last: KeePassXcReader takes the last list as its required columns,
// and the columns found in the longer form alone are optional.
const QList<QStringList>& keePassXcHeaders()
{
    static const QList<QStringList> headers = {
        {"group", "title", "username", "password", "url", "notes", "totp", "icon", "last modified", "created"},
        {"group", "title", "username", "password", "url", "notes"}};
    return headers;
}

// The two forms differ in "reprompt" alone. The last one is again the required one, so a file
// without that column is accepted.
const QList<QStringList>& bitwardenHeaders()
{
    static const QList<QStringList> headers = {{"folder", "favorite", "type", "name", "notes", "fields", "reprompt",
                                                "login_uri", "login_username", "login_password", "login_totp"},
                                               {"folder", "favorite", "type", "name", "notes", "fields", "login_uri",
                                                "login_username", "login_password", "login_totp"}};
    return headers;
}

// "note" is the optional column here, and the form without it has to stay last.
const QList<QStringList>& chromeHeaders()
{
    static const QList<QStringList> headers = {{"name", "url", "username", "password", "note"},
                                               {"name", "url", "username", "password"}};
    return headers;
}

// With a single form there is no shorter list to require, so FirefoxReader names its three
// required columns itself and the others may be absent.
const QList<QStringList>& firefoxHeaders()
{
    static const QList<QStringList> headers = {{"url", "username", "password", "httprealm", "formactionorigin", "guid",
                                                "timecreated", "timelastused", "timepasswordchanged"}};
    return headers;
}

namespace {

// Makes one web record of each row and skips none. The icon and the two time columns are accepted
// in the header but not carried over.
class KeePassXcReader final : public CsvLayoutReader
{
public:
    KeePassXcReader(const CsvRow& header, ImportOutput& out)
        : m_columns(header, QStringLiteral("KeePassXC"), keePassXcHeaders(), keePassXcHeaders().last()), m_out(out)
    {
    }

    void read(const CsvRow& row, qsizetype number) override
    {
        m_columns.checkRow(row, number);
        Notes notes(m_columns.text(row, "notes"));
        notes.add(QStringLiteral("Group"), m_columns.text(row, "group"));
        Record record = webRecord(m_columns.text(row, "title"), m_columns.text(row, "url"),
                                  m_columns.text(row, "username"), m_columns.text(row, "password"), notes);
        record.oneTimeCode = m_columns.text(row, "totp").trimmed();
        m_out.add(std::move(record));
    }

private:
    Columns m_columns;
    // Not owned: the output must outlive the reader. The same holds for the other readers below.
    ImportOutput& m_out;
};

// Makes web records of the rows of type "login". A row of another type is reported in `skipped`
// and the import goes on, while a row of the wrong width stops it.
class BitwardenReader final : public CsvLayoutReader
{
public:
    BitwardenReader(const CsvRow& header, ImportOutput& out)
        : m_columns(header, QStringLiteral("Bitwarden"), bitwardenHeaders(), bitwardenHeaders().last()), m_out(out)
    {
    }

    void read(const CsvRow& row, qsizetype number) override
    {
        const Columns& columns = m_columns;
        columns.checkRow(row, number);
        // The type is compared without regard to case or outer blanks; the message for an unknown
        // type shows it as the file spells it.
        const QString type = columns.text(row, "type").trimmed().toLower();
        const QString name = columns.text(row, "name");
        if (type == QLatin1String("note")) {
            m_out.skipped << QStringLiteral("Skipped the secure note %1: there is no kind of record for notes.")
                                 .arg(quotedName(name));
            return;
        }
        if (type != QLatin1String("login")) {
            m_out.skipped << QStringLiteral("Skipped the item %1 of the unknown type \"%2\".")
                                 .arg(quotedName(name), columns.text(row, "type"));
            return;
        }
        const QStringList uris = splitUris(columns.text(row, "login_uri"));
        Notes notes(columns.text(row, "notes"));
        notes.add(QStringLiteral("Folder"), columns.text(row, "folder"));
        if (columns.text(row, "favorite").trimmed() == QLatin1String("1"))
            notes.add(QStringLiteral("Favorite"), QStringLiteral("yes"));
        if (columns.text(row, "reprompt").trimmed() == QLatin1String("1"))
            notes.add(QStringLiteral("Master password re-prompt"), QStringLiteral("yes"));
        // The first URI becomes the record's URL, so the notes start at the second: of three URIs
        // two get a line here.
        for (qsizetype i = 1; i < uris.size(); ++i)
            notes.add(QStringLiteral("URL"), uris.at(i));
        const QString fields = columns.text(row, "fields");
        if (!fields.isEmpty()) {
            // The field holds one custom field per line. Splitting at LF leaves a CR at the end of
            // lines broken by CR LF, which is taken off; an empty line adds nothing to the notes.
            for (const QString& line : fields.split(QLatin1Char('\n')))
                notes.add(QStringLiteral("Field"), line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line);
        }
        // value(0) gives an empty text when the item has no URI, where at(0) would fail.
        Record record = webRecord(name, uris.value(0), columns.text(row, "login_username"),
                                  columns.text(row, "login_password"), notes);
        record.oneTimeCode = columns.text(row, "login_totp").trimmed();
        m_out.add(std::move(record));
    }

private:
    Columns m_columns;
    ImportOutput& m_out;
};

// The plainest layout: its columns all have a place in the record, so the notes get no labelled
// lines, and a file without the "note" column just gives empty notes.
class ChromeReader final : public CsvLayoutReader
{
public:
    ChromeReader(const CsvRow& header, ImportOutput& out)
        : m_columns(header, QStringLiteral("Chrome"), chromeHeaders(), chromeHeaders().last()), m_out(out)
    {
    }

    void read(const CsvRow& row, qsizetype number) override
    {
        m_columns.checkRow(row, number);
        m_out.add(webRecord(m_columns.text(row, "name"), m_columns.text(row, "url"), m_columns.text(row, "username"),
                            m_columns.text(row, "password"), Notes(m_columns.text(row, "note"))));
    }

private:
    Columns m_columns;
    ImportOutput& m_out;
};

// The layout has no title, so the host of the URL serves as the name. The guid and the three times
// are accepted in the header but not carried over.
class FirefoxReader final : public CsvLayoutReader
{
public:
    FirefoxReader(const CsvRow& header, ImportOutput& out)
        : m_columns(header, QStringLiteral("Firefox"), firefoxHeaders(),
                    {QStringLiteral("url"), QStringLiteral("username"), QStringLiteral("password")}),
          m_out(out)
    {
    }

    void read(const CsvRow& row, qsizetype number) override
    {
        m_columns.checkRow(row, number);
        const QString url = m_columns.text(row, "url");
        // The braces are needed: with parentheses this line would declare a function instead of an
        // object.
        Notes notes{QString()};
        notes.add(QStringLiteral("HTTP realm"), m_columns.text(row, "httprealm"));
        const QString formAction = m_columns.text(row, "formactionorigin");
        // A form action equal to the URL would only repeat it, so just a different one gets a
        // line.
        if (formAction != url)
            notes.add(QStringLiteral("Form action"), formAction);
        m_out.add(webRecord(hostOf(url), url, m_columns.text(row, "username"), m_columns.text(row, "password"), notes));
    }

private:
    Columns m_columns;
    ImportOutput& m_out;
};

} // namespace

// Answers null for Lockette and Auto, which have no reader here, so the caller must test the
// result. For the others the reader checks the header while it is built, so a TransferError can
// come out of this call before any row is read. The cases are spelled out without a default, which
// lets a compiler warn when a new format is not handled.
std::unique_ptr<CsvLayoutReader> foreignCsvReader(Format format, const CsvRow& header, ImportOutput& out)
{
    switch (format) {
    case Format::KeePassXC:
        return std::make_unique<KeePassXcReader>(header, out);
    case Format::Bitwarden:
        return std::make_unique<BitwardenReader>(header, out);
    case Format::Chrome:
        return std::make_unique<ChromeReader>(header, out);
    case Format::Firefox:
        return std::make_unique<FirefoxReader>(header, out);
    case Format::Lockette:
    case Format::Auto:
        break;
    }
    return nullptr;
}

// Takes a UUID with its dashes or as 32 hex digits and gives 32 lower-case digits, so both
// spellings lead to the same identity. Any other text gives an empty result, which
// keepItemIdentity treats as no identity.
QString identityFromUuid(const QString& uuid)
{
    static const QRegularExpression form(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$|^[0-9a-fA-F]{32}$"));
    if (!form.match(uuid).hasMatch())
        return {};
    return uuid.toLower().remove(QLatin1Char('-'));
}

namespace {

// A Bitwarden item's id and times become the record's identity and times, so that a later export of the same
// vault updates what this one added.
void keepItemIdentity(const QJsonObject& item, Record& record)
{
    record.identity = identityFromUuid(jsonText(item.value(QStringLiteral("id"))));
    // Without a usable id the item's times are left out as well.
    if (record.identity.isEmpty())
        return;
    record.changed = timeFromText(jsonText(item.value(QStringLiteral("revisionDate"))));
    record.created = timeFromText(jsonText(item.value(QStringLiteral("creationDate"))));
    // A creation time of 0 counts as missing and takes the time of the last change.
    if (record.created == 0)
        record.created = record.changed;
}

} // namespace

// Checks the root before any item is read, so a refused file leaves `out` untouched. The folders'
// names are gathered first because items carry just a folder's id. The function given to `items`
// then handles one item per call: type 1 becomes a web record, type 3 a card record, and the rest
// is reported as skipped.
void readBitwardenJson(const QJsonDocument& document, const JsonElements& items, ImportOutput& out)
{
    const QJsonObject root = document.object();
    if (!document.isObject() || !root.value(QStringLiteral("items")).isArray()) {
        // Asked before the general message, so that an encrypted export without a list of items is
        // named as what it is.
        if (root.value(QStringLiteral("encrypted")).toBool())
            throw TransferError(QStringLiteral("The Bitwarden export is encrypted and cannot be read without the "
                                               "account's key: export the vault again as unencrypted JSON."));
        throw TransferError(QStringLiteral("The JSON file is not a Bitwarden export: it has no list of items."));
    }
    // An encrypted export that does have a list is refused too; its texts would otherwise be
    // imported as they stand.
    if (root.value(QStringLiteral("encrypted")).toBool())
        throw TransferError(QStringLiteral("The Bitwarden export is encrypted and cannot be read without the "
                                           "account's key: export the vault again as unencrypted JSON."));

    QHash<QString, QString> folders;
    for (const QJsonValue& folder : root.value(QStringLiteral("folders")).toArray()) {
        const QJsonObject object = folder.toObject();
        folders.insert(object.value(QStringLiteral("id")).toString(), object.value(QStringLiteral("name")).toString());
    }

    items([&](const QJsonValue& value, qsizetype) {
        const QJsonObject item = value.toObject();
        const QString name = jsonText(item.value(QStringLiteral("name")));
        // A type that is missing or not a whole number gives 0 and so ends among the unknown ones.
        const int type = item.value(QStringLiteral("type")).toInt();
        if (type != 1 && type != 3) {
            const QString quoted = quotedName(name);
            if (type == 2)
                out.skipped
                    << QStringLiteral("Skipped the secure note %1: there is no kind of record for notes.").arg(quoted);
            else if (type == 4)
                out.skipped << QStringLiteral("Skipped the identity %1: there is no kind of record for identities.")
                                   .arg(quoted);
            else
                out.skipped << QStringLiteral("Skipped the item %1 of the unknown type %2.")
                                   .arg(quoted, jsonText(item.value(QStringLiteral("type"))));
            return;
        }

        Notes notes(jsonText(item.value(QStringLiteral("notes"))));
        const QJsonValue folderId = item.value(QStringLiteral("folderId"));
        // A null or missing folder id adds no line. An id absent from the folder list is written
        // itself in place of the name.
        if (folderId.isString())
            notes.add(QStringLiteral("Folder"), folders.value(folderId.toString(), folderId.toString()));
        if (item.value(QStringLiteral("favorite")).toBool())
            notes.add(QStringLiteral("Favorite"), QStringLiteral("yes"));
        if (item.value(QStringLiteral("reprompt")).toInt() == 1)
            notes.add(QStringLiteral("Master password re-prompt"), QStringLiteral("yes"));

        if (type == 1) {
            const QJsonObject login = item.value(QStringLiteral("login")).toObject();
            QStringList uris;
            for (const QJsonValue& uri : login.value(QStringLiteral("uris")).toArray()) {
                const QString text = jsonText(uri.toObject().value(QStringLiteral("uri")));
                // Empty URIs are dropped before the first is chosen: from "", A and B the record
                // gets A as its URL and B goes to the notes.
                if (!text.isEmpty())
                    uris << text;
            }
            for (qsizetype i = 1; i < uris.size(); ++i)
                notes.add(QStringLiteral("URL"), uris.at(i));
            for (const QJsonValue& field : item.value(QStringLiteral("fields")).toArray()) {
                const QJsonObject object = field.toObject();
                // The value is itself "name: value", so a field Colour with the value red reads
                // "Field: Colour: red". Because of the colon it is not empty even when both parts
                // are, so Notes keeps the line.
                notes.add(QStringLiteral("Field"), jsonText(object.value(QStringLiteral("name"))) +
                                                       QStringLiteral(": ") +
                                                       jsonText(object.value(QStringLiteral("value"))));
            }
            Record record = webRecord(name, uris.value(0), jsonText(login.value(QStringLiteral("username"))),
                                      jsonText(login.value(QStringLiteral("password"))), notes);
            record.oneTimeCode = jsonText(login.value(QStringLiteral("totp"))).trimmed();
            keepItemIdentity(item, record);
            out.add(std::move(record));
            // Ends the work on this item alone; what follows is for cards.
            return;
        }

        // Just type 3 gets here. Without a "card" object the lookups below give empty texts, and
        // the record is still added with its name and notes.
        const QJsonObject card = item.value(QStringLiteral("card")).toObject();
        notes.add(QStringLiteral("Cardholder"), jsonText(card.value(QStringLiteral("cardholderName"))));
        for (const QJsonValue& field : item.value(QStringLiteral("fields")).toArray()) {
            const QJsonObject object = field.toObject();
            notes.add(QStringLiteral("Field"), jsonText(object.value(QStringLiteral("name"))) + QStringLiteral(": ") +
                                                   jsonText(object.value(QStringLiteral("value"))));
        }
        Record record;
        record.kind = QStringLiteral("card");
        const QString code = jsonText(card.value(QStringLiteral("code")));
        record.values[QStringLiteral("Name")] = name;
        record.values[QStringLiteral("CARDTYPE")] = jsonText(card.value(QStringLiteral("brand")));
        record.values[QStringLiteral("CARDNUMBER")] = jsonText(card.value(QStringLiteral("number")));
        // The month and year may be JSON numbers or texts, as jsonText takes both: 4 and 2028 give
        // "04/28".
        record.values[QStringLiteral("CARDVALID")] =
            cardValidity(jsonText(card.value(QStringLiteral("expMonth"))).trimmed(),
                         jsonText(card.value(QStringLiteral("expYear"))).trimmed());
        // A blank code is stored as null rather than as empty text; any other is kept as it came,
        // outer blanks included.
        record.values[QStringLiteral("CVC")] = code.trimmed().isEmpty() ? QVariant() : QVariant(code);
        // No PIN is read from the item, so the column is set to null.
        record.values[QStringLiteral("PIN")] = QVariant();
        record.values[QStringLiteral("COMMENT")] = notes.text();
        keepItemIdentity(item, record);
        out.add(std::move(record));
    });
}

} // namespace transfer
