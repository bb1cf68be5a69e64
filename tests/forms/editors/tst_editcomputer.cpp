// The computer editor: its grids, and what add, edit and copy leave in the vault.
#include "common/testsupport.h"

#include "forms/editors/tfrmeditcomputer.h"
#include "forms/main/tfrmpasswordmain.h"
#include "platform/listitems.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using Rows = QList<QStringList>;

namespace {

// The letter after the n is U+043E, a Cyrillic letter that looks like a Latin o. The comparison
// works on code points, so retyping the text with a plain o makes it fail.
const QString NothingEntered = QStringLiteral("You did n\u043Et enter anything!");

// Finds a control below the computer editor by object name and type together, so a right name with
// a wrong T counts as missing. A missing control ends the whole test program with its name in the
// log, which is why callers use the result without a null check.
template <class T> T* child(const char* name)
{
    T* widget = computerEditor()->findChild<T*>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// Looks for a multi-line field first and falls back to a line edit, so tests use one call for
// both. The text replaces the whole content at once and sends no key events; tests that need real
// keystrokes use typeAtEnd or QTest::keyClick.
void type(const char* name, const QString& text)
{
    if (auto* memo = computerEditor()->findChild<QPlainTextEdit*>(QLatin1String(name)))
        memo->setPlainText(text);
    else
        child<QLineEdit>(name)->setText(text);
}

// QPlainTextEdit::toPlainText returns line separators as newlines and no-break spaces as blanks.
// This helper therefore can't tell whether such characters were kept, and the test for stored
// notes reads the vault instead.
QString text(const char* name)
{
    if (auto* memo = computerEditor()->findChild<QPlainTextEdit*>(QLatin1String(name)))
        return memo->toPlainText();
    return child<QLineEdit>(name)->text();
}

// The lookup by QAbstractButton covers tool buttons and push buttons alike. Tests answer a message
// box only after this call has returned, so they depend on the clicked handler not waiting for the
// answer.
void click(const char* name)
{
    child<QAbstractButton>(name)->click();
}

QTableWidget* gridIP()
{
    return child<QTableWidget>("GridIP");
}

QTableWidget* gridWeb()
{
    return child<QTableWidget>("GridWeb");
}

// A cell without an item reads as empty text, so a comparison doesn't depend on whether the editor
// creates items for empty values.
Rows gridRows(QTableWidget* grid)
{
    Rows rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            cells.append(grid->item(r, c) ? grid->item(r, c)->text() : QString());
        rows.append(cells);
    }
    return rows;
}

// Writes all four fields, the defaulted ones too, so nothing left from an earlier row slips in.
// Confirming appends only while the grid has no current row; with a row picked, the same call
// would replace that row.
void addAddress(const QString& name, const QString& ip, const QString& mac = {}, const QString& notes = {})
{
    type("EdNameIP", name);
    type("EdIP", ip);
    type("EdMAC", mac);
    type("EdNotesIP", notes);
    click("ConfPCIP");
}

void addAccount(const QString& name, const QString& user, const QString& pass)
{
    type("EdNamePCWEB", name);
    type("EDURLPC", QStringLiteral("https://") + name);
    type("EdUser", user);
    type("EdPass", pass);
    type("EdConfirmPass", pass);
    type("EdNotesWeb", QString());
    click("ConfPCWeb");
}

// Runs a select on the shared vault query and copies the result out as text. The statement must
// name its columns c0 to c4. A negative id means that the statement has no :ID parameter.
Rows vaultRows(const QString& sql, qint64 id = -1)
{
    VaultQuery& query = vaultQuery();
    query.close();
    query.setSql(sql);
    if (id >= 0)
        query.setInt(QStringLiteral("ID"), id);
    query.open();
    Rows rows;
    while (!query.eof()) {
        QStringList row;
        // The five names are fixed, so a statement with fewer values has to pad: the counting ones
        // select count(*) as c0 and then 0 as c1 to c4.
        for (const char* column : {"c0", "c1", "c2", "c3", "c4"}) {
            // NULL gets a marker of its own, because the tests must tell a NULL column from one
            // that holds empty text.
            if (query.fieldIsNull(QLatin1String(column)))
                row.append(QStringLiteral("<null>"));
            else
                row.append(query.fieldText(QLatin1String(column)));
        }
        rows.append(row);
        query.next();
    }
    // The query object is shared by the helpers here, so it is closed once the rows are copied.
    query.close();
    return rows;
}

// Ordering by ID puts the highest ID last. storeComputer and the notes test rely on this when they
// take last() as the computer they have just inserted.
Rows computers()
{
    return vaultRows(QStringLiteral("select ID as c0, NAME as c1, HOST as c2, OS as c3, COMMENT as c4 from PCOMPUTER "
                                    "order by ID"));
}

// Rows come in ID order, which lets a test compare them with the order in the grid. RID is part of
// each row, so address rows of two different computers never compare equal.
Rows addressesOf(qint64 id)
{
    return vaultRows(QStringLiteral("select NAME as c0, IP as c1, MAC as c2, COMMENT as c3, RID as c4 from COMPUTERIP "
                                    "where RID = :ID order by ID"),
                     id);
}

// RID only filters here and isn't returned. That lets the copy test compare the accounts of the
// copy directly with those of the original.
Rows accountsOf(qint64 id)
{
    return vaultRows(QStringLiteral("select NAME as c0, URL as c1, user as c2, pass as c3, COMMENT as c4 from "
                                    "COMPUTERPASSWORD where RID = :ID order by ID"),
                     id);
}

// Binds the values as text to :p0, :p1 and so on by position, so the placeholders must be numbered
// from 0 without gaps. Going straight to the vault bypasses the editor and the list, which see
// such a row only after a reload.
void run(const QString& sql, const QStringList& values)
{
    VaultQuery& query = vaultQuery();
    query.close();
    query.setSql(sql);
    for (int i = 0; i < values.size(); ++i)
        query.setText(QStringLiteral("p%1").arg(i), values.at(i));
    query.execute();
}

// A stored computer with two addresses and one account; answers its ID.
qint64 storeComputer(const QString& name, const QString& host)
{
    // Each hardware column gets a different text, so a field filled from the wrong column shows up
    // as a wrong value, as in the check of EdHDD.
    run(QStringLiteral("insert into PCOMPUTER (NAME, HOST, MB, CPU, RAM, VGA, VGA2, SSD, HDD, OS, COMMENT) values "
                       "(:p0, :p1, 'mb', 'cpu', 'ram', 'vga', 'vga2', 'ssd', 'hdd', 'os', 'notes')"),
        {name, host});
    const qint64 id = computers().last().at(0).toLongLong();
    const QString rid = QString::number(id);
    // Both addresses carry the same name, "alpha lan" for "alpha", and differ only in IP. Editing
    // must keep them as two rows.
    for (const QString& ip : {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")})
        run(QStringLiteral("insert into COMPUTERIP (RID, NAME, IP, MAC, COMMENT) values (:p0, :p1, :p2, '', '')"),
            {rid, name + QStringLiteral(" lan"), ip});
    run(QStringLiteral("insert into COMPUTERPASSWORD (RID, NAME, URL, user, pass, COMMENT) values "
                       "(:p0, :p1, '', 'admin', 'secret', '')"),
        {rid, name + QStringLiteral(" login")});
    return id;
}

// Opens the editor by way of the main window's list. The window titles checked below show the
// actions: 1 adds, 2 edits and 4 copies. The QVERIFY at the end leaves only this helper when it
// fails; the calling test records the failure but runs on.
void openEditor(int whatAction, qint64 selectedId = -1)
{
    mainWindow()->findChild<QTabWidget*>(QStringLiteral("TabControl1"))->setCurrentIndex(int(RecordKind::Computer));
    // Tests insert records by SQL, so the list has to be reloaded before the new ID can be
    // selected in it.
    mainWindow()->reloadList(RecordKind::Computer);
    ShownList(RecordKind::Computer).select(selectedId);
    // The ID comes from the list's selection and not from the parameter, so a selection that
    // didn't work also shows up in the tests.
    computerEditor()->open(RecordKind::Computer, whatAction, mainWindow()->selectedRecordId());
    QVERIFY(QTest::qWaitForWindowExposed(computerEditor()));
}

QWidget* activeTab()
{
    return child<QTabWidget>("TabControlPC")->currentWidget();
}

} // namespace

// Each test creates its own FormsFixture before it touches the editor or the vault, and expects to
// start without stored computers. Results are mostly checked in the vault through separate
// selects, since the editor's own fields can't prove what was written.
class TestEditComputer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also after a failed check. A
    // box left open by one failure is thus not taken for the box of the next test.
    void cleanup() { closeAllMessageBoxes(); }

    void addStoresComputerWithRowsInGridOrder();
    void editReplacesOnlyItsOwnRows();
    void editWithEmptiedGridsLeavesNoRows();
    void copyStoresNewComputerWithOwnRows();
    void refusesDuplicate_data();
    void refusesDuplicate();
    void failingSaveLeavesNothingWritten_data();
    void failingSaveLeavesNothingWritten();
    void saveOfAComputerRemovedElsewhereKeepsWhatWasTyped();
    void refusesSaveWithNothingEntered_data();
    void refusesSaveWithNothingEntered();
    void confirmAppendsOrReplacesRow();
    void keyboardPicksRowsToo();
    void accountNeedsMatchingPasswords_data();
    void accountNeedsMatchingPasswords();
    void deletesRow_data();
    void deletesRow();
    void closingStoresNothingAndReloadsList();
    void keepsNotesAsStoredUnlessChanged_data();
    void keepsNotesAsStoredUnlessChanged();
};

void TestEditComputer::addStoresComputerWithRowsInGridOrder()
{
    FormsFixture forms;
    openEditor(1);
    QCOMPARE(computerEditor()->windowTitle(), QStringLiteral("Add Computer"));
    type("EdName", QStringLiteral("  Desk "));
    type("EdOS", QStringLiteral("Debian"));
    type("EdNotes", QStringLiteral("line 1\nline 2"));
    click("PCNext");
    // The Next buttons move through the tabs in order: computer, addresses, accounts.
    QCOMPARE(activeTab(), child<QWidget>("TabPCIP"));
    addAddress(QStringLiteral("lan"), QStringLiteral("192.168.1.2"), QStringLiteral("aa:bb"), QStringLiteral("n"));
    addAddress(QStringLiteral("wifi"), QStringLiteral("192.168.1.3"));
    click("IPNext");
    QCOMPARE(activeTab(), child<QWidget>("TabPCWeb"));
    addAccount(QStringLiteral("root"), QStringLiteral("root"), QStringLiteral("pw1"));
    addAccount(QStringLiteral("ssh"), QStringLiteral("me"), QStringLiteral("pw2"));
    click("SavePC");

    QVERIFY(!computerEditor()->isVisible());
    const Rows stored = computers();
    QCOMPARE(stored.size(), 1);
    // Stored as typed, untrimmed; an empty field is empty text, not NULL.
    QCOMPARE(stored.at(0).mid(1), (QStringList{"  Desk ", "", "Debian", "line 1\nline 2"}));
    // The ID is assigned by the vault, so it is left out of the comparison above and used here to
    // find the child rows.
    const qint64 id = stored.at(0).at(0).toLongLong();
    const QString rid = QString::number(id);
    // The second address was added without MAC and notes; both must come back as empty text and
    // not as the "<null>" marker.
    QCOMPARE(addressesOf(id), (Rows{{"lan", "192.168.1.2", "aa:bb", "n", rid}, {"wifi", "192.168.1.3", "", "", rid}}));
    QCOMPARE(accountsOf(id),
             (Rows{{"root", "https://root", "root", "pw1", ""}, {"ssh", "https://ssh", "me", "pw2", ""}}));
    // The test itself doesn't reload the list after the save, so the new entry shows that saving
    // refreshed it.
    QCOMPARE(ShownList(RecordKind::Computer).count(), 1);

    // The next opening starts empty, on the tab the last one ended on.
    openEditor(1);
    QCOMPARE(activeTab(), child<QWidget>("TabPCWeb"));
    QCOMPARE(text("EdName"), QString());
    QCOMPARE(text("EdNotes"), QString());
    QCOMPARE(gridIP()->rowCount(), 0);
    QCOMPARE(gridWeb()->rowCount(), 0);
}

void TestEditComputer::editReplacesOnlyItsOwnRows()
{
    FormsFixture forms;
    const qint64 a = storeComputer(QStringLiteral("alpha"), QStringLiteral("h1"));
    const qint64 b = storeComputer(QStringLiteral("beta"), QStringLiteral("h2"));
    // Taken before the edit: a save that deleted or rewrote address rows without limiting itself
    // to its own RID would change this list.
    const Rows bAddresses = addressesOf(b);
    openEditor(2, a);
    QSignalSpy saved(computerEditor(), &RecordEditor::recordSaved);

    QCOMPARE(computerEditor()->windowTitle(), QStringLiteral("Edit Computer"));
    QCOMPARE(text("EdName"), QStringLiteral("alpha"));
    QCOMPARE(text("EdHDD"), QStringLiteral("hdd"));
    QCOMPARE(text("EdNotes"), QStringLiteral("notes"));
    QCOMPARE(gridRows(gridIP()), (Rows{{"alpha lan", "10.0.0.1", "", ""}, {"alpha lan", "10.0.0.2", "", ""}}));
    QCOMPARE(gridRows(gridWeb()), (Rows{{"alpha login", "", "admin", "secret", ""}}));
    // Opening fills the grids but picks no row. If row 0 were current, the addAddress and
    // addAccount calls below would overwrite stored rows instead of appending, and the counts of 3
    // and 2 would not be reached.
    QCOMPARE(TFrmEditComputer::currentRow(gridIP()), -1);

    type("EdName", QStringLiteral("alpha2"));
    addAddress(QStringLiteral("vpn"), QStringLiteral("10.8.0.1"));
    addAccount(QStringLiteral("web"), QStringLiteral("u"), QStringLiteral("p"));
    click("SavePC");

    QVERIFY(!computerEditor()->isVisible());
    QCOMPARE(computers().size(), 2);
    // The same ID with the new name shows that the existing row was updated, not deleted and
    // inserted again under another ID.
    QCOMPARE(computers().at(0).mid(0, 2), (QStringList{QString::number(a), "alpha2"}));
    QCOMPARE(addressesOf(a).size(), 3);
    QCOMPARE(addressesOf(a).last().at(0), QStringLiteral("vpn"));
    QCOMPARE(accountsOf(a).size(), 2);
    QCOMPARE(addressesOf(b), bAddresses);
    QCOMPARE(accountsOf(b).size(), 1);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).value<RecordKind>(), RecordKind::Computer);
    QCOMPARE(saved.at(0).at(1).toLongLong(), a);
}

