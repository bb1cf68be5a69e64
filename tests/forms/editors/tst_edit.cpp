/*
 * Checks the record editor from opening a record to the row that ends up in the vault. A test
 * usually puts rows in with SQL, opens the editor through the main window's selection, changes
 * fields, presses the save button, and then reads back the table, the list and any message box.
 * The same six single-line rows serve web, card and bank records, so many tests run from a table
 * of data with one entry per kind or edge case. The fixture is built anew before each test and
 * each data row, so the counts start from an empty vault. Message boxes do not block the save: it
 * returns with the box open, and the test answers it afterwards.
 */
#include "forms/editors/tfrmedit.h"
#include "forms/main/tfrmpasswordmain.h"

#include "ui_tfrmedit.h"
#include "ui_tfrmpasswordmain.h"

#include "common/testsupport.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The amount row uses the system's decimal separator, so expected texts are built with it instead
// of a fixed point. Data rows may write "," and have it replaced: "1234,5" becomes "1234.5" where
// the separator is a point.
QString sep()
{
    return QLocale::system().decimalPoint();
}

// The escape is the Cyrillic small o, which looks like the Latin letter but is another character.
// The comparison is exact, so typing a plain "o" here would make the checks fail.
const QString NothingEntered = QStringLiteral("You did n\u043Et enter anything!");

} // namespace

// The web, card and bank record editor, driven on the real windows in a temporary vault.
class TstEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setsUpRowsPerKindAfterAnotherKind_data();
    void setsUpRowsPerKindAfterAnotherKind();
    void loadsRecordInEditAndCopy_data();
    void loadsRecordInEditAndCopy();
    void refusesToLoadWithoutSelection();
    void checksInputBeforeSaving_data();
    void checksInputBeforeSaving();
    void savesNewRecordAndReloadsList();
    void reportsTheRecordItSaved_data();
    void reportsTheRecordItSaved();
    void storesValuesAsTyped();
    void storesBlankCvcAndPinAsNull();
    void editChangesOnlyTheSelectedRecord();
    void refusesDuplicateCardsAndBankAccounts_data();
    void refusesDuplicateCardsAndBankAccounts();
    void neverRefusesRepeatedWebRecords();
    void showsOtherSaveFailuresUnchanged();
    void saveOfARecordRemovedElsewhereKeepsWhatWasTyped();
    void keepsAmountThroughSaveAndLoad_data();
    void keepsAmountThroughSaveAndLoad();
    void closingWithoutSavingReloadsList();
    void filtersWhatIsTypedOrPasted_data();
    void filtersWhatIsTypedOrPasted();
    void keepsLoadedValuesWholeAndFiltersWhatIsAdded_data();
    void keepsLoadedValuesWholeAndFiltersWhatIsAdded();
    void keepsNotesAsStoredUnlessChanged_data();
    void keepsNotesAsStoredUnlessChanged();
    void opensCentredOverTheMainWindowWithPixelFonts();

private:
    qint64 insert(const QString& sql);
    qint64 count(const QString& table, const QString& where = QString());
    QString value(const QString& sql);
    // Shows the kind's tab, reloads its list, selects the row and opens the editor on that
    // selection. The default of -1 stands for no record.
    void open(RecordKind kind, int whatAction, qint64 selectId = -1);
    void save();
    QLineEdit* edit(EditField field) const;
    QList<QLineEdit*> lineEdits() const;

    // Owns the windows and the vault for one test; reset() in cleanup() ends them before the next
    // test begins.
    std::unique_ptr<FormsFixture> m_forms;
};

void TstEdit::init()
{
    // The fixture has to exist before mainWindow() is used. If the check below fails, Qt Test
    // skips the test function and goes on to cleanup().
    m_forms = std::make_unique<FormsFixture>();
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
}

void TstEdit::cleanup()
{
    // cleanup() runs even after a failed test, which may have left a box open. Boxes and editor
    // are put away while the fixture still exists.
    closeAllMessageBoxes();
    recordEditor()->hide();
    m_forms.reset();
}

qint64 TstEdit::insert(const QString& sql)
{
    // Runs statements other than inserts too, such as the table renames in
    // showsOtherSaveFailuresUnchanged(), where the returned number is ignored.
    return insertRow(sql);
}

qint64 TstEdit::count(const QString& table, const QString& where)
{
    // The count is named V because value() reads the column of that name. An empty condition
    // leaves the where clause out: count("WEB") runs "select count(*) as V from WEB".
    return value(QStringLiteral("select count(*) as V from ") + table +
                 (where.isEmpty() ? QString() : QStringLiteral(" where ") + where))
        .toLongLong();
}

QString TstEdit::value(const QString& sql)
{
    VaultQuery& query = vaultQuery();
    // The query is shared through the fixture, so it is closed before its SQL is replaced and
    // again after reading, leaving no open result behind. Just one row is read, and the SQL must
    // name its column V.
    query.close();
    query.setSql(sql);
    query.open();
    const QString v = query.fieldText(QStringLiteral("V"));
    query.close();
    return v;
}

void TstEdit::open(RecordKind kind, int whatAction, qint64 selectId)
{
    // The tab index is the number of the kind, so the order of the tabs and of RecordKind must
    // agree.
    control<QTabWidget>(mainWindow(), "TabControl1")->setCurrentIndex(int(kind));
    // Rows inserted with SQL are not in the list yet, so it is reloaded before the selection. The
    // editor then gets its ID from the window, not from selectId directly. A failed check in this
    // helper leaves only the helper; the calling test runs on, marked as failed.
    mainWindow()->reloadList(kind);
    ShownList(kind).select(selectId);
    recordEditor()->open(kind, whatAction, mainWindow()->selectedRecordId());
    QVERIFY(QTest::qWaitForWindowExposed(recordEditor()));
}

