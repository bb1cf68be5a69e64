/*
 * Runs SQL with named parameters on a vault connection and reads the result row by row. The text
 * and its values are only collected at first; execute() and open() then compile the text or take a
 * kept statement, bind the values and make the first step. Closing ends the result and either
 * finalizes the statement or keeps it for the same text.
 */
#include "vault/vaultquery.h"

#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"

#include <sqlcipher/sqlite3.h>

namespace {

// Lower case without the leading colon, so a value set as Pass meets :pass in the SQL: both give
// pass.
QString paramKey(const QString& name)
{
    QString key = name.toLower();
    if (key.startsWith(QLatin1Char(':')))
        key.remove(0, 1);
    return key;
}

} // namespace

VaultQuery::VaultQuery(VaultConnection& db) : m_db(&db)
{
    m_db->attach(this);
}

VaultQuery::~VaultQuery()
{
    close();
    // Comes after close(), which may have added the current statement to the kept ones.
    dropStatements();
    if (m_db)
        m_db->detach(this);
}

// Statements kept at most; more are finalized on closing.
constexpr qsizetype MaxKeptStatements = 64;

void VaultQuery::close()
{
    if (m_stmt) {
        // Inserting over an entry would lose the pointer needed to finalize the statement there.
        if (m_reuse > 0 && m_db && m_kept.size() < MaxKeptStatements && !m_kept.contains(m_stmtSql)) {
            // Without the reset a half-read select would go on holding its read lock; without the
            // clearing, a parameter left unset next time would keep its old value.
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
            m_kept.insert(m_stmtSql, m_stmt);
        } else {
            sqlite3_finalize(m_stmt);
        }
        m_stmt = nullptr;
    }
    m_columns.clear();
    m_hasRow = false;
    m_empty = true;
}

// Drops the values set before, so the text comes first. They outlast execute(), which can run
// again with only some of them changed.
void VaultQuery::setSql(const QString& text)
{
    close();
    m_sql = text;
    m_params.clear();
}

void VaultQuery::setText(const QString& name, const QString& value)
{
    // A null QString would bind as NULL; text is text, even when empty.
    m_params.insert(paramKey(name), value.isNull() ? QString(QLatin1String("")) : value);
}

void VaultQuery::setInt(const QString& name, qint64 value)
{
    m_params.insert(paramKey(name), QVariant::fromValue(value));
}

void VaultQuery::setDouble(const QString& name, double value)
{
    m_params.insert(paramKey(name), QVariant::fromValue(value));
}

void VaultQuery::setNull(const QString& name)
{
    m_params.insert(paramKey(name), QVariant());
}

void VaultQuery::dropStatements()
{
    for (sqlite3_stmt* stmt : std::as_const(m_kept))
        sqlite3_finalize(stmt);
    m_kept.clear();
}

void VaultQuery::fail() const
{
    if (m_db && m_db->isOpen())
        throw m_db->statementError(m_db->handle());
    throw sqliteError(nullptr);
}

void VaultQuery::prepare()
{
    // Has to run before m_stmtSql changes, since close() files the old statement under that text.
    close();
    if (!m_db)
        throw VaultError(QStringLiteral("The vault is not open."));
    sqlite3* db = m_db->handle();
    m_stmtSql = m_sql.toUtf8();
    // Taken out of the kept ones while in use, so dropStatements() cannot finalize it under a
    // reader.
    if (const auto kept = m_kept.constFind(m_stmtSql); kept != m_kept.constEnd()) {
        m_stmt = kept.value();
        m_kept.erase(kept);
    } else if (sqlite3_prepare_v2(db, m_stmtSql.constData(), int(m_stmtSql.size()), &m_stmt, nullptr) != SQLITE_OK) {
        m_stmt = nullptr;
        fail();
    }
    bindAll();
}

