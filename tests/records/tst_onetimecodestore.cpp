// Web accounts' one-time code keys in the vault: kept, removed with their account, carried through an
// import and an export, checked against a real vault without a window.
#include "common/apperror.h"
#include "records/editrules.h"
#include "records/onetimecodestore.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "transfer/locketteexport.h"
#include "transfer/transferrecord.h"
#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString Secret = QStringLiteral("JBFHX9CSUMMI2IFV");

// A plain vault with the real schema: keeping keys does not depend on the encryption.
struct TestVault
{
    // The members are ready when this body runs, although they are declared further down. The
    // tables must be made here, before store or codes is first used.
    explicit TestVault(const QString& path)
    {
        db.setDatabase(path);
        // Does not wait for the disk after each write. That is faster, and a vault that lives for
        // one test need not survive a power cut.
        db.execute("PRAGMA synchronous = OFF");
        makeMissingSchema(query);
    }
    // The table name goes into the SQL as it is, so pass fixed names.
    qint64 count(const QString& table)
    {
        // The query is the one that store and codes work with, so whatever result they left open
        // is closed first, and this one is closed again before returning.
        query.close();
        query.setSql(QStringLiteral("select count(*) as N from ") + table);
        query.open();
        const qint64 n = query.fieldInt(QStringLiteral("N"));
        query.close();
        return n;
    }
    // The order of these four matters: query is built on db, and store and codes on query. They
    // are destroyed in reverse, so nothing outlives what it refers to.
    VaultConnection db;
    VaultQuery query{db};
    RecordStore store{db, query};
    OneTimeCodeStore codes{query};
};

// Starts from the blank record of the "web" layout, so fields not set here are present and empty.
// The key is put in unchecked: tests that want it normalised call prepareImportedOneTimeCode()
// themselves. The password is derived from the name, which makes records with different names
// differ there too.
Record webRecord(const QString& name, const QString& key)
{
    Record record = transfer::blankRecord(*transfer::findLayout(transferLayouts(), "web"));
    record.values[QStringLiteral("NAME")] = name;
    record.values[QStringLiteral("PASS")] = QStringLiteral("pass of ") + name;
    record.oneTimeCode = key;
    return record;
}

} // namespace

class TstOneTimeCodeStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void accountKeepsItsKeyAndABlankOneRemovesIt();
    void deletingAnAccountTakesItsKeyOrNothing();
    void savedAccountAndItsKeyAreStoredTogetherOrNotAtAll();
    void importedKeyIsKeptAsTheVaultKeepsKeys_data();
    void importedKeyIsKeptAsTheVaultKeepsKeys();
    void exportAndImportKeepEveryKeyByteForByte_data();
    void exportAndImportKeepEveryKeyByteForByte();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestVault> m_vault;
};

void TstOneTimeCodeStore::init()
{
    // The directory comes first because the vault's file is created in it.
    m_dir = std::make_unique<QTemporaryDir>();
    m_vault = std::make_unique<TestVault>(m_dir->filePath(QStringLiteral("LOCKETTE.DB3")));
}

void TstOneTimeCodeStore::cleanup()
{
    // The vault is closed before its directory is deleted; an open file could keep the directory
    // from being removed on some systems.
    m_vault.reset();
    m_dir.reset();
}

void TstOneTimeCodeStore::accountKeepsItsKeyAndABlankOneRemovesIt()
{
    const qint64 mail = m_vault->store.insert(webRecord(QStringLiteral("Mail"), {}));
    const qint64 bank = m_vault->store.insert(webRecord(QStringLiteral("Bank"), {}));
    const QString uri = QStringLiteral("otpauth://totp/Mail?secret=%1&issuer=Mail").arg(Secret);
    m_vault->codes.setUri(mail, uri);
    QCOMPARE(m_vault->codes.uri(mail), uri);
    // An account without a key gives an empty string, not an error.
    QCOMPARE(m_vault->codes.uri(bank), QString());
    QCOMPARE(m_vault->codes.webIdsWithCode(), QSet<qint64>{mail});
    // A second key replaces the first.
    m_vault->codes.setUri(mail, QStringLiteral("otpauth://totp/Mail?secret=%1").arg(Secret));
    // Counts rows rather than reading the key back, since a leftover first row would not show in
    // uri().
    QCOMPARE(m_vault->count(QStringLiteral("ONETIMECODE")), 1);
    // Blanks count as no key, and the row goes away instead of holding an empty text.
    m_vault->codes.setUri(mail, QStringLiteral("  "));
    QCOMPARE(m_vault->codes.uri(mail), QString());
    QVERIFY(m_vault->codes.webIdsWithCode().isEmpty());
}