void TstEdit::save()
{
    // A real click takes the same path as the user's, input checks included. When the save is
    // refused it returns with the message box still open.
    QTest::mouseClick(control<QToolButton>(recordEditor(), "SpeedButton1"), Qt::LeftButton);
}

QLineEdit* TstEdit::edit(EditField field) const
{
    // The cast is not checked at run time, so ask only for single-line rows. The notes are a
    // QPlainTextEdit and are reached by name instead.
    return static_cast<QLineEdit*>(recordEditor()->fieldWidget(field));
}

QList<QLineEdit*> TstEdit::lineEdits() const
{
    // The order must match EditField, since the tests pair these lines with their data by index.
    // Index 4 is EdPass, which is EditField::Pass: a web password, a card's CVC or a bank amount.
    return {control<QLineEdit>(recordEditor(), "EdName"),  control<QLineEdit>(recordEditor(), "EdURL"),
            control<QLineEdit>(recordEditor(), "EdEmail"), control<QLineEdit>(recordEditor(), "EdUser"),
            control<QLineEdit>(recordEditor(), "EdPass"),  control<QLineEdit>(recordEditor(), "EdConfirmPass")};
}

void TstEdit::setsUpRowsPerKindAfterAnotherKind_data()
{
    QTest::addColumn<RecordKind>("previous");
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<int>>("maxLengths"); // what a long paste leaves
    // What typing "x", the decimal separator and "1" leaves in each single-line row: the filters.
    QTest::addColumn<QStringList>("typed");
    // What the Pass row holds when a new record opens: "0" for a bank account, nothing for the
    // other kinds.
    QTest::addColumn<QString>("amount");

    // The whole of the typed text, for rows that filter nothing.
    const QString any = QStringLiteral("x") + sep() + QStringLiteral("1");
    QTest::newRow("web after bank") << RecordKind::Bank << RecordKind::Web << "Add Web"
                                    << QStringList{"Name:",     "URL:",          "Email:", "User:",
                                                   "Password:", "Confirm Pass:", "Notes:"}
                                    << QList<int>{200, 700, 400, 256, 256, 256}
                                    << QStringList{any, any, any, any, any, any} << "";
    // Card number, CVC and PIN take digits alone, so the same keys leave just "1" there. Coming
    // from a bank account, the CVC row must also lose the amount's filter and its preset 0.
    QTest::newRow("card after bank") << RecordKind::Bank << RecordKind::Card << "Add Credit Card"
                                     << QStringList{"Name:", "Card type", "Card number:", "Card valid:",
                                                    "CVC:",  "PIN:",      "Notes:"}
                                     << QList<int>{200, 100, 16, 5, 3, 4} << QStringList{any, any, "1", any, "1", "1"}
                                     << "";
    // The amount keeps the separator and the digit but drops the "x". It shares its row with the
    // CVC, so a limit of 3 left over from the card would show up against the 30 expected here.
    QTest::newRow("bank after card") << RecordKind::Card << RecordKind::Bank << "Add Bank Account"
                                     << QStringList{"Name:", "IBAN:", "BIG:", "Currency", "Amount", "Type", "Notes:"}
                                     << QList<int>{200, 27, 8, 3, 30, 100}
                                     << QStringList{any, any, any, any, sep() + "1", any} << "0";
}

void TstEdit::setsUpRowsPerKindAfterAnotherKind()
{
    QFETCH(RecordKind, previous);
    QFETCH(RecordKind, kind);
    QFETCH(QString, caption);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, maxLengths);
    QFETCH(QStringList, typed);
    QFETCH(QString, amount);

    // Leave something of the previous kind behind: text in every row.
    open(previous, ActionAdd);
    for (QLineEdit* line : lineEdits())
        line->setText(QStringLiteral("left over"));
    control<QPlainTextEdit>(recordEditor(), "EdNotes")->setPlainText(QStringLiteral("left over"));
    recordEditor()->close();

    open(kind, ActionAdd);
    QCOMPARE(recordEditor()->windowTitle(), caption);
    const QStringList shownLabels = {
        control<QLabel>(recordEditor(), "LName")->text(),  control<QLabel>(recordEditor(), "LURL")->text(),
        control<QLabel>(recordEditor(), "LEmail")->text(), control<QLabel>(recordEditor(), "LUser")->text(),
        control<QLabel>(recordEditor(), "LPass")->text(),  control<QLabel>(recordEditor(), "LConfirmPas")->text(),
        control<QLabel>(recordEditor(), "LNotes")->text()};
    QCOMPARE(shownLabels, labels);
    // With no active window the application may report no focus widget at all; the editor's own
    // record of its focus is used then.
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget() : recordEditor()->focusWidget(),
             static_cast<QWidget*>(control<QLineEdit>(recordEditor(), "EdName")));
    QVERIFY(control<QPlainTextEdit>(recordEditor(), "EdNotes")->toPlainText().isEmpty() &&
            control<QPlainTextEdit>(recordEditor(), "EdNotes")->isVisible() &&
            control<QLineEdit>(recordEditor(), "EdConfirmPass")->isVisible());
    const QList<QLineEdit*> lines = lineEdits();
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines[i]->text(), i == int(EditField::Pass) ? amount : QString());
        // The preset has to go first, or a bank account's "0" would stand in front of the typed
        // text.
        lines[i]->clear();
        QTest::keyClicks(lines[i], QStringLiteral("x") + sep() + QStringLiteral("1"));
        QCOMPARE(lines[i]->text(), typed[i]);
        lines[i]->clear();
        // Inserts five characters more than fit: for a card number, 21 ones must leave 16. The
        // digit 1 passes the filter of each row, so whatever is cut is cut by the length alone.
        lines[i]->insert(QString(maxLengths[i] + 5, QLatin1Char('1')));
        QCOMPARE(lines[i]->text().size(), maxLengths[i]);
    }
}

