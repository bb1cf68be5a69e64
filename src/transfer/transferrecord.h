#pragma once

// Records as they travel between this vault and export files: window-free values, no vault access. A record is
// the program's one `Record` (common/record.h).

#include "common/record.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <stdexcept>

namespace transfer {

// One kind of record as transfer files carry it: its name in the files ("web") and its columns in the vault's
// order without `ID`, spelt as the file spells them. A kind with rows of its own (a computer) names their
// columns too, without `ID` and `RID`; the files of this program carry them nested in the record. The vault's
// description of its kinds hands these layouts in: nothing here knows the kinds by itself.
struct KindLayout
{
    QString name;
    QStringList columns;
    QStringList addressColumns; // empty for a kind without rows of its own
    QStringList accountColumns;
    QStringList numberColumns; // the kind's own columns that hold a number (a double), not text
    bool oneTimeCode = false;  // its records may carry a one-time code key (the export's TOTP)

    bool hasRows() const { return !addressColumns.isEmpty() || !accountColumns.isEmpty(); }
};
using KindLayouts = QList<KindLayout>;

// The layouts an import reads; Auto tells them apart by the file's header.
enum class Format { Auto, KeePassXC, Bitwarden, Chrome, Firefox, Lockette };

// What an import read: the records in file order, and one line for each item of the file it could not hold.
struct ImportResult
{
    Format format = Format::Auto; // the layout that was read
    QList<Record> records;
    QStringList skipped;
};

// Takes each record an import reads, as soon as it is whole, with its place among the file's records (0 for the
// first). Records come in file order, except what a reader must hold back to the end (a computer of this
// program's CSV, whose rows may stand anywhere in the file): that comes after, with the place it had.
using RecordSink = std::function<void(Record&& record, qsizetype place)>;

// Where a reader puts what it read.
struct ImportOutput
{
    RecordSink take;
    QStringList skipped;  // as ImportResult::skipped
    qsizetype places = 0; // places handed out so far

    void add(Record&& record) { take(std::move(record), places++); }
};

// Gives each element of a JSON list, in order, with its index, to `each`: from a parsed list, or read one at a time
// from a file's text, so that a large list is never held whole.
using JsonElementHandler = std::function<void(const QJsonValue& value, qsizetype index)>;
using JsonElements = std::function<void(const JsonElementHandler& each)>;

// The elements of a parsed list.
JsonElements elementsOf(const QJsonArray& array);

// A failure whose text is what the user is told.
class TransferError : public std::runtime_error
{
public:
    explicit TransferError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The layout of the kind named `name`, or nullptr.
const KindLayout* findLayout(const KindLayouts& kinds, const QString& name);

// The JSON document in `data`; text that is not JSON throws, naming the fault and where it is.
QJsonDocument parseJson(const QByteArray& data);

// A record of the kind with every column empty text (a number column 0), as the editors store an untouched form.
Record blankRecord(const KindLayout& kind);

// "auto", "keepassxc", "bitwarden", "chrome", "firefox", "lockette"; an unknown name throws.
Format formatFromName(const QString& name);
QString formatName(Format format);

// A record's time (milliseconds since 1970, UTC) as the export files write it: ISO 8601 in UTC with milliseconds,
// "2026-12-18T05:33:40.123Z".
QString timeText(qint64 ms);
// The time in such a text (a time with an offset is taken at that offset, one without as UTC, and a fraction of a
// second is rounded to milliseconds); 0, "the beginning of time", for text that is no time.
qint64 timeFromText(const QString& text);

// Equal for two records exactly when they are identical: same kind, every column equal (NULL differs from
// empty text; a missing column counts as NULL), the same one-time code key and, for a computer, the same address and
// account rows in any order. The record's identity and times are no part of it.
QByteArray identityKey(const Record& record);

} // namespace transfer
