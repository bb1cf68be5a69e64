// The record store and the kinds' description: what every front end (the windows, the command line)
// lists, loads, saves and deletes, checked against a real vault without a window.
#include "common/apperror.h"
#include "common/coretestsupport.h"
#include "records/editrules.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "transfer/transferrecord.h"
#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sqlcipher/sqlite3.h>

namespace {

// The texts of the statements the connection runs while it lives, one entry per execution.
class StatementLog
{
public:
    // Registers this object as the callback's context, so the connection holds a raw pointer to it
    // until the destructor runs. SQLite keeps one trace callback per connection: a second log on
    // the same handle would take over from the first.
    explicit StatementLog(sqlite3* db) : m_db(db)
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &StatementLog::note, this);
    }
    // An empty mask and a null callback switch tracing off. The handle must still be open here;
    // the tests keep their log in a local variable, which goes before cleanup() closes the
    // connection.
    ~StatementLog() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    // A copy would not be known to SQLite, and its destructor would switch off the trace that the
    // first object still relies on.
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    const QStringList& statements() const { return m_statements; }
    // The statements that write the record: without the reads and the history an edit keeps beside them.
    QStringList writes() const
    {
        QStringList found;
        for (const QString& statement : m_statements) {
            // The two tests differ in case handling: a read is recognised however "select" is
            // spelt, the history table only in capitals. BEGIN IMMEDIATE and COMMIT pass both, so
            // the result also shows where the transaction starts and ends.
            if (!statement.startsWith(QLatin1String("select"), Qt::CaseInsensitive) &&
                !statement.contains(QLatin1String("RECORDHISTORY")))
                found << statement;
        }
        return found;
    }

private:
    // SQLite calls this through a plain function pointer, hence static, with the log coming back
    // as the context. For SQLITE_TRACE_STMT the third argument is the prepared statement that is
    // starting to run.
    static int note(unsigned, void* context, void* statement, void*)
    {
        // sqlite3_sql gives the text as it was prepared, with :NAME and not the bound value, so
        // expected texts need no record values. The text belongs to the statement, and fromUtf8
        // copies it before that can be finalized.
        static_cast<StatementLog*>(context)->m_statements
            << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        return 0;
    }

    // Borrowed from the VaultConnection and not closed here.
    sqlite3* m_db;
    QStringList m_statements;
};

// What a new record's identity is written with, after the kind's own statements.
const QString InsertIdentity = QStringLiteral("insert into RECORDIDENTITY (KIND, RID, IDENTITY, CREATED, CHANGED) "
                                              "values (:KIND, :RID, :IDENTITY, :CREATED, :CHANGED)");

// Builds the expected statement text with one line break between the parts and none at the end.
// Texts are compared character by character, so even a trailing space inside a part counts.
QString lines(const QStringList& statement)
{
    return statement.join(QLatin1Char('\n'));
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each one, and
// again for each row that a matching _data slot supplies. No test therefore sees records another
// one stored.
class TstRecordStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void descriptionNamesOnlyColumnsTheVaultHas();
    void exportsCarryEveryColumnOfTheVault();
    void restoreDemandsTheTablesOfTheKindsAndTheMasterPassword();
    void statementsBindEveryColumnTheyStore();
    void savedRecordLoadsBackAsTyped_data();
    void savedRecordLoadsBackAsTyped();
    void columnIsStoredAsItsDescriptionSays_data();
    void columnIsStoredAsItsDescriptionSays();
    void listsRecordsInTheWindowsOrder();
    void computerKeepsItsAddressesAndAccounts();
    void deletingAComputerTakesItsRowsOrNothing();
    void editOfARecordRemovedElsewhereIsRefused_data();
    void editOfARecordRemovedElsewhereIsRefused();
    void duplicateIsRefusedByTheKindsIndex_data();
    void duplicateIsRefusedByTheKindsIndex();
    void copiedValueIsTheSelectedRecordsOwn_data();
    void copiedValueIsTheSelectedRecordsOwn();
    void copyingFromARecordNoLongerThereIsRefused();
    void cardIsAddedByItsOneInsertAndItsIdentity();
    void computerSaveReplacesItsRowsInOrder_data();
    void computerSaveReplacesItsRowsInOrder();

private:
    // Declared outside the slots section, as Qt Test would otherwise try to run a helper there as
    // a test.
    qint64 count(const QString& table);

    // Members are destroyed in reverse order, so the directory, declared first, outlives the
    // connection whose file it holds, and the connection outlives the query and the store built on
    // it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VaultConnection> m_db;
    std::unique_ptr<VaultQuery> m_query;
    std::unique_ptr<RecordStore> m_store;
};