void TstEdit::loadsRecordInEditAndCopy_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<int>("whatAction");
    QTest::addColumn<QString>("insertSql");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("fields");

    const QString web = "insert into WEB (NAME, URL, EMAIL, USER, PASS, COMMENT) "
                        "values ('n', 'u', 'e', 'us', 'secret', 'two' || char(10) || 'lines')";
    // The confirmation has no column of its own and is filled from PASS. Left empty, it would make
    // an untouched record fail the password check on saving. The action number 2 opens for editing
    // and 4 for copying, as the captions show.
    QTest::newRow("edit web: confirmation holds the password")
        << RecordKind::Web << 2 << web << "Edit Web"
        << QStringList{"n", "u", "e", "us", "secret", "secret", "two\nlines"};
    QTest::newRow("copy web") << RecordKind::Web << 4 << web << "Copy Web"
                              << QStringList{"n", "u", "e", "us", "secret", "secret", "two\nlines"};
    // NULL columns must come up as empty rows, whether set to NULL or left out of the insert, as
    // the notes are here.
    QTest::newRow("copy card, NULLs empty")
        << RecordKind::Card << 4
        << "insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER, CARDVALID, CVC, PIN) "
           "values (NULL, 'VISA', '4111', '01/30', NULL, NULL)"
        << "Copy Credit Card" << QStringList{"", "VISA", "4111", "01/30", "", "", ""};
    // The expected list follows the rows on screen, not the columns of the insert: the account
    // type comes sixth, in the row that confirms a web password. The amount 1234.5 is shown with
    // the regional separator and without grouping.
    QTest::newRow("edit bank, amount in the regional format")
        << RecordKind::Bank << 2
        << "insert into BANKACCOUNT (NAME, BANKTYPE, IBAN, BIG, CURRENCY, AMOUNT, COMMENT) "
           "values ('acc', 'Savings', 'BG80', 'BNBG', 'EUR', 1234.5, 'c')"
        << "Edit Bank Account" << QStringList{"acc", "BG80", "BNBG", "EUR", "1234" + sep() + "5", "Savings", "c"};
}

void TstEdit::loadsRecordInEditAndCopy()
{
    QFETCH(RecordKind, kind);
    QFETCH(int, whatAction);
    QFETCH(QString, insertSql);
    QFETCH(QString, caption);
    QFETCH(QStringList, fields);
    open(kind, whatAction, insert(insertSql));
    QCOMPARE(recordEditor()->windowTitle(), caption);
    QStringList shown;
    for (QLineEdit* line : lineEdits())
        shown << line->text();
    shown << control<QPlainTextEdit>(recordEditor(), "EdNotes")->toPlainText();
    QCOMPARE(shown, fields);
}

void TstEdit::refusesToLoadWithoutSelection()
{
    // The list holds a record that is not selected, so the refusal comes from the missing
    // selection and not from an empty list.
    insert(QStringLiteral("insert into WEB (NAME) values ('w')"));
    mainWindow()->reloadList(RecordKind::Web);
    // Calls the editor directly, because the open() helper would insist on seeing a window that is
    // about to go away.
    recordEditor()->open(RecordKind::Web, ActionEdit, mainWindow()->selectedRecordId());
    QCOMPARE(answerMessageBox(), QStringLiteral("Select item to edit!"));
    // Retried, because the editor may need the event loop to run before it is gone.
    QTRY_VERIFY(!recordEditor()->isVisible());
    QCOMPARE(count(QStringLiteral("WEB")), 1);
}

void TstEdit::checksInputBeforeSaving_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QStringList>("fields"); // the six single-line rows, then the notes
    QTest::addColumn<QString>("message");
    QTest::addColumn<EditField>("focus");

    QTest::newRow("notes only") << RecordKind::Web << QStringList{"", "", "", "", "", "", "notes"} << NothingEntered
                                << EditField::Name;
    // Blanks and tabs are trimmed away for this check, so rows that look filled still count as
    // empty.
    QTest::newRow("blanks and control characters only")
        << RecordKind::Card << QStringList{" ", "\t", "  ", "", " ", "", ""} << NothingEntered << EditField::Name;
    // The preset amount counts as input. The record is then no longer empty, and the check for a
    // missing name answers instead.
    QTest::newRow("untouched bank: the amount's 0 counts")
        << RecordKind::Bank << QStringList{"", "", "", "", "0", "", ""} << "Enter Name!" << EditField::Name;
    // With the amount cleared, notes alone do not count as input, just as for a web record.
    QTest::newRow("bank with amount cleared")
        << RecordKind::Bank << QStringList{"", "", "", "", "", "", "x"} << NothingEntered << EditField::Name;
    QTest::newRow("bank with blank name")
        << RecordKind::Bank << QStringList{"  ", "BG80", "", "", "0", "", ""} << "Enter Name!" << EditField::Name;
    // The checks run from the top and stop at the first failure: both type and number are missing,
    // but only the type is reported.
    QTest::newRow("card type first") << RecordKind::Card << QStringList{"My card", " ", "", "", "", "", ""}
                                     << "Enter card type!" << EditField::UrlCardTypeOrIban;
    // A card may go without a name, so the check passes on to the number, which holds only blanks.
    QTest::newRow("card number") << RecordKind::Card << QStringList{"", "VISA", "  ", "", "123", "", ""}
                                 << "Enter card number!" << EditField::Email;
    // Passwords are compared exactly as typed, without trimming, so "secret" and "secret " differ.
    QTest::newRow("password differs by a trailing blank")
        << RecordKind::Web << QStringList{"n", "", "", "", "secret", "secret ", ""}
        << "The password and confirm password are not the same!" << EditField::ConfirmPass;
    // The name is empty as well, yet the mismatch is what gets reported: a web record can do
    // without a name once something else is filled in.
    QTest::newRow("password differs in letter case")
        << RecordKind::Web << QStringList{"", "", "", "", "Secret", "secret", ""}
        << "The password and confirm password are not the same!" << EditField::ConfirmPass;
}