void TestEditComputer::editWithEmptiedGridsLeavesNoRows()
{
    FormsFixture forms;
    const qint64 a = storeComputer(QStringLiteral("alpha"), QStringLiteral("h1"));
    openEditor(2, a);
    // The address grid appears twice because it holds two rows and the account grid one. After
    // each deletion the next row moves up to index 0, so selecting row 0 works each time.
    for (QTableWidget* grid : {gridIP(), gridWeb(), gridIP()}) {
        grid->selectRow(0);
        click(grid == gridIP() ? "SBDelete" : "SBDeleteWeb");
        QCOMPARE(answerMessageBox(QMessageBox::Yes), QStringLiteral("Are you sure?"));
    }
    QCOMPARE(gridIP()->rowCount() + gridWeb()->rowCount(), 0);
    click("SavePC");
    QCOMPARE(addressesOf(a), Rows());
    QCOMPARE(accountsOf(a), Rows());
}

void TestEditComputer::copyStoresNewComputerWithOwnRows()
{
    FormsFixture forms;
    const qint64 a = storeComputer(QStringLiteral("alpha"), QStringLiteral("h1"));
    const Rows original = computers();
    openEditor(4, a);
    QSignalSpy saved(computerEditor(), &RecordEditor::recordSaved);
    QCOMPARE(computerEditor()->windowTitle(), QStringLiteral("Copy Computer"));

    // An untouched copy still has the name and host of its original, so this first save has to be
    // refused. Changing the name alone is enough for the second one to pass.
    click("SavePC");
    QCOMPARE(answerMessageBox(), QStringLiteral("Record already exists!"));
    QVERIFY(computerEditor()->isVisible());
    QCOMPARE(computers(), original);
    QCOMPARE(saved.count(), 0);

    type("EdName", QStringLiteral("alpha copy"));
    click("SavePC");
    QVERIFY(!computerEditor()->isVisible());
    const Rows stored = computers();
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0), original.at(0));
    const qint64 copy = stored.at(1).at(0).toLongLong();
    QVERIFY(copy != a);
    QCOMPARE(saved.count(), 1);
    // The signal must carry the ID of the new record; the ID of the original would point listeners
    // to the wrong computer.
    QCOMPARE(saved.at(0).at(1).toLongLong(), copy);
    QCOMPARE(stored.at(1).mid(1), (QStringList{"alpha copy", "h1", "os", "notes"}));
    QCOMPARE(addressesOf(a).size(), 2);
    QCOMPARE(accountsOf(a).size(), 1);
    // Only the number of addresses is compared, because these rows contain RID and so differ from
    // the original's. The accounts below can be compared in full.
    QCOMPARE(addressesOf(copy).size(), 2);
    QCOMPARE(accountsOf(copy), accountsOf(a));
}

