/*
 * Gives tests their window-free helpers: raw file access, SQL run past the program's own vault
 * classes, a separate process held in mid-save, and conversion between records and plain text
 * lists. The conversions take their order from recordKindInfo, so a test's lists must follow that
 * table. Each direction has a counterpart: recordFromRows with rowsOfRecord, and computerRecord
 * with computerFields and the two grid readers.
 */
#include "common/coretestsupport.h"

#include "records/editrules.h"
#include "records/recordkinds.h"

#include <sodium.h>
#include <sqlcipher/sqlite3.h>

#include <array>

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFileBytes(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data);
}

void runSqlOnFile(const QString& path, const QString& sql, const QByteArray& key)
{
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // The key must be set before the first statement, because SQLCipher needs it to read the first
    // page.
    if (!key.isEmpty())
        sqlite3_key(db, key.constData(), int(key.size()));
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases it, and the result is checked only after
    // the close, since a failing QVERIFY2 returns at once. That return leaves this helper only;
    // the calling test runs on, marked as failed.
    const QString message = QString::fromUtf8(error ? error : "") + QLatin1String(": ") + sql;
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

UnfinishedSave::UnfinishedSave(const QString& folder)
{
    // The crash test's writer, which saves no record first and then begins the save it never finishes.
    m_process.start(QStringLiteral(CRASHWRITER_PROGRAM),
                    {folder, QStringLiteral("other program"), QStringLiteral("0")});
    // The line may arrive in pieces, so output is gathered until it is complete. If the writer
    // ends or stays silent for 60 seconds, the loop stops and m_holding is false.
    QByteArray output;
    while (!output.contains("pending\n") && m_process.waitForReadyRead(60000))
        output += m_process.readAllStandardOutput();
    m_holding = output.contains("pending\n");
}

UnfinishedSave::~UnfinishedSave()
{
    kill();
}

void UnfinishedSave::kill()
{
    // This makes a second call do nothing, such as the destructor's after a test has already
    // called kill().
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(30000);
}

Record recordFromRows(RecordKind kind, const QStringList& rows)
{
    const RecordKindInfo& info = recordKindInfo(kind);
    Record record;
    record.kind = info.word;
    // The index counts confirmation rows too, which keeps later texts aligned: for a value, its
    // confirmation and another value, the texts "pw", "pw", "note" put text 2, "note", in the last
    // column.
    for (qsizetype i = 0; i < qsizetype(info.editorRows.size()); ++i) {
        const EditorRow& row = info.editorRows[std::size_t(i)];
        if (row.value != EditorValue::Confirmation)
            record.values.insert(row.column, rows.value(i));
    }
    readTypedNumbers(kind, record, QStringLiteral("."));
    return record;
}

QStringList rowsOfRecord(RecordKind kind, const Record& record)
{
    QStringList rows;
    for (const EditorRow& row : recordKindInfo(kind).editorRows) {
        // The row just appended is repeated, so a confirmation must directly follow the row it
        // confirms.
        if (row.value == EditorValue::Confirmation)
            rows << rows.value(rows.size() - 1);
        else
            rows << editorText(row, record.values.value(row.column), QStringLiteral("."));
    }
    return rows;
}

namespace {

// The columns decide the result: A, B and C with the single cell "x" give A = "x" and empty texts
// for B and C, while surplus cells are ignored.
QVariantMap rowOf(const QStringList& columns, const QStringList& cells)
{
    QVariantMap row;
    for (qsizetype i = 0; i < columns.size(); ++i)
        row.insert(columns.at(i), cells.value(i));
    return row;
}

QStringList cellsOf(const QStringList& columns, const QVariantMap& row)
{
    QStringList cells;
    for (const QString& column : columns)
        cells << row.value(column).toString();
    return cells;
}

// The index picks both the column list and the grid, so 0 must stay the addresses and 1 the
// accounts, as in computerRecord.
QList<QStringList> gridOf(const Record& computer, int child)
{
    const QStringList& columns = recordKindInfo(RecordKind::Computer).children.at(std::size_t(child)).columns;
    QList<QStringList> rows;
    for (const QVariantMap& row : child == 0 ? computer.addresses : computer.accounts)
        rows << cellsOf(columns, row);
    return rows;
}

} // namespace

Record computerRecord(const QStringList& fields, const QList<QStringList>& addresses,
                      const QList<QStringList>& accounts)
{
    const RecordKindInfo& info = recordKindInfo(RecordKind::Computer);
    Record record;
    record.kind = info.word;
    record.values = rowOf(info.columnNames(), fields);
    for (const QStringList& address : addresses)
        record.addresses << rowOf(info.children.at(0).columns, address);
    for (const QStringList& account : accounts)
        record.accounts << rowOf(info.children.at(1).columns, account);
    return record;
}

QStringList computerFields(const Record& computer)
{
    return cellsOf(recordKindInfo(RecordKind::Computer).columnNames(), computer.values);
}

QList<QStringList> addressRows(const Record& computer)
{
    return gridOf(computer, 0);
}

QList<QStringList> accountRows(const Record& computer)
{
    return gridOf(computer, 1);
}

QString cheapHashOfExactText(const QString& password)
{
    if (sodium_init() < 0)
        qFatal("libsodium cannot start");
    // The result is a null-terminated string that includes a random salt, so hashing one password
    // twice gives two different strings.
    std::array<char, crypto_pwhash_STRBYTES> out{};
    const QByteArray bytes = password.toUtf8();
    if (crypto_pwhash_str_alg(out.data(), bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                              crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        qFatal("cannot hash");
    return QString::fromLatin1(out.data());
}
