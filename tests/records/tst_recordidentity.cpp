// Every record's identity and times: written by each save and delete beside the record's own statements in
// one transaction, given at the next open to records written behind the program's back (the same on every copy
// of the vault file), and an upgraded vault still starts and logs in.
#include "common/coretestsupport.h"
#include "common/testsupport.h"

#include "app/tfrmlogin.h"
#include "common/apperror.h"
#include "forms/main/tfrmpasswordmain.h"
#include "records/editrules.h"
#include "records/recordidentity.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "vault/masterpassword.h"
#include "vault/vaultconnection.h"
#include "vault/vaultkey.h"
#include "vault/vaultopen.h"
#include "vault/vaultprotection.h"
#include "vault/vaultquery.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString Key = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
// Its hash goes into the older vault and the login test types it in, so both must use this one
// value.
const QString Password = QStringLiteral("identity master");

// A record of the kind as an editor would save it, told apart by `n`.
Record sampleRecord(RecordKind kind, int n)
{
    const QString name = QStringLiteral("name %1").arg(n);
    switch (kind) {
    case RecordKind::Web:
        return recordFromRows(kind, {name, "https://example.org", "me@example.org", "me", "pw", "pw", ""});
    case RecordKind::Card:
        // Adding 10 keeps the ending at two digits for the n used here, 0 to 7, so the number has
        // the same length each time: n = 1 ends in 11, n = 7 in 17. The bank account below does
        // the same.
        return recordFromRows(kind,
                              {name, "VISA", QStringLiteral("41111111111111%1").arg(10 + n), "12/27", "", "", ""});
    case RecordKind::Bank:
        return recordFromRows(
            kind, {name, QStringLiteral("BG80BNBG966110203456%1").arg(10 + n), "BNBGBGSF", "EUR", "1", "", ""});
    case RecordKind::Computer:
        return computerRecord({name, QStringLiteral("host%1").arg(n)}, {{"eth0", "10.0.0.2", "", ""}},
                              {{"root", "", "root", "pw", ""}});
    }
    return {};
}

// Runs one statement without a result. Tests pass the query their store also uses, so it is closed
// before, to drop an open result, and after, to leave it free.
void run(VaultQuery& query, const QString& sql)
{
    query.close();
    query.setSql(sql);
    query.execute();
    query.close();
}

// Reads the first row's column N, so the statement must name its count "as N".
qint64 countOf(VaultQuery& query, const QString& sql)
{
    query.close();
    query.setSql(sql);
    query.open();
    const qint64 n = query.fieldInt(QStringLiteral("N"));
    query.close();
    return n;
}

// Makes the vault at `path` as a version before identities left it: records of every kind, a master password,
// no identity tables.
void makeOlderVault(const QString& path)
{
    // Local, so the connection is closed when the function returns and the caller can copy the
    // file or open it again.
    VaultConnection db;
    VaultQuery query(db);
    // On failure QCOMPARE returns from this helper only, not from the test that called it; the
    // test is still recorded as failed.
    QCOMPARE(openVault(db, query, path, Key), QStringLiteral("OK"));
    RecordStore store(db, query);
    for (const RecordKind kind : recordKinds()) {
        // Three of each kind. The tests below count on that number, both in the list box and in
        // RECORDIDENTITY.
        for (int n = 0; n < 3; ++n)
            store.store(ActionAdd, -1, sampleRecord(kind, n));
    }
    query.close();
    query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
    query.setText(QStringLiteral("pass"), HashMasterPassword(Password));
    query.execute();
    // Opening the vault above created these tables and the saves filled them. Without them the
    // next open has to create them again and give the existing records their identities.
    run(query, QStringLiteral("drop table RECORDIDENTITY"));
    run(query, QStringLiteral("drop table RECORDREMOVAL"));
}