void TestEditComputer::refusesDuplicate_data()
{
    QTest::addColumn<int>("whatAction");
    QTest::newRow("add") << 1;
    QTest::newRow("edit another computer") << 2;
}

// A computer is a duplicate when name and host both match another one. Beta with host "h2" is
// turned into "alpha" with an empty host, which is exactly the first stored computer. The refusal
// must come before anything is written and must leave the typed values in place.
void TestEditComputer::refusesDuplicate()
{
    QFETCH(int, whatAction);
    FormsFixture forms;
    storeComputer(QStringLiteral("alpha"), QString());
    const qint64 b = storeComputer(QStringLiteral("beta"), QStringLiteral("h2"));
    const Rows before = computers();
    const Rows bAddresses = addressesOf(b);
    openEditor(whatAction, b);

    // Same name, both hosts empty: a duplicate all the same.
    type("EdName", QStringLiteral("alpha"));
    type("EdHost", QString());
    // The added row makes the edit case stricter: had the grids been saved before the duplicate
    // check, the addresses of beta would have changed.
    addAddress(QStringLiteral("new"), QStringLiteral("1.2.3.4"));
    click("SavePC");
    QCOMPARE(answerMessageBox(), QStringLiteral("Record already exists!"));

    QVERIFY(computerEditor()->isVisible());
    QCOMPARE(text("EdName"), QStringLiteral("alpha"));
    // When editing, the two stored addresses come first, and when adding there are none, so the
    // last row is the new one in both cases.
    QCOMPARE(gridRows(gridIP()).last().at(0), QStringLiteral("new"));
    QCOMPARE(computers(), before);
    QCOMPARE(addressesOf(b), bAddresses);
}