// The order matters: the query is built on the connection and the store on both, and the schema
// can be made only once the connection has a database to work on.
void TstRecordStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<VaultConnection>();
    m_query = std::make_unique<VaultQuery>(*m_db);
    m_store = std::make_unique<RecordStore>(*m_db, *m_query);
    // A plain vault with the real schema: storing does not depend on the encryption.
    m_db->setDatabase(m_dir->filePath(QStringLiteral("LOCKETTE.DB3")));
    // Skips waiting for the disk at each commit. That can cost data on a power failure, which does
    // not matter for a vault thrown away after the test, and transactions and rollbacks work as
    // before.
    m_db->execute("PRAGMA synchronous = OFF");
    makeMissingSchema(*m_query);
}

// Takes things down in the reverse order of init(): the users of the connection first, then the
// connection, so that its file is closed when the directory is removed. Some platforms refuse to
// delete an open file.
void TstRecordStore::cleanup()
{
    m_store.reset();
    m_query.reset();
    m_db.reset();
    m_dir.reset();
}

// Counts the rows of a whole table, not those of one record, so a result of 0 also rules out
// orphaned rows under some other ID.
qint64 TstRecordStore::count(const QString& table)
{
    // The query is the same object the store works with, so it is closed before its text is
    // replaced and again before returning. The table name is joined into the text because SQL
    // cannot bind an identifier.
    m_query->close();
    m_query->setSql(QStringLiteral("select count(*) as N from ") + table);
    m_query->open();
    const qint64 n = m_query->fieldInt(QStringLiteral("N"));
    m_query->close();
    return n;
}

// A misspelt column reads as empty text without a word: catch it here, for every kind.
void TstRecordStore::descriptionNamesOnlyColumnsTheVaultHas()
{
    // Column names by table name, both in capitals, since SQLite compares such names without
    // regard to case while QSet and QHash do not.
    QHash<QString, QSet<QString>> columns;
    for (const VaultTable& table : vaultTables()) {
        for (const QString& column : table.columns)
            columns[table.name.toUpper()].insert(column.toUpper());
    }
    for (RecordKind kind : AllRecordKinds) {
        const RecordKindInfo& info = recordKindInfo(kind);
        // value() returns a temporary, which the const reference keeps alive to the end of the
        // loop body. The table name is looked up as the kind spells it, so a kind naming its table
        // in anything but capitals gets an empty set and fails on the next line.
        const QSet<QString>& own = columns.value(info.table);
        QVERIFY2(!own.isEmpty(), qPrintable(info.table));
        QStringList named;
        for (const LabelledColumn& line : info.listLines)
            named << line.column;
        for (const LabelledColumn& line : info.textLines)
            named << line.column;
        for (const EditorRow& row : info.editorRows) {
            // A confirmation row has no column of its own to check: it takes a value typed a
            // second time, which is not stored.
            if (row.value != EditorValue::Confirmation)
                named << row.column;
        }
        named << info.duplicateColumns << info.secretColumns;
        QList<CopyKey> keys;
        for (const CopyableColumn& copied : info.copyColumns) {
            named << copied.column;
            // Within a kind, a shortcut may belong to one column only, or it would be unclear
            // which value it copies. CopyKey::None stands for a column without a shortcut and may
            // occur repeatedly.
            QVERIFY2(copied.key == CopyKey::None || !keys.contains(copied.key), qPrintable(info.table + copied.what));
            keys.append(copied.key);
        }
        // Every list offers its main value on Ctrl+C.
        QVERIFY2(copyColumnFor(kind, CopyKey::Main), qPrintable(info.table));
        for (const QString& column : named)
            QVERIFY2(own.contains(column.toUpper()), qPrintable(info.table + QLatin1Char('.') + column));
        for (const ChildTable& child : info.children) {
            for (const QString& column : child.columns)
                QVERIFY2(columns.value(child.table).contains(column.toUpper()),
                         qPrintable(child.table + QLatin1Char('.') + column));
        }
    }
}