// Every record's identity and times on the vault at `path`, "word ID identity created changed" per line.
QStringList identitiesIn(const QString& path)
{
    // Opening is part of what is tested: on an older vault it is openVault() that gives the
    // identities read below, so calling this changes the file.
    VaultConnection db;
    VaultQuery query(db);
    RecordStore store(db, query);
    // Not a QCOMPARE, because that macro returns without a value and this function has to return a
    // list. The odd line makes the caller's comparison fail instead.
    if (openVault(db, query, path, Key) != QLatin1String("OK"))
        return {QStringLiteral("not opened")};
    QStringList found;
    for (const RecordKind kind : recordKinds()) {
        const QString word = recordKindInfo(kind).word;
        for (const RecordListEntry& entry : store.list(kind)) {
            const std::optional<RecordIdentity> identity = recordIdentity(query, word, entry.id);
            // A record without an identity gives three words instead of five, which the caller
            // notices by counting them.
            found << (identity ? QStringLiteral("%1 %2 %3 %4 %5")
                                     .arg(word)
                                     .arg(entry.id)
                                     .arg(identity->identity)
                                     .arg(identity->created)
                                     .arg(identity->changed)
                               : QStringLiteral("%1 %2 none").arg(word).arg(entry.id));
        }
    }
    return found;
}

} // namespace

class TstRecordIdentity : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void derivedIdentityIsTheKeyedHashOfKindAndId();
    void savesAndDeletesKeepTheIdentityAndItsTimes_data();
    void savesAndDeletesKeepTheIdentityAndItsTimes();
    void failedIdentityWriteUndoesTheSave_data();
    void failedIdentityWriteUndoesTheSave();
    void importedRecordGetsANewIdentity();
    void copiesOfAnOlderVaultGiveTheSameIdentities();
    void changesBehindTheStoresBackAreSettledAtTheNextOpen();
    void upgradedVaultStartsAndLogsIn_data();
    void upgradedVaultStartsAndLogsIn();

private:
    // Closes the vault and opens the same file again, as a restart of the program would. Opening
    // is when changes made outside the store are settled.
    void reopen();
    QString path() const { return m_dir->filePath(QStringLiteral("LOCKETTE.DB3")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VaultConnection> m_db;
    std::unique_ptr<VaultQuery> m_query;
    std::unique_ptr<RecordStore> m_store;
    // The store's clock. init() does not set it back, so its value carries over from one test
    // function or row to the next; a test that expects a fixed time assigns it first.
    qint64 m_now = 1000;
};

void TstRecordIdentity::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    reopen();
}

void TstRecordIdentity::reopen()
{
    // The store and the query refer to the old connection, so they must be gone before the
    // assignment below destroys it.
    m_store.reset();
    m_query.reset();
    m_db = std::make_unique<VaultConnection>();
    m_query = std::make_unique<VaultQuery>(*m_db);
    m_store = std::make_unique<RecordStore>(*m_db, *m_query);
    // Set again on each reopen, because the clock belongs to the store object and that is a new
    // one.
    m_store->setClock([this] { return m_now; });
    QCOMPARE(openVault(*m_db, *m_query, path(), Key), QStringLiteral("OK"));
}

// Also called at the start of tests that bring their own vault, to close the one init() opened. Qt
// Test then calls it a second time at the end, which is harmless because resetting an empty
// pointer does nothing.
void TstRecordIdentity::cleanup()
{
    m_store.reset();
    m_query.reset();
    m_db.reset();
    m_dir.reset();
}

// Pins the derivation to fixed results. Copies of a vault agree on their identities only as long
// as each program derives them in exactly this way, so a change in the input, key or length would
// split them.
void TstRecordIdentity::derivedIdentityIsTheKeyedHashOfKindAndId()
{
    // Python: hashlib.blake2b(b"web\0" b"7", key=bytes(range(16)), digest_size=32).hexdigest()[:32]
    QByteArray salt;
    // The bytes 0 to 15, the same key as in the Python line above.
    for (char i = 0; i < 16; ++i)
        salt.append(i);
    QCOMPARE(derivedRecordIdentity(salt, QStringLiteral("web"), 7), QStringLiteral("01aa6f767ab28c3da78215ee91df4e85"));
    // A file without a salt hashes without a key.
    QCOMPARE(derivedRecordIdentity({}, QStringLiteral("web"), 7), QStringLiteral("ed6c3c199621f6f846212ecebb8ea1ce"));
    // The kind is part of the hash. IDs are counted per table, so web 7 and card 7 can both exist
    // and must not share an identity.
    QVERIFY(derivedRecordIdentity(salt, QStringLiteral("card"), 7) != derivedRecordIdentity(salt, "web", 7));
    // A new identity does not depend on any input, so two calls differ. It has the same 32
    // characters as a derived one.
    QVERIFY(newRecordIdentity() != newRecordIdentity());
    QCOMPARE(newRecordIdentity().size(), 32);
}

