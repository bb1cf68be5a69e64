// A kind of record described at run time, here a secure note with a table of its own that a later version adds
// to the vault: the record store, the export, the import, a restore and the windows (a tab with its list, the
// record editor, the search, the copy menu) take it from its description and its table alone, as they take the
// four kinds the program has.
#include "common/apperror.h"
#include "common/testsupport.h"
#include "forms/editors/tfrmedit.h"
#include "forms/main/tfrmpasswordmain.h"
#include "records/editrules.h"
#include "records/recordidentity.h"
#include "records/recordimport.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "transfer/locketteexport.h"
#include "transfer/transferimport.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"
#include "vault/vaultrestore.h"
#include "vault/vaultschema.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Used for opening, for the backup's key and for the vault put in place by the restore, so the
// file can be opened again after each step.
const QString Key = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);

// The note's table, made where it is missing as a version after the first makes its tables.
VaultAddition noteTable()
{
    // Each statement is given as a list of its lines. IF NOT EXISTS lets them run on a vault that
    // has the table already. The table, column and index names must agree with those in noteKind,
    // whose statements use them.
    return {QStringLiteral("NOTE"),
            {},
            {},
            {{"CREATE TABLE IF NOT EXISTS NOTE (", "ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,", "NAME Char(200),",
              "TEXT Text,", "COMMENT Text)"},
             {"CREATE UNIQUE INDEX IF NOT EXISTS INDNOTE ON NOTE (NAME)"}}};
}

// A kind with a number column of its own: a meter and its reading.
VaultAddition meterTable()
{
    // READING has a number type here, and meterKind's editor row describes it as a number too.
    // There is no unique index, and meterKind names none.
    return {QStringLiteral("METER"),
            {},
            {},
            {{"CREATE TABLE IF NOT EXISTS METER (", "ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,", "NAME Char(200),",
              "READING DOUBLE PRECISION,", "COMMENT Text)"}}};
}

