/*
 * Writes vault records to the Lockette CSV and JSON exports and reads both back, with the column
 * tables of KindLayouts deciding what is written and what is accepted. CSV puts every kind under
 * one shared header and gives each address and account a row of its own, tied to its record by the
 * RECORD number; JSON nests them inside the record. Both readers hand finished records to an
 * ImportOutput, and the overloads that take raw bytes collect them and sort them by place. The CSV
 * reader holds records that can own rows until finish(), so finish() has to follow the last
 * read(). Reading is strict: an unknown column or key, a missing table column or a value of the
 * wrong type ends it with a TransferError.
 */
#include "transfer/locketteexport.h"

#include "transfer/csvtable.h"
#include "transfer/foreignimport.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace transfer {

namespace {

// KIND and RECORD open every CSV header; csvRow relies on that when it skips the first two names.
const QString KindKey = QStringLiteral("KIND");
const QString RecordKey = QStringLiteral("RECORD");
// These two mark rows that belong to another record. They are in lower case because the reader
// lower-cases the KIND cell before comparing, and it tests them before it looks for a layout.
const QString AddressKind = QStringLiteral("address");
const QString AccountKind = QStringLiteral("account");
// The one-time code key of a kind that has one; files written before it lack the column.
const QString OneTimeCodeKey = QStringLiteral("TOTP");
// The record's identity and its created and changed times; files written before them lack these columns.
const QString IdentityKey = QStringLiteral("IDENTITY");
// The two times travel with the identity: both writers leave them null for a record that has none.
const QString CreatedKey = QStringLiteral("CREATED");
const QString ChangedKey = QStringLiteral("CHANGED");
// The columns of a record that are no column of its kind's table, written after every other.
bool isRecordKey(const QString& name)
{
    // csvRow and rowValues pass over these names and leave them to their callers, and the CSV
    // reader lets a header omit them.
    return name == OneTimeCodeKey || name == IdentityKey || name == CreatedKey || name == ChangedKey;
}
// The JSON reader requires this tag and exactly this version; the CSV form carries neither.
const QString FormatTag = QStringLiteral("lockette-export");
constexpr int Version = 1;

// Held back while the columns are gathered, so that it can be placed after every other table
// column.
const QString Notes = QStringLiteral("COMMENT");

// Every column of every kind and row, in upper case, in the kinds' order; the notes come last, as the export
// has always been written, then the one-time code key, then the record's identity and times.
QStringList valueColumns(const KindLayouts& kinds)
{
    // Kinds share a column when their names differ at most in case: "Name" in one table and "NAME"
    // in another give the single column NAME, standing where it was first met.
    QStringList columns;
    const auto add = [&columns](const QStringList& more) {
        for (const QString& column : more) {
            const QString name = column.toUpper();
            if (name != Notes && !columns.contains(name))
                columns << name;
        }
    };
    for (const KindLayout& kind : kinds)
        add(kind.columns);
    for (const KindLayout& kind : kinds) {
        add(kind.addressColumns);
        add(kind.accountColumns);
    }
    columns << Notes;
    // Present as soon as one kind has a key, so the writer's indexOf finds it for each kind whose
    // oneTimeCode is set.
    if (std::any_of(kinds.begin(), kinds.end(), [](const KindLayout& kind) { return kind.oneTimeCode; }))
        columns << OneTimeCodeKey;
    columns << IdentityKey << CreatedKey << ChangedKey;
    return columns;
}

// "web, card, bank or computer"
QString kindNames(const KindLayouts& kinds, const QStringList& more = {})
{
    QStringList names;
    for (const KindLayout& kind : kinds)
        names << kind.name;
    names << more;
    // takeLast needs a non-empty list, so kinds and more must not both be empty. A single name is
    // returned alone, without "or".
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QString amountText(double amount)
{
    // Writes the fewest digits that still read back as the same double, so 0.1 becomes "0.1" and
    // loses nothing on the way. An infinite amount becomes "inf".
    return QString::number(amount, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> amountFromText(const QString& text)
{
    // "1,234" is not read as 1234: a comma in an amount is more likely a decimal comma than a thousands mark.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double amount = c.toDouble(text, &ok);
    // The text "nan" parses successfully, so it needs its own test. Infinity is let through,
    // because jsonRowValues uses this function to read it back.
    if (!ok || std::isnan(amount))
        return std::nullopt;
    return amount;
}

// The export column that holds a vault column: the same name without regard to case.
qsizetype headerIndex(const QHash<QString, qsizetype>& header, const QString& column)
{
    // Gives -1 for a column the header lacks. rowValues uses the result as an index without a
    // test, which holds because the reader's constructor has already demanded every table column.
    return header.value(column.toUpper(), -1);
}

CsvField csvValue(const QVariant& value, bool isAmount)
{
    // A null value becomes an unset field, which stays distinct from an empty text.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (isAmount)
        return amountText(value.toDouble());
    return value.toString();
}

CsvRow csvRow(const QStringList& header, const QString& kind, int number, const QVariantMap& values,
              const QStringList& columns, const QStringList& numbers = {})
{
    // Starts with the two leading cells, then adds one field per remaining header name, so the row
    // always has the header's length.
    CsvRow row{kind, QString::number(number)};
    for (const QString& exportColumn : header.mid(2)) {
        if (isRecordKey(exportColumn)) {
            row << CsvField(); // the record's key, identity and times, set by the caller
            continue;
        }
        // Stays unset when the kind has no such column. The reader depends on this: it refuses a
        // row with a value in a column foreign to its kind.
        CsvField field;
        for (const QString& column : columns) {
            // The header is in upper case while the values are keyed by the table's own spelling,
            // so the match ignores case but the lookup uses the table's name.
            if (column.compare(exportColumn, Qt::CaseInsensitive) == 0)
                field = csvValue(values.value(column), numbers.contains(column));
        }
        row << field;
    }
    return row;
}

[[noreturn]] void failRow(qsizetype row, const QString& what)
{
    // Rows are counted with the header as row 0, so row 1 is the first one after it. Since this
    // never returns, callers may use the checked value right after the call.
    throw TransferError(QStringLiteral("Row %1 of the Lockette CSV export: %2").arg(row).arg(what));
}

QVariantMap rowValues(const CsvRow& row, qsizetype rowNumber, const QString& kind, const QStringList& columns,
                      const QStringList& numbers, const QHash<QString, qsizetype>& header,
                      const QStringList& exportColumns)
{
    // Works in two passes: the first takes the kind's own columns, the second looks through all
    // the export columns for values the kind cannot hold. Dropping the second would lose such
    // values silently.
    QVariantMap values;
    for (const QString& column : columns) {
        const CsvField& field = row.at(headerIndex(header, column));
        if (!field) {
            // The column is entered even when it is null, so the map has a key for each column of
            // the kind.
            values.insert(column, QVariant());
        } else if (numbers.contains(column)) {
            const std::optional<double> amount = amountFromText(*field);
            if (!amount)
                failRow(rowNumber, QStringLiteral("%1 \"%2\" is not a number.").arg(column.toUpper(), *field));
            values.insert(column, *amount);
        } else {
            values.insert(column, *field);
        }
    }
    for (const QString& exportColumn : exportColumns) {
        if (isRecordKey(exportColumn))
            continue; // read by the caller
        const bool owned = std::any_of(columns.begin(), columns.end(), [&](const QString& column) {
            return column.compare(exportColumn, Qt::CaseInsensitive) == 0;
        });
        // Tests whether the field is set, not whether it has text, so a set but empty field in a
        // foreign column also refuses the row.
        if (!owned && row.at(header.value(exportColumn)))
            failRow(rowNumber,
                    QStringLiteral("a %1 row has a value in %2, a column it does not have.").arg(kind, exportColumn));
    }
    return values;
}

QJsonValue jsonValue(const QVariant& value, bool isAmount)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    if (isAmount) {
        const double amount = value.toDouble();
        // JSON numbers cannot express infinity, so such an amount is written as the text "inf",
        // and jsonRowValues accepts that text for a number column.
        if (std::isfinite(amount))
            return amount;
        return amountText(amount);
    }
    return value.toString();
}

QJsonObject jsonRow(const QVariantMap& values, const QStringList& columns, const QStringList& numbers = {})
{
    QJsonObject object;
    // Every column gets a key, null ones included, because jsonRowValues refuses an object that
    // lacks one. Keys keep the table's spelling, unlike the upper-case CSV header.
    for (const QString& column : columns)
        object.insert(column, jsonValue(values.value(column), numbers.contains(column)));
    return object;
}

[[noreturn]] void failRecord(qsizetype record, const QString& what)
{
    // The number counts from 1, so the first element of the list is record 1.
    throw TransferError(QStringLiteral("Record %1 of the Lockette JSON export: %2").arg(record).arg(what));
}

QVariantMap jsonRowValues(const QJsonObject& object, qsizetype record, const QString& where, const QStringList& columns,
                          const QStringList& numbers, const QStringList& nested)
{
    // Column names are matched exactly here, case included. `nested` names the further keys the
    // caller reads itself; they are allowed but not required by this function.
    QVariantMap values;
    for (const QString& column : columns) {
        const bool isNumber = numbers.contains(column);
        if (!object.contains(column))
            failRecord(record, QStringLiteral("%1 lacks the column %2.").arg(where, column));
        const QJsonValue value = object.value(column);
        if (value.isNull()) {
            values.insert(column, QVariant());
        } else if (isNumber && value.isDouble()) {
            // A number column takes a JSON number. Text is accepted for it only when it reads as
            // infinite: "inf" passes to the next branch, while "12.5" in quotes ends in the
            // failure below.
            values.insert(column, value.toDouble());
        } else if (isNumber && value.isString() && amountFromText(value.toString()) &&
                   !std::isfinite(*amountFromText(value.toString()))) {
            values.insert(column, *amountFromText(value.toString()));
        } else if (!isNumber && value.isString()) {
            values.insert(column, value.toString());
        } else {
            failRecord(record, QStringLiteral("the value of %1 in %2 is neither %3 nor null.")
                                   .arg(column, where, isNumber ? QStringLiteral("a number") : QStringLiteral("text")));
        }
    }
    // Keys that are neither a column nor in `nested` stop the import, so a misspelt key is
    // reported rather than dropped.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!columns.contains(it.key()) && !nested.contains(it.key()))
            failRecord(record, QStringLiteral("%1 has the unknown key \"%2\".").arg(where, it.key()));
    }
    return values;
}

QList<QVariantMap> jsonRows(const QJsonObject& object, const QString& key, qsizetype record, const QStringList& columns)
{
    // A missing key gives an undefined value, which is no array either, so the list must be
    // present even when it is empty.
    if (!object.value(key).isArray())
        failRecord(record, QStringLiteral("\"%1\" is not a list.").arg(key));
    QList<QVariantMap> rows;
    const QJsonArray array = object.value(key).toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString where = QStringLiteral("%1 row %2").arg(key).arg(i + 1);
        if (!array.at(i).isObject())
            failRecord(record, QStringLiteral("%1 is not an object.").arg(where));
        // No number columns are passed, so each value in these rows has to be text or null; no
        // further keys are allowed.
        rows << jsonRowValues(array.at(i).toObject(), record, where, columns, {}, {});
    }
    return rows;
}

} // namespace