void TstRecordIdentity::savesAndDeletesKeepTheIdentityAndItsTimes_data()
{
    QTest::addColumn<RecordKind>("kind");
    for (const RecordKind kind : recordKinds())
        QTest::newRow(qPrintable(recordKindInfo(kind).word)) << kind;
}

// Takes one record through add, edit, copy and delete at 1000, 2000, 3000 and 4000. The edit moves
// only the changed time, the copy starts an identity of its own, and the delete turns the identity
// into a removal mark.
void TstRecordIdentity::savesAndDeletesKeepTheIdentityAndItsTimes()
{
    QFETCH(RecordKind, kind);
    const QString word = recordKindInfo(kind).word;

    m_now = 1000;
    const qint64 id = m_store->store(ActionAdd, -1, sampleRecord(kind, 1));
    const std::optional<RecordIdentity> added = recordIdentity(*m_query, word, id);
    QVERIFY(added);
    QCOMPARE(added->created, 1000);
    QCOMPARE(added->changed, 1000);

    m_now = 2000;
    QCOMPARE(m_store->store(ActionEdit, id, sampleRecord(kind, 2)), id);
    const std::optional<RecordIdentity> edited = recordIdentity(*m_query, word, id);
    QVERIFY(edited);
    QCOMPARE(edited->identity, added->identity);
    QCOMPARE(edited->created, 1000);
    QCOMPARE(edited->changed, 2000);

    m_now = 3000;
    // The ID passed is that of the record copied from; the result is the ID of the new one.
    const qint64 copy = m_store->store(ActionCopy, id, sampleRecord(kind, 3));
    const std::optional<RecordIdentity> copied = recordIdentity(*m_query, word, copy);
    QVERIFY(copied);
    QVERIFY(copied->identity != added->identity);
    QCOMPARE(copied->created, 3000);

    m_now = 4000;
    m_store->remove(kind, id);
    // The identity row leaves with the record. From here on the mark alone carries the identity,
    // its kind and the time of removal.
    QVERIFY(!recordIdentity(*m_query, word, id));
    std::vector<RemovalMark> marks = removalMarks(*m_query);
    QCOMPARE(marks.size(), std::size_t(1));
    QCOMPARE(marks[0].identity, added->identity);
    QCOMPARE(marks[0].kind, word);
    QCOMPARE(marks[0].removed, 4000);

    // The same record added again is another record.
    const qint64 again = m_store->store(ActionAdd, -1, sampleRecord(kind, 2));
    // If the old identity came back, the mark left by the delete would speak of this new record as
    // well.
    QVERIFY(recordIdentity(*m_query, word, again)->identity != added->identity);
    // Deleting what is not there leaves no mark.
    m_store->remove(kind, id);
    QCOMPARE(removalMarks(*m_query).size(), std::size_t(1));
}

// Pairs each action with a trigger on the statement it is expected to run: add and copy insert an
// identity, edit updates one, delete inserts a removal mark. The pairing matters, since with a
// trigger on another statement nothing would fail and the test would find no exception.
void TstRecordIdentity::failedIdentityWriteUndoesTheSave_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<int>("action"); // -1: delete
    QTest::addColumn<QString>("trigger");
    const QString refuse = QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'refused'); END");
    for (const RecordKind kind : recordKinds()) {
        const QString word = recordKindInfo(kind).word;
        QTest::addRow("%s add", qPrintable(word))
            << kind << int(ActionAdd) << "BEFORE INSERT ON RECORDIDENTITY" + refuse;
        QTest::addRow("%s copy", qPrintable(word))
            << kind << int(ActionCopy) << "BEFORE INSERT ON RECORDIDENTITY" + refuse;
        QTest::addRow("%s edit", qPrintable(word))
            << kind << int(ActionEdit) << "BEFORE UPDATE ON RECORDIDENTITY" + refuse;
        QTest::addRow("%s delete", qPrintable(word)) << kind << -1 << "BEFORE INSERT ON RECORDREMOVAL" + refuse;
    }
}

