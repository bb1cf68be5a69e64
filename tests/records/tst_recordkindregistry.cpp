// A kind of record described at run time, here a secure note with a table of its own: the record store, the
// export and the import take it from its description alone, as they take the four kinds the program has.
#include "records/editrules.h"
#include "records/recordimport.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "transfer/locketteexport.h"
#include "transfer/transferimport.h"
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

RecordKindInfo noteKind()
{
    RecordKindInfo info;
    info.table = QStringLiteral("NOTE");
    info.noun = QStringLiteral("Secure Note");
    info.editorForm = EditorForm::Record;
    info.listStatement = QStringLiteral("select * from NOTE order by NAME");
    info.picture = QStringLiteral("web256");
    info.itemHeight = 40;
    info.listLines = {{"Name: ", "NAME"}, {"Text: ", "TEXT"}};
    info.textStatement = QStringLiteral("select * from NOTE where ID = :ID");
    info.textHeading = QStringLiteral("Note Item: ");
    info.textLines = {{"Name: ", "NAME"}, {"Text: ", "TEXT"}, {"Notes: ", "COMMENT"}};
    info.editorRows = {
        {"Name:", "NAME", 200, CharacterFilter::Any, EditorValue::Text, "Enter Name!", EditorHint::None},
        {"Text:", "TEXT", 0, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None},
        {"Notes:", "COMMENT", 0, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None},
    };
    info.loadStatement = QStringLiteral("select * from NOTE where ID = :ID");
    info.insertStatement = {"insert into NOTE (NAME, TEXT, COMMENT)", "values (:NAME, :TEXT, :COMMENT)"};
    info.updateStatement = {"update NOTE set NAME = :NAME, TEXT = :TEXT, COMMENT = :COMMENT", "where ID = :ID"};
    info.deleteStatements = {"delete from NOTE where ID = :ID"};
    info.duplicateIndex = QStringLiteral("INDNOTE");
    info.duplicateColumns = {"NAME"};
    info.secretColumns = {"TEXT"};
    info.copyColumns = {{"TEXT", "Text", CopyKey::Main}};
    info.word = QStringLiteral("note");
    info.columns = {{"NAME", "name"}, {"TEXT"}, {"COMMENT", "notes"}};
    return info;
}

} // namespace

class TstRecordKindRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void registeredKindIsAddedAndListed();
    void registeredKindTravelsThroughExportAndImport_data();
    void registeredKindTravelsThroughExportAndImport();

private:
    void emptyVault();

    RecordKind m_note = RecordKind::Web;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VaultConnection> m_db;
    std::unique_ptr<VaultQuery> m_query;
    std::unique_ptr<RecordStore> m_store;
};

void TstRecordKindRegistry::initTestCase()
{
    m_note = registerRecordKind(noteKind());
    QCOMPARE(recordKindInfo(m_note).kind, m_note);
    QCOMPARE(recordKinds().back(), m_note);
    RecordKind named = RecordKind::Web;
    QVERIFY(recordKindFromWord(QStringLiteral("Note"), &named));
    QCOMPARE(named, m_note);
}

void TstRecordKindRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<VaultConnection>();
    m_query = std::make_unique<VaultQuery>(*m_db);
    m_store = std::make_unique<RecordStore>(*m_db, *m_query);
    m_db->setDatabase(m_dir->filePath(QStringLiteral("LOCKETTE.DB3")));
    m_db->execute("PRAGMA synchronous = OFF");
    makeMissingSchema(*m_query);
    m_db->execute("CREATE TABLE NOTE (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME Char(200), TEXT Text, COMMENT Text)");
    m_db->execute("CREATE UNIQUE INDEX INDNOTE ON NOTE (NAME)");
}

void TstRecordKindRegistry::cleanup()
{
    m_store.reset();
    m_query.reset();
    m_db.reset();
    m_dir.reset();
}

void TstRecordKindRegistry::emptyVault()
{
    for (RecordKind kind : recordKinds()) {
        for (const RecordListEntry& entry : m_store->list(kind))
            m_store->remove(kind, entry.id);
    }
}

void TstRecordKindRegistry::registeredKindIsAddedAndListed()
{
    const EditValues wifi{"Wifi", "correct horse", "at home"};
    const qint64 id = m_store->storeEditValues(m_note, ActionAdd, -1, wifi, QStringLiteral("."));
    m_store->storeEditValues(m_note, ActionAdd, -1, EditValues{"Alarm", "1234", ""}, QStringLiteral("."));

    const std::vector<RecordListEntry> entries = m_store->list(m_note);
    QCOMPARE(entries.size(), std::size_t(2));
    QCOMPARE(entries[0].lines, QStringList({"Alarm", "1234"}));
    QCOMPARE(entries[1].id, id);
    QCOMPARE(entries[1].lines, QStringList({"Wifi", "correct horse"}));
    QCOMPARE(m_store->loadEditValues(m_note, id, QStringLiteral("."))[1], QStringLiteral("correct horse"));
    QCOMPARE(m_store->columnText(m_note, id, copyColumnFor(m_note, CopyKey::Main)->column),
             QStringLiteral("correct horse"));
    QVERIFY(m_store->list(RecordKind::Web).empty());
}

void TstRecordKindRegistry::registeredKindTravelsThroughExportAndImport_data()
{
    QTest::addColumn<bool>("csv");
    QTest::newRow("csv") << true;
    QTest::newRow("json") << false;
}

void TstRecordKindRegistry::registeredKindTravelsThroughExportAndImport()
{
    QFETCH(bool, csv);
    m_store->storeEditValues(m_note, ActionAdd, -1, EditValues{"Wifi", "correct horse", "line one\nline two"},
                             QStringLiteral("."));
    m_store->storeEditValues(RecordKind::Web, ActionAdd, -1, EditValues{"Mail", "https://mail.example"},
                             QStringLiteral("."));
    QList<transfer::Record> exported;
    for (RecordKind kind : recordKinds())
        exported += m_store->records(kind);
    const transfer::KindLayouts kinds = transferLayouts();
    const QByteArray file =
        csv ? transfer::writeLocketteCsv(exported, kinds) : transfer::writeLocketteJson(exported, kinds);

    emptyVault();
    const transfer::ImportResult read = transfer::readImport(file, kinds);
    QCOMPARE(read.format, transfer::Format::Lockette);
    const RecordImportOutcome outcome = importRecords(*m_store, read.records, false);
    QCOMPARE(outcome.added.value(m_note), 1);
    QCOMPARE(outcome.added.value(RecordKind::Web), 1);
    const QList<transfer::Record> notes = m_store->records(m_note);
    QCOMPARE(notes.size(), 1);
    QCOMPARE(transfer::identityKey(notes.first()), transfer::identityKey(exported.last()));

    // The same file again: the note is the stored one.
    const RecordImportOutcome again = importRecords(*m_store, read.records, false);
    QCOMPARE(again.added.value(m_note), 0);
    QCOMPARE(again.skipped.value(m_note), 1);
}

QTEST_GUILESS_MAIN(TstRecordKindRegistry)
#include "tst_recordkindregistry.moc"
