/*
 * Drives adding, copying, editing, deleting, viewing and browsing of records through the main
 * window's buttons and menu entries. A typical test inserts rows, lets select() reload the list
 * and pick one, calls trigger(), and then checks the window, message, vault rows or opened
 * addresses that result. init() installs a shell opener that records addresses in m_opened, so
 * browsing starts no real program. The editors and the view window are shared between commands, so
 * cleanup() hides them before it ends the forms.
 */
#include "forms/editors/tfrmedit.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "forms/main/tfrmpasswordmain.h"
#include "forms/main/tfrmview.h"
#include "platform/shell.h"

#include "ui_tfrmpasswordmain.h"
#include "ui_tfrmview.h"

#include "common/testsupport.h"

#include <QAbstractItemView>
#include <QTest>

#include <memory>

// The record commands of the main window, driven on the real windows in a temporary vault.
class TstCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addOpensTheKindsEditorWithoutSelection_data();
    void addOpensTheKindsEditorWithoutSelection();
    void copyAndEditOpenTheKindsEditorForTheSelection_data();
    void copyAndEditOpenTheKindsEditorForTheSelection();
    void commandsRefuseWithoutSelection_data();
    void commandsRefuseWithoutSelection();
    void selectionIsLostWithTabChange();
    void deleteRemovesOnYesAndReloads_data();
    void deleteRemovesOnYesAndReloads();
    void deleteOnNoChangesNothing();
    void deleteComputerRemovesItsRowsOnly();
    void deleteComputerIsAllOrNothing();
    void viewShowsTheRecordText();
    void doubleClickShowsTheSameView();
    void browseWorksOnlyOnWebItems_data();
    void browseWorksOnlyOnWebItems();
    void browseOpensTheStoredAddress_data();
    void browseOpensTheStoredAddress();
    void browseOfARecordRemovedElsewhereOpensNothing();

private:
    qint64 insert(const QString& sql);
    qint64 count(const QString& table, const QString& where = QString());
    void showTab(RecordKind kind);
    void select(RecordKind kind, qint64 id);
    void trigger(const QString& command);

    std::unique_ptr<FormsFixture> m_forms;
    // Addresses handed to the shell opener, in order. An empty list is the proof that nothing was
    // opened.
    QStringList m_opened;
};

void TstCommands::init()
{
    m_forms = std::make_unique<FormsFixture>();
    m_opened.clear();
    // The opener holds a pointer to this test object, so cleanup() replaces it. Returning true
    // reports the opening as successful.
    setShellOpener([this](const QString& text) {
        m_opened << text;
        return true;
    });
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
}

void TstCommands::cleanup()
{
    // Takes the recording opener out before the windows and the fixture go.
    setShellOpener({});
    closeAllMessageBoxes();
    // The casts give the braced list a single element type. These windows open application modal,
    // so none may stay visible while the forms are taken down.
    for (QWidget* form : {static_cast<QWidget*>(recordEditor()), static_cast<QWidget*>(computerEditor()),
                          static_cast<QWidget*>(viewWindow())})
        form->hide();
    m_forms.reset();
}

qint64 TstCommands::insert(const QString& sql)
{
    return insertRow(sql);
}

// Table and condition are joined into the SQL as plain text, so pass only literals and ids from
// the tests: "COMPUTERIP" with "RID = 7" becomes "select count(*) as N from COMPUTERIP where RID =
// 7". The query object is shared, so it is closed before its SQL changes and again once the number
// has been read.
qint64 TstCommands::count(const QString& table, const QString& where)
{
    VaultQuery& query = vaultQuery();
    query.close();
    query.setSql(QStringLiteral("select count(*) as N from ") + table +
                 (where.isEmpty() ? QString() : QStringLiteral(" where ") + where));
    query.open();
    const qint64 n = query.fieldInt(QStringLiteral("N"));
    query.close();
    return n;
}

// Changes the tab without reloading or selecting; the kind's number is the tab index.
void TstCommands::showTab(RecordKind kind)
{
    control<QTabWidget>(mainWindow(), "TabControl1")->setCurrentIndex(int(kind));
}

// The order matters: the reload brings in rows inserted just before, and the selection comes last
// because a tab change drops it.
void TstCommands::select(RecordKind kind, qint64 id)
{
    showTab(kind);
    mainWindow()->reloadList(kind);
    if (!ShownList(kind).select(id))
        QFAIL("record not in the list");
}

