// The master password form: its three checks, what it stores, what it shows again, and that a
// failed save keeps the master password that was there.
#include "common/testsupport.h"

#include "forms/editors/tfrmmasterpassword.h"
#include "forms/main/tfrmpasswordmain.h"
#include "vault/masterpassword.h"

#include "ui_tfrmmasterpassword.h"

#include <QTest>

namespace {

const QString NothingEntered = QStringLiteral("You did n\u043Et enter anything!");

// Runs a statement that returns no rows, on the same vaultQuery() that storedRows() reads through.
// It is closed first in case an earlier result is still open, and closed again so that the next
// user finds it free.
void run(const QString& sql)
{
    VaultQuery& query = vaultQuery();
    query.close();
    query.setSql(sql);
    query.execute();
    query.close();
}

// Every row of MASTERPASSWORD, each column as "NAME=value" ("NAME=<null>" for NULL), in column order.
QList<QStringList> storedRows()
{
    // The output follows this list, not the table, because columns are read by name. "pass" has to
    // stay first: storedHash() takes the first entry, and the tests skip it with mid(1).
    static const QStringList columns = {
        QStringLiteral("pass"),    QStringLiteral("Name"),   QStringLiteral("Phone"),    QStringLiteral("EMAIL"),
        QStringLiteral("Country"), QStringLiteral("State"),  QStringLiteral("Province"), QStringLiteral("City"),
        QStringLiteral("Address"), QStringLiteral("COMMENT")};
    VaultQuery& query = vaultQuery();
    query.close();
    query.setSql(QStringLiteral("select * from MASTERPASSWORD"));
    query.open();
    QList<QStringList> rows;
    for (; !query.eof(); query.next()) {
        QStringList row;
        // NULL is checked before the text is read, so a NULL country ("Country=<null>") can be
        // told from an empty one ("Country=").
        for (const QString& column : columns)
            row << column + QLatin1Char('=') +
                       (query.fieldIsNull(column) ? QStringLiteral("<null>") : query.fieldText(column));
        rows << row;
    }
    query.close();
    return rows;
}

// Gives what follows "pass=" in the single stored row. With no row, or with more than one, the
// result is empty, so a caller that needs to know the row count has to check storedRows() itself.
QString storedHash()
{
    const QList<QStringList> rows = storedRows();
    return rows.size() == 1 ? rows.first().first().mid(int(qstrlen("pass="))) : QString();
}

// Showing the form loads the stored details and clears both password fields, so enter() has to
// come after this call. A failed QVERIFY here returns from this helper alone; the calling test is
// marked failed but runs on.
void showForm()
{
    masterPasswordForm()->show();
    QVERIFY(QTest::qWaitForWindowExposed(masterPasswordForm()));
}

// The tests fill this by position, so the order of the members matters: moving one would silently
// put values in the wrong fields. Members left out at the end keep their defaults; {"Secret1",
// "Secret1"} means a matching password and confirmation, all other texts empty and no country.
struct Details
{
    QString password, confirm, name, phone, email, state, province, city, address, notes;
    // An index into ComboCountry; -1 is how QComboBox says that nothing is selected.
    int country = -1;
};

// Writes every field, the empty ones too, so nothing that showForm() loaded or an earlier call
// typed survives into the next save.
void enter(const Details& d)
{
    control<QLineEdit>(masterPasswordForm(), "EdPass")->setText(d.password);
    control<QLineEdit>(masterPasswordForm(), "EdConfirmPass")->setText(d.confirm);
    control<QLineEdit>(masterPasswordForm(), "EdName")->setText(d.name);
    control<QLineEdit>(masterPasswordForm(), "EdPhone")->setText(d.phone);
    control<QLineEdit>(masterPasswordForm(), "EdEmail")->setText(d.email);
    control<QComboBox>(masterPasswordForm(), "ComboCountry")->setCurrentIndex(d.country);
    control<QLineEdit>(masterPasswordForm(), "EdState")->setText(d.state);
    control<QLineEdit>(masterPasswordForm(), "EdProvince")->setText(d.province);
    control<QLineEdit>(masterPasswordForm(), "EdCity")->setText(d.city);
    control<QLineEdit>(masterPasswordForm(), "EdAddress")->setText(d.address);
    control<QLineEdit>(masterPasswordForm(), "EdNotes")->setText(d.notes);
}

// Goes through a real click on the button, so the checks and the storing run as they do for a
// user. What came of it is then read from the message box, the form's visibility and storedRows().
void save()
{
    QTest::mouseClick(control<QToolButton>(masterPasswordForm(), "SpeedButton1"), Qt::LeftButton);
}

} // namespace