// The vault layer, below the records, names the tables every backup must have once more: the kinds' tables,
// their children's and the master password's, each with columns the schema makes.
void TstRecordStore::restoreDemandsTheTablesOfTheKindsAndTheMasterPassword()
{
    // The master password's table belongs to no record kind, so the loop below would not find it
    // and it has to be named here.
    QStringList described = {QStringLiteral("MASTERPASSWORD")};
    for (RecordKind kind : AllRecordKinds) {
        described << recordKindInfo(kind).table;
        for (const ChildTable& child : recordKindInfo(kind).children)
            described << child.table;
    }
    QHash<QString, QSet<QString>> made;
    for (const VaultTable& table : vaultTables()) {
        for (const QString& column : table.columns)
            made[table.name.toUpper()].insert(column.toUpper());
    }
    QStringList required;
    for (const VaultTable& table : requiredVaultTables()) {
        required << table.name;
        for (const QString& column : table.columns)
            QVERIFY2(made.value(table.name.toUpper()).contains(column.toUpper()),
                     qPrintable(table.name + QLatin1Char('.') + column));
    }
    // The order of the tables has no meaning, so both lists are sorted first. Duplicates are kept:
    // a table named twice on one side makes the comparison fail, as does a name spelt in another
    // case.
    described.sort();
    required.sort();
    QCOMPARE(required, described);
}

// The export names the columns again, since it may not depend on the vault layer: both lists must agree.
void TstRecordStore::exportsCarryEveryColumnOfTheVault()
{
    // Takes the list by value, so the described columns stay untouched. ID and RID are dropped on
    // both sides because they tie rows together and hold nothing the user typed. The order is
    // kept, so the two lists must agree in that as well.
    auto upper = [](QStringList names) {
        for (QString& name : names)
            name = name.toUpper();
        names.removeAll(QStringLiteral("ID"));
        names.removeAll(QStringLiteral("RID"));
        return names;
    };
    QHash<QString, QStringList> vault;
    for (const VaultTable& table : vaultTables())
        vault.insert(table.name.toUpper(), upper(table.columns));
    for (RecordKind kind : recordKinds()) {
        const RecordKindInfo& info = recordKindInfo(kind);
        // A table the vault does not have yields an empty list here, which differs from the kind's
        // columns and so fails too.
        QCOMPARE(upper(info.columnNames()), vault.value(info.table));
        for (const ChildTable& child : info.children)
            QCOMPARE(upper(child.columns), vault.value(child.table));
    }
}

// A column added to a kind's rows but forgotten in a statement would be dropped without a word.
void TstRecordStore::statementsBindEveryColumnTheyStore()
{
    // Collects the names of the bound parameters in capitals: ":Name," gives NAME and ":user,"
    // gives USER. As a set it ignores order and repeats.
    const auto parameters = [](const QStringList& statement) {
        static const QRegularExpression parameter(QStringLiteral(":(\\w+)"));
        QSet<QString> names;
        for (const QRegularExpressionMatch& match : parameter.globalMatch(statement.join(QLatin1Char('\n'))))
            names.insert(match.captured(1).toUpper());
        return names;
    };
    const auto upper = [](const QStringList& columns) {
        QSet<QString> names;
        for (const QString& column : columns)
            names.insert(column.toUpper());
        return names;
    };
    for (RecordKind kind : recordKinds()) {
        const RecordKindInfo& info = recordKindInfo(kind);
        QStringList stored;
        for (const EditorRow& row : info.editorRows) {
            if (row.value != EditorValue::Confirmation)
                stored << row.column;
            // A record's values go by the columns' own spelling: a row spelt otherwise would store nothing.
            QVERIFY2(row.value == EditorValue::Confirmation || info.columnNames().contains(row.column),
                     qPrintable(info.table + QLatin1Char('.') + row.column));
        }
        // Checks the chain from both ends: the editor's rows cover exactly the kind's columns, and
        // the statements bind exactly what the rows supply. A column missing from any one of them
        // breaks one of the three comparisons.
        QCOMPARE(upper(stored), upper(info.columnNames()));
        QCOMPARE(parameters(info.insertStatement), upper(stored));
        // The update needs one parameter more than the insert, the ID in its where clause. On an
        // insert SQLite assigns the ID itself.
        QCOMPARE(parameters(info.updateStatement), upper(stored + QStringList{"ID"}));
        // The child's own columns do not include RID, the ID of the record the row belongs to, yet
        // its insert has to bind it.
        for (const ChildTable& child : info.children)
            QCOMPARE(parameters(child.insertStatement), upper(child.columns + QStringList{"RID"}));
    }
}