void TestEditComputer::failingSaveLeavesNothingWritten_data()
{
    QTest::addColumn<int>("whatAction");
    QTest::newRow("add") << 1;
    QTest::newRow("edit") << 2;
}

void TestEditComputer::failingSaveLeavesNothingWritten()
{
    QFETCH(int, whatAction);
    FormsFixture forms;
    const qint64 a = storeComputer(QStringLiteral("alpha"), QStringLiteral("h1"));
    const Rows before = computers();
    const Rows addresses = addressesOf(a);
    const Rows accounts = accountsOf(a);
    // Fails the last write of a save, after the computer row and the addresses are written.
    vaultConnection().execute("CREATE TEMP TRIGGER FailAccount BEFORE INSERT ON COMPUTERPASSWORD "
                              "WHEN NEW.NAME = 'boom' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    openEditor(whatAction, a);
    // The new name keeps the save from being refused as a duplicate, so that it gets as far as the
    // failing insert.
    type("EdName", QStringLiteral("gamma"));
    click("IPNext");
    // Only the name "boom" fires the trigger; the stored account "alpha login" can be written
    // again without an error.
    addAccount(QStringLiteral("boom"), QStringLiteral("u"), QStringLiteral("p"));
    const Rows ipRows = gridRows(gridIP());
    const Rows webRows = gridRows(gridWeb());
    click("SavePC");
    QCOMPARE(answerMessageBox(), QStringLiteral("disk I/O error"));

    // In SQLite, RAISE(ABORT) undoes just the failing statement and leaves the transaction open.
    // The earlier writes of the save disappear only if the save rolls its transaction back, and
    // that is what these comparisons prove.
    QCOMPARE(computers(), before);
    QCOMPARE(addressesOf(a), addresses);
    QCOMPARE(accountsOf(a), accounts);
    // Counts the whole table, since addressesOf(a) can't see rows left under another ID. The 2 are
    // the addresses made by storeComputer.
    QCOMPARE(vaultRows(QStringLiteral("select count(*) as c0, 0 as c1, 0 as c2, 0 as c3, 0 as c4 from COMPUTERIP")),
             (Rows{{"2", "0", "0", "0", "0"}}));
    QVERIFY(computerEditor()->isVisible());
    QCOMPARE(activeTab(), child<QWidget>("TabPCWeb"));
    QCOMPARE(text("EdName"), QStringLiteral("gamma"));
    QCOMPARE(gridRows(gridIP()), ipRows);
    QCOMPARE(gridRows(gridWeb()), webRows);
}

// `lockette-cli rm` removes the computer while it is open here: the save says so, leaves no address or
// account rows behind under the ID that is gone, and the editor stays open with what was typed.
void TestEditComputer::saveOfAComputerRemovedElsewhereKeepsWhatWasTyped()
{
    FormsFixture forms;
    const QString masterPassword = QStringLiteral("Corr3ct horse");
    // The password is needed twice: for the command-line removal and for logging in again at the
    // end.
    setMasterPassword(masterPassword);
    const qint64 a = storeComputer(QStringLiteral("alpha"), QStringLiteral("h1"));
    openEditor(2, a);
    type("EdHost", QStringLiteral("typed host"));
    click("IPNext");
    addAccount(QStringLiteral("new"), QStringLiteral("u"), QStringLiteral("typed secret"));
    const Rows ipRows = gridRows(gridIP());
    const Rows webRows = gridRows(gridWeb());
    // The removal has to come after opening and typing, so that the editor holds an ID that no
    // longer exists when Save is clicked.
    QVERIFY(removeWithCommandLine(forms.folder().vaultPath(), QStringLiteral("computer"), a, masterPassword));

    click("SavePC");
    QVERIFY(expectMessage(QMessageBox::Critical, QStringLiteral("This record is no longer in the vault.")));
    QVERIFY(computerEditor()->isVisible());
    QCOMPARE(text("EdHost"), QStringLiteral("typed host"));
    QCOMPARE(gridRows(gridIP()), ipRows);
    QCOMPARE(gridRows(gridWeb()), webRows);
    QCOMPARE(activeTab(), child<QWidget>("TabPCWeb"));
    QCOMPARE(computers(), Rows());
    QCOMPARE(addressesOf(a), Rows());
    QCOMPARE(accountsOf(a), Rows());
    // A transaction left open by the refused save would hold up later writes, so the save must
    // have ended it on this path too.
    QVERIFY(!vaultConnection().inTransaction());

    computerEditor()->close();
    // After a restart the list is built from the vault file alone, so the removed computer must
    // not come back.
    restartAndLogIn(masterPassword);
    QCOMPARE(ShownList(RecordKind::Computer).count(), 0);
}

void TestEditComputer::refusesSaveWithNothingEntered_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("refused");
    QTest::newRow("all empty") << ""
                               << "" << true;
    // Neither string is empty, yet both count as nothing entered: blanks, tabs and control
    // characters such as U+0001 don't make a name or host.
    QTest::newRow("blanks and control characters") << " \t" << QStringLiteral("\u0001 ") << true;
    // A name isn't required: a host alone is enough to save.
    QTest::newRow("only a host") << ""
                                 << "server.lan" << false;
}