// Lets the record's own statements run and refuses the identity or removal write beside them. The
// call must throw, and the record, its identity and the marks must be as before.
void TstRecordIdentity::failedIdentityWriteUndoesTheSave()
{
    QFETCH(RecordKind, kind);
    QFETCH(int, action);
    QFETCH(QString, trigger);
    const QString word = recordKindInfo(kind).word;
    // Saved before the trigger exists, which would otherwise refuse this add as well.
    const qint64 id = m_store->store(ActionAdd, -1, sampleRecord(kind, 1));
    const Record before = m_store->load(kind, id);
    const std::optional<RecordIdentity> identity = recordIdentity(*m_query, word, id);

    // The row's text supplies the rest of the statement. A TEMP trigger belongs to this connection
    // and does not reach the vault file.
    run(*m_query, QStringLiteral("CREATE TEMP TRIGGER refuse ") + trigger);
    m_now = 5000;
    if (action < 0)
        QVERIFY_THROWS_EXCEPTION(AppError, m_store->remove(kind, id));
    else
        QVERIFY_THROWS_EXCEPTION(AppError, m_store->store(action, id, sampleRecord(kind, 2)));
    run(*m_query, QStringLiteral("DROP TRIGGER refuse"));

    QVERIFY(!m_db->inTransaction());
    // For add and copy this shows that the new record's row was undone; for delete, that the old
    // row is back.
    QCOMPARE(m_store->list(kind).size(), std::size_t(1));
    const Record after = m_store->load(kind, id);
    QCOMPARE(after.values, before.values);
    QCOMPARE(after.addresses, before.addresses);
    QCOMPARE(after.accounts, before.accounts);
    QCOMPARE(recordIdentity(*m_query, word, id)->changed, identity->changed);
    QVERIFY(removalMarks(*m_query).empty());
}

// Inserts the same content twice and expects two records with different identities, so an identity
// does not come from the content.
void TstRecordIdentity::importedRecordGetsANewIdentity()
{
    // Both inserts run inside this one transaction and are committed together, identities
    // included.
    VaultTransaction transaction(*m_db);
    const qint64 first = m_store->insert(sampleRecord(RecordKind::Web, 1));
    const qint64 second = m_store->insert(sampleRecord(RecordKind::Web, 1));
    transaction.commit();
    const std::optional<RecordIdentity> one = recordIdentity(*m_query, QStringLiteral("web"), first);
    const std::optional<RecordIdentity> two = recordIdentity(*m_query, QStringLiteral("web"), second);
    QVERIFY(one && two);
    QVERIFY(one->identity != two->identity);
    // The time comes from the store's clock, unlike the 0 given to records found without an
    // identity at an open.
    QCOMPARE(one->created, m_now);
}

// Two copies of one older vault are opened separately and must arrive at the same identities
// without knowing of each other. That works because an identity given at opening depends only on
// the file's salt, the kind and the ID, which the copies share.
void TstRecordIdentity::copiesOfAnOlderVaultGiveTheSameIdentities()
{
    // This test works on files of its own, so the vault from init() is closed first.
    cleanup();
    QTemporaryDir first;
    QTemporaryDir second;
    QTemporaryDir other;
    const QString firstPath = first.filePath(QStringLiteral("LOCKETTE.DB3"));
    const QString secondPath = second.filePath(QStringLiteral("LOCKETTE.DB3"));
    const QString otherPath = other.filePath(QStringLiteral("LOCKETTE.DB3"));
    makeOlderVault(firstPath);
    makeOlderVault(otherPath);
    // Copied before either file is opened again, so both still lack the identity tables and each
    // has to work the identities out by itself.
    QVERIFY(QFile::copy(firstPath, secondPath));

    const QStringList upgraded = identitiesIn(firstPath);
    QCOMPARE(upgraded.size(), qsizetype(3 * recordKinds().size()));
    QCOMPARE(identitiesIn(secondPath), upgraded);
    for (const QString& line : upgraded) {
        const QStringList parts = line.split(QLatin1Char(' '));
        QCOMPARE(parts.size(), 5);
        // A line splits into kind, ID, identity, created and changed, so parts[0] and parts[1] are
        // the inputs and parts[2] the expected result.
        QCOMPARE(parts[2], derivedRecordIdentity(VaultKey::salt(firstPath), parts[0], parts[1].toLongLong()));
        QCOMPARE(parts.mid(3), QStringList({"0", "0"})); // changed at the beginning of time
    }
    // Another vault file has another salt, and so other identities for the same kinds and IDs.
    const QStringList elsewhere = identitiesIn(otherPath);
    QCOMPARE(elsewhere.size(), upgraded.size());
    // Both first lines are for the first kind listed, from vaults filled in the same way, so it is
    // the identity that differs.
    QVERIFY(elsewhere.first() != upgraded.first());
    // Opened again, nothing changes.
    QCOMPARE(identitiesIn(firstPath), upgraded);
}