void TstRecordStore::savedRecordLoadsBackAsTyped_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("loaded");
    // Values stand in the order of the editor's rows, so the password appears twice, the second
    // time as its confirmation. The blanks around the user name and the CR LF in the notes must
    // come back unchanged.
    QTest::newRow("web") << RecordKind::Web
                         << QStringList{"Mail", "https://mail.example", "me@example.org", " me ", "p@ss",
                                        "p@ss", "line one\r\nline two"}
                         << QStringList{"Mail", "https://mail.example", "me@example.org", " me ", "p@ss",
                                        "p@ss", "line one\r\nline two"};
    // The one row here where typed and loaded differ: a CVC of a single blank comes back empty.
    QTest::newRow("card with a blank CVC")
        << RecordKind::Card << QStringList{"Visa", "VISA", "4111111111111111", "12/27", " ", "1234", ""}
        << QStringList{"Visa", "VISA", "4111111111111111", "12/27", "", "1234", ""};
    // The amount is stored as a number yet must read back as "1234.5", without added digits. The
    // no-break spaces around the notes would be lost if the text were trimmed on its way.
    QTest::newRow("bank") << RecordKind::Bank
                          << QStringList{"Savings", "BG80BNBG96611020345678", "BNBGBGSF", "EUR", "1234.5",
                                         "Deposit", "\u00a0kept\u00a0"}
                          << QStringList{"Savings", "BG80BNBG96611020345678", "BNBGBGSF", "EUR", "1234.5",
                                         "Deposit", "\u00a0kept\u00a0"};
}

void TstRecordStore::savedRecordLoadsBackAsTyped()
{
    QFETCH(RecordKind, kind);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, loaded);
    // A new record has no ID to pass, so -1 is given, and store() returns the ID the vault
    // assigned.
    const qint64 id = m_store->store(ActionAdd, -1, recordFromRows(kind, typed));
    QVERIFY(id > 0);
    QCOMPARE(rowsOfRecord(kind, m_store->load(kind, id)), loaded);
}

void TstRecordStore::columnIsStoredAsItsDescriptionSays_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("stored");
    const QStringList card{"Visa", "VISA", "4111111111111111", "12/27", " ", "1234", ""};
    // A blank CVC is stored as null, not as empty text; the notes row below shows that this does
    // not hold for other blank columns.
    QTest::newRow("blank CVC") << RecordKind::Card << card << "CVC"
                               << "null"
                               << "";
    QTest::newRow("PIN") << RecordKind::Card << card << "PIN"
                         << "text"
                         << "1234";
    QTest::newRow("blank notes stay text") << RecordKind::Card << card << "COMMENT"
                                           << "text"
                                           << "";
    const auto bank = [](const char* amount) {
        return QStringList{"Savings", "BG80BNBG96611020345678", "BNBGBGSF", "EUR", amount, "Deposit", ""};
    };
    QTest::newRow("amount") << RecordKind::Bank << bank("1234.5") << "AMOUNT"
                            << "real"
                            << "1234.5";
    // With a decimal comma the text is not a number as a whole, so it is stored as 0.0, neither
    // cut to 12 nor kept as text. A blank amount ends the same way.
    QTest::newRow("amount that is no number") << RecordKind::Bank << bank("12,5") << "AMOUNT"
                                              << "real"
                                              << "0.0";
    QTest::newRow("blank amount") << RecordKind::Bank << bank("") << "AMOUNT"
                                  << "real"
                                  << "0.0";
}

void TstRecordStore::columnIsStoredAsItsDescriptionSays()
{
    QFETCH(RecordKind, kind);
    QFETCH(QStringList, typed);
    QFETCH(QString, column);
    QFETCH(QString, type);
    QFETCH(QString, stored);
    const qint64 id = m_store->store(ActionAdd, -1, recordFromRows(kind, typed));
    // The names come from this table, never from input.
    m_query->close();
    // Null and empty text both read as an empty string, so the value alone could not tell them
    // apart; typeof() can. The one arg() call fills both places of %1, while the ID is bound as a
    // parameter.
    m_query->setSql(QStringLiteral("select typeof(%1) as T, %1 as V from %2 where ID = :ID")
                        .arg(column, recordKindInfo(kind).table));
    m_query->setInt(QStringLiteral("ID"), id);
    m_query->open();
    QCOMPARE(m_query->fieldText(QStringLiteral("T")), type);
    QCOMPARE(m_query->fieldText(QStringLiteral("V")), stored);
    m_query->close();
}

