#include "vault/vaultschemacheck.h"

#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"

#include <sqlcipher/sqlite3.h>

#include <QMap>
#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

namespace {

using Rows = std::vector<QStringList>;

// The rows of `sql`, every value as text (NULL as an empty text), with `bound` as its one parameter if given.
Rows rows(sqlite3* db, const QString& sql, const QString& bound = QString())
{
    sqlite3_stmt* raw = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), -1, &raw, nullptr) != SQLITE_OK)
        throw sqliteError(db);
    // Owns the statement from here on, so it is finalized on a thrown error as well as on return.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    const QByteArray value = bound.toUtf8();
    // A null `bound` means the statement has no parameter. An empty but non-null text is still
    // bound, so the two are not interchangeable for callers.
    if (!bound.isNull())
        sqlite3_bind_text(raw, 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    Rows result;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        QStringList row;
        // For an SQL NULL the column text is a null pointer, which fromUtf8 turns into a null
        // QString. Callers therefore test isEmpty() for a missing type, default or column name.
        for (int i = 0; i < sqlite3_column_count(raw); ++i)
            row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, i)));
        result.push_back(row);
    }
    // The loop ends on any code but a row. Without this check a read that fails halfway would pass
    // for a short but complete result, and the comparison would report things as missing.
    if (rc != SQLITE_DONE)
        throw sqliteError(db);
    return result;
}

// A word of a CREATE statement: names and keywords upper-cased and unquoted, a string literal as written.
struct Token
{
    QString text;
    // Offsets into the original statement, `end` being one past the last character. They let a
    // message quote the file's own spelling although `text` is normalized.
    qsizetype start;
    qsizetype end;
};

bool isWordCharacter(QChar c)
{
    // The dot keeps a number such as 1.5 in one word; it also keeps a qualified, unquoted name
    // together.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('.');
}