RecordKindInfo meterKind()
{
    // The kind itself is not set here: registerRecordKind hands it out. The columns appear in the
    // SQL, the placeholders, the list, the text, the editor and the file layout, so a renamed
    // column has to be changed in all of these and in meterTable.
    RecordKindInfo info;
    info.table = QStringLiteral("METER");
    info.noun = QStringLiteral("Meter");
    info.editorForm = EditorForm::Record;
    info.listStatement = QStringLiteral("select * from METER order by NAME");
    info.picture = QStringLiteral("web256");
    info.itemHeight = 40;
    info.listLines = {{"Name: ", "NAME"}};
    info.textStatement = QStringLiteral("select * from METER where ID = :ID");
    info.textHeading = QStringLiteral("Meter Item: ");
    info.textLines = {{"Name: ", "NAME"}, {"Reading: ", "READING"}, {"Notes: ", "COMMENT"}};
    // The order of these rows is the order of the values given to recordFromRows: {"Gas",
    // "1234.5", ""} is name, reading and notes. EditorValue::Number makes the store keep a number
    // where the other rows keep text.
    info.editorRows = {
        {"Name:", "NAME", 200, CharacterFilter::Any, EditorValue::Text, "Enter Name!", EditorHint::None},
        {"Reading:", "READING", 30, CharacterFilter::Amount, EditorValue::Number, {}, EditorHint::None},
        {"Notes:", "COMMENT", 0, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None},
    };
    info.loadStatement = QStringLiteral("select * from METER where ID = :ID");
    // The placeholders have the names of the columns, and a record's values are looked up by the
    // same names. The ID is missing here because the table numbers its rows itself.
    info.insertStatement = {"insert into METER (NAME, READING, COMMENT)", "values (:NAME, :READING, :COMMENT)"};
    info.updateStatement = {"update METER set NAME = :NAME, READING = :READING, COMMENT = :COMMENT", "where ID = :ID"};
    info.deleteStatements = {"delete from METER where ID = :ID"};
    info.copyColumns = {{"NAME", "Name", CopyKey::Main}};
    info.word = QStringLiteral("meter");
    info.tab = {"Meter", "TabMeter", "ListBoxMeter", "Meters"};
    // READING gives no second name, and the JSON export writes it under the column's own name,
    // which the number test looks for.
    info.columns = {{"NAME", "name"}, {"READING"}, {"COMMENT", "notes"}};
    return info;
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file. It is closed when
    // the local QFile goes out of scope.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

RecordKindInfo noteKind()
{
    // Like meterKind, with more of the description in use: a unique index against duplicates, a
    // secret column and an entry for the copy menu. The kind is again left for the registration to
    // set.
    RecordKindInfo info;
    info.table = QStringLiteral("NOTE");
    info.noun = QStringLiteral("Secure Note");
    info.editorForm = EditorForm::Record;
    // The order by NAME is what puts Alarm before Wifi in the tests, whichever was stored first.
    info.listStatement = QStringLiteral("select * from NOTE order by NAME");
    info.picture = QStringLiteral("web256");
    info.itemHeight = 40;
    // The list entries of the store hold the bare values, such as "Wifi" and "correct horse"; the
    // window's list shows them with these labels in front.
    info.listLines = {{"Name: ", "NAME"}, {"Text: ", "TEXT"}};
    info.textStatement = QStringLiteral("select * from NOTE where ID = :ID");
    info.textHeading = QStringLiteral("Note Item: ");
    info.textLines = {{"Name: ", "NAME"}, {"Text: ", "TEXT"}, {"Notes: ", "COMMENT"}};
    // The editor has fixed places for its fields, and the rows do not fill them without gaps: Text
    // takes the place a web record uses for its address, and Notes goes to the notes field at the
    // end.
    info.editorRows = {
        {"Name:", "NAME", 200, CharacterFilter::Any, EditorValue::Text, "Enter Name!", EditorHint::None},
        {"Text:", "TEXT", 0, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None},
        {"Notes:", "COMMENT", 0, CharacterFilter::Any, EditorValue::Text, {}, EditorHint::None},
    };
    info.loadStatement = QStringLiteral("select * from NOTE where ID = :ID");
    info.insertStatement = {"insert into NOTE (NAME, TEXT, COMMENT)", "values (:NAME, :TEXT, :COMMENT)"};
    info.updateStatement = {"update NOTE set NAME = :NAME, TEXT = :TEXT, COMMENT = :COMMENT", "where ID = :ID"};
    info.deleteStatements = {"delete from NOTE where ID = :ID"};
    // The name of the index made in noteTable, over the same column. The two have to be changed
    // together.
    info.duplicateIndex = QStringLiteral("INDNOTE");
    info.duplicateColumns = {"NAME"};
    info.secretColumns = {"TEXT"};
    // The single entry here gives the copy menu its single action, "Copy Text", and CopyKey::Main
    // finds the same column.
    info.copyColumns = {{"TEXT", "Text", CopyKey::Main}};
    // The word stands for the kind wherever it is written as text, as in the lookup of a record's
    // identity.
    info.word = QStringLiteral("note");
    // Holds the caption of the tab and the object names of the tab and its list, by which the
    // window test finds them.
    info.tab = {"Note", "TabNote", "ListBoxNote", "Secure notes"};
    info.columns = {{"NAME", "name"}, {"TEXT"}, {"COMMENT", "notes"}};
    return info;
}

} // namespace

// The two kinds are registered once and stay for the whole run, so each test here sees six kinds.
// Each row gets a new vault from init. The window test works through the forms' own store and not
// through m_store.
class TstRecordKindRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void registeredKindIsAddedAndListed();
    void registeredKindTravelsThroughExportAndImport_data();
    void registeredKindTravelsThroughExportAndImport();
    void registeredKindIsRestored_data();
    void registeredKindIsRestored();
    void registeredNumberColumnIsStoredShownAndCarriedAsANumber();
    void registeredKindHasATabAListAnEditorAndASearch();

private:
    void emptyVault();
    void openEmptyVault();
    QString vaultFile() const { return m_dir->filePath(QString::fromLatin1(VaultFileName)); }
    QStringList noteNames();

    // Web is a placeholder until initTestCase puts in the kinds that the registration returns.
    RecordKind m_note = RecordKind::Web;
    RecordKind m_meter = RecordKind::Web;
    // Kept alive for the whole run, since each vault opened in between needs the NOTE and METER
    // tables.
    std::unique_ptr<LaterVaultAdditionsForTests> m_noteTable;
    // Declared before the connection, the query and the store, and so destroyed after them, when
    // the vault file is no longer in use.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VaultConnection> m_db;
    std::unique_ptr<VaultQuery> m_query;
    std::unique_ptr<RecordStore> m_store;
};