void TstEdit::checksInputBeforeSaving()
{
    QFETCH(RecordKind, kind);
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    QFETCH(EditField, focus);
    const QString table = kind == RecordKind::Web ? "WEB" : kind == RecordKind::Card ? "CREDITCARD" : "BANKACCOUNT";

    open(kind, ActionAdd);
    const QList<QLineEdit*> lines = lineEdits();
    for (int i = 0; i < lines.size(); ++i)
        lines[i]->setText(fields[i]);
    control<QPlainTextEdit>(recordEditor(), "EdNotes")->setPlainText(fields[6]);
    save();
    QVERIFY(expectMessage(QMessageBox::Critical, message));
    // The focus may move only after the box has closed, so it is polled. It must land on the row
    // that has to be corrected.
    QTRY_COMPARE(recordEditor()->focusWidget(), recordEditor()->fieldWidget(focus));
    QVERIFY(recordEditor()->isVisible());
    // A refused save writes nothing and leaves the typed text in place.
    QCOMPARE(count(table), 0);
    QCOMPARE(lines[0]->text(), fields[0]);
}

void TstEdit::savesNewRecordAndReloadsList()
{
    open(RecordKind::Web, ActionAdd);
    QTest::keyClicks(edit(EditField::Name), QStringLiteral("Mail"));
    save();
    QVERIFY(!findMessageBox(50));
    QVERIFY(!recordEditor()->isVisible());
    QCOMPARE(count(QStringLiteral("WEB")), 1);
    // The test does not reload the list after saving, so the new row can only come from the editor
    // closing.
    QCOMPARE(ShownList("ListBoxWEB").count(), 1);
    QVERIFY(ShownList("ListBoxWEB").text(0).startsWith(QStringLiteral("Name: Mail\n")));
}

void TstEdit::reportsTheRecordItSaved_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<int>("whatAction");
    QTest::addColumn<QString>("insertSql");
    QTest::newRow("add card") << RecordKind::Card << int(ActionAdd)
                              << "insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER) values ('a', 'T', '1')";
    QTest::newRow("copy web") << RecordKind::Web << int(ActionCopy)
                              << "insert into WEB (NAME, PASS) values ('w', 'secret')";
    QTest::newRow("edit bank") << RecordKind::Bank << int(ActionEdit)
                               << "insert into BANKACCOUNT (NAME, IBAN) values ('b', 'DE89')";
}

void TstEdit::reportsTheRecordItSaved()
{
    QFETCH(RecordKind, kind);
    QFETCH(int, whatAction);
    QFETCH(QString, insertSql);
    const qint64 existing = insert(insertSql);
    open(kind, whatAction, existing);
    // The spies start after opening and before saving, so they count just the signals of this one
    // save.
    QSignalSpy saved(recordEditor(), &RecordEditor::recordSaved);
    QSignalSpy closed(recordEditor(), &RecordEditor::closed);
    edit(EditField::Name)->setText(QStringLiteral("saved"));
    // A new card opens empty and needs a type and a number to pass the checks. The copied and
    // edited records bring their own values along.
    if (whatAction == ActionAdd) {
        edit(EditField::UrlCardTypeOrIban)->setText(QStringLiteral("VISA"));
        edit(EditField::Email)->setText(QStringLiteral("4111111111111111"));
    }
    save();
    QVERIFY(!findMessageBox(50));
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).value<RecordKind>(), kind);
    const qint64 id = saved.at(0).at(1).toLongLong();
    // Editing must report the ID it was opened with, while adding and copying must report that of
    // a new row. The count below then proves that this ID holds the name just saved.
    if (whatAction == ActionEdit)
        QCOMPARE(id, existing);
    else
        QVERIFY(id != existing);
    const QString table = recordKindInfo(kind).table;
    QCOMPARE(count(table, QStringLiteral("ID = %1 and NAME = 'saved'").arg(id)), 1);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).value<RecordKind>(), kind);
    // The list is filled anew, with nothing selected.
    const ShownList list(kind);
    // The expected length is taken from the table: two rows after adding or copying, one after
    // editing.
    QCOMPARE(list.count(), int(count(table)));
    QVERIFY(!list.hasSelection());
}

void TstEdit::storesValuesAsTyped()
{
    open(RecordKind::Web, ActionAdd);
    // Trimming serves the checks alone: this name is stored with both blanks on each side.
    edit(EditField::Name)->setText(QStringLiteral("  padded  "));
    edit(EditField::User)->setText(QStringLiteral(" me"));
    control<QPlainTextEdit>(recordEditor(), "EdNotes")->setPlainText(QStringLiteral(" note "));
    save();
    QVERIFY(!recordEditor()->isVisible());
    QCOMPARE(value(QStringLiteral("select NAME as V from WEB")), QStringLiteral("  padded  "));
    QCOMPARE(value(QStringLiteral("select USER as V from WEB")), QStringLiteral(" me"));
    QCOMPARE(value(QStringLiteral("select COMMENT as V from WEB")), QStringLiteral(" note "));
    // Both passwords empty pass the check and store empty text, not NULL.
    QCOMPARE(value(QStringLiteral("select typeof(PASS) || ':' || PASS as V from WEB")), QStringLiteral("text:"));
}

