// Earlier versions of records: a save keeps the version it replaces, a removal the last one, within the depth
// and the days the settings give, in the save's own transaction; the same version is kept once.
#include "common/coretestsupport.h"

#include "common/apperror.h"
#include "records/editrules.h"
#include "records/recordhistory.h"
#include "records/recordidentity.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The key openVault() is given in init(), taken from a build-time define.
const QString Key = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);

// Gives equal records for equal n and different ones for different n. The tests need both: saving
// n = 3 over n = 2 must count as a change, saving n = 3 over itself must not.
Record sampleRecord(RecordKind kind, int n)
{
    const QString name = QStringLiteral("name %1").arg(n);
    const QString secret = QStringLiteral("secret %1").arg(n);
    switch (kind) {
    case RecordKind::Web: {
        Record record = recordFromRows(kind, {name, "https://example.org", "", "me", secret, secret, ""});
        // Odd n carry a one-time code and even n an empty one, so the edits 1, 2, 3 also take the
        // value away and bring it back.
        record.oneTimeCode = n % 2 ? QStringLiteral("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV") : QString();
        return record;
    }
    case RecordKind::Card:
        return recordFromRows(kind, {name, "VISA", "4111111111111111", "12/27", "123", secret, ""});
    case RecordKind::Bank:
        return recordFromRows(kind, {name, "BG80BNBG96611020345678", "BNBGBGSF", "EUR", QString::number(n), "", ""});
    case RecordKind::Computer:
        // A computer has address and account rows besides its values, so a version of it must
        // carry all three.
        return computerRecord({name, "host"}, {{"eth0", QStringLiteral("10.0.0.%1").arg(n), "", ""}},
                              {{"root", "", "root", secret, ""}});
    }
    return {};
}

// Runs one statement without a result. The query is the one the store works with, so it is closed
// first to drop a result still open on it, and closed again so the store finds it free.
void run(VaultQuery& query, const QString& sql)
{
    query.close();
    query.setSql(sql);
    query.execute();
    query.close();
}

} // namespace

class TstRecordHistory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void versionTextKeepsEveryValue();
    void editKeepsTheReplacedVersion_data();
    void editKeepsTheReplacedVersion();
    void depthKeepsTheNewest();
    void removalKeepsTheLastVersionForItsDays();
    void sameVersionIsKeptOnce();
    void failedHistoryWriteUndoesTheSave();

private:
    QString word(RecordKind kind) const { return recordKindInfo(kind).word; }
    // Takes the identity without checking that there is one, so it may only be asked for a record
    // that still exists. Tests that remove a record read its identity beforehand.
    QString identityOf(RecordKind kind, qint64 id) { return recordIdentity(*m_query, word(kind), id)->identity; }

    // Declared in the order init() builds them. The query is built on the connection and the store
    // on both, so they have to go in the reverse order.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VaultConnection> m_db;
    std::unique_ptr<VaultQuery> m_query;
    std::unique_ptr<RecordStore> m_store;
    // The store's clock, in milliseconds. A test moves time by assigning it, and the next save or
    // removal sees the new value.
    qint64 m_now = 1000;
};

// Runs before each test function and data row, so each one starts at 1000 with an empty vault of
// its own. If the vault does not open, Qt Test skips the test function.
void TstRecordHistory::init()
{
    m_now = 1000;
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<VaultConnection>();
    m_query = std::make_unique<VaultQuery>(*m_db);
    m_store = std::make_unique<RecordStore>(*m_db, *m_query);
    // The lambda reads m_now at each call rather than copying it now, which is what lets a test
    // change the time later.
    m_store->setClock([this] { return m_now; });
    QCOMPARE(openVault(*m_db, *m_query, m_dir->filePath(QStringLiteral("LOCKETTE.DB3")), Key), QStringLiteral("OK"));
}

void TstRecordHistory::cleanup()
{
    // The store and the query use the connection, so they go before it. The folder goes last,
    // because its destructor deletes the vault file and some platforms refuse that while the file
    // is open.
    m_store.reset();
    m_query.reset();
    m_db.reset();
    m_dir.reset();
}

// Takes a record to text and back and compares kind, values, addresses and accounts, with values
// that a careless text form would merge or damage.
void TstRecordHistory::versionTextKeepsEveryValue()
{
    Record record = sampleRecord(RecordKind::Computer, 1);
    record.values.insert(QStringLiteral("SSD"), QVariant());         // NULL
    record.values.insert(QStringLiteral("RAM"), QStringLiteral("")); // empty text is not NULL
    record.values.insert(QStringLiteral("AMOUNT"), 1234.5);          // a number stays a number
    // The line break, the quotes and the non-ASCII letter must survive the escaping in the text.
    record.values.insert(QStringLiteral("COMMENT"), QStringLiteral("line\n\"quoted\" \u00e9"));
    const QByteArray text = recordVersionText(record);
    const Record back = recordFromVersionText(text);
    QCOMPARE(back.kind, record.kind);
    QCOMPARE(back.values, record.values);
    QCOMPARE(back.addresses, record.addresses);
    QCOMPARE(back.accounts, record.accounts);
    // Writing the record read back gives the same bytes. That lets the other tests compare two
    // records by comparing their texts.
    QCOMPARE(recordVersionText(back), text);
    // Text that cannot be parsed must throw, not come back as an empty record.
    QVERIFY_THROWS_EXCEPTION(AppError, recordFromVersionText("{not json"));
}

