#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3_stmt;
class VaultConnection;

// The shared statement every window runs its SQL on, one statement at a time:
// close, set the text, set named parameters, then execute, or open and read row by row.
// Parameter and field names are matched without regard to case; a NULL field reads as
// empty text or 0. A failure throws VaultError with SQLite's message.
class VaultQuery
{
public:
    explicit VaultQuery(VaultConnection& db);
    ~VaultQuery();
    VaultQuery(const VaultQuery&) = delete;
    VaultQuery& operator=(const VaultQuery&) = delete;

    void close();
    void setSql(const QString& text);
    void setSql(const QStringList& lines) { setSql(lines.join(QLatin1Char('\n'))); }
    QString sql() const { return m_sql; }

    void setText(const QString& name, const QString& value);
    void setInt(const QString& name, qint64 value);
    void setDouble(const QString& name, double value);
    void setNull(const QString& name);

    void execute();
    void open();

    QString fieldText(const QString& name) const;
    qint64 fieldInt(const QString& name) const;
    double fieldDouble(const QString& name) const;
    bool fieldIsNull(const QString& name) const;
    // Access by column position, for loops over many rows: look the position up once.
    int fieldIndex(const QString& name) const;
    QString fieldTextAt(int column) const;
    // The column's text as SQLite holds it (UTF-8), valid until the next step: for output that needs
    // no QString on the way.
    QByteArrayView fieldUtf8At(int column) const;
    qint64 fieldIntAt(int column) const;
    double fieldDoubleAt(int column) const;
    bool fieldIsNullAt(int column) const;
    // The first column's text, for statements whose column name varies between SQLite versions.
    QString firstFieldText() const { return m_columns.isEmpty() ? QString() : fieldTextAt(0); }

    bool eof() const { return !m_hasRow; }
    void next();
    bool isEmpty() const { return m_empty; }

    // Rows changed by the last execute.
    int rowsAffected() const { return m_changes; }

private:
    friend class VaultConnection;
    friend class StatementReuse;
    void forgetConnection()
    {
        dropStatements();
        m_db = nullptr;
    }
    // Finalizes the statements kept for reuse.
    void dropStatements();
    void prepare();
    void bindAll();
    void step();
    int column(const QString& name) const;
    [[noreturn]] void fail() const;

    VaultConnection* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;
    QHash<QString, QVariant> m_params; // lower-cased name without ':' -> value (null QVariant = NULL)
    QHash<QString, int> m_columns;     // lower-cased column name -> index
    bool m_hasRow = false;
    bool m_empty = true;
    int m_changes = 0;
    // While a StatementReuse is in scope: the statement's text, and statements closed, reset, by their text.
    int m_reuse = 0;
    QByteArray m_stmtSql;
    QHash<QByteArray, sqlite3_stmt*> m_kept;
};

// While in scope, a statement closed is kept, reset, and prepared again only if its text was never run: for
// work that runs the same few statements for many records. Every kept statement is finalized when the last
// scope ends, and when the connection closes.
class StatementReuse
{
public:
    explicit StatementReuse(VaultQuery& query) : m_query(query) { ++m_query.m_reuse; }
    ~StatementReuse()
    {
        if (--m_query.m_reuse == 0) {
            m_query.close();
            m_query.dropStatements();
        }
    }
    StatementReuse(const StatementReuse&) = delete;
    StatementReuse& operator=(const StatementReuse&) = delete;

private:
    VaultQuery& m_query;
};

// Closes the shared statement however the scope that uses it is left, a thrown failure included.
class StatementCloser
{
public:
    explicit StatementCloser(VaultQuery& query) : m_query(query) {}
    ~StatementCloser() { m_query.close(); }
    StatementCloser(const StatementCloser&) = delete;
    StatementCloser& operator=(const StatementCloser&) = delete;

private:
    VaultQuery& m_query;
};