void TstEdit::storesBlankCvcAndPinAsNull()
{
    open(RecordKind::Card, ActionAdd);
    edit(EditField::UrlCardTypeOrIban)->setText(QStringLiteral("VISA"));
    edit(EditField::Email)->setText(QStringLiteral("4111"));
    // The CVC gets two blanks and the PIN is left untouched; both have to count as no value.
    edit(EditField::Pass)->setText(QStringLiteral("  "));
    save();
    QVERIFY(!recordEditor()->isVisible());
    // The three types are read as one string. The untouched validity date is stored as empty text,
    // unlike CVC and PIN, so the result is "nullnulltext".
    QCOMPARE(value(QStringLiteral("select typeof(CVC) || typeof(PIN) || typeof(CARDVALID) as V from CREDITCARD")),
             QStringLiteral("nullnulltext"));
}

void TstEdit::editChangesOnlyTheSelectedRecord()
{
    // The second row shows that the update is limited by ID: without that limit both rows would be
    // renamed. The count of 2 rules out an insert in place of the update.
    const qint64 other = insert(QStringLiteral("insert into WEB (NAME, PASS) values ('other', 'p')"));
    const qint64 id = insert(QStringLiteral("insert into WEB (NAME, PASS) values ('mine', 'p')"));
    open(RecordKind::Web, ActionEdit, id);
    edit(EditField::Name)->setText(QStringLiteral("renamed"));
    save();
    QVERIFY(!recordEditor()->isVisible());
    QCOMPARE(count(QStringLiteral("WEB")), 2);
    QCOMPARE(value(QStringLiteral("select NAME as V from WEB where ID = %1").arg(id)), QStringLiteral("renamed"));
    QCOMPARE(value(QStringLiteral("select NAME as V from WEB where ID = %1").arg(other)), QStringLiteral("other"));
}

void TstEdit::refusesDuplicateCardsAndBankAccounts_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("insertSql"); // %1 the name, %2 the value that must be unique
    QTest::addColumn<int>("whatAction");
    QTest::addColumn<QString>("taken"); // the unique value already stored

    const QString card = "insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER) values ('%1', 'VISA', '%2')";
    const QString bank = "insert into BANKACCOUNT (NAME, IBAN) values ('%1', '%2')";
    QTest::newRow("card copied unchanged") << RecordKind::Card << "CREDITCARD" << card << 4 << "1111";
    QTest::newRow("card edited into another") << RecordKind::Card << "CREDITCARD" << card << 2 << "1111";
    QTest::newRow("bank account copied unchanged") << RecordKind::Bank << "BANKACCOUNT" << bank << 4 << "BG1111";
    QTest::newRow("bank account edited into another") << RecordKind::Bank << "BANKACCOUNT" << bank << 2 << "BG1111";
    // An empty IBAN is stored as empty text, which counts as a value. SQLite would let repeated
    // NULLs pass a unique column, but not two empty texts.
    QTest::newRow("two empty IBANs collide") << RecordKind::Bank << "BANKACCOUNT" << bank << 1 << "";
}

void TstEdit::refusesDuplicateCardsAndBankAccounts()
{
    QFETCH(RecordKind, kind);
    QFETCH(QString, table);
    QFETCH(QString, insertSql);
    QFETCH(int, whatAction);
    QFETCH(QString, taken);
    // The value that must be unique sits in a different row for each kind: the card number in
    // Email, the IBAN in UrlCardTypeOrIban.
    const EditField unique = kind == RecordKind::Card ? EditField::Email : EditField::UrlCardTypeOrIban;

    const qint64 first = insert(insertSql.arg(QStringLiteral("first"), taken));
    const qint64 second = insert(insertSql.arg(QStringLiteral("second"), QStringLiteral("2222")));
    // Copying opens the first record, whose value is already taken. Editing opens the second and
    // gives it the first one's value below.
    open(kind, whatAction, whatAction == ActionCopy ? first : second);
    if (whatAction == ActionAdd) {
        edit(EditField::Name)->setText(QStringLiteral("new"));
        edit(EditField::UrlCardTypeOrIban)->setText(QStringLiteral("x"));
    }
    // For a new bank account this replaces the "x" set just above, because the IBAN is the unique
    // field there.
    edit(unique)->setText(taken);
    control<QPlainTextEdit>(recordEditor(), "EdNotes")->setPlainText(QStringLiteral("typed"));
    save();
    QCOMPARE(answerMessageBox(), QStringLiteral("Record already exists!"));
    QVERIFY(recordEditor()->isVisible());
    QCOMPARE(edit(unique)->text(), taken);
    QCOMPARE(control<QPlainTextEdit>(recordEditor(), "EdNotes")->toPlainText(), QStringLiteral("typed"));
    QCOMPARE(count(table), 2);
    // The second record must be untouched, notes included: "typed" stands in the editor but must
    // not have reached the table.
    QCOMPARE(count(table, QStringLiteral("ID = %1 and NAME = 'second' and COMMENT is null").arg(second)), 1);

    // Another value saves.
    edit(unique)->setText(QStringLiteral("3333"));
    save();
    QVERIFY(!findMessageBox(50));
    QVERIFY(!recordEditor()->isVisible());
    QCOMPARE(count(table), whatAction == ActionEdit ? 2 : 3);
}