// Changes the tables past the store, reopens, and checks that each record has an identity again
// and each identity without a record has become a removal mark. Whatever the store did not see
// happen gets the time 0, so that a timed change elsewhere wins over it.
void TstRecordIdentity::changesBehindTheStoresBackAreSettledAtTheNextOpen()
{
    m_now = 1000;
    const qint64 kept = m_store->store(ActionAdd, -1, sampleRecord(RecordKind::Web, 1));
    const qint64 gone = m_store->store(ActionAdd, -1, sampleRecord(RecordKind::Web, 2));
    const qint64 computer = m_store->store(ActionAdd, -1, sampleRecord(RecordKind::Computer, 1));
    const QString goneIdentity = recordIdentity(*m_query, QStringLiteral("web"), gone)->identity;
    const QString keptIdentity = recordIdentity(*m_query, QStringLiteral("web"), kept)->identity;

    // Another SQLite program adds a record and deletes two.
    run(*m_query, QStringLiteral("insert into WEB (NAME) values ('written elsewhere')"));
    // Must be read right after the insert, before another one replaces it.
    const qint64 added = m_db->lastInsertRowId();
    // Deleted after the insert above. The other way round, SQLite could give the freed ID to the
    // new row, which would then pass for the old record.
    run(*m_query, QStringLiteral("delete from WEB where ID = %1").arg(gone));
    run(*m_query, QStringLiteral("delete from PCOMPUTER where ID = %1").arg(computer));

    // A time of its own for the reopen, so that a record timed by the clock would show 9000
    // instead of the expected 0.
    m_now = 9000;
    reopen();
    const std::optional<RecordIdentity> given = recordIdentity(*m_query, QStringLiteral("web"), added);
    QVERIFY(given);
    QCOMPARE(given->identity, derivedRecordIdentity(VaultKey::salt(path()), QStringLiteral("web"), added));
    QCOMPARE(given->created, 0);
    QCOMPARE(given->changed, 0);
    QCOMPARE(recordIdentity(*m_query, QStringLiteral("web"), kept)->identity, keptIdentity);
    QVERIFY(!recordIdentity(*m_query, QStringLiteral("web"), gone));
    const std::vector<RemovalMark> marks = removalMarks(*m_query);
    QCOMPARE(marks.size(), std::size_t(2));
    QCOMPARE(marks[0].identity, goneIdentity);
    QCOMPARE(marks[0].kind, QStringLiteral("web"));
    QCOMPARE(marks[0].removed, 0); // nobody timed it: it loses to any change
    QCOMPARE(marks[1].kind, QStringLiteral("computer"));
    // The record kept and the one added elsewhere. The two deleted ones lost their rows when they
    // got their marks.
    QCOMPARE(countOf(*m_query, QStringLiteral("select count(*) as N from RECORDIDENTITY")), 2);

    // A record written elsewhere after this open gets the same identity from its first edit.
    run(*m_query, QStringLiteral("insert into WEB (NAME) values ('later')"));
    const qint64 later = m_db->lastInsertRowId();
    // The edit finds no identity and gives the derived one, not a random one. A copy of the vault
    // that settles the same record at its next open then gets the same identity. The changed time
    // is real, though: 9000, when the edit was made.
    m_store->store(ActionEdit, later, sampleRecord(RecordKind::Web, 3));
    QCOMPARE(recordIdentity(*m_query, QStringLiteral("web"), later)->identity,
             derivedRecordIdentity(VaultKey::salt(path()), QStringLiteral("web"), later));
    QCOMPARE(recordIdentity(*m_query, QStringLiteral("web"), later)->changed, 9000);

    // Deleted elsewhere while this program has the vault open, then deleted here: nobody knows when it went.
    const qint64 twice = m_store->store(ActionAdd, -1, sampleRecord(RecordKind::Bank, 1));
    run(*m_query, QStringLiteral("delete from BANKACCOUNT where ID = %1").arg(twice));
    // The record's row is gone but its identity is still there, so a mark is written, with time 0
    // instead of 9000. Where neither exists, a remove leaves no mark at all.
    m_store->remove(RecordKind::Bank, twice);
    QCOMPARE(removalMarks(*m_query).back().kind, QStringLiteral("bank"));
    QCOMPARE(removalMarks(*m_query).back().removed, 0);

    // A record deleted elsewhere that is not the newest, and nothing else changed.
    run(*m_query, QStringLiteral("delete from WEB where ID = %1").arg(kept));
    reopen();
    QVERIFY(!recordIdentity(*m_query, QStringLiteral("web"), kept));
    QCOMPARE(removalMarks(*m_query).back().identity, keptIdentity);
    // The web record and the computer from the first reopen, the bank account, and now the kept
    // web record.
    QCOMPARE(removalMarks(*m_query).size(), std::size_t(4));
}