void TstRecordStore::listsRecordsInTheWindowsOrder()
{
    // Stored as beta, Alpha, gamma, so a list in the order of insertion or of IDs would fail
    // below. The IBANs differ because the vault refuses a second bank record with the same one.
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        m_store->store(
            ActionAdd, -1,
            recordFromRows(RecordKind::Bank, {QLatin1String(name), QStringLiteral("IBAN ") + QLatin1String(name)}));
    }
    const std::vector<RecordListEntry> entries = m_store->list(RecordKind::Bank);
    QCOMPARE(entries.size(), std::size_t(3));
    QCOMPARE(entries[0].lines, QStringList({"Alpha", "IBAN Alpha"}));
    QCOMPARE(entries[1].lines, QStringList({"beta", "IBAN beta"}));
    QCOMPARE(entries[2].lines, QStringList({"gamma", "IBAN gamma"}));
}

void TstRecordStore::computerKeepsItsAddressesAndAccounts()
{
    // The second list holds the address rows as name, IP, MAC and comment, the third the account
    // rows as name, URL, user, password and comment. The empty cells check that a blank does not
    // shift or drop a row.
    const Record record =
        computerRecord({"Desk", "desk.lan", "MB", "CPU", "RAM", "VGA", "VGA2", "SSD", "HDD", "Debian", "n"},
                       {{"eth0", "10.0.0.2", "00:11:22:33:44:55", "wired"}, {"wlan0", "10.0.0.3", "", ""}},
                       {{"root", "ssh://desk", "root", "s3cret", ""}});
    const qint64 id = m_store->store(ActionAdd, -1, record);
    const Record back = m_store->load(RecordKind::Computer, id);
    QCOMPARE(computerFields(back), computerFields(record));
    QCOMPARE(addressRows(back), addressRows(record));
    QCOMPARE(accountRows(back), accountRows(record));

    // With eth0 removed and the accounts emptied, the edit must leave wlan0 alone and no account
    // at all. A save that merged with or added to the stored rows would fail here.
    Record edited = record;
    edited.addresses.removeFirst();
    edited.accounts.clear();
    QCOMPARE(m_store->store(ActionEdit, id, edited), id);
    QCOMPARE(addressRows(m_store->load(RecordKind::Computer, id)), addressRows(edited));
    QCOMPARE(count(QStringLiteral("COMPUTERPASSWORD")), 0);
}