void TstOneTimeCodeStore::deletingAnAccountTakesItsKeyOrNothing()
{
    const qint64 mail = m_vault->store.insert(webRecord(QStringLiteral("Mail"), {}));
    const qint64 kept = m_vault->store.insert(webRecord(QStringLiteral("Kept"), {}));
    m_vault->codes.setUri(mail, QStringLiteral("otpauth://totp/Mail?secret=%1").arg(Secret));
    m_vault->codes.setUri(kept, QStringLiteral("otpauth://totp/Kept?secret=%1").arg(Secret));

    // The key's delete fails after the account's own: the account must still be there, with its key.
    m_vault->db.execute("CREATE TEMP TRIGGER FailKeyDelete BEFORE DELETE ON ONETIMECODE "
                        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    QVERIFY_THROWS_EXCEPTION(VaultError, m_vault->store.remove(RecordKind::Web, mail));
    QVERIFY(m_vault->store.contains(RecordKind::Web, mail));
    QVERIFY(!m_vault->codes.uri(mail).isEmpty());

    m_vault->db.execute("DROP TRIGGER FailKeyDelete");
    // The same call succeeds once the trigger is gone, so the failed attempt left nothing behind
    // that blocks it. The other account's key must survive it.
    m_vault->store.remove(RecordKind::Web, mail);
    QVERIFY(!m_vault->store.contains(RecordKind::Web, mail));
    QCOMPARE(m_vault->codes.webIdsWithCode(), QSet<qint64>{kept});
}

// A save of a web record carries its key: an edit that fails on the key leaves the account as it was.
void TstOneTimeCodeStore::savedAccountAndItsKeyAreStoredTogetherOrNotAtAll()
{
    const QString first = QStringLiteral("otpauth://totp/Mail?secret=%1").arg(Secret);
    // -1 stands where an edit would give the record's id; the id of the new record comes back.
    const qint64 mail = m_vault->store.store(ActionAdd, -1, webRecord(QStringLiteral("Mail"), first));
    Record loaded = m_vault->store.load(RecordKind::Web, mail);
    QCOMPARE(loaded.oneTimeCode, first);

    // Account and key are both changed, so a save that stored just one of them would show in the
    // checks below.
    loaded.values[QStringLiteral("USER")] = QStringLiteral("bob");
    loaded.oneTimeCode = QStringLiteral("otpauth://totp/Mail?secret=%1&issuer=Mail").arg(Secret);
    // Fires on inserts, so the failure expected here relies on the key being written by an insert
    // even when the account already has one.
    m_vault->db.execute("CREATE TEMP TRIGGER FailKey BEFORE INSERT ON ONETIMECODE "
                        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    QVERIFY_THROWS_EXCEPTION(VaultError, m_vault->store.store(ActionEdit, mail, loaded));
    // A transaction left open after the exception would swallow later writes, or make the next
    // attempt to begin one fail.
    QVERIFY(!m_vault->db.inTransaction());
    const Record kept = m_vault->store.load(RecordKind::Web, mail);
    // The record was first saved with an empty USER; "bob" here would mean that half of the failed
    // edit was kept.
    QCOMPARE(kept.values.value(QStringLiteral("USER")).toString(), QString());
    QCOMPARE(kept.oneTimeCode, first);

    m_vault->db.execute("DROP TRIGGER FailKey");
    // An edit keeps the record's id and returns it.
    QCOMPARE(m_vault->store.store(ActionEdit, mail, loaded), mail);
    QCOMPARE(m_vault->store.load(RecordKind::Web, mail).values.value(QStringLiteral("USER")).toString(),
             QStringLiteral("bob"));
    QCOMPARE(m_vault->store.load(RecordKind::Web, mail).oneTimeCode, loaded.oneTimeCode);
    // An empty key removes it.
    loaded.oneTimeCode.clear();
    m_vault->store.store(ActionEdit, mail, loaded);
    QCOMPARE(m_vault->codes.uri(mail), QString());
}

void TstOneTimeCodeStore::importedKeyIsKeptAsTheVaultKeepsKeys_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("line");
    const QString uri = QStringLiteral("otpauth://totp/Bank:anna?secret=%1&issuer=Bank").arg(Secret);
    QTest::newRow("key URI as given") << uri << uri << "notes"
                                      << "";
    // The label of the new URI comes from the record's NAME, "Bank", and the secret is written in
    // capitals without spaces.
    QTest::newRow("bare secret") << "jbsw y3dp ehpk 3pxp" << QStringLiteral("otpauth://totp/Bank?secret=%1").arg(Secret)
                                 << "notes"
                                 << "";
    // Digits and period differ from the defaults and are written out; the algorithm is the default
    // SHA1 and is left off.
    QTest::newRow("KeePassXC's older form")
        << QStringLiteral("key=%1&step=60&size=8").arg(Secret)
        << QStringLiteral("otpauth://totp/Bank?secret=%1&digits=8&period=60").arg(Secret) << "notes"
        << "";
    // A key that cannot be used is not lost: its original text is added to the notes on a line of
    // its own, the key field is emptied, and the returned line tells the user why.
    QTest::newRow("Steam code") << QStringLiteral("steam://%1").arg(Secret) << ""
                                << QStringLiteral("notes\nTOTP: steam://%1").arg(Secret)
                                << "The one-time code of \"Bank\" was kept in its notes: Steam codes are not "
                                   "supported.";
    // KeePassXC marks a Steam code with encoder=steam, in its key URI and in the older form.
    const QString steamUri =
        QStringLiteral("otpauth://totp/Bank:anna?secret=%1&period=30&digits=5&issuer=Bank&encoder=steam").arg(Secret);
    // With digits=5 this URI also breaks the rule of 6 to 8 digits. The expected reason shows that
    // encoder=steam has to be noticed before the digits are judged.
    QTest::newRow("Steam code in a key URI") << steamUri << "" << QStringLiteral("notes\nTOTP: ") + steamUri
                                             << "The one-time code of \"Bank\" was kept in its notes: Steam codes are "
                                                "not supported.";
    const QString steamOlder = QStringLiteral("key=%1&step=30&size=5&encoder=steam").arg(Secret);
    QTest::newRow("Steam code in the older form")
        << steamOlder << "" << QStringLiteral("notes\nTOTP: ") + steamOlder
        << "The one-time code of \"Bank\" was kept in its notes: Steam codes are not supported.";
    // The reader's reason is built into the line after the colon, so a change to that wording
    // changes this text as well.
    QTest::newRow("no key at all") << "12345"
                                   << ""
                                   << "notes\nTOTP: 12345"
                                   << "The one-time code of \"Bank\" was kept in its notes: The secret is not base32: "
                                      "only the letters A to Z and the digits 2 to 7.";
    QTest::newRow("none") << ""
                          << ""
                          << "notes"
                          << "";
}

void TstOneTimeCodeStore::importedKeyIsKeptAsTheVaultKeepsKeys()
{
    QFETCH(QString, given);
    QFETCH(QString, kept);
    QFETCH(QString, notes);
    QFETCH(QString, line);
    Record record = webRecord(QStringLiteral("Bank"), given);
    record.values[QStringLiteral("COMMENT")] = QStringLiteral("notes");
    // Changes the record in place and returns the line for the user, empty when there is nothing
    // to tell. It therefore has to run before insert(), which stores the record's key together
    // with the account.
    QCOMPARE(prepareImportedOneTimeCode(record), line);
    QCOMPARE(record.oneTimeCode, kept);
    QCOMPARE(record.values.value(QStringLiteral("COMMENT")).toString(), notes);
    const qint64 id = m_vault->store.insert(record);
    QCOMPARE(m_vault->codes.uri(id), kept);
    // Read by both ways, the key store and the loaded record, which must agree.
    QCOMPARE(m_vault->store.load(RecordKind::Web, id).oneTimeCode, kept);
}

void TstOneTimeCodeStore::exportAndImportKeepEveryKeyByteForByte_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("CSV") << false;
    QTest::newRow("JSON") << true;
}