// Add, Copy, Edit and Delete are clicked on the tool buttons, while View and Browse go through
// their menu entries. An unknown name fails the test, so a typing error in a data row does not
// pass unnoticed.
void TstCommands::trigger(const QString& command)
{
    if (command == QLatin1String("Add"))
        QTest::mouseClick(control<QToolButton>(mainWindow(), "SBAdd"), Qt::LeftButton);
    else if (command == QLatin1String("Copy"))
        QTest::mouseClick(control<QToolButton>(mainWindow(), "SBCopy"), Qt::LeftButton);
    else if (command == QLatin1String("Edit"))
        QTest::mouseClick(control<QToolButton>(mainWindow(), "SBEdit"), Qt::LeftButton);
    else if (command == QLatin1String("Delete"))
        QTest::mouseClick(control<QToolButton>(mainWindow(), "SBDelete"), Qt::LeftButton);
    else if (command == QLatin1String("View"))
        mainWindow()->menuEntryClick(mainWindow()->menuEntry(QStringLiteral("LViewItem")));
    else if (command == QLatin1String("Browse"))
        mainWindow()->menuEntryClick(mainWindow()->menuEntry(QStringLiteral("LBrowse")));
    else
        QFAIL("unknown command");
}

void TstCommands::addOpensTheKindsEditorWithoutSelection_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::newRow("web") << RecordKind::Web;
    QTest::newRow("card") << RecordKind::Card;
    QTest::newRow("bank") << RecordKind::Bank;
    QTest::newRow("computer") << RecordKind::Computer;
}

void TstCommands::addOpensTheKindsEditorWithoutSelection()
{
    QFETCH(RecordKind, kind);
    // Only the tab is chosen and no record is selected, since adding needs none.
    showTab(kind);
    trigger(QStringLiteral("Add"));
    // Computers have an editor of their own, and the other three kinds share recordEditor(). The
    // cast gives both branches a common type.
    RecordEditor* expected =
        kind == RecordKind::Computer ? static_cast<RecordEditor*>(computerEditor()) : recordEditor();
    QWidget* other = kind == RecordKind::Computer ? static_cast<QWidget*>(recordEditor()) : computerEditor();
    QVERIFY(expected->isVisible());
    QCOMPARE(expected->kind(), kind);
    QCOMPARE(expected->action(), int(ActionAdd));
    QCOMPARE(expected->windowModality(), Qt::ApplicationModal);
    // Opening one editor must not bring up the other.
    QVERIFY(!other->isVisible());
    QVERIFY(!findMessageBox(50));
}

void TstCommands::copyAndEditOpenTheKindsEditorForTheSelection_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QString>("insertSql");
    // The number that the editor's action() must report: 4 for a copy and 2 for an edit.
    QTest::addColumn<int>("whatAction");
    const QString card = "insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER) values ('c', 'VISA', '4111')";
    const QString computer = "insert into PCOMPUTER (NAME, HOST) values ('pc', 'h')";
    QTest::newRow("copy card") << "Copy" << RecordKind::Card << card << 4;
    QTest::newRow("edit card") << "Edit" << RecordKind::Card << card << 2;
    QTest::newRow("copy computer") << "Copy" << RecordKind::Computer << computer << 4;
    QTest::newRow("edit computer") << "Edit" << RecordKind::Computer << computer << 2;
}

void TstCommands::copyAndEditOpenTheKindsEditorForTheSelection()
{
    QFETCH(QString, command);
    QFETCH(RecordKind, kind);
    QFETCH(QString, insertSql);
    QFETCH(int, whatAction);
    const qint64 id = insert(insertSql);
    select(kind, id);
    trigger(command);
    RecordEditor* expected =
        kind == RecordKind::Computer ? static_cast<RecordEditor*>(computerEditor()) : recordEditor();
    QVERIFY(expected->isVisible());
    QCOMPARE(expected->kind(), kind);
    QCOMPARE(expected->action(), whatAction);
    // A copy also carries the id of the record it starts from, so the id is the same for both
    // commands.
    QCOMPARE(expected->recordId(), id);
    QVERIFY(!findMessageBox(50));
}

// Each command has its own wording, and the texts are compared in full.
void TstCommands::commandsRefuseWithoutSelection_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    QTest::newRow("copy") << "Copy"
                          << "Select item to copy!";
    QTest::newRow("edit") << "Edit"
                          << "Select item to edit!";
    QTest::newRow("delete") << "Delete"
                            << "Select item to delete!";
    QTest::newRow("view") << "View"
                          << "Select item to view!";
    QTest::newRow("browse") << "Browse"
                            << "Select web item to browse!";
}