void TstEdit::neverRefusesRepeatedWebRecords()
{
    const qint64 id =
        insert(QStringLiteral("insert into WEB (NAME, URL, USER, PASS) values ('w', 'https://x', 'u', 'p')"));
    // Two copies of one record make three identical rows, none of them refused.
    for (int i = 0; i < 2; ++i) {
        open(RecordKind::Web, ActionCopy, id);
        save();
        QVERIFY(!findMessageBox(50));
        QVERIFY(!recordEditor()->isVisible());
    }
    QCOMPARE(count(QStringLiteral("WEB"), QStringLiteral("NAME = 'w' and PASS = 'p'")), 3);
}

void TstEdit::showsOtherSaveFailuresUnchanged()
{
    open(RecordKind::Web, ActionAdd);
    edit(EditField::Name)->setText(QStringLiteral("w"));
    // The table is renamed only after the editor has opened, so loading works and just the save
    // fails.
    insert(QStringLiteral("alter table WEB rename to WEB_GONE"));
    save();
    const QString message = answerMessageBox();
    // Only part of the text is compared: the database's own message must come through instead of
    // the one about duplicates.
    QVERIFY2(message.contains(QLatin1String("no such table")), qPrintable(message));
    QVERIFY(recordEditor()->isVisible());
    QCOMPARE(edit(EditField::Name)->text(), QStringLiteral("w"));
    // The table gets its name back before cleanup() puts the windows away.
    insert(QStringLiteral("alter table WEB_GONE rename to WEB"));
}

// `lockette-cli rm` removes the record while it is open here: the save says so in an error box, writes
// nothing, and the editor stays open with what was typed.
void TstEdit::saveOfARecordRemovedElsewhereKeepsWhatWasTyped()
{
    const QString masterPassword = QStringLiteral("Corr3ct horse");
    // The command line opens the vault file by itself, so it needs a known master password.
    setMasterPassword(masterPassword);
    const qint64 id = insert(QStringLiteral("insert into WEB (NAME, USER, PASS) values ('Mail', 'ada', 'old secret')"));
    open(RecordKind::Web, ActionEdit, id);
    edit(EditField::Pass)->setText(QStringLiteral("new secret"));
    edit(EditField::ConfirmPass)->setText(QStringLiteral("new secret"));
    // The record goes after the editor has loaded it, so the save meets an ID that no longer
    // exists.
    QVERIFY(removeWithCommandLine(vaultConnection().databasePath(), QStringLiteral("web"), id, masterPassword));

    save();
    QVERIFY(expectMessage(QMessageBox::Critical, QStringLiteral("This record is no longer in the vault.")));
    QVERIFY(recordEditor()->isVisible());
    // The editor must stay in edit mode and not turn into adding a new record.
    QCOMPARE(recordEditor()->windowTitle(), QStringLiteral("Edit Web"));
    QCOMPARE(edit(EditField::Name)->text(), QStringLiteral("Mail"));
    QCOMPARE(edit(EditField::Pass)->text(), QStringLiteral("new secret"));
    // An update of a missing ID changes no row and SQLite does not call that an error, so the
    // editor has to notice it. No row may be inserted in its place.
    QCOMPARE(count(QStringLiteral("WEB")), 0);

    recordEditor()->close();
    restartAndLogIn(masterPassword);
    QCOMPARE(ShownList(RecordKind::Web).count(), 0);
}

void TstEdit::keepsAmountThroughSaveAndLoad_data()
{
    QTest::addColumn<QString>("typed"); // "," stands for the regional separator
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("fraction") << "1234,5" << 1234.5 << "1234,5";
    // A separator alone passes the key filter but is not a number, so it is stored as 0.
    QTest::newRow("lone separator stores 0") << "," << 0.0 << "0";
    QTest::newRow("empty stores 0") << "" << 0.0 << "0";
    // One and twenty zeros make 21 characters, within the row's limit of 30. Loading shows the
    // value as "1E20", which the row must accept although its filter refuses letters.
    QTest::newRow("long row of digits") << "100000000000000000000" << 1e20 << "1E20";
}

void TstEdit::keepsAmountThroughSaveAndLoad()
{
    QFETCH(QString, typed);
    QFETCH(double, stored);
    QFETCH(QString, shown);
    typed.replace(QLatin1Char(','), sep());
    shown.replace(QLatin1Char(','), sep());

    open(RecordKind::Bank, ActionAdd);
    edit(EditField::Name)->setText(QStringLiteral("acc"));
    // Without this the keys would be added to the preset 0.
    edit(EditField::Pass)->clear();
    QTest::keyClicks(edit(EditField::Pass), typed);
    save();
    QVERIFY(!findMessageBox(50));
    const QString where = QStringLiteral("NAME = 'acc'");
    QCOMPARE(value(QStringLiteral("select AMOUNT as V from BANKACCOUNT where ") + where).toDouble(), stored);

    const qint64 id = value(QStringLiteral("select ID as V from BANKACCOUNT where ") + where).toLongLong();
    open(RecordKind::Bank, ActionEdit, id);
    QCOMPARE(edit(EditField::Pass)->text(), shown);
    // Saving what was shown keeps the amount, scientific notation included.
    save();
    QVERIFY(!findMessageBox(50));
    QCOMPARE(value(QStringLiteral("select AMOUNT as V from BANKACCOUNT where ") + where).toDouble(), stored);
}