QStringList locketteCsvHeader(const KindLayouts& kinds)
{
    // The one source of the column order for writer and reader: the writer fills rows by it, and
    // the reader checks a header against it, though it accepts the columns in another order.
    return QStringList{KindKey, RecordKey} + valueColumns(kinds);
}

QByteArray writeLocketteCsv(const QList<Record>& records, const KindLayouts& kinds)
{
    const QStringList names = locketteCsvHeader(kinds);
    CsvRow header;
    for (const QString& name : names)
        header << name;
    QByteArray out = writeCsvRow(header);
    int number = 0;
    for (const Record& record : records) {
        // Counts records, not rows. The address and account rows below repeat their owner's
        // number, which is how the reader joins them: a computer as record 3 with two addresses
        // gives three rows with RECORD 3.
        ++number;
        const KindLayout* kind = findLayout(kinds, record.kind);
        if (!kind)
            throw TransferError(
                QStringLiteral("The record %1 is of the unknown kind \"%2\".").arg(number).arg(record.kind));
        CsvRow row = csvRow(names, kind->name, number, record.values, kind->columns, kind->numberColumns);
        // csvRow left these cells unset; they are filled in here by position in the same list of
        // names the row was built from.
        if (kind->oneTimeCode && !record.oneTimeCode.isEmpty())
            row[names.indexOf(OneTimeCodeKey)] = record.oneTimeCode;
        // Without an identity the times are not written either, so a record that has times but no
        // identity loses them in the export.
        if (!record.identity.isEmpty()) {
            row[names.indexOf(IdentityKey)] = record.identity;
            row[names.indexOf(CreatedKey)] = timeText(record.created);
            row[names.indexOf(ChangedKey)] = timeText(record.changed);
        }
        out += writeCsvRow(row);
        if (!kind->hasRows())
            continue;
        // The shared number in RECORD carries the link, and the order of these rows is the order
        // in which the lists are rebuilt.
        for (const QVariantMap& address : record.addresses)
            out += writeCsvRow(csvRow(names, AddressKind, number, address, kind->addressColumns));
        for (const QVariantMap& account : record.accounts)
            out += writeCsvRow(csvRow(names, AccountKind, number, account, kind->accountColumns));
    }
    return out;
}

