// An import matches the records of a file that carries identities (this program's exports, Bitwarden's JSON) by
// their identity: a newer version updates the record, an older or the same one leaves it, a record removed here
// after the version was made stays removed, and text that is no identity is never used. An export imported into
// an older copy of the vault brings that copy up to date without a duplicate.
#include "common/coretestsupport.h"
#include "records/editrules.h"
#include "records/recordhistory.h"
#include "records/recordidentity.h"
#include "records/recordimport.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "transfer/locketteexport.h"
#include "transfer/transferimport.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Each vault in these tests is opened with this one key, so the copied vault file opens exactly as
// its original does.
const QString Key = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
// Stands in a data row for an identity that is not known yet: the store makes it when the test
// adds its record, and matchesRecordsByIdentity then puts the real one in this text's place.
const QString Stored = QStringLiteral("the stored record's");
// A well-formed identity, 32 lower-case hex digits, that no stored record has. The bad identities
// in the data rows each depart from this shape.
const QString NewIdentity = QStringLiteral("0123456789abcdef0123456789abcdef");

// Apart from name and password the values are fixed, so two records made with the same arguments
// have equal values. The case of a newer time with the same values depends on that. The password
// is given twice because the editor's rows hold it and its confirmation.
Record web(const QString& name, const QString& pass)
{
    return recordFromRows(RecordKind::Web, {name, "https://mail.example", "me@example.org", "me", pass, pass, ""});
}

// A record of the kind as an editor would save it, told apart by `n`.
Record sampleRecord(RecordKind kind, int n)
{
    const QString name = QStringLiteral("name %1").arg(n);
    switch (kind) {
    case RecordKind::Web:
        return web(name, QStringLiteral("pw %1").arg(n));
    case RecordKind::Card:
        // 10 + n keeps the ending at two digits for n up to 89, so the number stays 16 digits
        // long: n = 7 gives 4111111111111117.
        return recordFromRows(kind,
                              {name, "VISA", QStringLiteral("41111111111111%1").arg(10 + n), "12/27", "", "", ""});
    case RecordKind::Bank:
        // The two-digit ending again keeps the length fixed, here at 22 characters: n = 1 ends the
        // number in 11.
        return recordFromRows(
            kind, {name, QStringLiteral("BG80BNBG966110203456%1").arg(10 + n), "BNBGBGSF", "EUR", "1", "", ""});
    case RecordKind::Computer:
        // A computer is put together from three parts, its own values and two lists of rows, so it
        // does not go through recordFromRows like the others. Name and host carry n; the rows in
        // the lists are the same for each n.
        return computerRecord({name, QStringLiteral("host%1").arg(n)}, {{"eth0", "10.0.0.2", "", ""}},
                              {{"root", "", "root", "pw", ""}});
    }
    // Reached by a kind that has no case above; it gets a record without values.
    return {};
}

// Each record of every kind as "identity created changed content", sorted: two vaults with the same lines hold
// the same records, identities and times.
QStringList contents(RecordStore& store)
{
    QStringList lines;
    for (const RecordKind kind : recordKinds()) {
        for (const Record& record : store.records(kind)) {
            // The key is bytes, and Base64 makes it text without spaces, line breaks or percent
            // signs, so a record stays on one line and the chained arg calls find no false place
            // marker. The identity stands in the line as it is, which lets a caller pick a
            // record's line by filtering for it.
            lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(record.identity)
                         .arg(record.created)
                         .arg(record.changed)
                         .arg(QString::fromLatin1(transfer::identityKey(record).toBase64()));
        }
    }
    // Sorting takes out the order in which each vault lists its records, which may differ between
    // two vaults with equal content.
    lines.sort();
    return lines;
}

// Adds up the counts over all kinds, so that a check also notices a record counted under a kind
// where none was expected.
int total(const QMap<RecordKind, int>& counts)
{
    int sum = 0;
    for (const int n : counts)
        sum += n;
    return sum;
}

} // namespace