void TestEditComputer::refusesSaveWithNothingEntered()
{
    QFETCH(QString, name);
    QFETCH(QString, host);
    QFETCH(bool, refused);
    FormsFixture forms;
    openEditor(1);
    type("EdName", name);
    type("EdHost", host);
    // Notes and grids do not count as something entered.
    type("EdNotes", QStringLiteral("notes"));
    addAddress(QStringLiteral("lan"), QStringLiteral("10.0.0.9"));
    // Leaves the first tab on purpose, so that the later check of TabPC shows that the refusal
    // switched back to it.
    click("IPNext");
    click("SavePC");

    if (refused) {
        QCOMPARE(answerMessageBox(), NothingEntered);
        QCOMPARE(activeTab(), child<QWidget>("TabPC"));
        // For a window, focusWidget() gives the child that has or would get the focus, so this
        // check also works while the window isn't active.
        QCOMPARE(computerEditor()->focusWidget(), child<QWidget>("EdName"));
        QVERIFY(computerEditor()->isVisible());
        QCOMPARE(computers(), Rows());
    } else {
        QVERIFY(!findMessageBox(100));
        QCOMPARE(computers().size(), 1);
    }
}

void TestEditComputer::confirmAppendsOrReplacesRow()
{
    FormsFixture forms;
    openEditor(1);
    addAddress(QStringLiteral("a"), QStringLiteral("1.1.1.1"));
    addAddress(QStringLiteral("b"), QStringLiteral("2.2.2.2"));
    QCOMPARE(computerEditor()->focusWidget(), child<QWidget>("EdNameIP"));
    QCOMPARE(text("EdIP"), QString());

    // The arguments are column first, then row, the reverse of QTableWidget's own cell signals.
    // Here (1, 0) picks row 0, the address named "a".
    computerEditor()->GridIPCellClick(1, 0);
    QCOMPARE(TFrmEditComputer::currentRow(gridIP()), 0);
    QCOMPARE(text("EdNameIP"), QStringLiteral("a"));
    QCOMPARE(text("EdIP"), QStringLiteral("1.1.1.1"));
    type("EdIP", QStringLiteral("1.1.1.9"));
    click("ConfPCIP");
    // Replacing a row also drops the current row. Without that, the next addAddress would
    // overwrite "a" again instead of appending "c".
    QCOMPARE(TFrmEditComputer::currentRow(gridIP()), -1);
    addAddress(QStringLiteral("c"), QStringLiteral("3.3.3.3"));
    // An all-empty row is taken as it is.
    addAddress(QString(), QString());

    QCOMPARE(gridRows(gridIP()),
             (Rows{{"a", "1.1.1.9", "", ""}, {"b", "2.2.2.2", "", ""}, {"c", "3.3.3.3", "", ""}, {"", "", "", ""}}));
}