namespace {

// Reads the layout a row at a time. Records of kinds without rows leave at once, the others wait
// in m_held, and address and account rows wait in m_pending until finish() joins the two.
class LocketteCsvReader final : public CsvLayoutReader
{
public:
    // Maps each header name to its position, so the columns may come in another order or case.
    // m_exportColumns is built from m_names and has to stay declared after it, as members are
    // initialised in order of declaration.
    LocketteCsvReader(const CsvRow& headerRow, const KindLayouts& kinds, ImportOutput& out)
        : m_kinds(kinds), m_names(locketteCsvHeader(kinds)), m_exportColumns(m_names.mid(2)), m_out(out)
    {
        for (qsizetype i = 0; i < headerRow.size(); ++i) {
            const QString name = fieldText(headerRow.at(i)).trimmed().toUpper();
            if (!m_names.contains(name))
                throw TransferError(QStringLiteral("The Lockette CSV export has the unknown column \"%1\".")
                                        .arg(fieldText(headerRow.at(i))));
            // Besides being ambiguous, a repeated name would make m_header smaller than the header
            // row, and read() compares each row's length with the size of m_header.
            if (m_header.contains(name))
                throw TransferError(QStringLiteral("The Lockette CSV export has the column %1 twice.").arg(name));
            m_header.insert(name, i);
        }
        for (const QString& name : m_names) {
            // The record keys may be missing; every later use of one therefore tests m_header
            // first. All other names can be looked up without a test.
            if (!m_header.contains(name) && !isRecordKey(name))
                throw TransferError(QStringLiteral("The Lockette CSV export lacks the column %1.").arg(name));
        }
    }