// Each test row starts with a new vault in a directory of its own, made by init and taken down by
// cleanup. The tests move m_now by hand between steps, and the import's decisions are then checked
// through its counts, the stored records, their kept versions and the recorded removals.
class TstRecordImport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void matchesRecordsByIdentity_data();
    void matchesRecordsByIdentity();
    void bitwardenExportImportedAgainUpdatesWhatChanged();
    void exportImportedIntoAnOlderCopyBringsItUpToDate_data();
    void exportImportedIntoAnOlderCopyBringsItUpToDate();
    void summarySaysWhatWasUpdatedAndNotBroughtBack();

private:
    void open(const QString& path);
    QString path() const { return m_dir->filePath(QStringLiteral("LOCKETTE.DB3")); }
    RecordImportOutcome import(const QByteArray& file);

    // The order of these members matters: they are destroyed from the last to the first, so the
    // store and the query go before the connection they refer to, and the directory goes after the
    // connection to the file in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VaultConnection> m_db;
    std::unique_ptr<VaultQuery> m_query;
    std::unique_ptr<RecordStore> m_store;
    // The time the store works with, in milliseconds since the epoch. The store reads it through
    // the clock set in open, so an assignment here counts from the next store or remove onwards.
    qint64 m_now = 1000;
};

void TstRecordImport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // One test object runs all the rows, so without this a row would begin at the time the one
    // before it ended with, such as 9000, and the stored record would not date from 1000.
    m_now = 1000;
    open(path());
}

void TstRecordImport::open(const QString& file)
{
    // Both hold references to the connection, so they must go before the assignment below destroys
    // the old one. On the first call they are null and the resets do nothing. This makes open
    // usable again in the middle of a test, to reopen a vault or change to another.
    m_store.reset();
    m_query.reset();
    m_db = std::make_unique<VaultConnection>();
    m_query = std::make_unique<VaultQuery>(*m_db);
    m_store = std::make_unique<RecordStore>(*m_db, *m_query);
    // A new store knows nothing of the test's time, so the clock is set on each opening, before
    // the vault is opened.
    m_store->setClock([this] { return m_now; });
    QCOMPARE(openVault(*m_db, *m_query, file, Key), QStringLiteral("OK"));
}

void TstRecordImport::cleanup()
{
    // Taken down against the order of making: the users of the connection, the connection, and
    // last the directory with the vault file, which is then no longer in use.
    m_store.reset();
    m_query.reset();
    m_db.reset();
    m_dir.reset();
}

RecordImportOutcome TstRecordImport::import(const QByteArray& file)
{
    // Takes the whole way of a user's import: the reader finds out the format from the content and
    // makes records of it, and importRecords matches these with the vault. Tests that build their
    // records themselves call importRecords directly.
    return importRecords(*m_store, transfer::readImport(file, transferLayouts()).records, false);
}