// The statement's words, so that letter case, spacing, comments and the quoting of names make no difference.
std::vector<Token> tokens(const QString& sql)
{
    // Each pass either skips a space or comment or appends one token, and moves `i` forward by at
    // least one character, so the loop ends even on malformed text. An unclosed comment, literal
    // or quoted name runs to the end of the statement.
    std::vector<Token> list;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        const qsizetype start = i;
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else if (c == QLatin1Char('\'')) {
            for (++i; i < n; ++i) {
                if (sql.at(i) == QLatin1Char('\'')) {
                    // A doubled quote is an escaped one and stays inside the literal: 'it''s' is
                    // one token, not two.
                    if (i + 1 < n && sql.at(i + 1) == QLatin1Char('\'')) {
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
            }
            // Kept with its quotes and letter case, because the defaults 'a' and 'A' are different
            // values.
            list.push_back({sql.mid(start, i - start), start, i});
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            // Double quotes and backticks are escaped by doubling, as the loop below handles; a
            // bracketed name has no such escape and ends at the first closing bracket.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            QString name;
            for (++i; i < n; ++i) {
                if (sql.at(i) == close) {
                    if (close != QLatin1Char(']') && i + 1 < n && sql.at(i + 1) == close) {
                        name += close;
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += sql.at(i);
            }
            // The quotes are dropped and the name upper-cased, so "User", [user] and USER all
            // become USER.
            list.push_back({name.toUpper(), start, i});
        } else if (isWordCharacter(c)) {
            while (i < n && isWordCharacter(sql.at(i)))
                ++i;
            list.push_back({sql.mid(start, i - start).toUpper(), start, i});
        } else {
            // Any other character stands alone, so "<=" gives two tokens. Both statements are
            // split the same way, which keeps the comparison even.
            ++i;
            list.push_back({QString(c), start, i});
        }
    }
    return list;
}

// Takes the tokens from `from` up to but not including `to`. The single spaces make differently
// spaced statements compare equal.
QString joined(const std::vector<Token>& list, std::size_t from, std::size_t to)
{
    QStringList words;
    for (std::size_t i = from; i < to; ++i)
        words << list.at(i).text;
    return words.join(QLatin1Char(' '));
}

// One column or table constraint of a CREATE TABLE statement.
struct Part
{
    QString key; // the column's name, or empty for a table constraint
    // The normalized tokens, used for comparing; `text` is used in messages.
    QString words;
    QString text; // as the statement writes it
};

struct TableDefinition
{
    std::vector<Part> parts;
    QString tail; // what follows the column list (WITHOUT ROWID)
};

// Upper case, to match the token texts. A part starting with one of these words constrains the
// table; otherwise its first word is the column's name.
const QSet<QString> TableConstraintWords = {QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"),
                                            QStringLiteral("UNIQUE"), QStringLiteral("CHECK"),
                                            QStringLiteral("FOREIGN")};

// Splits the column list at its outermost commas. For CREATE TABLE T (A CHAR(10), B INTEGER) the
// parts get the keys A and B, with the words "A CHAR ( 10 )" and "B INTEGER", and the tail is
// empty.
TableDefinition tableDefinition(const QString& sql)
{
    const std::vector<Token> list = tokens(sql);
    TableDefinition definition;
    std::size_t i = 0;
    while (i < list.size() && list.at(i).text != QLatin1String("("))
        ++i;
    int depth = 0;
    // Steps past the opening parenthesis. If there is none, `i` ends up beyond the list, the loop
    // below does not run, and the definition stays empty.
    std::size_t partStart = ++i;
    auto endPart = [&](std::size_t end) {
        if (end <= partStart)
            return;
        const Token& first = list.at(partStart);
        definition.parts.push_back({TableConstraintWords.contains(first.text) ? QString() : first.text,
                                    joined(list, partStart, end),
                                    sql.mid(first.start, list.at(end - 1).end - first.start)});
    };
    // `depth` counts parentheses opened inside the list. The comma in DECIMAL(10,2) is met at
    // depth 1 and splits nothing; a closing parenthesis at depth 0 ends the list itself.
    for (; i < list.size(); ++i) {
        const QString& word = list.at(i).text;
        if (word == QLatin1String("("))
            ++depth;
        else if (word == QLatin1String(")") && depth > 0)
            --depth;
        else if (depth == 0 && word == QLatin1String(",")) {
            endPart(i);
            partStart = i + 1;
        } else if (depth == 0 && word == QLatin1String(")")) {
            endPart(i);
            definition.tail = joined(list, i + 1, list.size());
            break;
        }
    }
    return definition;
}

// How SQLite files a declared type: the affinity rules of its documentation, in their order.
QString affinity(const QString& declared)
{
    // The order of the tests decides: "FLOATING POINT" contains INT and so is integer, although it
    // also contains FLOA. A type that matches nothing, such as DATETIME, is numeric.
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("INT")))
        return QStringLiteral("integer");
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
        type.contains(QLatin1String("TEXT")))
        return QStringLiteral("text");
    if (type.contains(QLatin1String("BLOB")) || type.isEmpty())
        return QStringLiteral("untyped");
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
        type.contains(QLatin1String("DOUB")))
        return QStringLiteral("real");
    return QStringLiteral("numeric");
}

struct Column
{
    QString name;
    QString type;
    bool notNull;
    QString defaultValue;
    // Whether the column belongs to the primary key. Its position in a key of several columns is
    // dropped here; the comparison of the statements' words catches a different order.
    bool key;
};