    void read(const CsvRow& row, qsizetype r) override
    {
        const QHash<QString, qsizetype>& header = m_header;
        // Has to come before any cell is fetched: with equal sizes, each index in m_header lies
        // within the row.
        if (row.size() != header.size())
            failRow(r, QStringLiteral("it has %1 fields, the header %2.").arg(row.size()).arg(header.size()));
        const QString kind = fieldText(row.at(header.value(KindKey))).trimmed().toLower();
        bool numberOk = false;
        const int number = fieldText(row.at(header.value(RecordKey))).trimmed().toInt(&numberOk);
        // toInt also fails when the number does not fit an int, so "3000000000" is refused like
        // "abc", "0" or "-1".
        if (!numberOk || number < 1)
            failRow(r, QStringLiteral("RECORD \"%1\" is not a record number.")
                           .arg(fieldText(row.at(header.value(RecordKey)))));

        if (kind == AddressKind || kind == AccountKind) {
            // Checked here because rowValues, which checks the other foreign columns in finish(),
            // skips the record keys.
            for (const QString& name : {OneTimeCodeKey, IdentityKey, CreatedKey, ChangedKey}) {
                if (header.contains(name) && row.at(header.value(name)))
                    failRow(r,
                            QStringLiteral("an %1 row has a value in %2, a column it does not have.").arg(kind, name));
            }
            // The owner may stand further down the file, so neither its existence nor the row's
            // values can be checked yet. The whole row is kept, with its number for error
            // messages.
            m_pending.append({r, number, kind == AddressKind, row});
            return;
        }
        const KindLayout* known = findLayout(m_kinds, kind);
        if (!known)
            failRow(r,
                    QStringLiteral("KIND \"%1\" is not %2.")
                        .arg(fieldText(row.at(header.value(KindKey))), kindNames(m_kinds, {AddressKind, AccountKind})));
        // Address and account rows have returned by now, so they can share a number with their
        // record; two records cannot.
        if (m_recordAt.contains(number))
            failRow(r, QStringLiteral("record %1 appears twice.").arg(number));
        Record record;
        record.kind = known->name;
        record.values = rowValues(row, r, kind, known->columns, known->numberColumns, header, m_exportColumns);
        if (header.contains(OneTimeCodeKey)) {
            const QString key = fieldText(row.at(header.value(OneTimeCodeKey)));
            // An empty text is let through here, unlike in the other foreign columns: only a key
            // with content is refused for a kind that has none.
            if (!key.isEmpty() && !known->oneTimeCode)
                failRow(r, QStringLiteral("a %1 row has a value in TOTP, a column it does not have.").arg(kind));
            record.oneTimeCode = key;
        }
        // Taken as they are: the import uses an identity only when it is one, and a time that does not read is 0.
        if (header.contains(IdentityKey))
            record.identity = fieldText(row.at(header.value(IdentityKey))).trimmed().toLower();
        if (header.contains(CreatedKey))
            record.created = timeFromText(fieldText(row.at(header.value(CreatedKey))));
        if (header.contains(ChangedKey))
            record.changed = timeFromText(fieldText(row.at(header.value(ChangedKey))));
        if (!known->hasRows()) {
            // The number is remembered although the record is gone: it catches a repeat, and the
            // -1 makes finish() refuse address or account rows that name this record.
            m_recordAt.insert(number, -1);
            m_out.add(std::move(record));
            return;
        }
        // Its rows may stand anywhere in the file: it is whole only at the end.
        m_recordAt.insert(number, m_held.size());
        // The index noted above is the size before this append, hence the position the record
        // gets. Its place is taken now, not in finish(), so that it keeps its position among the
        // records that leave earlier.
        m_held.append({m_out.places++, std::move(record)});
    }