void TstRecordImport::matchesRecordsByIdentity_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("identity");   // the file's
    QTest::addColumn<qint64>("changed");     // the file's; the stored record was changed at 1000
    QTest::addColumn<QString>("pass");       // the file's
    QTest::addColumn<qint64>("removedAt");   // when the stored record was removed here; -1: it was not
    QTest::addColumn<QString>("outcome");    // added, updated, skipped or not brought back
    QTest::addColumn<QString>("storedPass"); // the stored record's password afterwards; empty: it is gone
    QTest::addColumn<qint64>("storedChanged");
    QTest::addColumn<bool>("keepsIdentity"); // an added record has the file's identity and times

    // The name is the stored record's as well, but a different password and an unknown identity
    // make it a record of its own, so the vault then holds two.
    QTest::newRow("new identity") << "web" << NewIdentity << qint64(3000) << "other" << qint64(-1) << "added"
                                  << "old" << qint64(1000) << true;
    // The password differs, yet 1000 is not later than 1000: with equal times the stored values
    // win.
    QTest::newRow("same version") << "web" << Stored << qint64(1000) << "other" << qint64(-1) << "skipped"
                                  << "old" << qint64(1000) << false;
    QTest::newRow("newer version") << "web" << Stored << qint64(3000) << "new" << qint64(-1) << "updated"
                                   << "new" << qint64(3000) << false;
    QTest::newRow("older version") << "web" << Stored << qint64(500) << "new" << qint64(-1) << "skipped"
                                   << "old" << qint64(1000) << false;
    // Counted as skipped and no version is kept, since no value changes, but the stored record's
    // time still moves from 1000 to 3000.
    QTest::newRow("newer time, same values") << "web" << Stored << qint64(3000) << "old" << qint64(-1) << "skipped"
                                             << "old" << qint64(3000) << false;
    QTest::newRow("removed here after the file's version")
        << "web" << Stored << qint64(3000) << "new" << qint64(4000) << "not brought back"
        << "" << qint64(0) << false;
    // With equal times the removal wins, as the stored record does above.
    QTest::newRow("removed here at the file's version's time")
        << "web" << Stored << qint64(3000) << "new" << qint64(3000) << "not brought back"
        << "" << qint64(0) << false;
    // The version of 3000 is later than the removal at 2000, so the record returns under its old
    // identity with the file's times.
    QTest::newRow("removed here before the file's version")
        << "web" << Stored << qint64(3000) << "new" << qint64(2000) << "added"
        << "new" << qint64(3000) << true;
    // Text that would reach into SQL or a path, upper-case digits, 31 digits, 33 digits, a letter
    // outside hex, and a line break in the middle. In each case the record itself is still added,
    // under an identity the vault makes. The row's name goes through simplified so that the line
    // break does not end up in it.
    for (const char* bad : {"'; drop table WEB; --", "../../../etc/passwd", "0123456789ABCDEF0123456789ABCDEF",
                            "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
                            "g123456789abcdef0123456789abcdef", "0123456789abcdef\n0123456789abcdef"})
        QTest::newRow(qPrintable(QStringLiteral("bad identity %1").arg(QString::fromLatin1(bad).simplified())))
            << "web" << QString::fromLatin1(bad) << qint64(3000) << "other" << qint64(-1) << "added"
            << "old" << qint64(1000) << false;
    // The identity is taken by a web record. A card that claims it must not touch that record and
    // gets a new identity.
    QTest::newRow("identity of a record of another kind")
        << "card" << Stored << qint64(3000) << "" << qint64(-1) << "added"
        << "old" << qint64(1000) << false;
}