void TstRecordStore::deletingAComputerTakesItsRowsOrNothing()
{
    // The account is needed for the failure below: SQLite fires a delete trigger per row, so with
    // no account rows the trigger would never run.
    const Record record =
        computerRecord({"Desk", "desk.lan"}, {{"eth0", "10.0.0.2", "", ""}}, {{"root", "", "root", "pw", ""}});
    const qint64 id = m_store->store(ActionAdd, -1, record);

    // The last of the three statements fails: nothing of the delete may stay.
    m_db->execute("CREATE TEMP TRIGGER refuse BEFORE DELETE ON COMPUTERPASSWORD "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // RAISE(ABORT) undoes just the failing statement and leaves the transaction open with the
    // earlier deletes in it. The counts below hold only if remove() rolls back the whole
    // transaction before the error leaves it.
    QVERIFY_THROWS_EXCEPTION(VaultError, m_store->remove(RecordKind::Computer, id));
    QCOMPARE(count(QStringLiteral("PCOMPUTER")), 1);
    QCOMPARE(count(QStringLiteral("COMPUTERIP")), 1);
    QVERIFY(!m_db->inTransaction());

    // Without the trigger the same remove() must succeed, which also shows that the failed attempt
    // left the store usable.
    m_db->execute("DROP TRIGGER refuse");
    m_store->remove(RecordKind::Computer, id);
    QCOMPARE(count(QStringLiteral("PCOMPUTER")), 0);
    QCOMPARE(count(QStringLiteral("COMPUTERIP")), 0);
    QCOMPARE(count(QStringLiteral("COMPUTERPASSWORD")), 0);
}

void TstRecordStore::editOfARecordRemovedElsewhereIsRefused_data()
{
    QTest::addColumn<RecordKind>("kind");
    for (RecordKind kind : AllRecordKinds)
        QTest::newRow(qPrintable(recordKindInfo(kind).table)) << kind;
}

// Another program deletes the record while it is being edited here: the save says so and writes nothing,
// for a computer not even its address and account rows under the ID that is gone.
void TstRecordStore::editOfARecordRemovedElsewhereIsRefused()
{
    QFETCH(RecordKind, kind);
    const bool isComputer = kind == RecordKind::Computer;
    // One list of values serves the kinds other than the computer. The fifth and sixth are equal
    // because for a web record they are the password and its confirmation.
    const Record record = isComputer ? computerRecord({"Desk", "desk.lan"}, {{"eth0", "10.0.0.2", "", ""}},
                                                      {{"root", "", "root", "pw", ""}})
                                     : recordFromRows(kind, {"Kept", "ONE", "1234", "x", "1", "1", ""});
    const qint64 id = m_store->store(ActionAdd, -1, record);
    {
        // A second connection to the same file plays the other program. The block ends its life
        // before the edit starts, so it cannot hold a lock, and the query, declared after the
        // connection, goes first.
        VaultConnection elsewhere;
        VaultQuery query(elsewhere);
        elsewhere.setDatabase(m_db->databasePath());
        RecordStore(elsewhere, query).remove(kind, id);
    }
    try {
        // An update that matches no row is no error to SQLite, so the refusal has to come from the
        // store itself. QFAIL leaves the test if the save goes through.
        m_store->store(ActionEdit, id, record);
        QFAIL("the save was taken");
    } catch (const AppError& e) {
        QCOMPARE(e.message(), QStringLiteral("This record is no longer in the vault."));
    }
    QVERIFY(!m_db->inTransaction());
    // The kind's own table must be empty too: an edit must not bring the deleted record back as a
    // new one.
    QCOMPARE(count(recordKindInfo(kind).table), 0);
    QCOMPARE(count(QStringLiteral("COMPUTERIP")), 0);
    QCOMPARE(count(QStringLiteral("COMPUTERPASSWORD")), 0);
}

void TstRecordStore::duplicateIsRefusedByTheKindsIndex_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<bool>("refused");
    QTest::newRow("web entries may repeat") << RecordKind::Web << false;
    QTest::newRow("card: same type and number") << RecordKind::Card << true;
    QTest::newRow("bank: same IBAN") << RecordKind::Bank << true;
}

void TstRecordStore::duplicateIsRefusedByTheKindsIndex()
{
    QFETCH(RecordKind, kind);
    QFETCH(bool, refused);
    const Record record = recordFromRows(kind, {"Same", "ONE", "1234", "x", "1", "1", ""});
    m_store->store(ActionAdd, -1, record);
    try {
        // A copy is stored as a new record, so the same values meet the kind's unique index a
        // second time. For a web record this has to pass.
        m_store->store(ActionCopy, -1, record);
        QVERIFY(!refused);
    } catch (const VaultError& e) {
        // This leaves the test when a kind that allows repeats is refused, so last() below is
        // reached only for kinds expected to have duplicate columns.
        QVERIFY(refused);
        QCOMPARE(saveFailureMessage(e.message()), QStringLiteral("Record already exists!"));
        // SQLite names the columns of the violated index in its message. Finding the described
        // column there ties the kind's description to the index the schema really has.
        QVERIFY(e.message().contains(recordKindInfo(kind).duplicateColumns.last()));
    }
}

void TstRecordStore::copiedValueIsTheSelectedRecordsOwn_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    // The quotes, the blanks around the user name and the query string of the address would show
    // any trimming or escaping on the way to the clipboard value.
    QTest::newRow("web password") << RecordKind::Web << int(CopyKey::Main) << "p@ss 'two'";
    QTest::newRow("web user") << RecordKind::Web << int(CopyKey::User) << " me ";
    QTest::newRow("web address") << RecordKind::Web << int(CopyKey::Address) << "https://mail.example/?a=1&b=2";
    QTest::newRow("card number") << RecordKind::Card << int(CopyKey::Main) << "4111111111111111";
    QTest::newRow("bank IBAN") << RecordKind::Bank << int(CopyKey::Main) << "BG80BNBG96611020345678";
    QTest::newRow("computer host") << RecordKind::Computer << int(CopyKey::Main) << "host-b.example";
}