void TstRecordKindRegistry::initTestCase()
{
    // The tables are announced before the kinds and before init opens the first vault, so no store
    // meets a kind whose table is missing.
    m_noteTable = std::make_unique<LaterVaultAdditionsForTests>(std::vector<VaultAddition>{noteTable(), meterTable()});
    m_note = registerRecordKind(noteKind());
    // The description did not name its kind, so this shows that the registration filled it in.
    QCOMPARE(recordKindInfo(m_note).kind, m_note);
    QCOMPARE(recordKinds().back(), m_note);
    RecordKind named = RecordKind::Web;
    // The kind's word is "note", so the lookup has to disregard case.
    QVERIFY(recordKindFromWord(QStringLiteral("Note"), &named));
    QCOMPARE(named, m_note);
    // Registered after the checks above, because recordKinds().back() is the meter from here on.
    m_meter = registerRecordKind(meterKind());
}

void TstRecordKindRegistry::cleanupTestCase()
{
    m_noteTable.reset();
}

void TstRecordKindRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<VaultConnection>();
    m_query = std::make_unique<VaultQuery>(*m_db);
    m_store = std::make_unique<RecordStore>(*m_db, *m_query);
    QCOMPARE(openVault(*m_db, *m_query, vaultFile(), Key), QStringLiteral("OK"));
}

void TstRecordKindRegistry::cleanup()
{
    // The store and the query refer to the connection and go first; the directory goes last, once
    // the connection to the file in it is gone.
    m_store.reset();
    m_query.reset();
    m_db.reset();
    m_dir.reset();
}

void TstRecordKindRegistry::emptyVault()
{
    // Goes through the store for each kind, the registered ones included, so the records are
    // removed as a user would remove them and not by clearing tables.
    for (RecordKind kind : recordKinds()) {
        for (const RecordListEntry& entry : m_store->list(kind))
            m_store->remove(kind, entry.id);
    }
}

// Another vault, new and empty. (Records removed from this one would stay removed: an import does not bring
// back a record removed after its version in the file was made.)
void TstRecordKindRegistry::openEmptyVault()
{
    // The old store and query must be gone before the assignment below destroys the connection
    // they refer to.
    m_store.reset();
    m_query.reset();
    m_db = std::make_unique<VaultConnection>();
    m_query = std::make_unique<VaultQuery>(*m_db);
    m_store = std::make_unique<RecordStore>(*m_db, *m_query);
    // A second file in the same directory. The first vault stays as it is, and cleanup removes
    // both with the directory.
    QCOMPARE(openVault(*m_db, *m_query, m_dir->filePath(QStringLiteral("EMPTY.DB3")), Key), QStringLiteral("OK"));
}