void TstRecordImport::matchesRecordsByIdentity()
{
    QFETCH(QString, kind);
    QFETCH(QString, identity);
    QFETCH(qint64, changed);
    QFETCH(QString, pass);
    QFETCH(qint64, removedAt);
    QFETCH(QString, outcome);
    QFETCH(QString, storedPass);
    QFETCH(qint64, storedChanged);
    QFETCH(bool, keepsIdentity);

    // Stored while the clock says 1000, which becomes the record's changed time. The -1 stands for
    // a record that has no row yet.
    const qint64 id = m_store->store(ActionAdd, -1, web(QStringLiteral("Mail"), QStringLiteral("old")));
    const QString storedIdentity = recordIdentity(*m_query, QStringLiteral("web"), id)->identity;
    if (removedAt >= 0) {
        // The clock is moved first, since the removal is recorded with the time it shows.
        m_now = removedAt;
        m_store->remove(RecordKind::Web, id);
    }
    // Later than all times in the data rows, so that a time taken from the file can be told from
    // one the import took from the clock.
    m_now = 9000;

    Record record =
        kind == QLatin1String("card") ? sampleRecord(RecordKind::Card, 1) : web(QStringLiteral("Mail"), pass);
    record.identity = identity == Stored ? storedIdentity : identity;
    // A created time that neither the stored record nor the clock has, so finding it afterwards
    // shows that it came from the file.
    record.created = 500;
    record.changed = changed;
    const RecordImportOutcome result = importRecords(*m_store, {record}, false);

    RecordKind recordKind;
    QVERIFY(recordKindFromWord(kind, &recordKind));
    // Keyed by the words of the outcome column. A kind missing from a result's map reads as 0.
    const QMap<QString, int> counts = {{QStringLiteral("added"), result.added.value(recordKind)},
                                       {QStringLiteral("updated"), result.updated.value(recordKind)},
                                       {QStringLiteral("skipped"), result.skipped.value(recordKind)},
                                       {QStringLiteral("not brought back"), result.notBroughtBack.value(recordKind)}};
    // The expected outcome must count 1 and the other three 0. The sum after the loop covers the
    // remaining kinds.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        QVERIFY2(it.value() == (it.key() == outcome ? 1 : 0), qPrintable(it.key()));
    QCOMPARE(total(result.added) + total(result.updated) + total(result.skipped) + total(result.notBroughtBack), 1);

    // The stored record (or what took its identity), never a duplicate of it.
    const QList<Record> webRecords = m_store->records(RecordKind::Web);
    // Looked up by identity, as an added record can have the same name.
    const auto withStoredIdentity = std::find_if(webRecords.begin(), webRecords.end(),
                                                 [&](const Record& r) { return r.identity == storedIdentity; });
    if (storedPass.isEmpty()) {
        QVERIFY(withStoredIdentity == webRecords.end());
        // The removal must stay on record after the import, or the next import of the same file
        // would bring the record back.
        QVERIFY(removalTime(*m_query, storedIdentity).has_value());
    } else {
        QVERIFY(withStoredIdentity != webRecords.end());
        QCOMPARE(withStoredIdentity->values.value(QStringLiteral("PASS")).toString(), storedPass);
        QCOMPARE(withStoredIdentity->changed, storedChanged);
    }
    // An update keeps the version it replaced, with the time it became current.
    const std::vector<RecordVersion> versions = recordVersions(*m_query, storedIdentity);
    // The replaced values are kept with their own time, 1000, and not with the time of the import.
    // In the rows with a removal nothing is checked about versions.
    if (outcome == QLatin1String("updated")) {
        QCOMPARE(versions.size(), std::size_t(1));
        QCOMPARE(versions.front().record.values.value(QStringLiteral("PASS")).toString(), QStringLiteral("old"));
        QCOMPARE(versions.front().changed, qint64(1000));
    } else if (removedAt < 0) {
        QVERIFY(versions.empty());
    }

    if (outcome != QLatin1String("added"))
        return;
    const QList<Record> ofKind = m_store->records(recordKind);
    const Record& added = ofKind.last();
    // Two web records where the stored one is still there; one where it was removed before, and
    // one for the card, which is the first of its kind.
    QCOMPARE(ofKind.size(), kind == QLatin1String("web") && removedAt < 0 ? 2 : 1);
    if (keepsIdentity) {
        QCOMPARE(added.identity, record.identity);
        QCOMPARE(added.created, qint64(500));
        QCOMPARE(added.changed, changed);
        // A record that came back must not be listed as removed at the same time.
        QVERIFY(!removalTime(*m_query, record.identity).has_value());
    } else {
        // An unusable identity is replaced by a well-formed new one, and the created time is then
        // the import's, 9000, instead of the file's 500.
        QVERIFY(isRecordIdentity(added.identity));
        QVERIFY(added.identity != record.identity);
        QVERIFY(added.identity != storedIdentity);
        QCOMPARE(added.created, m_now);
    }
}