void TstEdit::closingWithoutSavingReloadsList()
{
    open(RecordKind::Card, ActionAdd);
    edit(EditField::UrlCardTypeOrIban)->setText(QStringLiteral("VISA"));
    edit(EditField::Email)->setText(QStringLiteral("4111"));
    // Added behind the editor's back: the list still shows nothing, so the row it shows after
    // closing proves the reload.
    insert(QStringLiteral("insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER) values ('behind', 'T', '1')"));
    QCOMPARE(ShownList("ListBoxCreditCard").count(), 0);
    QSignalSpy saved(recordEditor(), &RecordEditor::recordSaved);
    recordEditor()->close();
    QCOMPARE(saved.count(), 0);
    QVERIFY(!recordEditor()->isVisible());
    // The one row is the inserted one; the typed card was not saved.
    QCOMPARE(count(QStringLiteral("CREDITCARD")), 1);
    QCOMPARE(ShownList("ListBoxCreditCard").count(), 1);
}

void TstEdit::filtersWhatIsTypedOrPasted_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<EditField>("field");
    QTest::addColumn<bool>("paste");    // else typed key by key
    QTest::addColumn<QString>("input"); // "," stands for the regional separator
    QTest::addColumn<QString>("shown");

    QTest::newRow("card number pasted with blanks") << RecordKind::Card << EditField::Email << true << "1234 5678"
                                                    << "12345678";
    // The blanks must go before the limit of 16 applies. Cut first, "4111 1111 1111 1" would leave
    // 13 digits of the 16.
    QTest::newRow("a whole spaced card number fits")
        << RecordKind::Card << EditField::Email << true << "4111 1111 1111 1111"
        << "4111111111111111";
    // Without the dashes 18 digits remain, and the first 16 are kept.
    QTest::newRow("card number too long even without blanks")
        << RecordKind::Card << EditField::Email << true << "4111-1111-1111-1111-22"
        << "4111111111111111";
    QTest::newRow("card number typed with letters") << RecordKind::Card << EditField::Email << false << "41a1b1"
                                                    << "4111";
    QTest::newRow("CVC pasted") << RecordKind::Card << EditField::Pass << true << " 12 3 "
                                << "123";
    // The letters, colon and blank are dropped first, then "12345" is cut to the PIN's four
    // digits.
    QTest::newRow("PIN pasted with too many digits")
        << RecordKind::Card << EditField::ConfirmPass << true << "PIN: 12345"
        << "1234";
    // The grouping blank and the currency go, while the separator stays.
    QTest::newRow("amount pasted with currency") << RecordKind::Bank << EditField::Pass << true << "1 234,56 EUR"
                                                 << "1234,56";
    // The text has 11 characters before the 100 letters, 111 in all, so 89 of the letters are
    // left.
    QTest::newRow("card type takes anything, up to its limit")
        << RecordKind::Card << EditField::UrlCardTypeOrIban << true << "Visa & Co. " + QString(100, QLatin1Char('x'))
        << ("Visa & Co. " + QString(100, QLatin1Char('x'))).left(100);
}

void TstEdit::filtersWhatIsTypedOrPasted()
{
    QFETCH(RecordKind, kind);
    QFETCH(EditField, field);
    QFETCH(bool, paste);
    QFETCH(QString, input);
    QFETCH(QString, shown);
    input.replace(QLatin1Char(','), sep());
    shown.replace(QLatin1Char(','), sep());

    open(kind, ActionAdd);
    QLineEdit* line = edit(field);
    line->clear();
    line->setFocus();
    if (paste) {
        // Pasting goes through the clipboard and the platform's own key sequence, so the whole
        // text reaches the row in one piece, unlike typed keys that arrive one by one.
        QApplication::clipboard()->setText(input);
        QTest::keySequence(line, QKeySequence::Paste);
    } else {
        QTest::keyClicks(line, input);
    }
    QCOMPARE(line->text(), shown);
}

void TstEdit::keepsLoadedValuesWholeAndFiltersWhatIsAdded_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QString>("insertSql");
    QTest::addColumn<EditField>("field");
    QTest::addColumn<QString>("keys"); // typed at the end of the loaded value; "<" is a backspace
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("storedSql"); // the stored value after saving
    QTest::addColumn<QString>("stored");

    // The placeholders go into the SQL as they are, so each row brings its own quotes or a bare
    // NULL.
    const QString card = "insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER, CVC) values ('c', 'VISA', %1, %2)";
    // The filter applies to what is added, not to what was loaded: the stored blank stays, and of
    // "a2b" only the 2 gets in.
    QTest::newRow("card number with a blank keeps it, letters stay out")
        << RecordKind::Card << card.arg("'4111 11'", "NULL") << EditField::Email << "a2b"
        << "4111 112"
        << "select CARDNUMBER as V from CREDITCARD"
        << "4111 112";
    // The 20 stored digits exceed the limit of 16 but must not be cut by opening and saving the
    // record.
    QTest::newRow("over-long card number shown whole, nothing added")
        << RecordKind::Card << card.arg("'12345678901234567890'", "NULL") << EditField::Email << "9"
        << "12345678901234567890"
        << "select CARDNUMBER as V from CREDITCARD"
        << "12345678901234567890";
    // The loaded length of 20 acts as the limit here. Two backspaces leave 18 digits, 7 is added,
    // "x" is refused, and 8 brings it back to 20.
    QTest::newRow("over-long card number may be typed back to its length")
        << RecordKind::Card << card.arg("'12345678901234567890'", "NULL") << EditField::Email << "<<7x8"
        << "12345678901234567878"
        << "select CARDNUMBER as V from CREDITCARD"
        << "12345678901234567878";
    QTest::newRow("over-long CVC") << RecordKind::Card << card.arg("'4111'", "'12345'") << EditField::Pass << "6"
                                   << "12345"
                                   << "select CVC as V from CREDITCARD"
                                   << "12345";
    // The letters typed are refused, but the loaded "E" must survive, or the amount would be saved
    // as 120.
    QTest::newRow("large amount in scientific notation, letters typed")
        << RecordKind::Bank << "insert into BANKACCOUNT (NAME, AMOUNT) values ('b', 1e20)" << EditField::Pass << "xyz"
        << "1E20"
        << "select AMOUNT as V from BANKACCOUNT"
        << "1e+20";
}