void TstRecordKindRegistry::registeredKindIsAddedAndListed()
{
    const QStringList wifi{"Wifi", "correct horse", "at home"};
    const qint64 id = m_store->store(ActionAdd, -1, recordFromRows(m_note, wifi));
    // Stored second but listed first, by its name. That is why the entry at index 1 below has the
    // id of the note stored before it.
    m_store->store(ActionAdd, -1, recordFromRows(m_note, {"Alarm", "1234", ""}));
    // It has an identity like any record, by its kind's word.
    QVERIFY(recordIdentity(*m_query, recordKindInfo(m_note).word, id));

    const std::vector<RecordListEntry> entries = m_store->list(m_note);
    QCOMPARE(entries.size(), std::size_t(2));
    // Name and text alone: the notes are not among the kind's list lines, and the labels are left
    // to the window.
    QCOMPARE(entries[0].lines, QStringList({"Alarm", "1234"}));
    QCOMPARE(entries[1].id, id);
    QCOMPARE(entries[1].lines, QStringList({"Wifi", "correct horse"}));
    QCOMPARE(m_store->load(m_note, id).values.value("TEXT"), QVariant(QStringLiteral("correct horse")));
    QCOMPARE(m_store->columnText(m_note, id, copyColumnFor(m_note, CopyKey::Main)->column),
             QStringLiteral("correct horse"));
    // The notes went into their own table and none of them shows up as a web record.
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
    // The line break in the notes makes the CSV case harder: it must come back as part of the
    // value and must not start a new record.
    m_store->store(ActionAdd, -1, recordFromRows(m_note, {"Wifi", "correct horse", "line one\nline two"}));
    // A record of a built-in kind travels in the same file, to show that the two do not disturb
    // each other. Its remaining rows are simply not given.
    m_store->store(ActionAdd, -1, recordFromRows(RecordKind::Web, {"Mail", "https://mail.example"}));
    QList<Record> exported;
    // Collected in the order of the kinds, with web before the note. There are no meters in this
    // vault, so exported.last() is the note although the meter is the last kind.
    for (RecordKind kind : recordKinds())
        exported += m_store->records(kind);
    // Made from the registered kinds, so the layout of the note is in it without anything written
    // for it in the export or the import. The writer and the reader get the same layouts.
    const transfer::KindLayouts kinds = transferLayouts();
    const QByteArray file =
        csv ? transfer::writeLocketteCsv(exported, kinds) : transfer::writeLocketteJson(exported, kinds);

    openEmptyVault();
    const transfer::ImportResult read = transfer::readImport(file, kinds);
    // The reader is given no file name and no format, so it has to recognise the file by its
    // content.
    QCOMPARE(read.format, transfer::Format::Lockette);
    const RecordImportOutcome outcome = importRecords(*m_store, read.records, false);
    QCOMPARE(outcome.added.value(m_note), 1);
    QCOMPARE(outcome.added.value(RecordKind::Web), 1);
    const QList<Record> notes = m_store->records(m_note);
    QCOMPARE(notes.size(), 1);
    // Equal keys say that the values survived the journey; the next line checks the identity
    // separately.
    QCOMPARE(transfer::identityKey(notes.first()), transfer::identityKey(exported.last()));
    QCOMPARE(notes.first().identity, exported.last().identity);

    // The same file again: the note is the stored one.
    const RecordImportOutcome again = importRecords(*m_store, read.records, false);
    QCOMPARE(again.added.value(m_note), 0);
    // Same identity and same time: the stored note is as new as the file's, so it is left as it
    // is.
    QCOMPARE(again.skipped.value(m_note), 1);
}

QStringList TstRecordKindRegistry::noteNames()
{
    QStringList names;
    for (const RecordListEntry& entry : m_store->list(m_note))
        names << entry.lines.value(0);
    return names;
}

void TstRecordKindRegistry::registeredKindIsRestored_data()
{
    QTest::addColumn<bool>("backupHasNotes");
    QTest::newRow("backup holding notes") << true;
    QTest::newRow("backup from before notes") << false;
}

// A backup holding notes brings them back; one made before the note's table existed restores with the table
// made and empty, and takes notes afterwards. What the vault held between backup and restore is gone.
void TstRecordKindRegistry::registeredKindIsRestored()
{
    QFETCH(bool, backupHasNotes);
    const QStringList wifi{"Wifi", "correct horse", "at home"};
    if (backupHasNotes) {
        m_store->store(ActionAdd, -1, recordFromRows(m_note, wifi));
    } else {
        // Opening the vault in init already made the table, so it is dropped again to get a vault
        // from the time before notes.
        m_db->execute("DROP TABLE NOTE");
    }
    // Stored in both rows of the data, so the restore can be seen to bring back a built-in kind
    // even where the backup knows no notes.
    m_store->store(ActionAdd, -1, recordFromRows(RecordKind::Web, {"Mail", "https://mail.example"}));
    // Closed before the copy, so that the backup is a complete file.
    m_db->close();
    const QString backup = m_dir->filePath(QStringLiteral("backup.DB3"));
    QVERIFY(QFile::copy(vaultFile(), backup));

    // After the backup: the start-up makes the note table where it was missing, and the vault changes.
    QCOMPARE(openVault(*m_db, *m_query, vaultFile(), Key), QStringLiteral("OK"));
    // Takes out what the backup holds, so that whatever is found after the restore must have come
    // from the backup. The note added next is there to be lost.
    emptyVault();
    m_store->store(ActionAdd, -1, recordFromRows(m_note, {"Later", "written after the backup", ""}));
    QCOMPARE(noteNames(), QStringList({"Later"}));

    // Makes the content of the restored vault without touching the one in use, which replaceVault
    // exchanges afterwards.
    const PreparedVault prepared =
        prepareRestoredVault(backup, fileContent(backup), m_dir->path(), ChosenFileKeys{Key, {}, {}});
    // The connection must let go of the file before it is replaced.
    m_db->close();
    replaceVault(vaultFile(), prepared.content, Key);

    // What the user meets next: the vault opened again, as a later start or the command line opens it.
    openExistingVault(*m_db, *m_query, vaultFile(), Key);
    // "Later" must be missing in both cases. From the older backup the list comes back empty
    // instead of failing, which shows that the table was made.
    QCOMPARE(noteNames(), backupHasNotes ? QStringList({"Wifi"}) : QStringList());
    QCOMPARE(m_store->list(RecordKind::Web).size(), std::size_t(1));
    if (backupHasNotes) {
        const qint64 id = m_store->list(m_note).front().id;
        // rowsOfRecord turns the record back into the rows recordFromRows took, so all three
        // values are compared at once.
        QCOMPARE(rowsOfRecord(m_note, m_store->load(m_note, id)), wifi);
    }
    // The restored table has to take new notes too, also where it was made during the restore.
    m_store->store(ActionAdd, -1, recordFromRows(m_note, {"Alarm", "1234", ""}));
    QCOMPARE(noteNames(), backupHasNotes ? QStringList({"Alarm", "Wifi"}) : QStringList({"Alarm"}));
    // The restored table has its unique index: a second note of the same name is refused.
    QVERIFY_THROWS_EXCEPTION(AppError, m_store->store(ActionAdd, -1, recordFromRows(m_note, {"Alarm", "5678", ""})));
}