void TstRecordIdentity::upgradedVaultStartsAndLogsIn_data()
{
    QTest::addColumn<bool>("isProtected");
    QTest::newRow("vault key") << false;
    QTest::newRow("protected by the master password") << true;
}

// Starts the whole program on an older vault, once under the vault key and once protected by the
// master password. Logging in must work, show the old records and leave each of them with an
// identity.
void TstRecordIdentity::upgradedVaultStartsAndLogsIn()
{
    QFETCH(bool, isProtected);
    // The vault from init() is not used here; the older one goes to the path of the forms fixture.
    cleanup();
    const FormsFixture forms;
    endForms();
    makeOlderVault(forms.folder().vaultPath());
    // A block of its own, so that the query and the connection are closed before the program
    // starts on the file.
    if (isProtected) {
        VaultConnection db;
        VaultQuery query(db);
        // This open gives the identities that makeOlderVault() had taken out, which is why the
        // table is dropped once more below.
        QCOMPARE(openVault(db, query, forms.folder().vaultPath(), Key), QStringLiteral("OK"));
        // As an older version protected it: without the identity tables.
        run(query, QStringLiteral("drop table RECORDIDENTITY"));
        VaultProtection::protectVault(db, query, Password, Key, forms.folder().path() + QStringLiteral("Lockette"));
    }

    restartAndLogIn(Password);
    QVERIFY(mainWindow()->isVisible());
    QCOMPARE(ShownList("ListBoxWEB").count(), 3);
    // Three records of each kind were made, and each must have its identity after the first login.
    QCOMPARE(countOf(vaultQuery(), QStringLiteral("select count(*) as N from RECORDIDENTITY")),
             qint64(3 * recordKinds().size()));
    const qint64 id = recordStore().list(RecordKind::Web).front().id;
    recordStore().store(ActionEdit, id, sampleRecord(RecordKind::Web, 7));
    // The upgrade gave the time 0, so anything above it comes from this edit. The program's own
    // store is used here, without the test's clock, hence no exact value.
    QVERIFY(recordIdentity(vaultQuery(), QStringLiteral("web"), id)->changed > 0);

    // A second start on the vault that is already upgraded and has been edited since.
    restartAndLogIn(Password);
    QCOMPARE(ShownList("ListBoxWEB").count(), 3);
}

// Written out because the last test opens real windows and needs a QApplication, which has to
// exist before any widget is made.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return runTestObject<TstRecordIdentity>(argc, argv);
}

#include "tst_recordidentity.moc"