void TstCommands::commandsRefuseWithoutSelection()
{
    QFETCH(QString, command);
    QFETCH(QString, message);
    // There is a record in the list, so the refusal is due to the missing selection and not to an
    // empty vault.
    insert(QStringLiteral("insert into WEB (NAME, URL) values ('w', 'https://example.com')"));
    mainWindow()->reloadList(RecordKind::Web);
    trigger(command);
    QVERIFY(expectMessage(QMessageBox::Warning, message));
    QVERIFY(!recordEditor()->isVisible() && !viewWindow()->isVisible());
    // The row is still there, which matters for the delete command; the empty m_opened covers
    // browsing.
    QCOMPARE(count(QStringLiteral("WEB")), 1);
    QVERIFY(m_opened.isEmpty());
}

void TstCommands::selectionIsLostWithTabChange()
{
    // insert() runs first as the argument, so the reload inside select() already finds the new
    // row.
    select(RecordKind::Web, insert(QStringLiteral("insert into WEB (NAME) values ('w')")));
    showTab(RecordKind::Card);
    // The web record was selected on the other tab. The command must ask for a selection on the
    // card tab and not act on the hidden one.
    trigger(QStringLiteral("Edit"));
    QCOMPARE(answerMessageBox(), QStringLiteral("Select item to edit!"));
    QVERIFY(!recordEditor()->isVisible());
}

// arg() fills in each %1 of a statement, so the card row for "gone" becomes ('gone', 'T', 'gone').
// Computers are tested separately, because their delete also covers two dependent tables.
void TstCommands::deleteRemovesOnYesAndReloads_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("insertSql");
    QTest::newRow("web") << RecordKind::Web << "WEB"
                         << "insert into WEB (NAME) values ('%1')";
    QTest::newRow("card") << RecordKind::Card << "CREDITCARD"
                          << "insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER) values ('%1', 'T', '%1')";
    QTest::newRow("bank") << RecordKind::Bank << "BANKACCOUNT"
                          << "insert into BANKACCOUNT (NAME, IBAN) values ('%1', '%1')";
}

void TstCommands::deleteRemovesOnYesAndReloads()
{
    QFETCH(RecordKind, kind);
    QFETCH(QString, table);
    QFETCH(QString, insertSql);
    // Two rows are needed to show that the delete hits the selected one alone.
    const qint64 keep = insert(insertSql.arg(QStringLiteral("keep")));
    const qint64 gone = insert(insertSql.arg(QStringLiteral("gone")));
    select(kind, gone);
    trigger(QStringLiteral("Delete"));
    QVERIFY(expectMessage(QMessageBox::Information, QStringLiteral("Are you sure?"), QMessageBox::Yes));
    QCOMPARE(count(table), 1);
    // One row in total and one with the id of "keep" together mean that exactly the other row was
    // removed.
    QCOMPARE(count(table, QStringLiteral("ID = %1").arg(keep)), 1);
    const ShownList list(kind);
    // The list was not reloaded by the test after the delete, so the single entry shows that the
    // command did it.
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.id(0), keep);
}

void TstCommands::deleteOnNoChangesNothing()
{
    select(RecordKind::Web, insert(QStringLiteral("insert into WEB (NAME) values ('w')")));
    // A row the list does not show yet: a reload would bring it in.
    insert(QStringLiteral("insert into WEB (NAME) values ('unlisted')"));
    trigger(QStringLiteral("Delete"));
    QCOMPARE(answerMessageBox(QMessageBox::No), QStringLiteral("Are you sure?"));
    // The vault holds two rows and the list shows one, so the command neither deleted nor
    // reloaded.
    QCOMPARE(count(QStringLiteral("WEB")), 2);
    QCOMPARE(ShownList("ListBoxWEB").count(), 1);
    QVERIFY(!findMessageBox(50));
}