// The kind's description alone says that READING holds a number: the store keeps a double (text that is no
// number as 0), the record's text shows it in the user's number format, the export carries it as a number and
// reads it back.
void TstRecordKindRegistry::registeredNumberColumnIsStoredShownAndCarriedAsANumber()
{
    const qint64 id = m_store->store(ActionAdd, -1, recordFromRows(m_meter, {"Gas", "1234.5", ""}));
    // "a lot" is no number, so the reading is stored as 0 and the record is not refused.
    m_store->store(ActionAdd, -1, recordFromRows(m_meter, {"Water", "a lot", ""}));
    const Record gas = m_store->load(m_meter, id);
    QCOMPARE(gas.values.value("READING").typeId(), int(QMetaType::Double));
    QCOMPARE(gas.values.value("READING").toDouble(), 1234.5);
    QCOMPARE(m_store->records(m_meter).last().values.value("READING"), QVariant(0.0));
    // The last argument is the decimal separator, so 1234.5 is shown as 1234,5. It affects the
    // shown text alone; the stored value stays a double.
    QVERIFY(m_store->text(m_meter, id, false, QStringLiteral(",")).contains(QStringLiteral("Reading: 1234,5")));

    const transfer::KindLayouts kinds = transferLayouts();
    const QList<Record> meters = m_store->records(m_meter);
    // Read with Qt's own parser and not with the import, so that a mistake shared by writer and
    // reader cannot hide. Gas comes before Water by name and is therefore element 0.
    const QJsonDocument json = QJsonDocument::fromJson(transfer::writeLocketteJson(meters, kinds));
    const QJsonValue reading = json.object().value("records").toArray().at(0).toObject().value("READING");
    QVERIFY(reading.isDouble());
    QCOMPARE(reading.toDouble(), 1234.5);
    // Both formats must give back both records with equal keys, including the reading of 0 that
    // came from text.
    for (const QByteArray& file :
         {transfer::writeLocketteCsv(meters, kinds), transfer::writeLocketteJson(meters, kinds)}) {
        const QList<Record> read = transfer::readImport(file, kinds).records;
        QCOMPARE(read.size(), 2);
        QCOMPARE(transfer::identityKey(read.first()), transfer::identityKey(meters.first()));
        QCOMPARE(transfer::identityKey(read.last()), transfer::identityKey(meters.last()));
    }
}