    void finish() override
    {
        for (const PendingRow& row : m_pending) {
            // An owner number that never appeared and one whose record was passed on both give -1,
            // so both end in the same failure.
            const qsizetype held = m_recordAt.value(row.owner, -1);
            const KindLayout* kind = held < 0 ? nullptr : findLayout(m_kinds, m_held.at(held).record.kind);
            if (!kind || !kind->hasRows())
                failRow(row.rowNumber, QStringLiteral("its RECORD %1 is no computer of this file.").arg(row.owner));
            // The reference stays valid through the loop body because nothing is added to m_held
            // in finish().
            Record& computer = m_held[held].record;
            const QString rowKind = row.isAddress ? AddressKind : AccountKind;
            (row.isAddress ? computer.addresses : computer.accounts) << rowValues(
                row.row, row.rowNumber, rowKind, row.isAddress ? kind->addressColumns : kind->accountColumns, {},
                m_header, m_exportColumns);
        }
        m_pending.clear();
        // Runs after all pending rows are joined, so a faulty row throws before any held record is
        // handed over. Records without rows have already gone out by then.
        for (HeldRecord& held : m_held)
            m_out.take(std::move(held.record), held.place);
        m_held.clear();
    }

private:
    // An address or account row waiting for its owner. The cells stay raw because the columns to
    // read them by depend on the owner's kind.
    struct PendingRow
    {
        qsizetype rowNumber;
        int owner;
        bool isAddress;
        CsvRow row;
    };
    struct HeldRecord
    {
        // The position reserved when the record's row was read, passed to take() in finish().
        qsizetype place;
        Record record;
    };