void TstCommands::deleteComputerRemovesItsRowsOnly()
{
    const qint64 keep = insert(QStringLiteral("insert into PCOMPUTER (NAME, HOST) values ('keep', 'k')"));
    const qint64 gone = insert(QStringLiteral("insert into PCOMPUTER (NAME, HOST) values ('gone', 'g')"));
    // Gives each computer two addresses and two accounts. Their rows alternate between the two
    // computers, so the rows to delete do not lie next to each other.
    for (qint64 rid : {keep, gone, keep, gone}) {
        insert(QStringLiteral("insert into COMPUTERIP (RID, NAME) values (%1, 'ip')").arg(rid));
        insert(QStringLiteral("insert into COMPUTERPASSWORD (RID, NAME) values (%1, 'acc')").arg(rid));
    }
    select(RecordKind::Computer, gone);
    trigger(QStringLiteral("Delete"));
    answerMessageBox(QMessageBox::Yes);
    QCOMPARE(count(QStringLiteral("PCOMPUTER")), 1);
    // RID ties a dependent row to its computer: none may remain for the deleted one, and both must
    // remain for the other.
    QCOMPARE(count(QStringLiteral("COMPUTERIP"), QStringLiteral("RID = %1").arg(gone)), 0);
    QCOMPARE(count(QStringLiteral("COMPUTERPASSWORD"), QStringLiteral("RID = %1").arg(gone)), 0);
    QCOMPARE(count(QStringLiteral("COMPUTERIP"), QStringLiteral("RID = %1").arg(keep)), 2);
    QCOMPARE(count(QStringLiteral("COMPUTERPASSWORD"), QStringLiteral("RID = %1").arg(keep)), 2);
    QCOMPARE(ShownList("ListBoxComputer").count(), 1);
}

void TstCommands::deleteComputerIsAllOrNothing()
{
    const qint64 id = insert(QStringLiteral("insert into PCOMPUTER (NAME, HOST) values ('pc', 'h')"));
    insert(QStringLiteral("insert into COMPUTERIP (RID, NAME) values (%1, 'ip')").arg(id));
    select(RecordKind::Computer, id);
    // The last of the three deletes fails.
    insert(QStringLiteral("create trigger NoAccountDelete before delete on COMPUTERPASSWORD "
                          "begin select raise(abort, 'accounts are locked'); end"));
    // The trigger fires for each deleted row, so without an account row the delete would succeed
    // and nothing would be tested.
    insert(QStringLiteral("insert into COMPUTERPASSWORD (RID, NAME) values (%1, 'acc')").arg(id));
    trigger(QStringLiteral("Delete"));
    answerMessageBox(QMessageBox::Yes);
    // The first box was the question; this second one reports the failed delete and must carry the
    // database's own text.
    QMessageBox* error = findMessageBox();
    QVERIFY(error);
    QVERIFY(error->text().contains(QLatin1String("accounts are locked")));
    QCOMPARE(error->icon(), QMessageBox::Critical);
    answerMessageBox();
    // The computer and its address row are both back, so the deletes that ran before the failing
    // one were undone.
    QCOMPARE(count(QStringLiteral("PCOMPUTER")), 1);
    QCOMPARE(count(QStringLiteral("COMPUTERIP")), 1);
    // A transaction left open would take in whatever is written to the vault next.
    QVERIFY(!vaultConnection().inTransaction());
}

void TstCommands::viewShowsTheRecordText()
{
    const qint64 id = insert(QStringLiteral("insert into BANKACCOUNT (NAME, IBAN, AMOUNT) values ('b', 'BG1', 3)"));
    select(RecordKind::Bank, id);
    trigger(QStringLiteral("View"));
    QVERIFY(viewWindow()->isVisible());
    QCOMPARE(viewWindow()->windowModality(), Qt::ApplicationModal);
    QCOMPARE(viewWindow()->windowTitle(), QStringLiteral("View"));
    QVERIFY(control<QPlainTextEdit>(viewWindow(), "MemoView")->isReadOnly());
    const QString text = control<QPlainTextEdit>(viewWindow(), "MemoView")->toPlainText();
    // The window must show the same text as ReturnItemContent() gives for this tab and id.
    QCOMPARE(text, mainWindow()->ReturnItemContent(control<QWidget>(mainWindow(), "TabBankAccount"), id, false));
    // The beginning is also compared with a fixed text, because two equal but wrong results would
    // pass the comparison above.
    QVERIFY(text.startsWith(QStringLiteral("Lockette Bank account Item: \n\nName: b\n")));

    // "Exit" hides the window; it is kept for the next view.
    QTest::mouseClick(control<QToolButton>(viewWindow(), "SBDelete"), Qt::LeftButton);
    QVERIFY(!viewWindow()->isVisible());
    QVERIFY(viewWindow());
}