void TstOneTimeCodeStore::exportAndImportKeepEveryKeyByteForByte()
{
    QFETCH(bool, json);
    // Keys as other programs write them, with what the vault never needs to read: an image, odd spacing in the
    // label, a parameter order of their own.
    const QStringList given = {
        QStringLiteral("otpauth://totp/ACME%20Co:john.doe@email.com?secret=HXDMVJECJJWSRB3HWIZR4IFUGFTMXBOZ&issuer=ACME"
                       "%20Co&algorithm=SHA256&digits=7&period=45&image=https%3A%2F%2Fexample.com%2Fi.png"),
        QStringLiteral("otpauth://totp/x?period=60&secret=%1").arg(Secret.toLower()),
        QStringLiteral("key=%1&step=30&size=6").arg(Secret),
    };
    for (qsizetype i = 0; i < given.size(); ++i) {
        Record record = webRecord(QStringLiteral("Account %1").arg(i), given.at(i));
        // An empty line means that the key was accepted. The third key is in the older form and is
        // turned into a URI here, so later comparisons use what was stored, not what was given.
        QVERIFY(prepareImportedOneTimeCode(record).isEmpty());
        m_vault->store.insert(record);
    }
    // Goes in last, so the export also has to carry an account without a key, which stored.last()
    // checks below.
    m_vault->store.insert(webRecord(QStringLiteral("No code"), {}));
    const QList<Record> stored = m_vault->store.records(RecordKind::Web);

    // Export, import into a second vault, export again.
    QTemporaryDir otherDir;
    TestVault other(otherDir.filePath(QStringLiteral("LOCKETTE.DB3")));
    const QByteArray exported = json ? transfer::writeLocketteJson(stored, transferLayouts())
                                     : transfer::writeLocketteCsv(stored, transferLayouts());
    // Each record is a copy, because preparing it may change it.
    for (Record record : json ? transfer::readLocketteJson(exported, transferLayouts())
                              : transfer::readLocketteCsv(exported, transferLayouts())) {
        // The exported keys are URIs by now, and preparing them a second time must neither
        // complain nor rewrite them.
        QVERIFY(prepareImportedOneTimeCode(record).isEmpty());
        other.store.insert(record);
    }
    const QList<Record> imported = other.store.records(RecordKind::Web);
    QCOMPARE(imported.size(), stored.size());
    // Records are compared by position, so both vaults must return them in the same order.
    for (qsizetype i = 0; i < stored.size(); ++i) {
        // Compared as UTF-8 bytes, so even a different but equivalent encoding of the URI would
        // fail.
        QCOMPARE(imported.at(i).oneTimeCode.toUtf8(), stored.at(i).oneTimeCode.toUtf8());
        QCOMPARE(transfer::identityKey(imported.at(i)), transfer::identityKey(stored.at(i)));
    }
    // The first key keeps its image and its own parameters from the given text through to the
    // vault.
    QCOMPARE(stored.first().oneTimeCode, given.first());
    QCOMPARE(stored.last().oneTimeCode, QString());
    const QByteArray again = json ? transfer::writeLocketteJson(imported, transferLayouts())
                                  : transfer::writeLocketteCsv(imported, transferLayouts());
    // Exporting the imported records must give the same file to the byte, which also covers the
    // fields that the loop above does not compare one by one.
    QCOMPARE(again, exported);
}

QTEST_GUILESS_MAIN(TstOneTimeCodeStore)
#include "tst_onetimecodestore.moc"