void TstRecordHistory::editKeepsTheReplacedVersion_data()
{
    QTest::addColumn<RecordKind>("kind");
    for (const RecordKind kind : recordKinds())
        QTest::newRow(qPrintable(word(kind))) << kind;
}

// Saves n = 1, 2, 3 at 1000, 2000, 3000. Each edit keeps what it overwrites, and the list comes
// newest first: n = 2 with changed 2000 and replaced 3000, then n = 1 with 1000 and 2000. The
// current n = 3 is not in it.
void TstRecordHistory::editKeepsTheReplacedVersion()
{
    QFETCH(RecordKind, kind);
    m_now = 1000;
    const qint64 id = m_store->store(ActionAdd, -1, sampleRecord(kind, 1));
    // Loaded back rather than built again, because a kept version is compared with what the vault
    // held, not with what was passed to store().
    const Record first = m_store->load(kind, id);
    const QString identity = identityOf(kind, id);
    // An add replaces nothing, so there is no earlier version yet.
    QVERIFY(recordVersions(*m_query, identity).empty());

    m_now = 2000;
    m_store->store(ActionEdit, id, sampleRecord(kind, 2));
    const Record second = m_store->load(kind, id);
    m_now = 3000;
    m_store->store(ActionEdit, id, sampleRecord(kind, 3));

    const std::vector<RecordVersion> versions = recordVersions(*m_query, identity);
    QCOMPARE(versions.size(), std::size_t(2));
    QCOMPARE(versions[0].changed, 2000);
    QCOMPARE(versions[0].replaced, 3000);
    QCOMPARE(recordVersionText(versions[0].record), recordVersionText(second));
    QCOMPARE(versions[1].changed, 1000);
    QCOMPARE(versions[1].replaced, 2000);
    QCOMPARE(recordVersionText(versions[1].record), recordVersionText(first));
    QCOMPARE(versions[1].kind, word(kind));
    QCOMPARE(recordVersion(*m_query, versions[1].number)->record.values, first.values);

    // Saving what is there already keeps nothing and leaves the changed time.
    m_now = 4000;
    m_store->store(ActionEdit, id, sampleRecord(kind, 3));
    QCOMPARE(recordVersions(*m_query, identity).size(), std::size_t(2));
    // Still the time of the last edit that changed something, not 4000.
    QCOMPARE(recordIdentity(*m_query, word(kind), id)->changed, 3000);

    // A version is removed by its own number, which leaves the other versions of the same record
    // alone.
    removeRecordVersion(*m_query, versions[0].number);
    QCOMPARE(recordVersions(*m_query, identity).size(), std::size_t(1));
}

// Edit n keeps version n - 1, so six edits offer versions 0 to 5. With a depth of 3 only 5, 4 and
// 3 remain, newest first.
void TstRecordHistory::depthKeepsTheNewest()
{
    m_store->setHistoryDepth(3);
    const qint64 id = m_store->store(ActionAdd, -1, sampleRecord(RecordKind::Web, 0));
    for (int n = 1; n <= 6; ++n) {
        m_now = 1000 + n;
        m_store->store(ActionEdit, id, sampleRecord(RecordKind::Web, n));
    }
    const std::vector<RecordVersion> versions = recordVersions(*m_query, identityOf(RecordKind::Web, id));
    QCOMPARE(versions.size(), std::size_t(3));
    QCOMPARE(versions[0].record.values.value("NAME").toString(), QStringLiteral("name 5"));
    QCOMPARE(versions[2].record.values.value("NAME").toString(), QStringLiteral("name 3"));

    // Depth 0 turns the keeping off: the edit is saved, but the version it replaces is not.
    m_store->setHistoryDepth(0);
    const qint64 other = m_store->store(ActionAdd, -1, sampleRecord(RecordKind::Bank, 0));
    m_store->store(ActionEdit, other, sampleRecord(RecordKind::Bank, 1));
    QVERIFY(recordVersions(*m_query, identityOf(RecordKind::Bank, other)).empty());
}

