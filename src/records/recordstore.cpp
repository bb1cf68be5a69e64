#include "records/recordstore.h"

#include "common/apperror.h"
#include "common/numberformat.h"
#include "common/textrules.h"
#include "records/recordkinds.h"
#include "records/recordtext.h"
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"

namespace {

// The editor row's value as the column stores it.
void bindRow(VaultQuery& query, const EditorRow& row, const QString& text, const QString& decimalPoint)
{
    switch (row.value) {
    case EditorValue::Text:
        query.setText(row.column, text);
        break;
    case EditorValue::TextOrNull:
        if (isBlank(text))
            query.setNull(row.column);
        else
            query.setText(row.column, text);
        break;
    case EditorValue::Amount:
        query.setDouble(row.column, parseAmount(text, decimalPoint));
        break;
    case EditorValue::Confirmation:
        break;
    }
}

QList<QStringList> loadChildRows(VaultQuery& query, const ChildTable& child, qint64 id)
{
    QList<QStringList> rows;
    query.close();
    query.setSql(child.selectStatement);
    query.setInt(QStringLiteral("ID"), id);
    query.open();
    for (; !query.eof(); query.next()) {
        QStringList row;
        for (const QString& column : child.columns)
            row.append(query.fieldText(column));
        rows.append(row);
    }
    query.close();
    return rows;
}

void replaceChildRows(VaultQuery& query, const ChildTable& child, qint64 rid, const QList<QStringList>& rows)
{
    query.close();
    query.setSql(child.deleteStatement);
    query.setInt(QStringLiteral("RID"), rid);
    query.execute();
    query.close();
    query.setSql(child.insertStatement);
    for (const QStringList& row : rows) {
        query.close();
        query.setInt(QStringLiteral("RID"), rid);
        for (qsizetype i = 0; i < child.columns.size(); ++i)
            query.setText(child.columns.at(i), row.value(i));
        query.execute();
    }
}

} // namespace

std::vector<RecordListEntry> RecordStore::list(RecordKind kind)
{
    const RecordKindInfo& info = recordKindInfo(kind);
    const StatementCloser closer(m_query);
    m_query.close();
    m_query.setSql(info.listStatement);
    m_query.open();
    std::vector<int> columns;
    for (const LabelledColumn& line : info.listLines)
        columns.push_back(m_query.fieldIndex(line.column));
    const int idColumn = m_query.fieldIndex(QStringLiteral("ID"));
    std::vector<RecordListEntry> entries;
    for (; !m_query.eof(); m_query.next()) {
        RecordListEntry entry{m_query.fieldIntAt(idColumn), {}};
        for (int column : columns)
            entry.lines << m_query.fieldTextAt(column);
        entries.push_back(std::move(entry));
    }
    return entries;
}

EditValues RecordStore::loadEditValues(RecordKind kind, qint64 id, const QString& decimalPoint)
{
    const RecordKindInfo& info = recordKindInfo(kind);
    const StatementCloser closer(m_query);
    m_query.close();
    m_query.setSql(info.loadStatement);
    m_query.setInt(QStringLiteral("ID"), id);
    m_query.open();
    EditValues values;
    for (int i = 0; i < EditFieldCount && i < int(info.editorRows.size()); ++i) {
        const EditorRow& row = info.editorRows[std::size_t(i)];
        if (row.value == EditorValue::Confirmation)
            values[std::size_t(i)] = values[std::size_t(i - 1)];
        else if (row.value == EditorValue::Amount)
            values[std::size_t(i)] = formatGeneral(m_query.fieldDouble(row.column), decimalPoint);
        else
            values[std::size_t(i)] = m_query.fieldText(row.column);
    }
    return values;
}

qint64 RecordStore::storeEditValues(RecordKind kind, int whatAction, qint64 id, const EditValues& values,
                                    const QString& decimalPoint)
{
    const bool adding = addsRecord(whatAction);
    if (!adding && whatAction != ActionEdit)
        return id;
    if (!adding && id < 0)
        throw AppError(QStringLiteral("No record is selected."));

    const RecordKindInfo& info = recordKindInfo(kind);
    const StatementCloser closer(m_query);
    m_query.close();
    m_query.setSql(adding ? info.insertStatement : info.updateStatement);
    for (int i = 0; i < EditFieldCount && i < int(info.editorRows.size()); ++i)
        bindRow(m_query, info.editorRows[std::size_t(i)], values[std::size_t(i)], decimalPoint);
    if (!adding)
        m_query.setInt(QStringLiteral("ID"), id);
    m_query.execute();
    return adding ? lastInsertedId(info.table) : id;
}

ComputerRecord RecordStore::loadComputer(qint64 id)
{
    const RecordKindInfo& info = recordKindInfo(RecordKind::Computer);
    const StatementCloser closer(m_query);
    ComputerRecord record;
    m_query.close();
    m_query.setSql(info.loadStatement);
    m_query.setInt(QStringLiteral("ID"), id);
    m_query.open();
    for (const EditorRow& row : info.editorRows)
        record.fields.append(m_query.fieldText(row.column));
    m_query.close();
    record.addresses = loadChildRows(m_query, info.children.at(0), id);
    record.accounts = loadChildRows(m_query, info.children.at(1), id);
    return record;
}

qint64 RecordStore::saveComputer(int whatAction, qint64 id, const ComputerRecord& record)
{
    const RecordKindInfo& info = recordKindInfo(RecordKind::Computer);
    const bool editing = whatAction == ActionEdit;
    const StatementCloser closer(m_query);
    m_query.close();
    VaultTransaction transaction(m_db);
    m_query.setSql(editing ? info.updateStatement : info.insertStatement);
    for (qsizetype i = 0; i < qsizetype(info.editorRows.size()); ++i)
        m_query.setText(info.editorRows[std::size_t(i)].column, record.fields.value(i));
    if (editing)
        m_query.setInt(QStringLiteral("ID"), id);
    m_query.execute();
    if (!editing)
        id = lastInsertedId(info.table);

    replaceChildRows(m_query, info.children.at(0), id, record.addresses);
    replaceChildRows(m_query, info.children.at(1), id, record.accounts);
    m_query.close();
    transaction.commit();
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
    if (info.deleteStatements.size() == 1) {
        run(info.deleteStatements.first());
        return;
    }
    // All or nothing: a failure part-way must not leave a record half deleted.
    m_query.close();
    VaultTransaction transaction(m_db);
    for (const QString& statement : info.deleteStatements)
        run(statement);
    m_query.close();
    transaction.commit();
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

QString RecordStore::text(RecordKind kind, qint64 id, bool isToEmail, const QString& decimalPoint)
{
    return recordText(m_query, kind, id, isToEmail, decimalPoint);
}

qint64 RecordStore::lastInsertedId(const QString& table)
{
    // The table's name is the kind's own, never input.
    m_query.close();
    m_query.setSql(QStringLiteral("Select max(ID) as ID from ") + table);
    m_query.open();
    const qint64 id = m_query.fieldInt(QStringLiteral("ID"));
    m_query.close();
    return id;
}