// PRAGMA table_info by upper-cased name. The table's name is one of the program's own, never the file's.
QMap<QString, Column> columnsOf(sqlite3* db, const QString& table)
{
    QMap<QString, Column> columns;
    // The fields used from table_info are 1 name, 2 declared type, 3 NOT NULL flag, 4 default as
    // SQL text and 5 place in the primary key, 0 for none.
    for (const QStringList& row : rows(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
        columns.insert(row.at(1).toUpper(), {row.at(1), row.at(2), row.at(3) != QLatin1String("0"), row.at(4),
                                             row.at(5) != QLatin1String("0")});
    return columns;
}

// `found` is null when the file's table lacks the column. The checks run from the most basic
// difference to the finest, and the first that fails supplies the sentence.
QString columnDifference(const QString& table, const Column& made, const Column* found)
{
    const QString prefix = QStringLiteral("the table %1 of this file ").arg(table);
    if (!found)
        return prefix + QStringLiteral("has no column %1").arg(made.name);
    // Compares affinities, so CHAR(100) and TEXT pass here as both text. tableDifference() still
    // reports them afterwards, since the words of the two definitions differ.
    if (affinity(found->type) != affinity(made.type)) {
        const QString declared = found->type.isEmpty()
                                     ? QStringLiteral("declares %1 without a type").arg(made.name)
                                     : QStringLiteral("declares %1 as %2").arg(made.name, found->type);
        return prefix + declared + QStringLiteral("; Lockette makes it %1").arg(affinity(made.type));
    }
    if (found->notNull != made.notNull)
        return prefix + (found->notNull ? QStringLiteral("requires a value in %1 (NOT NULL); Lockette does not")
                                        : QStringLiteral("lets %1 be empty; Lockette requires a value (NOT NULL)"))
                            .arg(made.name);
    if (found->defaultValue != made.defaultValue) {
        const auto shown = [](const QString& value) { return value.isEmpty() ? QStringLiteral("none") : value; };
        return prefix + QStringLiteral("gives %1 the default %2; Lockette gives it %3")
                            .arg(made.name, shown(found->defaultValue), shown(made.defaultValue));
    }
    if (found->key != made.key)
        return prefix + (found->key ? QStringLiteral("makes %1 part of its primary key; Lockette does not")
                                    : QStringLiteral("does not make %1 its primary key; Lockette does"))
                            .arg(made.name);
    return {};
}

QString tableDifference(sqlite3* expected, sqlite3* db, const QString& table, const QString& madeSql)
{
    const Rows found = rows(db,
                            QStringLiteral("select sql from sqlite_master where type = 'table' and name = ? "
                                           "collate nocase"),
                            table);
    if (found.empty())
        return QStringLiteral("the table %1 is missing").arg(table);
    const QString prefix = QStringLiteral("the table %1 of this file ").arg(table);

    const QMap<QString, Column> madeColumns = columnsOf(expected, table);
    const QMap<QString, Column> foundColumns = columnsOf(db, table);
    // The map is sorted by upper-cased name, so with several differing columns the alphabetically
    // first is reported. Column order in the table is not compared, which matters because ALTER
    // TABLE puts an added column last.
    for (const Column& made : madeColumns) {
        const auto it = foundColumns.constFind(made.name.toUpper());
        const QString difference = columnDifference(table, made, it == foundColumns.constEnd() ? nullptr : &*it);
        if (!difference.isEmpty())
            return difference;
    }
    for (const Column& column : foundColumns) {
        if (!madeColumns.contains(column.name.toUpper()))
            return prefix + QStringLiteral("has the column %1, which this version of Lockette does not make (it may "
                                           "have been made by a newer version of Lockette)")
                                .arg(column.name);
    }

    // What the pragma does not tell: collations, CHECK, UNIQUE, references, conflict clauses.
    const TableDefinition made = tableDefinition(madeSql);
    const TableDefinition file = tableDefinition(found.front().at(0));
    // Columns are matched by name and constraints by their whole wording, so neither needs to
    // stand at the same place in both statements.
    QMap<QString, Part> fileColumns;
    QStringList fileConstraints;
    for (const Part& part : file.parts) {
        if (part.key.isEmpty())
            fileConstraints << part.words;
        else
            fileColumns.insert(part.key, part);
    }
    QStringList madeConstraints;
    for (const Part& part : made.parts) {
        if (part.key.isEmpty()) {
            madeConstraints << part.words;
            if (!fileConstraints.contains(part.words))
                return prefix + QStringLiteral("lacks the constraint \"%1\", which Lockette makes").arg(part.text);
            continue;
        }
        // value() returns a temporary, which this reference keeps alive to the end of the pass. A
        // key that is not found gives an empty Part, whose words differ and are reported.
        const Part& other = fileColumns.value(part.key);
        if (other.words != part.words)
            return prefix + QStringLiteral("defines %1 as \"%2\"; Lockette makes it \"%3\"")
                                .arg(madeColumns.value(part.key).name, other.text, part.text);
    }
    // The opposite direction: a constraint the file has and the program does not make, such as an
    // added CHECK, could refuse rows the program writes.
    for (const Part& part : file.parts) {
        if (part.key.isEmpty() && !madeConstraints.contains(part.words))
            return prefix + QStringLiteral("adds the constraint \"%1\", which Lockette does not make").arg(part.text);
    }
    // Table options such as WITHOUT ROWID stand after the closing parenthesis, outside every part,
    // so they need a comparison of their own.
    if (file.tail != made.tail)
        return prefix + QStringLiteral("is made with \"%1\" after its columns; Lockette's table is not").arg(file.tail);
    return {};
}

// The index in words: "unique on WEB (USER COLLATE NOCASE)".
QString indexDescription(sqlite3* db, const QString& index, const QString& table)
{
    bool unique = false;
    // The names are the program's own and the file's names for its own index and table, which SQLite
    // quotes in its answer; they go into the pragmas quoted.
    for (const QStringList& row : rows(db, QStringLiteral("PRAGMA index_list(\"%1\")").arg(table)))
        unique = unique || (row.at(1).compare(index, Qt::CaseInsensitive) == 0 && row.at(2) != QLatin1String("0"));
    QStringList columns;
    for (const QStringList& row : rows(db, QStringLiteral("PRAGMA index_xinfo(\"%1\")").arg(index))) {
        // Field 5 is 0 for columns SQLite stores in the index without their being part of its key,
        // such as the rowid. They are not in the CREATE INDEX statement.
        if (row.at(5) == QLatin1String("0"))
            continue;
        // An indexed expression has no column name. Two different expressions thus read the same
        // here, and indexDifference() falls back on quoting the statements.
        QString column = row.at(2).isEmpty() ? QStringLiteral("an expression") : row.at(2);
        if (row.at(4).compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
            column += QStringLiteral(" COLLATE ") + row.at(4);
        if (row.at(3) != QLatin1String("0"))
            column += QStringLiteral(" DESC");
        columns << column;
    }
    return QStringLiteral("%1on %2 (%3)")
        .arg(unique ? QStringLiteral("unique ") : QString(), table.toUpper(), columns.join(QStringLiteral(", ")));
}

// The statement's words without IF NOT EXISTS.
QString indexWords(const QString& sql)
{
    QStringList words;
    for (const Token& token : tokens(sql))
        words << token.text;
    // The tokens are joined by single spaces first, so the phrase is found however the statement
    // spaced or capitalized it.
    return words.join(QLatin1Char(' ')).replace(QLatin1String(" IF NOT EXISTS "), QLatin1String(" "));
}

// `made` is a row of schemaDifference()'s index query: 0 the index's name, 1 its table, 2 its
// statement.
QString indexDifference(sqlite3* expected, sqlite3* db, const QStringList& made)
{
    const QString& index = made.at(0);
    const Rows found = rows(db,
                            QStringLiteral("select tbl_name, sql from sqlite_master where type = 'index' and name = ? "
                                           "collate nocase"),
                            index);
    if (found.empty())
        return QStringLiteral("the index %1 is missing").arg(index);
    // This alone decides whether the indexes agree; what follows merely picks the wording of the
    // difference.
    if (indexWords(found.front().at(1)) == indexWords(made.at(2)))
        return {};
    const QString madeDescription = indexDescription(expected, index, made.at(1));
    const QString foundDescription = indexDescription(db, index, found.front().at(0));
    // The descriptions leave out a partial index's WHERE condition. Two indexes that differ just
    // there are described alike, and the message below quotes both statements instead.
    if (madeDescription != foundDescription)
        return QStringLiteral("the index %1 of this file is %2; Lockette makes it %3")
            .arg(index, foundDescription, madeDescription);
    return QStringLiteral("the index %1 of this file is \"%2\"; Lockette makes it \"%3\"")
        .arg(index, found.front().at(1), made.at(2));
}

} // namespace

// Works from what the program makes: a table or index that exists in the file alone is not looked
// at. Nothing is written to `db`.
QString schemaDifference(sqlite3* db)
{
    // What this version makes, made by its own statements.
    VaultConnection expected;
    expected.setDatabase(QStringLiteral(":memory:"), QByteArray());
    {
        VaultQuery query(expected);
        makeMissingSchema(query);
    }
    sqlite3* made = expected.handle();
    // sqlite_sequence is SQLite's own bookkeeping for AUTOINCREMENT, not a table of the schema.
    // The rowid order keeps the order in which the tables were made, so the same file gives the
    // same first difference.
    for (const QStringList& table :
         rows(made, QStringLiteral("select name, sql from sqlite_master where type = "
                                   "'table' and name <> 'sqlite_sequence' order by rowid"))) {
        const QString difference = tableDifference(made, db, table.at(0), table.at(1));
        if (!difference.isEmpty())
            return difference;
    }
    // Indexes that SQLite makes itself for PRIMARY KEY and UNIQUE have no statement, hence the
    // test for null. Those constraints were already compared with their tables.
    for (const QStringList& index :
         rows(made, QStringLiteral("select name, tbl_name, sql from sqlite_master where type = 'index' and sql is "
                                   "not null order by rowid"))) {
        const QString difference = indexDifference(made, db, index);
        if (!difference.isEmpty())
            return difference;
    }
    return {};
}