// Follows removed records through the days they are held: listed after removal, dropped when a
// later removal finds them too old, and not held at all with 0 days.
void TstRecordHistory::removalKeepsTheLastVersionForItsDays()
{
    m_store->setRemovedDays(2);
    m_now = 1000;
    const qint64 web = m_store->store(ActionAdd, -1, sampleRecord(RecordKind::Web, 1));
    const qint64 card = m_store->store(ActionAdd, -1, sampleRecord(RecordKind::Card, 1));
    const QString webIdentity = identityOf(RecordKind::Web, web);
    // Must be read before the removal, after which the record can no longer be loaded.
    const Record last = m_store->load(RecordKind::Web, web);

    m_now = 5000;
    m_store->remove(RecordKind::Web, web);
    std::vector<RemovedRecord> removed = removedRecords(*m_query);
    QCOMPARE(removed.size(), std::size_t(1));
    QCOMPARE(removed[0].identity, webIdentity);
    QCOMPARE(removed[0].kind, QStringLiteral("web"));
    QCOMPARE(removed[0].removed, 5000);
    // The last version keeps the time of its own save, 1000, apart from the removal time, 5000.
    QCOMPARE(removed[0].last.changed, 1000);
    QCOMPARE(recordVersionText(removed[0].last.record), recordVersionText(last));

    // Two days later another removal forgets the first record's versions; its removal mark stays for merges.
    m_now = 5000 + daysInMs(2) + 1;
    m_store->remove(RecordKind::Card, card);
    removed = removedRecords(*m_query);
    QCOMPARE(removed.size(), std::size_t(1));
    QCOMPARE(removed[0].kind, QStringLiteral("card"));
    QVERIFY(recordVersions(*m_query, webIdentity).empty());
    QCOMPARE(removalMarks(*m_query).size(), std::size_t(2));

    m_store->setRemovedDays(0);
    // Puts the card's removal one millisecond in the past. With 0 days the list must be empty, so
    // the card has to go from it together with the bank record.
    ++m_now;
    const qint64 bank = m_store->store(ActionAdd, -1, sampleRecord(RecordKind::Bank, 1));
    m_store->remove(RecordKind::Bank, bank);
    QVERIFY(removedRecords(*m_query).empty());
}

// Calls the history functions directly, with an identity that belongs to no stored record. A
// version is told apart by identity, changed time and content; the result says whether it was
// newly kept.
void TstRecordHistory::sameVersionIsKeptOnce()
{
    const Record record = sampleRecord(RecordKind::Computer, 1);
    const QString identity = newRecordIdentity();
    QVERIFY(keepRecordVersion(*m_query, identity, "computer", 10, 20, record));
    // The same version kept by another copy of the vault, whatever it says of its replacement.
    QVERIFY(!keepRecordVersion(*m_query, identity, "computer", 10, 30, record));
    // Different content at the same changed time is another version, and so is the same content at
    // another changed time (11 instead of 10). With the first one that makes three.
    QVERIFY(keepRecordVersion(*m_query, identity, "computer", 10, 20, sampleRecord(RecordKind::Computer, 2)));
    QVERIFY(keepRecordVersion(*m_query, identity, "computer", 11, 20, record));
    QCOMPARE(recordVersions(*m_query, identity).size(), std::size_t(3));
    QCOMPARE(allRecordVersions(*m_query).size(), std::size_t(3));
    removeRecordVersions(*m_query, identity);
    QVERIFY(allRecordVersions(*m_query).empty());
}

// Makes the history insert fail and checks that the edit and the removal around it fail too,
// leaving the record as it was.
void TstRecordHistory::failedHistoryWriteUndoesTheSave()
{
    const qint64 id = m_store->store(ActionAdd, -1, sampleRecord(RecordKind::Computer, 1));
    const Record before = m_store->load(RecordKind::Computer, id);
    // RAISE(ABORT) fails any insert into RECORDHISTORY. Being TEMP, the trigger belongs to this
    // connection and is not written to the vault file.
    run(*m_query, QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON RECORDHISTORY "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    m_now = 2000;
    QVERIFY_THROWS_EXCEPTION(AppError, m_store->store(ActionEdit, id, sampleRecord(RecordKind::Computer, 2)));
    // Also shows that the store can still be used after the failed edit before it.
    QVERIFY_THROWS_EXCEPTION(AppError, m_store->remove(RecordKind::Computer, id));
    run(*m_query, QStringLiteral("DROP TRIGGER refuse"));
    // The failed calls must have ended their transactions; one left open would hold up later
    // saves.
    QVERIFY(!m_db->inTransaction());
    const Record after = m_store->load(RecordKind::Computer, id);
    QCOMPARE(recordVersionText(after), recordVersionText(before));
    // The identity's time went back with the record: 1000, not the 2000 of the refused edit.
    QCOMPARE(recordIdentity(*m_query, "computer", id)->changed, 1000);
}

// No windows are used here, so the test runs with a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TstRecordHistory)
#include "tst_recordhistory.moc"