void TstCommands::doubleClickShowsTheSameView()
{
    const qint64 id = insert(QStringLiteral("insert into WEB (NAME, URL) values ('w', 'u')"));
    select(RecordKind::Web, id);
    const ShownList list("ListBoxWEB");
    const QRect rect = list.rect(0);
    // A double-click is a press and a release followed by a second press reported as a double-click.
    QTest::mouseClick(list.view()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list.view()->viewport(), Qt::LeftButton, {}, rect.center());
    // The view may open only after the click has been processed, so it is waited for.
    QTRY_VERIFY(viewWindow()->isVisible());
    QCOMPARE(control<QPlainTextEdit>(viewWindow(), "MemoView")->toPlainText(),
             mainWindow()->ReturnItemContent(control<QWidget>(mainWindow(), "TabWeb"), id, false));
    QVERIFY(!findMessageBox(50));
    // Given the tab control itself instead of one of its pages, ReturnItemContent() returns an
    // empty text.
    QVERIFY(mainWindow()->ReturnItemContent(control<QTabWidget>(mainWindow(), "TabControl1"), id, false).isEmpty());
}

void TstCommands::browseWorksOnlyOnWebItems_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QString>("insertSql");
    // The card's name looks like a web address and must still be refused: the kind of record
    // decides, not its text.
    QTest::newRow("card") << RecordKind::Card
                          << "insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER) values ('https://x', 'T', '1')";
    QTest::newRow("bank") << RecordKind::Bank << "insert into BANKACCOUNT (NAME) values ('b')";
    QTest::newRow("computer") << RecordKind::Computer << "insert into PCOMPUTER (NAME) values ('pc')";
}

void TstCommands::browseWorksOnlyOnWebItems()
{
    QFETCH(RecordKind, kind);
    QFETCH(QString, insertSql);
    select(kind, insert(insertSql));
    trigger(QStringLiteral("Browse"));
    QCOMPARE(answerMessageBox(), QStringLiteral("Browse working only on web items!"));
    QVERIFY(m_opened.isEmpty());
}

void TstCommands::browseOpensTheStoredAddress_data()
{
    // The opened column is a list so that "nothing opened" can be written as an empty one.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("message"); // empty: none
    const QString onlyWeb = QStringLiteral("Only web addresses (http, https) are opened.");
    QTest::newRow("web address") << "https://example.com/a?b=1" << QStringList{"https://example.com/a?b=1"}
                                 << QString();
    QTest::newRow("without scheme") << "example.com" << QStringList{"https://example.com"} << QString();
    // An empty or blank address is no error: nothing opens and no message appears.
    QTest::newRow("empty") << "" << QStringList() << QString();
    QTest::newRow("blank") << " \t" << QStringList() << QString();
    // A stored address could name a local file or another service, so schemes other than http and
    // https are refused with a message.
    QTest::newRow("local program") << "file:///usr/bin/xterm" << QStringList() << onlyWeb;
    QTest::newRow("other scheme") << "ftp://files.example" << QStringList() << onlyWeb;
}

void TstCommands::browseOpensTheStoredAddress()
{
    QFETCH(QString, url);
    QFETCH(QStringList, opened);
    QFETCH(QString, message);
    VaultQuery& query = vaultQuery();
    query.close();
    query.setSql(QStringLiteral("insert into WEB (NAME, URL) values ('w', :URL)"));
    // The address is bound as a value, so the tab character in the "blank" row reaches the vault
    // unchanged.
    query.setText(QStringLiteral("URL"), url);
    query.execute();
    mainWindow()->reloadList(RecordKind::Web);
    // execute() gives back no id, so the record is picked by position; it is the only one in the
    // list.
    ShownList("ListBoxWEB").selectRow(0);
    trigger(QStringLiteral("Browse"));
    QCOMPARE(m_opened, opened);
    // Where no message is expected, a short wait of 50 ms keeps the row quick. An expected message
    // gets up to 2 s to appear.
    QMessageBox* box = findMessageBox(message.isEmpty() ? 50 : 2000);
    if (box)
        QCOMPARE(box->icon(), QMessageBox::Information);
    // Without a box the left side is an empty string, which equals the empty message of the rows
    // that expect none.
    QCOMPARE(box ? answerMessageBox() : QString(), message);
}

void TstCommands::browseOfARecordRemovedElsewhereOpensNothing()
{
    const qint64 id = insert(QStringLiteral("insert into WEB (NAME, URL) values ('w', 'https://example.com')"));
    select(RecordKind::Web, id);
    // The list is not reloaded after this, so the record stays selected although its row is gone.
    // The command must cope with finding nothing: no address is opened and no message is shown.
    runSql(QStringLiteral("delete from WEB"));
    trigger(QStringLiteral("Browse"));
    QVERIFY(m_opened.isEmpty());
    QVERIFY(!findMessageBox(50));
}

QTEST_MAIN(TstCommands)
#include "tst_commands.moc"