void TstRecordImport::bitwardenExportImportedAgainUpdatesWhatChanged()
{
    // Builds the same three items each time and varies the login's password and revision date
    // alone. The login's id is in upper case and the card's in lower case. The third item, a note,
    // must add neither a web record nor a card.
    const auto exportFile = [](const QByteArray& password, const QByteArray& revision) {
        return "{\"encrypted\": false, \"folders\": [], \"items\": ["
               "{\"id\": \"6F1C1E52-0000-4000-8000-00000000000A\", \"type\": 1, \"name\": \"Mail\", "
               "\"creationDate\": \"2024-01-02T03:04:05.006Z\", \"revisionDate\": \"" +
               revision +
               "\", \"login\": {\"uris\": [{\"uri\": \"https://mail.example\"}], \"username\": \"me\", "
               "\"password\": \"" +
               password +
               "\"}},"
               "{\"id\": \"6f1c1e52-0000-4000-8000-00000000000b\", \"type\": 3, \"name\": \"Visa\", "
               "\"creationDate\": \"2024-01-02T03:04:05.006Z\", \"revisionDate\": \"2024-02-01T00:00:00.000Z\", "
               "\"card\": {\"brand\": \"Visa\", \"number\": \"4111111111111111\", \"expMonth\": \"12\", "
               "\"expYear\": \"2029\", \"code\": \"123\"}},"
               "{\"id\": \"6f1c1e52-0000-4000-8000-00000000000c\", \"type\": 2, \"name\": \"Note\"}]}";
    };
    const QByteArray first = exportFile("one", "2024-03-01T00:00:00.000Z");
    const QByteArray second = exportFile("two", "2025-06-01T12:00:00.000Z");

    RecordImportOutcome result = import(first);
    QCOMPARE(result.added.value(RecordKind::Web), 1);
    QCOMPARE(result.added.value(RecordKind::Card), 1);
    const QList<Record> webRecords = m_store->records(RecordKind::Web);
    QCOMPARE(webRecords.size(), 1);
    // The id loses its dashes and its upper case and so becomes 32 lower-case hex digits, the form
    // of this program's own identities.
    QCOMPARE(webRecords.at(0).identity, QStringLiteral("6f1c1e52000040008000"
                                                       "00000000000a"));
    // 2024-01-02T03:04:05.006Z in milliseconds, read as UTC and with the last 6 milliseconds kept.
    QCOMPARE(webRecords.at(0).created, qint64(1704164645006));
    QCOMPARE(m_store->records(RecordKind::Card).at(0).identity, QStringLiteral("6f1c1e52000040008000"
                                                                               "00000000000b"));

    // The login's revision moved from March 2024 to June 2025, so it is updated. The card's date
    // is the same in both files, so it is skipped.
    result = import(second);
    QCOMPARE(result.added.value(RecordKind::Web), 0);
    QCOMPARE(result.updated.value(RecordKind::Web), 1);
    QCOMPARE(result.skipped.value(RecordKind::Card), 1);
    QCOMPARE(total(result.added), 0);
    const QList<Record> updated = m_store->records(RecordKind::Web);
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated.at(0).values.value(QStringLiteral("PASS")).toString(), QStringLiteral("two"));
    // The revision date of the file, and not the clock, which still stands at 1000 here.
    QCOMPARE(updated.at(0).changed,
             QDateTime::fromString("2025-06-01T12:00:00.000Z", Qt::ISODateWithMs).toMSecsSinceEpoch());
    QCOMPARE(m_store->records(RecordKind::Card).size(), 1);

    // The older export again changes nothing.
    result = import(first);
    QCOMPARE(total(result.added) + total(result.updated), 0);
    QCOMPARE(m_store->records(RecordKind::Web).at(0).values.value(QStringLiteral("PASS")).toString(),
             QStringLiteral("two"));
}

void TstRecordImport::exportImportedIntoAnOlderCopyBringsItUpToDate_data()
{
    QTest::addColumn<bool>("csv");
    QTest::newRow("CSV") << true;
    QTest::newRow("JSON") << false;
}