void VaultQuery::bindAll()
{
    const int count = sqlite3_bind_parameter_count(m_stmt);
    QHash<QString, bool> used;
    for (int i = 1; i <= count; ++i) {
        const char* rawName = sqlite3_bind_parameter_name(m_stmt, i);
        if (!rawName)
            continue;
        const QString key = paramKey(QString::fromUtf8(rawName));
        const auto it = m_params.constFind(key);
        if (it == m_params.constEnd())
            continue; // never set: NULL
        used.insert(key, true);
        const QVariant& value = it.value();
        int rc = SQLITE_OK;
        switch (value.typeId()) {
        case QMetaType::UnknownType:
            rc = sqlite3_bind_null(m_stmt, i);
            break;
        case QMetaType::LongLong:
            rc = sqlite3_bind_int64(m_stmt, i, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(m_stmt, i, value.toDouble());
            break;
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK)
            fail();
    }
    // A value the SQL has no parameter for is an error: with only :a in the text and both a and b
    // set, b is refused.
    for (auto it = m_params.constBegin(); it != m_params.constEnd(); ++it) {
        if (!used.contains(it.key())) {
            const QString name = it.key();
            close();
            throw VaultError(QStringLiteral("Parameter '%1' not found").arg(name));
        }
    }
}

void VaultQuery::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_hasRow = true;
    } else if (rc == SQLITE_DONE) {
        m_hasRow = false;
    } else {
        sqlite3* handle = sqlite3_db_handle(m_stmt);
        // Built before close(), while the failed step is still the last call on the handle.
        const VaultError error = m_db ? m_db->statementError(handle) : sqliteError(handle);
        close();
        throw error;
    }
}

void VaultQuery::execute()
{
    prepare();
    step();
    // Read while m_stmt still gives the handle. A statement that is no insert, update or delete
    // leaves the count of an earlier one.
    m_changes = sqlite3_changes(sqlite3_db_handle(m_stmt));
    close();
}

void VaultQuery::open()
{
    prepare();
    const int columns = sqlite3_column_count(m_stmt);
    for (int i = 0; i < columns; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(m_stmt, i)).toLower();
        // The first of equal names wins: ID, Name, id give id 0 and name 1; the third is reached
        // only by index 2.
        if (!m_columns.contains(name))
            m_columns.insert(name, i);
    }
    step();
    // next() leaves this alone, so it tells an empty result from one read to its end.
    m_empty = !m_hasRow;
}

void VaultQuery::next()
{
    // Another step after the last row would make SQLite start the statement over.
    if (m_stmt && m_hasRow)
        step();
}

int VaultQuery::column(const QString& name) const
{
    const auto it = m_columns.constFind(name.toLower());
    if (it == m_columns.constEnd())
        throw VaultError(QStringLiteral("Field '%1' not found").arg(name));
    return it.value();
}

// An unknown name throws even without a row. NULL gives a null string, an empty text one that is
// not null.
QString VaultQuery::fieldText(const QString& name) const
{
    const int i = column(name);
    if (!m_hasRow)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    if (!text)
        return {};
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, i));
}

int VaultQuery::fieldIndex(const QString& name) const
{
    return column(name);
}

QString VaultQuery::fieldTextAt(int column) const
{
    if (!m_hasRow)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)) : QString();
}

// The view points into SQLite's own memory: it ends with the next step or close, so copy what must
// last.
QByteArrayView VaultQuery::fieldUtf8At(int column) const
{
    if (!m_hasRow)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(m_stmt, column)) : QByteArrayView();
}

// NULL and a missing row both read as 0; fieldIsNullAt() tells NULL from a stored 0.
qint64 VaultQuery::fieldIntAt(int column) const
{
    return m_hasRow ? sqlite3_column_int64(m_stmt, column) : 0;
}

double VaultQuery::fieldDoubleAt(int column) const
{
    return m_hasRow ? sqlite3_column_double(m_stmt, column) : 0.0;
}

bool VaultQuery::fieldIsNullAt(int column) const
{
    return !m_hasRow || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 VaultQuery::fieldInt(const QString& name) const
{
    const int i = column(name);
    return m_hasRow ? sqlite3_column_int64(m_stmt, i) : 0;
}

double VaultQuery::fieldDouble(const QString& name) const
{
    const int i = column(name);
    return m_hasRow ? sqlite3_column_double(m_stmt, i) : 0.0;
}

bool VaultQuery::fieldIsNull(const QString& name) const
{
    const int i = column(name);
    return !m_hasRow || sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}