void TestEditComputer::keyboardPicksRowsToo()
{
    FormsFixture forms;
    openEditor(1);
    // A widget on a hidden tab can't take keyboard focus, so the address tab has to be shown
    // first.
    child<QTabWidget>("TabControlPC")->setCurrentWidget(child<QWidget>("TabPCIP"));
    addAddress(QStringLiteral("a"), QStringLiteral("1.1.1.1"));
    addAddress(QStringLiteral("b"), QStringLiteral("2.2.2.2"));
    computerEditor()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(computerEditor()));

    // Tabbing into the grid picks no row; the arrow keys pick rows as a click does.
    gridIP()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(gridIP()->hasFocus());
    QCOMPARE(TFrmEditComputer::currentRow(gridIP()), -1);

    // With no row current, the first Down lands on row 0, "a", and the second on row 1, "b". Each
    // step must load the fields just as a click does.
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
        QTest::keyClick(gridIP(), Qt::Key_Down);
        QCOMPARE(text("EdNameIP"), name);
    }
    QCOMPARE(TFrmEditComputer::currentRow(gridIP()), 1);
    QCOMPARE(text("EdIP"), QStringLiteral("2.2.2.2"));
}

// The passwords must match exactly: neither trimming nor ignoring case may make two entries equal,
// and an empty confirmation isn't overlooked.
void TestEditComputer::accountNeedsMatchingPasswords_data()
{
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("confirm");
    QTest::newRow("trailing blank") << "secret"
                                    << "secret ";
    QTest::newRow("letter case") << "secret"
                                 << "Secret";
    QTest::newRow("confirmation empty") << "secret"
                                        << "";
}