// Each test drives the form through showForm(), enter() and save(), then reads the table directly
// with storedRows(), so a mistake in how the form loads its data can't hide one in how it stores
// them. Qt Test runs init() and cleanup() around every test function and every data row, so no
// test depends on rows another one left.
class TestMasterPassword : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FormsFixture> m_forms;

private slots:
    void init()
    {
        m_forms = std::make_unique<FormsFixture>();
        // A box left open from before would be taken for the answer to this test's own save.
        QVERIFY(!findMessageBox(0));
    }

    // The fixture is destroyed here rather than by the assignment in init(), because make_unique
    // builds the new object before the old one is released, and two fixtures would then exist at
    // once.
    void cleanup() { m_forms.reset(); }

    void firstUseStartsEmpty()
    {
        showForm();
        QCOMPARE(masterPasswordForm()->windowTitle(), QStringLiteral("Personal Info"));
        QCOMPARE(masterPasswordForm()->size(), QSize(800, 600));
        QVERIFY(control<QFrame>(masterPasswordForm(), "StatusBar")->isHidden());
        for (QLineEdit* edit : masterPasswordForm()->findChildren<QLineEdit*>())
            QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
        QCOMPARE(control<QComboBox>(masterPasswordForm(), "ComboCountry")->currentIndex(), -1);
        QVERIFY(!control<QComboBox>(masterPasswordForm(), "ComboCountry")->isEditable());
        // The list runs from index 0 to 195. The entries checked below pin its order at both ends
        // and in between; other tests rely on it too, with 25 for Bulgaria and 186 for United
        // States.
        QCOMPARE(control<QComboBox>(masterPasswordForm(), "ComboCountry")->count(), 196);
        QCOMPARE(control<QComboBox>(masterPasswordForm(), "ComboCountry")->itemText(0), QStringLiteral("Afghanistan"));
        QCOMPARE(control<QComboBox>(masterPasswordForm(), "ComboCountry")->itemText(40), QStringLiteral("Costa Rica"));
        QCOMPARE(control<QComboBox>(masterPasswordForm(), "ComboCountry")->itemText(121),
                 QStringLiteral("Myanmar, {Burma}"));
        QCOMPARE(control<QComboBox>(masterPasswordForm(), "ComboCountry")->itemText(195), QStringLiteral("Zimbabwe"));
        // The secrets are masked.
        QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdPass")->echoMode(), QLineEdit::Password);
        QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdConfirmPass")->echoMode(), QLineEdit::Password);

        save();
        QCOMPARE(answerMessageBox(), NothingEntered);
    }

    // The rows also fix the order of the checks: first whether anything was entered, then whether
    // there is a password, then whether the confirmation matches. Notes alone don't count as
    // something entered, while a country does, even at index 0.
    void checksRefuseIncompleteInput_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<int>("country");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // A null QString equals an empty one in comparisons, so it also matches the text() of an
        // empty line edit.
        const QString none;
        const QString mismatch = QStringLiteral("The password and confirm password are not the same!");
        const QString enterPassword = QStringLiteral("Enter password!");
        QTest::newRow("nothing") << none << none << none << none << -1 << NothingEntered << "EdName";
        QTest::newRow("only notes") << none << none << none << QStringLiteral("notes") << -1 << NothingEntered
                                    << "EdName";
        QTest::newRow("only blanks and control characters")
            << QStringLiteral("  ") << QStringLiteral("\t") << QStringLiteral(" \r\n") << none << -1 << NothingEntered
            << "EdName";
        QTest::newRow("only a country") << none << none << none << none << 0 << enterPassword << "EdPass";
        QTest::newRow("only a name") << none << none << QStringLiteral("Ann") << none << -1 << enterPassword
                                     << "EdPass";
        // The name gets this row past the first check, and the two passwords are equal, so it is
        // the blanks alone that make the password count as missing.
        QTest::newRow("password of blanks") << QStringLiteral("   ") << QStringLiteral("   ") << QStringLiteral("Ann")
                                            << none << -1 << enterPassword << "EdPass";
        QTest::newRow("only a confirmation")
            << none << QStringLiteral("Secret1") << none << none << -1 << enterPassword << "EdPass";
        QTest::newRow("no confirmation") << QStringLiteral("Secret1") << none << none << none << -1 << mismatch
                                         << "EdConfirmPass";
        QTest::newRow("letter case differs") << QStringLiteral("Secret1") << QStringLiteral("secret1") << none << none
                                             << -1 << mismatch << "EdConfirmPass";
        // The confirmation is one character longer, which shows that neither text is trimmed
        // before the two are compared.
        QTest::newRow("trailing blank differs") << QStringLiteral("Secret1") << QStringLiteral("Secret1 ") << none
                                                << none << -1 << mismatch << "EdConfirmPass";
    }

    void checksRefuseIncompleteInput()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, name);
        QFETCH(QString, notes);
        QFETCH(int, country);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        showForm();
        // The six empty braces stand for phone, email, state, province, city and address; notes
        // and country follow them in the order of Details.
        enter({password, confirm, name, {}, {}, {}, {}, {}, {}, notes, country});
        save();
        QVERIFY(expectMessage(QMessageBox::Critical, message));
        // A window's focusWidget() is the child that has or would get the focus, so this check
        // holds even when the window manager has not made the form active.
        QCOMPARE(masterPasswordForm()->focusWidget(), masterPasswordForm()->findChild<QWidget*>(focus));
        QVERIFY(masterPasswordForm()->isVisible());
        QVERIFY(storedRows().isEmpty());
        // What was typed stays for the user to correct.
        QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdPass")->text(), password);
        QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdNotes")->text(), notes);
    }

    void savingTwiceKeepsOneRowWithTheNewDetails()
    {
        showForm();
        // The blanks around the password and the name are deliberate: both have to be kept as
        // typed. The last value, 25, is the index of Bulgaria.
        const Details first{QStringLiteral(" Secret1"),
                            QStringLiteral(" Secret1"),
                            QStringLiteral(" Ann Lee "),
                            QStringLiteral("+359 2 123"),
                            QStringLiteral("ann@example.com"),
                            QStringLiteral("Sofia-grad"),
                            QStringLiteral("Sofia"),
                            QStringLiteral("Sofia"),
                            QStringLiteral("1 Main St."),
                            QStringLiteral("first notes"),
                            25};
        enter(first);
        save();
        // A successful save hides the form. QTRY_VERIFY keeps the event loop running while it
        // waits for that, so work queued by the click can finish.
        QTRY_VERIFY(!masterPasswordForm()->isVisible());
        QVERIFY(!findMessageBox(0));

        QList<QStringList> rows = storedRows();
        QCOMPARE(rows.size(), 1);
        // The first column is left out because it holds a hash, which is checked below by
        // verifying passwords against it. The country is stored by its name, not by its index 25.
        QCOMPARE(rows.first().mid(1), (QStringList{"Name= Ann Lee ", "Phone=+359 2 123", "EMAIL=ann@example.com",
                                                   "Country=Bulgaria", "State=Sofia-grad", "Province=Sofia",
                                                   "City=Sofia", "Address=1 Main St.", "COMMENT=first notes"}));
        const QString hash = storedHash();
        QVERIFY(IsMasterPasswordHashed(hash));
        QVERIFY(VerifyMasterPassword(QStringLiteral(" Secret1"), hash));
        QVERIFY(!VerifyMasterPassword(QStringLiteral("Secret1"), hash)); // the leading blank counts

        // Reopened, the form shows the details again, but never the password.
        control<QLineEdit>(masterPasswordForm(), "EdPass")->setText(QStringLiteral("left over"));
        showForm();
        QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdPass")->text(), QString());
        QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdConfirmPass")->text(), QString());
        QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdName")->text(), first.name);
        QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdPhone")->text(), first.phone);
        QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdEmail")->text(), first.email);
        QCOMPARE(control<QComboBox>(masterPasswordForm(), "ComboCountry")->currentText(), QStringLiteral("Bulgaria"));
        QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdState")->text(), first.state);
        QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdProvince")->text(), first.province);
        QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdCity")->text(), first.city);
        QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdAddress")->text(), first.address);
        QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdNotes")->text(), first.notes);

        // Saving again needs the password typed again.
        save();
        QCOMPARE(answerMessageBox(), QStringLiteral("Enter password!"));

        // Province and city differ here, unlike in the first set, so storing one in the other's
        // column would show. 186 is the index of United States.
        enter({QStringLiteral("Other2"), QStringLiteral("Other2"), QStringLiteral("Bob"), QStringLiteral("555"),
               QStringLiteral("bob@example.com"), QStringLiteral("NY"), QStringLiteral("Kings"),
               QStringLiteral("New York"), QStringLiteral("2 Side Rd."), QStringLiteral("second notes"), 186});
        save();
        QTRY_VERIFY(!masterPasswordForm()->isVisible());
        rows = storedRows();
        // Still one row: the second save replaces the first record instead of adding to it, and
        // the old password below no longer verifies.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().mid(1),
                 (QStringList{"Name=Bob", "Phone=555", "EMAIL=bob@example.com", "Country=United States", "State=NY",
                              "Province=Kings", "City=New York", "Address=2 Side Rd.", "COMMENT=second notes"}));
        QVERIFY(VerifyMasterPassword(QStringLiteral("Other2"), storedHash()));
        QVERIFY(!VerifyMasterPassword(QStringLiteral(" Secret1"), storedHash()));
    }

    // Text fields left empty are stored as empty text, but a combo box at index -1 is stored as
    // NULL, so code that reads Country has to expect both NULL and a name.
    void emptyFieldsStoreEmptyTextAndNoCountryStoresNull()
    {
        showForm();
        enter({QStringLiteral("Secret1"), QStringLiteral("Secret1")});
        save();
        QTRY_VERIFY(!masterPasswordForm()->isVisible());
        const QList<QStringList> rows = storedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().mid(1), (QStringList{"Name=", "Phone=", "EMAIL=", "Country=<null>",
                                                   "State=", "Province=", "City=", "Address=", "COMMENT="}));
    }

    // The values are SQL literals with their own quotes, because the test puts them into the
    // statement as they are. That lets the last row insert a real NULL rather than the word.
    void unknownStoredCountryKeepsTheSelection_data()
    {
        QTest::addColumn<QString>("country");
        QTest::newRow("not in the list") << QStringLiteral("'Atlantis'");
        QTest::newRow("other letter case") << QStringLiteral("'bulgaria'");
        QTest::newRow("trailing blank") << QStringLiteral("'Bulgaria '");
        QTest::newRow("NULL") << QStringLiteral("NULL");
    }

    void unknownStoredCountryKeepsTheSelection()
    {
        QFETCH(QString, country);
        run(QStringLiteral("insert into MASTERPASSWORD (pass, Name, Country) values ('x', 'Ann', %1)").arg(country));
        // Set before the form is shown, and to neither -1 nor 0, so that a load which cleared the
        // selection or fell back to the first country would be noticed.
        control<QComboBox>(masterPasswordForm(), "ComboCountry")->setCurrentIndex(3);
        showForm();
        // Proves that the stored row was loaded, so the unchanged country is not just the result
        // of a load that never ran.
        QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdName")->text(), QStringLiteral("Ann"));
        QCOMPARE(control<QComboBox>(masterPasswordForm(), "ComboCountry")->currentIndex(), 3);
    }

    void failedSaveKeepsThePreviousMasterPassword()
    {
        showForm();
        enter({QStringLiteral("Secret1"), QStringLiteral("Secret1"), QStringLiteral("Ann")});
        save();
        QTRY_VERIFY(!masterPasswordForm()->isVisible());
        const QList<QStringList> before = storedRows();
        QCOMPARE(before.size(), 1);

        // Created after the first save, which it would refuse as well. In SQLite, raise(abort)
        // undoes the failing statement but leaves an open transaction open, so undoing earlier
        // steps of the save is up to the code that began it.
        run(QStringLiteral("create trigger refuse_insert before insert on MASTERPASSWORD "
                           "begin select raise(abort, 'insert refused'); end"));
        showForm();
        enter({QStringLiteral("Other2"), QStringLiteral("Other2"), QStringLiteral("Bob")});
        save();
        QVERIFY(expectMessage(QMessageBox::Critical, QStringLiteral("insert refused")));
        // Unlike input refused by the checks, a failed write still closes the form.
        QVERIFY(!masterPasswordForm()->isVisible());
        // Compares whole rows, the hash included, so even storing the same password under a new
        // hash would fail here.
        QCOMPARE(storedRows(), before);
        QVERIFY(VerifyMasterPassword(QStringLiteral("Secret1"), storedHash()));
        // A transaction left open would swallow later writes to the vault or make the next begin
        // fail.
        QVERIFY(!vaultConnection().inTransaction());
    }
};

// The .moc file has to be included below because the Q_OBJECT class is declared in this .cpp and
// not in a header; without it the class's meta-object code is missing at link time.
QTEST_MAIN(TestMasterPassword)
#include "tst_masterpassword.moc"