void TstRecordImport::exportImportedIntoAnOlderCopyBringsItUpToDate()
{
    QFETCH(bool, csv);
    // Two of each kind, because one is edited later and, for the banks, the other one is removed.
    for (const RecordKind kind : recordKinds()) {
        for (int n = 0; n < 2; ++n)
            m_store->store(ActionAdd, -1, sampleRecord(kind, n));
    }
    const QString copy = m_dir->filePath(QStringLiteral("copy.DB3"));
    // The vault is closed before its file is copied, so that the copy is complete. From here on
    // both files hold the same identities with the time 1000.
    m_store.reset();
    m_query.reset();
    m_db.reset();
    QVERIFY(QFile::copy(path(), copy));

    // The original moves on: an edit of each kind, a record added, one removed.
    open(path());
    // Later than the 1000 both vaults share, which makes each edited record the newer version for
    // the copy.
    m_now = 5000;
    for (const RecordKind kind : recordKinds()) {
        const qint64 id = m_store->list(kind).front().id;
        Record edited = m_store->load(kind, id);
        edited.values[recordKindInfo(kind).columns.back().name] = QStringLiteral("changed on the original");
        m_store->store(ActionEdit, id, edited);
    }
    m_store->store(ActionAdd, -1, sampleRecord(RecordKind::Card, 7));
    // The last of the list, while the loop above edited the first, so the edited bank is still
    // there to be exported. The identity has to be read before the removal, while the record can
    // still be looked up by its row.
    const qint64 removed = m_store->list(RecordKind::Bank).back().id;
    const QString removedIdentity = recordIdentity(*m_query, QStringLiteral("bank"), removed)->identity;
    m_store->remove(RecordKind::Bank, removed);
    const QStringList original = contents(*m_store);
    QList<Record> records;
    for (const RecordKind kind : recordKinds())
        records += m_store->records(kind);
    const QByteArray file = csv ? transfer::writeLocketteCsv(records, transferLayouts())
                                : transfer::writeLocketteJson(records, transferLayouts());

    open(copy);
    // The import runs at 9000, but the comparison below expects the original's times of 1000 and
    // 5000, so it fails if the import stamps records with its own time.
    m_now = 9000;
    RecordImportOutcome result = import(file);
    for (const RecordKind kind : recordKinds()) {
        // One edited record per kind is newer in the file. The one card added is the sample with n
        // = 7.
        QCOMPARE(result.updated.value(kind), 1);
        QCOMPARE(result.added.value(kind), kind == RecordKind::Card ? 1 : 0);
    }
    // An import adds and updates; it removes nothing, so the copy keeps the record removed on the original.
    QStringList expected = original;
    expected << contents(*m_store).filter(removedIdentity);
    expected.sort();
    QCOMPARE(contents(*m_store), expected);

    // Again: nothing to do. And the vault opens as before.
    result = import(file);
    // The first import took over the file's times, so each record now meets its own version and is
    // left alone.
    QCOMPARE(total(result.added) + total(result.updated), 0);
    open(copy);
    QCOMPARE(contents(*m_store), expected);
}

void TstRecordImport::summarySaysWhatWasUpdatedAndNotBroughtBack()
{
    RecordImportOutcome outcome;
    // Added and skipped are set to 0 for each kind, while updated and not brought back stay
    // without an entry unless set below. This shows that the summary names these two just where
    // there is something to tell.
    for (const RecordKind kind : recordKinds()) {
        outcome.added[kind] = 0;
        outcome.skipped[kind] = 0;
    }
    outcome.added[RecordKind::Web] = 2;
    outcome.updated[RecordKind::Web] = 3;
    outcome.notBroughtBack[RecordKind::Web] = 1;
    outcome.updated[RecordKind::Card] = 1;
    outcome.skipped[RecordKind::Bank] = 4;
    // One line per kind in the order of the kinds, each ended by a line break. The bank's line
    // ends after the skipped count, as nothing was updated there.
    QCOMPARE(importSummary(outcome), QStringLiteral("web: 2 added, 0 skipped, 3 updated, 1 not brought back (removed "
                                                    "here later)\ncard: 0 added, 0 skipped, 1 updated\n"
                                                    "bank: 0 added, 4 skipped\ncomputer: 0 added, 0 skipped\n"));
}

// No window is made here, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TstRecordImport)
#include "tst_recordimport.moc"
