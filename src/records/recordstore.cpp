/*
 * Loads, saves and deletes records of any kind by running the statements in the kind's
 * description. The methods share one query, m_query, so a step that calls load() or a helper must
 * have finished reading its own rows and must set its SQL again afterwards. store() and remove()
 * handle single changes in a transaction, with history versions and changed times. records() and
 * insert() move whole records and build their SQL from the table and column names. Child rows
 * travel as two lists, addresses and accounts, matched by position to the kind's child tables.
 */
#include "records/recordstore.h"

#include "common/apperror.h"
#include "common/textrules.h"
#include "records/editrules.h"
#include "records/onetimecodestore.h"
#include "records/recordhistory.h"
#include "records/recordkinds.h"
#include "records/recordtext.h"
#include "records/rowvalues.h"
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"

#include <QRegularExpression>

#include <optional>

namespace {

// The column's value as the kind's description stores it.
void bindStored(VaultQuery& query, const EditorRow& row, const QVariant& value)
{
    // Values are bound by column name, so the rows need not follow the statement's order. A
    // confirmation row binds nothing, having no column.
    switch (row.value) {
    case EditorValue::Text:
        query.setText(row.column, value.toString());
        break;
    case EditorValue::TextOrNull:
        if (isBlank(value.toString()))
            query.setNull(row.column);
        else
            query.setText(row.column, value.toString());
        break;
    case EditorValue::Number:
        // QVariant reads text in the C locale: "12.5" binds 12.5 but "12,5" binds 0, so an amount
        // typed with a decimal comma must be converted before it gets here.
        query.setDouble(row.column, value.toDouble());
        break;
    case EditorValue::Confirmation:
        break;
    }
}

void deleteChildRows(VaultQuery& query, const ChildTable& child, qint64 rid)
{
    query.close();
    query.setSql(child.deleteStatement);
    query.setInt(QStringLiteral("RID"), rid);
    query.execute();
}

void insertChildRows(VaultQuery& query, const ChildTable& child, qint64 rid, const QList<QVariantMap>& rows)
{
    query.close();
    query.setSql(child.insertStatement);
    for (const QVariantMap& row : rows) {
        // The SQL is set once and run once per row; the query is closed before each new set of
        // values is bound.
        query.close();
        query.setInt(QStringLiteral("RID"), rid);
        // A column missing from the row's map yields an invalid QVariant, whose text is empty, so
        // it is stored as empty text and not as NULL.
        for (const QString& column : child.columns)
            query.setText(column, row.value(column).toString());
        query.execute();
    }
}

// The record's own row was just updated: no row changed means it was deleted meanwhile, by another
// Lockette program for one, and the edit would be stored nowhere.
void requireUpdatedRow(const VaultQuery& query)
{
    if (query.rowsAffected() == 0)
        throw AppError(QStringLiteral("This record is no longer in the vault."));
}

// The parameter's name is passed in because the statements differ: the kinds' own selects take
// :ID, the one readChildren() builds takes :RID.
QList<QVariantMap> childValues(VaultQuery& query, const QString& statement, const QStringList& columns,
                               const QString& idParameter, qint64 rid)
{
    QList<QVariantMap> rows;
    query.close();
    query.setSql(statement);
    query.setInt(idParameter, rid);
    query.open();
    RowValues values(columns);
    for (; !query.eof(); query.next())
        rows.append(values.read(query));
    query.close();
    return rows;
}

// A record's rows: its first child table's as addresses, the second's as accounts. `described`: read with the
// kind's own statements, else in the order of the rows' IDs.
void readChildren(VaultQuery& query, const RecordKindInfo& info, qint64 id, Record& record, bool described)
{
    QList<QVariantMap>* rows[] = {&record.addresses, &record.accounts};
    // Stops at the shorter of the two: a kind without child tables leaves both lists empty, and a
    // third child table would not be read.
    for (std::size_t i = 0; i < info.children.size() && i < std::size(rows); ++i) {
        const ChildTable& child = info.children[i];
        // The table's name is the kind's own, never input.
        *rows[i] = described ? childValues(query, child.selectStatement, child.columns, QStringLiteral("ID"), id)
                             : childValues(query,
                                           QStringLiteral("select * from ") + child.table +
                                               QStringLiteral(" where RID = :RID order by ID"),
                                           child.columns, QStringLiteral("RID"), id);
    }
}

void bindValue(VaultQuery& query, const QString& column, const QVariant& value)
{
    // Unlike bindStored(), this goes by the value and not by the editor row: a null stays NULL and
    // a double stays a number, so an imported record keeps the difference between no value and
    // empty text.
    if (!value.isValid() || value.isNull())
        query.setNull(column);
    else if (value.typeId() == QMetaType::Double)
        query.setDouble(column, value.toDouble());
    else
        query.setText(column, value.toString());
}

// "insert into TABLE (A, B) values (:A, :B)" for the kind's own table and columns.
QString insertStatement(const QString& table, const QStringList& columns)
{
    QStringList parameters;
    for (const QString& column : columns)
        parameters << QLatin1Char(':') + column;
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(table, columns.join(QStringLiteral(", ")), parameters.join(QStringLiteral(", ")));
}

void insertRow(VaultQuery& query, const QString& table, const QStringList& columns, const QVariantMap& values)
{
    query.close();
    query.setSql(insertStatement(table, columns));
    for (const QString& column : columns) {
        // RID is left for the caller to bind, since the new record's ID is not among the row's
        // values. The caller also executes the statement.
        if (column.compare(QLatin1String("RID"), Qt::CaseInsensitive) != 0)
            bindValue(query, column, values.value(column));
    }
}

// Whether a delete statement of the kind's description deletes from its own table (not from a child table).
bool deletesFrom(const QString& statement, const QString& table)
{
    // For "delete from COMPUTERIP where RID = :ID" the captured name is COMPUTERIP, which is not
    // the computer's own table PCOMPUTER, so the answer is false.
    static const QRegularExpression target(QStringLiteral("^\\s*delete\\s+from\\s+(\\w+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = target.match(statement);
    return match.hasMatch() && match.captured(1).compare(table, Qt::CaseInsensitive) == 0;
}

} // namespace

RecordStore::RecordStore(VaultConnection& db, VaultQuery& query) : m_db(db), m_query(query)
{
    installRecordIdentities();
}

std::vector<RecordListEntry> RecordStore::list(RecordKind kind)
{
    std::vector<RecordListEntry> entries;
    visitList(kind, [&](qint64 id, std::span<const QByteArrayView> lines) {
        RecordListEntry entry{id, {}};
        entry.lines.reserve(qsizetype(lines.size()));
        for (QByteArrayView line : lines)
            entry.lines << QString::fromUtf8(line);
        entries.push_back(std::move(entry));
    });
    return entries;
}

void RecordStore::visitList(RecordKind kind,
                            const std::function<void(qint64 id, std::span<const QByteArrayView> lines)>& visit)
{
    const RecordKindInfo& info = recordKindInfo(kind);
    const StatementCloser closer(m_query);
    m_query.close();
    m_query.setSql(info.listStatement);
    m_query.open();
    // Field positions are looked up once, before the loop, so that a long list costs no search by
    // name for each row.
    std::vector<int> columns;
    for (const LabelledColumn& line : info.listLines)
        columns.push_back(m_query.fieldIndex(line.column));
    const int idColumn = m_query.fieldIndex(QStringLiteral("ID"));
    // One buffer serves all rows, so the views are for use during the visit only; a visitor that
    // keeps a value must copy it, as list() does. The query is still open on the list meanwhile,
    // so the visitor must not run anything else through this store.
    std::vector<QByteArrayView> lines(columns.size());
    for (; !m_query.eof(); m_query.next()) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            lines[i] = m_query.fieldUtf8At(columns[i]);
        visit(m_query.fieldIntAt(idColumn), lines);
    }
}

Record RecordStore::load(RecordKind kind, qint64 id)
{
    const RecordKindInfo& info = recordKindInfo(kind);
    const StatementCloser closer(m_query);
    Record record;
    record.kind = info.word;
    m_query.close();
    m_query.setSql(info.loadStatement);
    m_query.setInt(QStringLiteral("ID"), id);
    m_query.open();
    // A missing record is not an error here: the answer has its kind but no values, and store()
    // and remove() test for exactly that.
    if (m_query.eof())
        return record;
    record.values = RowValues(info.columnNames(), info.numberColumns()).read(m_query);
    m_query.close();
    readChildren(m_query, info, id, record, true);
    if (info.oneTimeCodes)
        record.oneTimeCode = OneTimeCodeStore(m_query).uri(id);
    if (const std::optional<RecordIdentity> identity = recordIdentity(m_query, info.word, id)) {
        record.identity = identity->identity;
        record.created = identity->created;
        record.changed = identity->changed;
    }
    return record;
}

// Answers the record's ID: the new one after adding, the given one after an edit. An action that
// neither adds nor edits returns the ID at once and writes nothing.
qint64 RecordStore::store(int action, qint64 id, const Record& record)
{
    const bool adding = addsRecord(action);
    if (!adding && action != ActionEdit)
        return id;
    if (!adding && id < 0)
        throw AppError(QStringLiteral("No record is selected."));
    RecordKind kind;
    if (!recordKindFromWord(record.kind, &kind))
        throw AppError(QStringLiteral("There is no kind of record called \"%1\".").arg(record.kind));

    const RecordKindInfo& info = recordKindInfo(kind);
    const bool keepsCode = info.oneTimeCodes;
    const StatementCloser closer(m_query);
    m_query.close();
    // A record is written whole with its identity, its rows and its one-time code, or not at all: in a
    // transaction of its own, or in the caller's when it holds one around several saves.
    std::optional<VaultTransaction> transaction;
    if (!m_db.inTransaction())
        transaction.emplace(m_db);
    // The version this save replaces, read inside the transaction so that it is the one overwritten.
    std::optional<Record> replaced;
    if (!adding && m_historyDepth > 0) {
        // load() puts its own SQL on the shared query, so it has to run before the insert or
        // update statement is set below.
        replaced = load(kind, id);
        if (replaced->values.isEmpty())
            replaced.reset(); // gone: the update below says so
    }
    m_query.close();
    m_query.setSql(adding ? info.insertStatement : info.updateStatement);
    for (const EditorRow& row : info.editorRows)
        bindStored(m_query, row, record.values.value(row.column));
    // Only the update statements have an :ID parameter; an insert gets its ID from the database.
    if (!adding)
        m_query.setInt(QStringLiteral("ID"), id);
    m_query.execute();
    // Must be read before the child rows are written, because each further insert changes the
    // connection's last row ID.
    if (adding)
        id = lastInsertedId();
    else
        requireUpdatedRow(m_query); // before any other row is written under an ID that is gone

    // Every old row goes before any new one is written: addresses, accounts, then the grids' rows.
    for (const ChildTable& child : info.children)
        deleteChildRows(m_query, child, id);
    const QList<QVariantMap>* rows[] = {&record.addresses, &record.accounts};
    // The loop above clears every child table of the kind, but this one refills only the first
    // two, so a kind may describe at most two.
    for (std::size_t i = 0; i < info.children.size() && i < std::size(rows); ++i)
        insertChildRows(m_query, info.children[i], id, *rows[i]);
    // The code is handed on even when it is empty, whereas insert() skips an empty one.
    if (keepsCode)
        OneTimeCodeStore(m_query).setUri(id, record.oneTimeCode);
    const qint64 now = m_clock();
    if (adding) {
        writeNewRecordIdentity(m_query, info.word, id, now);
    } else if (!replaced) {
        // This branch means that history is off: with history on, a record that had gone has
        // already thrown in requireUpdatedRow(). Nothing is compared here, so even a save without
        // changes moves the changed time.
        writeRecordChanged(m_query, vaultSalt(m_db), info.word, id, now);
    } else if (recordVersionText(*replaced) != recordVersionText(load(kind, id))) {
        // A save that changed nothing keeps no version and leaves the changed time: an editor's Save pressed
        // twice must not push real history out.
        const RecordIdentity before = identityOf(info, id);
        // The old changed time goes into the kept version, so the identity is read before
        // writeRecordChanged() below sets the new time. Trimming comes after keeping, so that the
        // new version counts towards the depth.
        keepRecordVersion(m_query, before.identity, info.word, before.changed, now, *replaced);
        trimRecordHistory(m_query, before.identity, m_historyDepth);
        writeRecordChanged(m_query, vaultSalt(m_db), info.word, id, now);
    }
    m_query.close();
    // Reached only if every step succeeded. When the caller holds the transaction, nothing is
    // committed here and that remains the caller's task.
    if (transaction)
        transaction->commit();
    return id;
}

void RecordStore::remove(RecordKind kind, qint64 id)
{
    const RecordKindInfo& info = recordKindInfo(kind);
    const StatementCloser closer(m_query);
    auto run = [this, id](const QString& statement) {
        m_query.close();
        m_query.setSql(statement);
        m_query.setInt(QStringLiteral("ID"), id);
        m_query.execute();
    };
    // All or nothing: a failure part-way must not leave a record half deleted, or deleted without its mark.
    m_query.close();
    std::optional<VaultTransaction> transaction;
    if (!m_db.inTransaction())
        transaction.emplace(m_db);
    std::optional<Record> last;
    if (m_removedDays > 0) {
        // The last state is read while the rows still exist, and only if removed records are kept
        // for some days.
        last = load(kind, id);
        if (last->values.isEmpty())
            last.reset();
    }
    // Also read before the deletes, as the kept version needs the identity and changed time the
    // record had until now.
    const RecordIdentity before = identityOf(info, id);
    // Whether the record was there, for a record that never got an identity: the table's own delete says.
    bool existed = false;
    for (const QString& statement : info.deleteStatements) {
        run(statement);
        // Rows are counted after each statement, as the next one replaces the count. Only the
        // kind's own table decides: for a web record the WEB delete can set this, while a leftover
        // ONETIMECODE row cannot.
        existed = existed || (m_query.rowsAffected() > 0 && deletesFrom(statement, info.table));
    }
    m_query.close();
    const qint64 now = m_clock();
    writeRecordRemoved(m_query, vaultSalt(m_db), info.word, id, now, existed);
    if (last && existed) {
        keepRecordVersion(m_query, before.identity, info.word, before.changed, now, *last);
        // The depth may be 0 when history of edits is off; at least one version is kept so that
        // trimming does not drop the state just saved.
        trimRecordHistory(m_query, before.identity, qMax(m_historyDepth, 1));
    }
    // The limit is counted back from the same time the removal was marked with; with 0 days it is
    // that very moment.
    forgetRemovedBefore(m_query, now - daysInMs(m_removedDays));
    m_query.close();
    if (transaction)
        transaction->commit();
}

QString RecordStore::columnText(RecordKind kind, qint64 id, const QString& column)
{
    const StatementCloser closer(m_query);
    m_query.close();
    m_query.setSql(recordKindInfo(kind).loadStatement);
    m_query.setInt(QStringLiteral("ID"), id);
    m_query.open();
    if (m_query.eof())
        throw AppError(QStringLiteral("The record is no longer in the vault."));
    return m_query.fieldText(column);
}

// Unlike columnText(), this does not throw when the record is gone but asks for the field's text
// all the same.
QString RecordStore::columnTextIfAny(RecordKind kind, qint64 id, const QString& column)
{
    const StatementCloser closer(m_query);
    m_query.close();
    m_query.setSql(recordKindInfo(kind).loadStatement);
    m_query.setInt(QStringLiteral("ID"), id);
    m_query.open();
    return m_query.fieldText(column);
}

QString RecordStore::browseAddress(RecordKind kind, qint64 id)
{
    const RecordKindInfo& info = recordKindInfo(kind);
    if (info.browseColumn.isEmpty())
        return {};
    const StatementCloser closer(m_query);
    m_query.close();
    m_query.setSql(info.browseStatement);
    m_query.setInt(QStringLiteral("ID"), id);
    m_query.open();
    return m_query.eof() ? QString() : m_query.fieldText(info.browseColumn);
}

QString RecordStore::text(RecordKind kind, qint64 id, bool isToEmail, const QString& decimalPoint)
{
    return recordText(m_query, kind, id, isToEmail, decimalPoint);
}

bool RecordStore::contains(RecordKind kind, qint64 id)
{
    const StatementCloser closer(m_query);
    m_query.close();
    m_query.setSql(QStringLiteral("select count(*) as N from ") + recordKindInfo(kind).table +
                   QStringLiteral(" where ID = :ID"));
    m_query.setInt(QStringLiteral("ID"), id);
    m_query.open();
    // A count always yields one row, 0 for a missing record, so no check for the end is needed.
    return m_query.fieldInt(QStringLiteral("N")) > 0;
}

QList<Record> RecordStore::records(RecordKind kind)
{
    const RecordKindInfo& info = recordKindInfo(kind);
    const QStringList columns = info.columnNames();
    const QStringList numbers = info.numberColumns();
    const StatementCloser closer(m_query);
    QList<Record> result;
    // IDs are kept beside the records, position by position, because a Record has no ID of its own
    // filled in here. The main read has to end first, as the child rows, codes and identities are
    // then fetched through the same query.
    QList<qint64> ids;
    m_query.close();
    m_query.setSql(QStringLiteral("select * from ") + info.table + QStringLiteral(" order by ID"));
    m_query.open();
    const int idColumn = m_query.fieldIndex(QStringLiteral("ID"));
    RowValues values(columns, numbers);
    for (; !m_query.eof(); m_query.next()) {
        Record record;
        record.kind = info.word;
        record.values = values.read(m_query);
        result.append(record);
        ids.append(m_query.fieldIntAt(idColumn));
    }
    m_query.close();
    for (qsizetype i = 0; i < result.size(); ++i)
        readChildren(m_query, info, ids.at(i), result[i], false);
    // All codes are read in one go and matched by ID, not looked up record by record; the
    // identities below are handled the same way.
    if (info.oneTimeCodes) {
        const QHash<qint64, QString> keys = OneTimeCodeStore(m_query).allUris();
        for (qsizetype i = 0; i < result.size(); ++i)
            result[i].oneTimeCode = keys.value(ids.at(i));
    }
    const QHash<qint64, RecordIdentity> identities = recordIdentities(m_query, info.word);
    for (qsizetype i = 0; i < result.size(); ++i) {
        const auto found = identities.constFind(ids.at(i));
        if (found == identities.constEnd())
            continue;
        result[i].identity = found->identity;
        result[i].created = found->created;
        result[i].changed = found->changed;
    }
    return result;
}

// Writes a record as it comes, for instance from records(), with the nulls and the identity it
// brings and without touching history. It opens no transaction, so a caller that needs the record
// stored whole or not at all must hold one.
qint64 RecordStore::insert(const Record& record)
{
    RecordKind kind;
    if (!recordKindFromWord(record.kind, &kind))
        throw AppError(QStringLiteral("There is no kind of record called \"%1\".").arg(record.kind));
    const RecordKindInfo& info = recordKindInfo(kind);
    const StatementCloser closer(m_query);
    insertRow(m_query, info.table, info.columnNames(), record.values);
    m_query.execute();
    const qint64 id = lastInsertedId();
    if (info.oneTimeCodes && !record.oneTimeCode.isEmpty())
        OneTimeCodeStore(m_query).setUri(id, record.oneTimeCode);
    const QList<QVariantMap>* rows[] = {&record.addresses, &record.accounts};
    for (std::size_t i = 0; i < info.children.size() && i < std::size(rows); ++i) {
        const ChildTable& child = info.children[i];
        for (const QVariantMap& row : *rows[i]) {
            // RID is put in front of the child's columns because their lists leave it out; its
            // value is bound separately just below.
            insertRow(m_query, child.table, QStringList{QStringLiteral("RID")} + child.columns, row);
            m_query.setInt(QStringLiteral("RID"), id);
            m_query.execute();
        }
    }
    // A valid identity is kept together with its created and changed times; otherwise the record
    // gets a new one dated now.
    if (isRecordIdentity(record.identity))
        writeGivenRecordIdentity(m_query, info.word, id, {record.identity, record.created, record.changed});
    else
        writeNewRecordIdentity(m_query, info.word, id, m_clock());
    return id;
}

RecordIdentity RecordStore::identityOf(const RecordKindInfo& info, qint64 id)
{
    if (std::optional<RecordIdentity> known = recordIdentity(m_query, info.word, id))
        return *known;
    // A record without a stored identity gets one made from the vault's salt, the kind's word and
    // its ID. The zeros mean that no created or changed time is recorded.
    return {derivedRecordIdentity(vaultSalt(m_db), info.word, id), 0, 0};
}

qint64 RecordStore::lastInsertedId()
{
    // The connection's own answer: a look-up of the largest ID would be one more statement per insert.
    return m_db.lastInsertRowId();
}