void TstEdit::keepsLoadedValuesWholeAndFiltersWhatIsAdded()
{
    QFETCH(RecordKind, kind);
    QFETCH(QString, insertSql);
    QFETCH(EditField, field);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(QString, storedSql);
    QFETCH(QString, stored);

    open(kind, ActionEdit, insert(insertSql));
    QLineEdit* line = edit(field);
    line->setFocus();
    // Moves the cursor to the end without selecting, so the keys add to the loaded value instead
    // of replacing it.
    line->end(false);
    for (const QChar key : keys) {
        if (key == QLatin1Char('<'))
            QTest::keyClick(line, Qt::Key_Backspace);
        else
            QTest::keyClicks(line, QString(key));
    }
    QCOMPARE(line->text(), shown);
    save();
    QVERIFY(!findMessageBox(50));
    QVERIFY(!recordEditor()->isVisible());
    QString actual = value(storedSql);
    // An amount can be written as text in more than one way, so it is brought to one form first;
    // 1e20 becomes "1e+20".
    if (kind == RecordKind::Bank)
        actual = QString::number(actual.toDouble(), 'g', 15);
    QCOMPARE(actual, stored);
}

void TstEdit::keepsNotesAsStoredUnlessChanged_data()
{
    QTest::addColumn<QString>("storedSql"); // an SQL expression for the stored notes
    QTest::addColumn<QString>("keys");      // typed at the end of the notes; "<" is a backspace
    QTest::addColumn<QString>("saved");

    // The notes are built from character codes: 13 and 10 are CR and LF, 160 is the no-break space
    // and 8232 the line separator U+2028. A text edit does not hand all of these back as they went
    // in.
    const QString crlf = "'a' || char(13, 10) || 'b'";
    const QString cr = "'a' || char(13) || 'b'";
    const QString nbsp = "'a' || char(160) || 'b'";
    const QString lineSeparator = "'a' || char(8232) || 'b'";
    QTest::newRow("CR LF, unchanged") << crlf << ""
                                      << "a\r\nb";
    QTest::newRow("lone CR, unchanged") << cr << ""
                                        << "a\rb";
    QTest::newRow("no-break space, unchanged") << nbsp << ""
                                               << "a\u00A0b";
    QTest::newRow("line separator, unchanged") << lineSeparator << ""
                                               << "a\u2028b";
    // The text counts, not the fact that keys were pressed: once the "!" is taken back, the stored
    // line ending must return.
    QTest::newRow("CR LF, typed and taken back") << crlf << "!<"
                                                 << "a\r\nb";
    // Once the text really changes, the editor's version is saved, with a plain LF for each line
    // break.
    QTest::newRow("CR LF, edited") << crlf << "!"
                                   << "a\nb!";
    QTest::newRow("lone CR, edited") << cr << "!"
                                     << "a\nb!";
    // Even changed notes keep this character. QPlainTextEdit's toPlainText() would give an
    // ordinary blank in its place, so the saved text cannot come from that alone.
    QTest::newRow("no-break space, edited") << nbsp << "!"
                                            << "a\u00A0b!";
    QTest::newRow("line separator, edited") << lineSeparator << "!"
                                            << "a\nb!";
}

void TstEdit::keepsNotesAsStoredUnlessChanged()
{
    QFETCH(QString, storedSql);
    QFETCH(QString, keys);
    QFETCH(QString, saved);

    const qint64 id = insert(QStringLiteral("insert into WEB (NAME, COMMENT) values ('w', %1)").arg(storedSql));
    open(RecordKind::Web, ActionEdit, id);
    QPlainTextEdit* notes = control<QPlainTextEdit>(recordEditor(), "EdNotes");
    // Empty keys type nothing, which makes the unchanged rows a plain open and save.
    typeAtEnd(notes, keys);
    save();
    QVERIFY(!findMessageBox(50));
    QVERIFY(!recordEditor()->isVisible());
    QCOMPARE(value(QStringLiteral("select COMMENT as V from WEB")), saved);
}

void TstEdit::opensCentredOverTheMainWindowWithPixelFonts()
{
    // The main window is moved first, so an editor that opens at a fixed place cannot pass by
    // chance.
    mainWindow()->move(mainWindow()->pos() + QPoint(37, 23));
    open(RecordKind::Web, ActionAdd);
    QCOMPARE(recordEditor()->geometry().center(), mainWindow()->geometry().center());

    // pixelSize() is -1 for a font set in points, so these checks also fail when a label falls
    // back to a point size.
    QCOMPARE(control<QLabel>(recordEditor(), "LabelTitle")->font().pixelSize(), 20);
    for (const QLabel* label :
         {control<QLabel>(recordEditor(), "LName"), control<QLabel>(recordEditor(), "LURL"),
          control<QLabel>(recordEditor(), "LEmail"), control<QLabel>(recordEditor(), "LUser"),
          control<QLabel>(recordEditor(), "LPass"), control<QLabel>(recordEditor(), "LConfirmPas"),
          control<QLabel>(recordEditor(), "LNotes")})
        QCOMPARE(label->font().pixelSize(), 16);
}

// Supplies main() with a QApplication and runs the slots. The moc file is included after it
// because a class with Q_OBJECT declared in a .cpp needs its generated code in the same unit.
QTEST_MAIN(TstEdit)
#include "tst_edit.moc"