void TestEditComputer::accountNeedsMatchingPasswords()
{
    QFETCH(QString, pass);
    QFETCH(QString, confirm);
    FormsFixture forms;
    openEditor(1);
    addAccount(QStringLiteral("first"), QStringLiteral("u"), QStringLiteral("stored pw"));
    type("EdNamePCWEB", QStringLiteral("second"));
    type("EdPass", pass);
    type("EdConfirmPass", confirm);
    click("ConfPCWeb");

    QCOMPARE(answerMessageBox(), QStringLiteral("The password and confirm password are not the same!"));
    // Still the one row added before, so the refused account was neither appended nor put over the
    // first one.
    QCOMPARE(gridWeb()->rowCount(), 1);
    QCOMPARE(text("EdNamePCWEB"), QStringLiteral("second"));
    QCOMPARE(text("EdConfirmPass"), confirm);
    QCOMPARE(computerEditor()->focusWidget(), child<QWidget>("EdConfirmPass"));

    // Picking a row fills both password fields from the stored password. If the confirmation
    // stayed as typed, confirming an unchanged row would be refused.
    computerEditor()->GridWebCellClick(0, 0);
    QCOMPARE(text("EdPass"), QStringLiteral("stored pw"));
    QCOMPARE(text("EdConfirmPass"), QStringLiteral("stored pw"));
}

void TestEditComputer::deletesRow_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("remaining");

    const QStringList three = {"one", "two", "three"};
    // The column is declared as int, and Qt Test requires data of exactly that type, so the button
    // values are converted here.
    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    QTest::newRow("first of three") << three << 0 << yes << "Are you sure?" << QStringList{"two", "three"};
    QTest::newRow("last of three") << three << 2 << yes << "Are you sure?" << QStringList{"one", "two"};
    QTest::newRow("the only row") << QStringList{"one"} << 0 << yes << "Are you sure?" << QStringList{};
    QTest::newRow("answered No") << three << 1 << no << "Are you sure?" << three;
    // With -1 the test picks no row. The box is then a notice with OK instead of a question, and
    // nothing is removed.
    QTest::newRow("no current row") << three << -1 << int(QMessageBox::Ok) << "Select item to delete!" << three;
}

void TestEditComputer::deletesRow()
{
    QFETCH(QStringList, names);
    QFETCH(int, selected);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(QStringList, remaining);
    FormsFixture forms;
    openEditor(1);
    for (const QString& name : names)
        addAccount(name, QStringLiteral("u"), QStringLiteral("p"));
    if (selected >= 0)
        computerEditor()->GridWebCellClick(0, selected);
    // Typed after picking, because picking a row loads its values into the fields and would
    // overwrite this text.
    type("EdNamePCWEB", QStringLiteral("typed"));

    click("SBDeleteWeb");
    QCOMPARE(answerMessageBox(QMessageBox::StandardButton(answer)), message);

    QStringList left;
    for (const QStringList& row : gridRows(gridWeb()))
        left.append(row.at(0));
    QCOMPARE(left, remaining);
    // No row is current afterwards, whatever the answer: even after No, the row picked before is
    // dropped. The entry fields, however, keep what was typed.
    QCOMPARE(TFrmEditComputer::currentRow(gridWeb()), -1);
    QCOMPARE(text("EdNamePCWEB"), QStringLiteral("typed"));
}

void TestEditComputer::closingStoresNothingAndReloadsList()
{
    FormsFixture forms;
    openEditor(1);
    type("EdName", QStringLiteral("unsaved"));
    addAddress(QStringLiteral("lan"), QStringLiteral("10.0.0.1"));
    // Stored behind the editor's back: only a reload shows it.
    run(QStringLiteral("insert into PCOMPUTER (NAME, HOST) values (:p0, '')"), {QStringLiteral("other")});
    // The inserted row is in the vault but not yet in the list. The count going from 0 to 1 after
    // closing is therefore due to the reload.
    QCOMPARE(ShownList(RecordKind::Computer).count(), 0);

    computerEditor()->close();
    QVERIFY(!computerEditor()->isVisible());
    QCOMPARE(computers().size(), 1);
    QCOMPARE(computers().at(0).at(1), QStringLiteral("other"));
    // The unsaved computer has no ID to search by, so the whole address table is counted to show
    // that "lan" wasn't stored.
    QCOMPARE(vaultRows(QStringLiteral("select count(*) as c0, 0 as c1, 0 as c2, 0 as c3, 0 as c4 from COMPUTERIP")),
             (Rows{{"0", "0", "0", "0", "0"}}));
    QCOMPARE(ShownList(RecordKind::Computer).count(), 1);
}