// The main window makes the kind's tab and list, its Ctrl+digit and its copy menu from the description; Add opens
// the record editor on the kind's own rows alone, and the search finds what was saved.
void TstRecordKindRegistry::registeredKindHasATabAListAnEditorAndASearch()
{
    FormsFixture forms;
    mainWindow()->show();
    mainWindow()->activateWindow();
    // Without an active window there is no focus widget, and the check of the focus below would
    // fail.
    QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
    auto* tabs = control<QTabWidget>(mainWindow(), "TabControl1");
    // The tab is found by its widget, so the test does not depend on a fixed position.
    const int tab = tabs->indexOf(control<QWidget>(mainWindow(), "TabNote"));
    QCOMPARE(tabs->tabText(tab), QStringLiteral("Note"));
    QCOMPARE(tabs->count(), int(recordKinds().size()));
    // The digit follows from the position: a tab at index 4 has Ctrl+5. The key is sent to the
    // search field to show that the shortcut works while the user is typing there and that the
    // focus then moves to the list.
    QTest::keyClick(control<QLineEdit>(mainWindow(), "EFilter"), Qt::Key(Qt::Key_1 + tab), Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), tab);
    QCOMPARE(mainWindow()->activeKind(), m_note);
    QCOMPARE(QApplication::focusWidget(), control<QWidget>(mainWindow(), "ListBoxNote"));

    QTest::mouseClick(control<QToolButton>(mainWindow(), "SBAdd"), Qt::LeftButton);
    QTRY_VERIFY(recordEditor()->isVisible());
    QCOMPARE(recordEditor()->windowTitle(), QStringLiteral("Add Secure Note"));
    QStringList labels;
    // The names of the editor's seven fixed label places. A note must show three of them with its
    // own captions and hide the others.
    for (const char* name : {"LName", "LURL", "LEmail", "LUser", "LPass", "LConfirmPas", "LNotes"}) {
        if (control<QLabel>(recordEditor(), name)->isVisible())
            labels << control<QLabel>(recordEditor(), name)->text();
    }
    QCOMPARE(labels, QStringList({"Name:", "Text:", "Notes:"}));
    QVERIFY(!recordEditor()->fieldWidget(EditField::Email)->isVisible());
    QTest::keyClicks(recordEditor()->fieldWidget(EditField::Name), QStringLiteral("Wifi"));
    // The second row of the kind, Text, uses the field that other kinds use for an address, a card
    // type or an IBAN.
    QTest::keyClicks(recordEditor()->fieldWidget(EditField::UrlCardTypeOrIban), QStringLiteral("correct horse"));
    typeAtEnd(qobject_cast<QPlainTextEdit*>(recordEditor()->fieldWidget(EditField::Notes)), QStringLiteral("at home"));
    QTest::mouseClick(control<QToolButton>(recordEditor(), "SpeedButton1"), Qt::LeftButton);
    // The editor closes once the record is saved. If it stayed open with a complaint, the test
    // would stop here.
    QTRY_VERIFY(!recordEditor()->isVisible());
    QVERIFY(!findMessageBox(0));
    // value(0) gives an empty record if nothing was saved, so the comparisons fail and the test
    // does not crash.
    const Record saved = recordStore().records(m_note).value(0);
    QCOMPARE(saved.values.value("TEXT").toString(), QStringLiteral("correct horse"));
    QCOMPARE(saved.values.value("COMMENT").toString(), QStringLiteral("at home"));

    const ShownList notes("ListBoxNote");
    QCOMPARE(notes.texts(), QStringList({"Name: Wifi\nText: correct horse"}));
    // Nothing is selected yet, so the selection found below is the work of the search.
    QVERIFY(!notes.hasSelection());
    // Upper case against the stored "correct horse", and a word from the text and not from the
    // name: the search has to disregard case and look beyond the name.
    control<QLineEdit>(mainWindow(), "EFilter")->setText(QStringLiteral("HORSE"));
    QTest::mouseClick(control<QPushButton>(mainWindow(), "BSearch"), Qt::LeftButton);
    QCOMPARE(notes.selectedText(), QStringLiteral("Name: Wifi\nText: correct horse"));
    QCOMPARE(mainWindow()->selectedRecordId(), notes.id(0));

    // Built without a parent, so the test owns the menu and has to delete it.
    std::unique_ptr<QMenu> menu(mainWindow()->buildCopyMenu(m_note, nullptr));
    QStringList copies;
    for (const QAction* action : menu->actions())
        copies << action->text();
    QCOMPARE(copies, QStringList({"Copy Text"}));
}

// The window test needs widgets, so this program runs with a full QApplication.
QTEST_MAIN(TstRecordKindRegistry)
#include "tst_recordkindregistry.moc"
