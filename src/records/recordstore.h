#pragma once

#include "common/record.h"
#include "records/recordidentity.h"
#include "records/recordkind.h"

struct RecordKindInfo;

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <span>
#include <vector>

class VaultConnection;

class VaultQuery;

// One line of a record list: the record's ID and the texts of its list lines, without labels.
struct RecordListEntry
{
    qint64 id;
    QStringList lines;
};

// Lists, loads, stores and deletes records of every kind on the vault, with the statements of the
// kind's description. A save or delete of several statements runs in one transaction: a failure
// part-way leaves nothing of it in the vault. Failures throw VaultError with SQLite's message.
// Every use closes the shared statement when it is done, on every path.
class RecordStore
{
public:
    // Makes every vault open give records without an identity theirs (recordidentity.h).
    RecordStore(VaultConnection& db, VaultQuery& query);

    // The clock the identities' times are read from (milliseconds since 1970, UTC); tests set their own.
    void setClock(RecordClock clock) { m_clock = std::move(clock); }
    const RecordClock& clock() const { return m_clock; }
    // How many earlier versions of each record a save keeps (0: none), and for how many days a removed record's
    // last version stays (0: none): lockette.ini's HistoryDepth and RemovedDays.
    void setHistoryDepth(int depth) { m_historyDepth = depth; }
    void setRemovedDays(int days) { m_removedDays = days; }
    int historyDepth() const { return m_historyDepth; }
    int removedDays() const { return m_removedDays; }

    VaultConnection& connection() { return m_db; }
    VaultQuery& query() { return m_query; }

    // The records of a kind in the order of its list.
    std::vector<RecordListEntry> list(RecordKind kind);
    // The same, one record at a time with its list lines in UTF-8 as the vault holds them (valid during
    // the call): a long list passes through without being held.
    void visitList(RecordKind kind, const std::function<void(qint64 id, std::span<const QByteArrayView> lines)>& visit);

    // A record of the kind with every column as stored (NULL stays NULL, a number column a double), a web
    // record with its one-time code key, a computer with its address and account rows in the order stored, and its
    // identity and times. An ID that matches nothing gives an empty record of the kind.
    Record load(RecordKind kind, qint64 id);

    // Stores a record as an editor saves it: `action` ActionAdd or ActionCopy inserts it, ActionEdit updates the
    // record `id`; any other mode writes nothing. Each column is stored as the kind's description says: text
    // as it is (NULL as empty text), a column that takes NULL for blank text NULL when blank, a number as a
    // double (text read with a decimal point, 0 when it is none). A kind with rows of its own gets its rows
    // replaced (every old row deleted before the new ones are written), a web record its one-time code key
    // (empty: none), and beside them the record's identity (a new one when added or copied; an edit moves its
    // changed time and keeps the version it replaces in the record's history, unless it changed nothing), all in
    // one transaction. Answers the record's ID. An update of a record that is no longer
    // in the vault throws AppError "This record is no longer in the vault." and writes nothing.
    qint64 store(int action, qint64 id, const Record& record);

    // Deletes a record with the rows that belong to it, and leaves its removal mark and its last version (for
    // RemovedDays), in one transaction.
    void remove(RecordKind kind, qint64 id);

    // The text of one column of one record (a NULL reads as empty). Throws AppError when the record is
    // not in the vault, VaultError when the kind's table has no such column.
    QString columnText(RecordKind kind, qint64 id, const QString& column);
    // The same, but empty when the record is not in the vault.
    QString columnTextIfAny(RecordKind kind, qint64 id, const QString& column);

    // The address Browse opens: the record's browse column, read with its kind's browse statement. Empty when the
    // record is not in the vault or its kind has no address to browse.
    QString browseAddress(RecordKind kind, qint64 id);

    // The record as text for the view window or a mail body.
    QString text(RecordKind kind, qint64 id, bool isToEmail, const QString& decimalPoint);

    // Whether a record of the kind has the ID.
    bool contains(RecordKind kind, qint64 id);

    // Every record of the kind, in the order of their IDs, each with its identity and times.
    QList<Record> records(RecordKind kind);

    // Inserts a record with its rows (a web record's one-time code key as given: see
    // prepareImportedOneTimeCode) under a new ID and answers it. It keeps the identity and times it carries when
    // that is an identity (isRecordIdentity; one the vault has already is refused by the vault as a duplicate, and
    // a removal mark of it goes); any other gets a new identity, created and changed now. Runs no transaction of its
    // own: the caller holds one around a batch, so a failure can undo all of it. A record of a kind the program does
    // not know throws AppError.
    qint64 insert(const Record& record);

private:
    qint64 lastInsertedId();
    // The record's identity and times; a record that has none yet has the one the next open would give it.
    RecordIdentity identityOf(const RecordKindInfo& info, qint64 id);

    VaultConnection& m_db;
    VaultQuery& m_query;
    RecordClock m_clock = systemTimeMs;
    int m_historyDepth = 10;
    int m_removedDays = 90;
};