    // A reference, as is m_out: the layouts and the output must both outlive the reader.
    const KindLayouts& m_kinds;
    const QStringList m_names;
    const QStringList m_exportColumns;
    ImportOutput& m_out;
    // Upper-case column name to its index in a row, filled by the constructor and unchanged
    // afterwards.
    QHash<QString, qsizetype> m_header;
    QHash<int, qsizetype> m_recordAt; // record number -> index in m_held, -1 for a record passed on
    QList<HeldRecord> m_held;
    QList<PendingRow> m_pending;
};

// The records in the order of their places.
QList<Record> inPlaceOrder(QList<std::pair<qsizetype, Record>>&& read)
{
    // Held records arrive late: a computer at place 0 is handed over after a web record at place
    // 1, and sorting by place puts it first again.
    std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Record> records;
    records.reserve(read.size());
    for (auto& [place, record] : read)
        records << std::move(record);
    return records;
}

RecordSink collector(QList<std::pair<qsizetype, Record>>& read)
{
    // Captures the list by reference, so it has to outlive the sink and any ImportOutput that
    // holds it.
    return [&read](Record&& record, qsizetype place) { read.append({place, std::move(record)}); };
}

} // namespace

std::unique_ptr<CsvLayoutReader> locketteCsvReader(const CsvRow& header, const KindLayouts& kinds, ImportOutput& out)
{
    // The header is used during construction only, while kinds and out are kept by reference for
    // as long as the reader lives.
    return std::make_unique<LocketteCsvReader>(header, kinds, out);
}

QList<Record> readLocketteCsv(const QByteArray& data, const KindLayouts& kinds)
{
    const QList<CsvRow> rows = readCsv(data);
    // The reader is built from the first row, so there has to be one. A file with just a valid
    // header gives an empty list, not an error.
    if (rows.isEmpty())
        throw TransferError(QStringLiteral("The file is empty."));
    QList<std::pair<qsizetype, Record>> read;
    ImportOutput out{collector(read), {}};
    LocketteCsvReader reader(rows.first(), kinds, out);
    // Starts behind the header, which makes r the row number that error messages show.
    for (qsizetype r = 1; r < rows.size(); ++r)
        reader.read(rows.at(r), r);
    reader.finish();
    return inPlaceOrder(std::move(read));
}