// Two records of the kind: the value comes from the one asked for, as stored.
void TstRecordStore::copiedValueIsTheSelectedRecordsOwn()
{
    QFETCH(RecordKind, kind);
    QFETCH(int, key);
    QFETCH(QString, expected);
    const CopyableColumn* copied = copyColumnFor(kind, CopyKey(key));
    QVERIFY(copied);
    qint64 wanted = -1;
    // The expected values belong to "b", stored second, so taking the first record found would
    // give the wrong one.
    for (const QString& suffix : {QStringLiteral("a"), QStringLiteral("b")}) {
        qint64 id = -1;
        if (kind == RecordKind::Computer) {
            id = m_store->store(ActionAdd, -1, computerRecord({"PC " + suffix, "host-" + suffix + ".example"}));
        } else {
            QStringList values;
            if (kind == RecordKind::Web)
                values = {"Mail " + suffix,
                          "https://mail.example/?a=1&b=2",
                          "me@example.org",
                          " me ",
                          "p@ss 'two'",
                          "p@ss 'two'",
                          ""};
            else if (kind == RecordKind::Card)
                values = {"Visa " + suffix,
                          "VISA",
                          suffix == QLatin1String("b") ? "4111111111111111" : "5500000000000004",
                          "12/27",
                          "123",
                          "",
                          ""};
            else
                values = {"Bank " + suffix,
                          suffix == QLatin1String("b") ? "BG80BNBG96611020345678" : "DE89370400440532013000",
                          "BNBGBGSF",
                          "EUR",
                          "1",
                          "",
                          ""};
            // The web values above are the same for both suffixes, so record "a" gets another
            // address, user and password here. Without that, a value read from the wrong record
            // would go unnoticed. Places 4 and 5 change together, being the password and its
            // confirmation.
            if (kind == RecordKind::Web && suffix == QLatin1String("a")) {
                values[1] = QStringLiteral("https://other.example");
                values[3] = QStringLiteral("other");
                values[4] = values[5] = QStringLiteral("other pass");
            }
            id = m_store->store(ActionAdd, -1, recordFromRows(kind, values));
        }
        if (suffix == QLatin1String("b"))
            wanted = id;
    }
    QCOMPARE(m_store->columnText(kind, wanted, copied->column), expected);
}

void TstRecordStore::copyingFromARecordNoLongerThereIsRefused()
{
    const qint64 id = m_store->store(
        ActionAdd, -1,
        recordFromRows(RecordKind::Web, {"Mail", "https://mail.example", "", "me", "secret", "secret", ""}));
    m_store->remove(RecordKind::Web, id);
    // An empty result would look like a record with a blank password, so the missing record has to
    // be reported as an error.
    QVERIFY_THROWS_EXCEPTION(AppError, m_store->columnText(RecordKind::Web, id, QStringLiteral("PASS")));
    // The shared statement is free for the next use.
    QCOMPARE(m_store->list(RecordKind::Web).size(), std::size_t(0));
}

// The vault has always been written by these statements; a second look-up after the insert would
// only cost time.
void TstRecordStore::cardIsAddedByItsOneInsertAndItsIdentity()
{
    const QStringList values{"Visa", "VISA", "4111111111111111", "12/27", "123", "", ""};
    const Record record = recordFromRows(RecordKind::Card, values);
    // Created after the record is built and right before the save, so the log holds what store()
    // runs and nothing of the schema set-up.
    const StatementLog log(m_db->handle());
    const qint64 id = m_store->store(ActionAdd, -1, record);
    // Compares the full log, not writes(), so even one additional read during the save makes the
    // test fail.
    QCOMPARE(log.statements(),
             QStringList({"BEGIN IMMEDIATE",
                          lines({"Insert into CREDITCARD (", "Name,", "CARDTYPE,", "CARDNUMBER,", "CARDVALID,", "CVC,",
                                 "PIN,", "COMMENT)", "Values (", ":Name,", ":CARDTYPE,", ":CARDNUMBER,", ":CARDVALID,",
                                 ":CVC,", ":PIN,", ":COMMENT)"}),
                          InsertIdentity, "COMMIT"}));
    QCOMPARE(rowsOfRecord(RecordKind::Card, m_store->load(RecordKind::Card, id))[2], values[2]);
}