// A text field turns CR LF, lone CR and line separators into plain newlines. Notes the user hasn't
// changed must still be stored with their original characters, and only a real edit may bring in
// the field's own line ends.
void TestEditComputer::keepsNotesAsStoredUnlessChanged_data()
{
    QTest::addColumn<QString>("memo"); // the computer's notes, or an address's or account's
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("keys"); // typed at the end of the notes; "<" is a backspace
    QTest::addColumn<QString>("saved");

    QTest::newRow("computer, CR LF unchanged") << "EdNotes"
                                               << "a\r\nb"
                                               << ""
                                               << "a\r\nb";
    QTest::newRow("computer, lone CR unchanged") << "EdNotes"
                                                 << "a\rb"
                                                 << ""
                                                 << "a\rb";
    QTest::newRow("computer, no-break space and line separator unchanged") << "EdNotes"
                                                                           << "a\u00A0b\u2028c"
                                                                           << ""
                                                                           << "a\u00A0b\u2028c";
    // Types a character and removes it again. The text ends up equal to what was loaded, so the
    // stored CR LF must stay even though the field was touched in between.
    QTest::newRow("computer, typed and taken back") << "EdNotes"
                                                    << "a\r\nb"
                                                    << "!<"
                                                    << "a\r\nb";
    // After a real edit, CR LF and U+2028 both become a newline, but the no-break space survives:
    // "a, CR LF, b, U+00A0, c, U+2028, d" plus "!" gives "a, LF, b, U+00A0, c, LF, d!".
    QTest::newRow("computer, edited") << "EdNotes"
                                      << "a\r\nb\u00A0c\u2028d"
                                      << "!"
                                      << "a\nb\u00A0c\nd!";
    QTest::newRow("address picked and confirmed unchanged") << "EdNotesIP"
                                                            << "a\r\nb\u00A0c"
                                                            << ""
                                                            << "a\r\nb\u00A0c";
    QTest::newRow("address edited") << "EdNotesIP"
                                    << "a\rb\u00A0c"
                                    << "!"
                                    << "a\nb\u00A0c!";
    // The stored text ends in CR LF, so this row also shows that a line end at the very end isn't
    // lost.
    QTest::newRow("account picked and confirmed unchanged") << "EdNotesWeb"
                                                            << "a\u2028b\r\n"
                                                            << ""
                                                            << "a\u2028b\r\n";
    QTest::newRow("account edited") << "EdNotesWeb"
                                    << "a\u2028b"
                                    << "!"
                                    << "a\nb!";
}

void TestEditComputer::keepsNotesAsStoredUnlessChanged()
{
    QFETCH(QString, memo);
    QFETCH(QString, stored);
    QFETCH(QString, keys);
    QFETCH(QString, saved);
    FormsFixture forms;
    // Only the notes under test get the special text; the others get a plain "n".
    const QString computerNotes = memo == QLatin1String("EdNotes") ? stored : QStringLiteral("n");
    const QString rowNotes = memo == QLatin1String("EdNotes") ? QStringLiteral("n") : stored;
    run(QStringLiteral("insert into PCOMPUTER (NAME, COMMENT) values ('pc', :p0)"), {computerNotes});
    const qint64 id = computers().last().at(0).toLongLong();
    const QString rid = QString::number(id);
    run(QStringLiteral("insert into COMPUTERIP (RID, NAME, IP, COMMENT) values (:p0, 'lan', '10.0.0.1', :p1)"),
        {rid, rowNotes});
    run(QStringLiteral("insert into COMPUTERPASSWORD (RID, NAME, user, pass, COMMENT) values (:p0, 'root', 'u', "
                       "'pw', :p1)"),
        {rid, rowNotes});
    openEditor(2, id);

    auto* tabs = child<QTabWidget>("TabControlPC");
    // A row has to be picked before typing, since that loads its notes into the memo. The
    // computer's own notes are loaded on opening.
    if (memo == QLatin1String("EdNotesIP")) {
        tabs->setCurrentWidget(child<QWidget>("TabPCIP"));
        computerEditor()->GridIPCellClick(0, 0);
    } else if (memo == QLatin1String("EdNotesWeb")) {
        tabs->setCurrentWidget(child<QWidget>("TabPCWeb"));
        computerEditor()->GridWebCellClick(0, 0);
    } else {
        tabs->setCurrentWidget(child<QWidget>("TabPC"));
    }
    // The pointer from qPrintable is valid only until the end of this statement, which is long
    // enough for the lookup.
    auto* notes = child<QPlainTextEdit>(qPrintable(memo));
    typeAtEnd(notes, keys);
    // Changes to a row's notes reach the grid only when confirmed, so this must come before
    // saving. Confirming is also done without typed keys, to show that the step itself doesn't
    // alter the notes.
    if (memo == QLatin1String("EdNotesIP"))
        click("ConfPCIP");
    else if (memo == QLatin1String("EdNotesWeb"))
        click("ConfPCWeb");
    click("SavePC");
    QVERIFY(!findMessageBox(50));
    QVERIFY(!computerEditor()->isVisible());

    // The notes sit in different columns of the helper results: index 4 for computers and
    // accounts, but 3 for addresses, where index 4 is RID.
    QString actual;
    if (memo == QLatin1String("EdNotes"))
        actual = computers().at(0).at(4);
    else if (memo == QLatin1String("EdNotesIP"))
        actual = addressesOf(id).at(0).at(3);
    else
        actual = accountsOf(id).at(0).at(4);
    QCOMPARE(actual, saved);
}

// Creates the application object that widgets need and runs the private slots of the class. As the
// class with Q_OBJECT is declared in a source file, its generated moc code has to be included
// below it.
QTEST_MAIN(TestEditComputer)
#include "tst_editcomputer.moc"