QByteArray writeLocketteJson(const QList<Record>& records, const KindLayouts& kinds)
{
    QJsonArray list;
    for (const Record& record : records) {
        const KindLayout* kind = findLayout(kinds, record.kind);
        if (!kind)
            throw TransferError(
                QStringLiteral("The record %1 is of the unknown kind \"%2\".").arg(list.size() + 1).arg(record.kind));
        QJsonObject object = jsonRow(record.values, kind->columns, kind->numberColumns);
        object.insert(QStringLiteral("kind"), kind->name);
        // Left out entirely for kinds without a key, because the reader would refuse it there as
        // an unknown key; a kind that has one gets null when the key is empty.
        if (kind->oneTimeCode)
            object.insert(OneTimeCodeKey,
                          record.oneTimeCode.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(record.oneTimeCode));
        // As in the CSV form, the identity decides for all three keys: without it the times are
        // written as null too.
        const bool identified = !record.identity.isEmpty();
        object.insert(IdentityKey, identified ? QJsonValue(record.identity) : QJsonValue(QJsonValue::Null));
        object.insert(CreatedKey, identified ? QJsonValue(timeText(record.created)) : QJsonValue(QJsonValue::Null));
        object.insert(ChangedKey, identified ? QJsonValue(timeText(record.changed)) : QJsonValue(QJsonValue::Null));
        if (kind->hasRows()) {
            QJsonArray addresses;
            for (const QVariantMap& address : record.addresses)
                addresses << jsonRow(address, kind->addressColumns);
            QJsonArray accounts;
            for (const QVariantMap& account : record.accounts)
                accounts << jsonRow(account, kind->accountColumns);
            // Both lists are written even when empty, since the reader insists on finding them.
            object.insert(QStringLiteral("addresses"), addresses);
            object.insert(QStringLiteral("accounts"), accounts);
        }
        list << object;
    }
    QJsonObject root;
    root.insert(QStringLiteral("format"), FormatTag);
    root.insert(QStringLiteral("version"), Version);
    root.insert(QStringLiteral("records"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void readLocketteJson(const QJsonDocument& document, const JsonElements& records, const KindLayouts& kinds,
                      ImportOutput& out)
{
    const QJsonObject root = document.object();
    // object() gives an empty object when the document holds something else, so reading it before
    // the isObject test does no harm.
    if (!document.isObject() || root.value(QStringLiteral("format")).toString() != FormatTag)
        throw TransferError(QStringLiteral("The JSON file is not a Lockette export."));
    const QJsonValue version = root.value(QStringLiteral("version"));
    // Compared as a double, so 1 and 1.0 both pass while 1.5 is refused instead of being cut to 1.
    // Lower and higher versions are refused alike.
    if (!version.isDouble() || version.toDouble() != Version)
        throw TransferError(
            QStringLiteral("The Lockette export has version %1; this program reads version %2.")
                .arg(version.isDouble() ? QString::number(version.toDouble()) : QStringLiteral("(none)"))
                .arg(Version));
    // Checks just that the list exists. Its items are taken from `records`, not from this array,
    // so the array's own length is not consulted.
    if (!root.value(QStringLiteral("records")).isArray())
        throw TransferError(QStringLiteral("The Lockette export has no list of records."));

    records([&](const QJsonValue& value, qsizetype i) {
        const qsizetype number = i + 1;
        if (!value.isObject())
            failRecord(number, QStringLiteral("it is not an object."));
        const QJsonObject object = value.toObject();
        // A missing or non-text kind gives an empty string, which then has to match a layout like
        // any other name.
        const QString kind = object.value(QStringLiteral("kind")).toString();
        const KindLayout* known = findLayout(kinds, kind);
        if (!known)
            failRecord(number, QStringLiteral("its kind \"%1\" is not %2.").arg(kind, kindNames(kinds)));
        Record record;
        record.kind = known->name;
        // Collects the keys that are legal beside the table columns. They depend on the kind, so
        // "accounts" in a kind without rows, or TOTP in one without a key, is reported as unknown.
        QStringList nested = {QStringLiteral("kind")};
        if (known->hasRows())
            nested << QStringLiteral("addresses") << QStringLiteral("accounts");
        if (known->oneTimeCode)
            nested << OneTimeCodeKey;
        // Allowed for each kind but never demanded, so an export without them still reads.
        nested << IdentityKey << CreatedKey << ChangedKey;
        record.values =
            jsonRowValues(object, number, QStringLiteral("the record"), known->columns, known->numberColumns, nested);
        if (known->oneTimeCode && object.contains(OneTimeCodeKey)) {
            const QJsonValue key = object.value(OneTimeCodeKey);
            // A null key passes and turns into an empty text below, which undoes what the writer
            // does with an empty key.
            if (!key.isNull() && !key.isString())
                failRecord(number, QStringLiteral("the value of TOTP in the record is neither text nor null."));
            record.oneTimeCode = key.toString();
        }
        // Missing and null both give an empty text; a number or an object is refused.
        const auto text = [&](const QString& name) {
            const QJsonValue value = object.value(name);
            if (!value.isNull() && !value.isUndefined() && !value.isString())
                failRecord(number, QStringLiteral("the value of %1 in the record is neither text nor null.").arg(name));
            return value.toString();
        };
        record.identity = text(IdentityKey).trimmed().toLower();
        record.created = timeFromText(text(CreatedKey));
        record.changed = timeFromText(text(ChangedKey));
        if (known->hasRows()) {
            record.addresses = jsonRows(object, QStringLiteral("addresses"), number, known->addressColumns);
            record.accounts = jsonRows(object, QStringLiteral("accounts"), number, known->accountColumns);
        }
        // Everything a record owns is nested in it, so it is complete here and nothing has to be
        // held back as in the CSV reader. Records before a faulty one have already been passed on
        // when the failure is thrown.
        out.add(std::move(record));
    });
}

QList<Record> readLocketteJson(const QByteArray& data, const KindLayouts& kinds)
{
    QList<std::pair<qsizetype, Record>> read;
    ImportOutput out{collector(read), {}};
    const QJsonDocument document = parseJson(data);
    // A document that is no object, or has no list, gives an empty array here; the checks in the
    // called function turn that into an error before any record is read.
    readLocketteJson(document, elementsOf(document.object().value(QStringLiteral("records")).toArray()), kinds, out);
    return inPlaceOrder(std::move(read));
}

} // namespace transfer