void TstRecordStore::computerSaveReplacesItsRowsInOrder_data()
{
    QTest::addColumn<int>("whatAction");
    QTest::addColumn<QString>("computerStatement");
    QTest::addColumn<QString>("identityStatement");
    const QString insert = lines({"Insert into PCOMPUTER (",
                                  "NAME,",
                                  "HOST,",
                                  "MB,",
                                  "CPU,",
                                  "RAM,",
                                  "VGA,",
                                  "VGA2,",
                                  "SSD,",
                                  "HDD,",
                                  "OS,",
                                  "COMMENT )",
                                  "Values (",
                                  ":NAME,",
                                  ":HOST,",
                                  ":MB,",
                                  ":CPU,",
                                  ":RAM,",
                                  ":VGA,",
                                  ":VGA2,",
                                  ":SSD,",
                                  ":HDD,",
                                  ":OS,",
                                  ":COMMENT )"});
    QTest::newRow("add") << int(ActionAdd) << insert << InsertIdentity;
    QTest::newRow("copy") << int(ActionCopy) << insert << InsertIdentity;
    // The trailing blanks after ":OS," and ":COMMENT" are part of the statement's text and must
    // stay. An edit keeps the identity row and moves only its CHANGED value, while add and copy
    // insert a new one.
    QTest::newRow("edit") << int(ActionEdit)
                          << lines({"update PCOMPUTER set", "NAME = :NAME,", "HOST = :HOST,", "MB = :MB,",
                                    "CPU = :CPU,", "RAM = :RAM,", "VGA = :VGA,", "VGA2 = :VGA2,", "SSD = :SSD,",
                                    "HDD = :HDD,", "OS = :OS, ", "COMMENT = :COMMENT ", "where ID = :ID"})
                          << QStringLiteral(
                                 "update RECORDIDENTITY set CHANGED = :CHANGED where KIND = :KIND and RID = :RID");
}

// Every old address and account goes before the first new row is written, in one transaction.
void TstRecordStore::computerSaveReplacesItsRowsInOrder()
{
    QFETCH(int, whatAction);
    QFETCH(QString, computerStatement);
    QFETCH(QString, identityStatement);
    Record record =
        computerRecord({"Desk", "desk.lan"}, {{"eth0", "10.0.0.2", "", ""}}, {{"root", "", "root", "pw", ""}});
    const qint64 first = m_store->store(ActionAdd, -1, record);
    // The new host shows below that the record's own row was written, and not just its addresses
    // and accounts.
    record.values[QStringLiteral("HOST")] = QStringLiteral("other.lan");
    // The helper record serves merely to build one more address row. With two addresses, the log
    // can show that both deletes come before the first insert.
    record.addresses.append(computerRecord({}, {{"wlan0", "10.0.0.3", "", ""}}).addresses);

    const StatementLog log(m_db->handle());
    // The first record's ID is passed for add and copy too, and must not lead to that record being
    // overwritten.
    const qint64 id = m_store->store(whatAction, first, record);
    const QString insertAddress = lines({"Insert into COMPUTERIP (", "RID,", "NAME,", "IP,", "MAC,", "COMMENT )",
                                         "Values (", ":RID,", ":NAME,", ":IP,", ":MAC,", ":COMMENT )"});
    const QString insertAccount =
        lines({"Insert into COMPUTERPASSWORD (", "RID,", "NAME,", "URL,", "user,", "pass,", "COMMENT )", "Values (",
               ":RID,", ":NAME,", ":URL,", ":user,", ":pass,", ":COMMENT )"});
    // One list serves all three actions: the deletes run for add and copy as well, where a new
    // record has no old rows. The address insert appears twice, for eth0 and wlan0. writes() is
    // used because an edit also reads and keeps history.
    QCOMPARE(log.writes(), QStringList({"BEGIN IMMEDIATE", computerStatement, "Delete from COMPUTERIP where RID = :RID",
                                        "Delete from COMPUTERPASSWORD where RID = :RID", insertAddress, insertAddress,
                                        insertAccount, identityStatement, "COMMIT"}));

    // An edit returns the ID it was given; add and copy must return a different one.
    QCOMPARE(id == first, whatAction == ActionEdit);
    const Record back = m_store->load(RecordKind::Computer, id);
    QCOMPARE(computerFields(back).value(1), QStringLiteral("other.lan"));
    QCOMPARE(addressRows(back), addressRows(record));
    QCOMPARE(accountRows(back), accountRows(record));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstRecordStore)
#include "tst_recordstore.moc"
