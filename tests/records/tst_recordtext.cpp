/*
 * Checks the text that recordText() makes of a vault record, in the form for viewing and the
 * percent-encoded form for e-mail, and the encoding by itself. The tests that read records put
 * rows with raw SQL into a new vault file through insert(), take the row id it returns and hand
 * that to text(), which runs on the same shared query. Labels, their order and the separators are
 * compared literally, so a change to any of them in the text has to be made here too. Tests with a
 * table run once for each row of their _data function.
 */
#include "records/recordtext.h"

#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// Expected under both headings of a computer's text, "IP Address:" and "Web:"; 55 underscores,
// compared exactly.
const QString Rule = QString(55, QLatin1Char('_'));

} // namespace

// Qt Test runs the private slots as tests, apart from init() and cleanup(), which it calls around
// each test, and the _data slots, which fill the table for the test of the same name.
class TstRecordText : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writesSimpleRecords_data();
    void writesSimpleRecords();
    void writesComputerOfTheWorkedExample();
    void writesComputerWithoutAddressesOrAccounts();
    void writesOnlyTheComputersOwnRows();
    void joinsComputerSectionsForMail();
    void writesLabelsForMissingRecord_data();
    void writesLabelsForMissingRecord();
    void writesAmountWithRegionalSeparator_data();
    void writesAmountWithRegionalSeparator();
    void percentEncodesAllButUnreserved_data();
    void percentEncodesAllButUnreserved();

private:
    qint64 insert(const QString& sql);
    // The default full stop lets the tests that are not about the separator leave it out.
    QString text(RecordKind kind, qint64 id, bool isToEmail, const QString& decimalPoint = QStringLiteral("."));

    // Declared in order of dependence: the file lies in the directory, the connection opens the
    // file and the query is made from the connection. Keep this order, as members are destroyed in
    // reverse.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VaultConnection> m_db;
    std::unique_ptr<VaultQuery> m_query;
};

// Runs before each test and again before each table row, so every case starts from empty tables
// and no record of an earlier case can turn up in a text.
void TstRecordText::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<VaultConnection>();
    m_query = std::make_unique<VaultQuery>(*m_db);
    // A plain vault with the real schema: the text does not depend on the encryption.
    m_db->setDatabase(m_dir->filePath(QStringLiteral("LOCKETTE.DB3")));
    m_db->execute("PRAGMA synchronous = OFF"); // a throwaway file: no need to wait for the disk
    // The new file has no tables yet; without this step the inserts would fail.
    makeMissingSchema(*m_query);
}

// Goes backwards through what init() built. The directory must come last: it deletes the vault
// file, which some platforms refuse while a connection still holds it open.
void TstRecordText::cleanup()
{
    m_query.reset();
    m_db.reset();
    m_dir.reset();
}

// Runs one insert statement and returns the id of the new row. The shared query is closed before
// its SQL is replaced and again at the end, so recordText() gets it idle.
qint64 TstRecordText::insert(const QString& sql)
{
    m_query->close();
    m_query->setSql(sql);
    m_query->execute();
    // SQLite keeps this value per connection and changes it with each insert, so it has to be read
    // over the same connection before anything else is inserted.
    m_query->setSql(QStringLiteral("select last_insert_rowid() as ID"));
    m_query->open();
    const qint64 id = m_query->fieldInt(QStringLiteral("ID"));
    m_query->close();
    return id;
}

QString TstRecordText::text(RecordKind kind, qint64 id, bool isToEmail, const QString& decimalPoint)
{
    return recordText(*m_query, kind, id, isToEmail, decimalPoint);
}

// Each record is tried in both forms. In the e-mail form the labels with their colons and blanks
// stay plain, the values are percent-encoded and a line ends with %0D%0A instead of a line feed.
void TstRecordText::writesSimpleRecords_data()
{
    QTest::addColumn<QString>("insertSql");
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<bool>("isToEmail");
    QTest::addColumn<QString>("expected");

    // Holds characters with a meaning of their own in a URL, such as & ? # % and +, and notes with
    // a CR LF inside. The view keeps that CR LF although its own lines end with a line feed alone;
    // in the e-mail form it becomes %0D%0A, the same as a separator.
    const QString web = QStringLiteral("insert into WEB (NAME, URL, EMAIL, USER, PASS, COMMENT) values "
                                       "('Shop & Co', 'https://shop.example/?a=1#top', 'me@example.com', 'me', 'p%+ "
                                       "w', 'line one' || char(13, 10) || 'line two')");
    QTest::newRow("web, view") << web << RecordKind::Web << false
                               << "Lockette Web Item: \n\nName: Shop & Co\nUrl: https://shop.example/?a=1#top\n"
                                  "Email: me@example.com\nUser: me\nPassword: p%+ w\nNotes: line one\r\nline two";
    QTest::newRow("web, e-mail")
        << web << RecordKind::Web << true
        << "Lockette Web Item: %0D%0A%0D%0AName: Shop%20%26%20Co%0D%0AUrl: https%3A%2F%2Fshop.example%2F%3Fa%3D1%23top"
           "%0D%0AEmail: me%40example.com%0D%0AUser: me%0D%0APassword: p%25%2B%20w%0D%0ANotes: "
           "line%20one%0D%0Aline%20two";

    // CVC and COMMENT are NULL, so their lines must still appear, ending right after the blank
    // that follows the colon.
    const QString card =
        QStringLiteral("insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER, CARDVALID, CVC, PIN, COMMENT) "
                       "values ('Visa', 'VISA', '4111111111111111', '12/27', NULL, '1234', NULL)");
    QTest::newRow("card, view, NULLs give bare labels")
        << card << RecordKind::Card << false
        << "Lockette Card Item: \n\nName: Visa\nCard type: VISA\nCard number: 4111111111111111\nCard valid: 12/27\n"
           "Cvc: \nPin: 1234\nNotes: ";
    // The blank in "Card number" is part of a label and stays, while the slash in the value 12/27
    // is encoded to 12%2F27.
    QTest::newRow("card, e-mail")
        << card << RecordKind::Card << true
        << "Lockette Card Item: %0D%0A%0D%0AName: Visa%0D%0ACard type: VISA%0D%0ACard number: 4111111111111111"
           "%0D%0ACard valid: 12%2F27%0D%0ACvc: %0D%0APin: 1234%0D%0ANotes: ";

    // The five Cyrillic letters of the name take two bytes each in UTF-8, so the e-mail form must
    // show ten encoded bytes, beginning with %D0%91 for the first letter. The amount is stored as
    // a number and written with the default separator.
    const QString bank =
        QStringLiteral("insert into BANKACCOUNT (NAME, BANKTYPE, IBAN, BIG, CURRENCY, AMOUNT, COMMENT) "
                       "values ('Банка', 'Savings', 'BG80BNBG96611020345678', 'BNBGBGSD', 'EUR', "
                       "2500.75, 'ok')");
    QTest::newRow("bank, view")
        << bank << RecordKind::Bank << false
        << "Lockette Bank account Item: \n\nName: Банка\nType: Savings\nIBAN: BG80BNBG96611020345678\nBIG: BNBGBGSD\n"
           "Currency: EUR\nAmount: 2500.75\nNotes: ok";
    QTest::newRow("bank, e-mail, UTF-8 bytes")
        << bank << RecordKind::Bank << true
        << "Lockette Bank account Item: %0D%0A%0D%0AName: %D0%91%D0%B0%D0%BD%D0%BA%D0%B0%0D%0AType: Savings"
           "%0D%0AIBAN: BG80BNBG96611020345678%0D%0ABIG: BNBGBGSD%0D%0ACurrency: EUR%0D%0AAmount: 2500.75"
           "%0D%0ANotes: ok";
}

void TstRecordText::writesSimpleRecords()
{
    QFETCH(QString, insertSql);
    QFETCH(RecordKind, kind);
    QFETCH(bool, isToEmail);
    QFETCH(QString, expected);
    const qint64 id = insert(insertSql);
    // For the web cases this is a second, later row in the same table: code that read the latest
    // row instead of the given id would return "another record".
    insert(QStringLiteral("insert into WEB (NAME) values ('another record')"));
    QCOMPARE(text(kind, id, isToEmail), expected);
}

// Pins the whole layout of a computer with one address and no accounts, including the lines of
// fields that were not set.
void TstRecordText::writesComputerOfTheWorkedExample()
{
    const qint64 id =
        insert(QStringLiteral("insert into PCOMPUTER (NAME, HOST, OS) values ('Desk', 'desk.lan', 'Linux')"));
    insert(QStringLiteral("insert into COMPUTERIP (RID, NAME, IP, MAC, COMMENT) values (%1, 'eth0', '10.0.0.2', "
                          "'00:11:22:33:44:55', 'wired')")
               .arg(id));

    // Comparing lists lets QCOMPARE name the first line that differs. A text that ends with a
    // separator gives one last empty element.
    const QStringList lines = text(RecordKind::Computer, id, false).split(QLatin1Char('\n'));
    // An address ends with two separators and the "Web:" heading has two before it, which gives
    // the three empty lines here. Without an address only the rule's own separator precedes the
    // heading, and two empty lines remain, as the next test expects.
    const QStringList expected = {"Computer Item: ",
                                  "",
                                  "Name: Desk",
                                  "Host: desk.lan",
                                  "MB: ",
                                  "CPU: ",
                                  "RAM: ",
                                  "VGA: ",
                                  "VGA2: ",
                                  "SSD: ",
                                  "HDD: ",
                                  "OS: Linux",
                                  "Notes: ",
                                  "",
                                  "IP Address:",
                                  Rule,
                                  "Name: eth0",
                                  "IP: 10.0.0.2",
                                  "MAC: 00:11:22:33:44:55",
                                  "Notes: wired",
                                  "",
                                  "",
                                  "",
                                  "Web:",
                                  Rule,
                                  ""}; // the text ends with a separator after the rule line
    QCOMPARE(lines, expected);
}

// Both headings and their rules are written even if the computer has no child rows.
void TstRecordText::writesComputerWithoutAddressesOrAccounts()
{
    const qint64 id = insert(QStringLiteral("insert into PCOMPUTER (NAME) values ('Bare')"));
    // The new variable hides the member function of the same name from here on, even in its own
    // initialiser, so the call needs this->.
    const QString text = this->text(RecordKind::Computer, id, false);
    QVERIFY2(text.endsWith(QStringLiteral("Notes: \n\nIP Address:\n") + Rule + QStringLiteral("\n\n\nWeb:\n") + Rule +
                           QStringLiteral("\n")),
             qPrintable(text));
}

// RID ties a child row to its computer. The other computer's account is inserted first, so a query
// that did not filter by RID would bring it into the text.
void TstRecordText::writesOnlyTheComputersOwnRows()
{
    const qint64 first = insert(QStringLiteral("insert into PCOMPUTER (NAME, HOST) values ('A', 'a')"));
    const qint64 second = insert(QStringLiteral("insert into PCOMPUTER (NAME, HOST) values ('B', 'b')"));
    insert(QStringLiteral("insert into COMPUTERPASSWORD (RID, NAME, URL, user, pass, COMMENT) "
                          "values (%1, 'admin', 'ssh://b', 'root', 'toor', '')")
               .arg(second));
    insert(QStringLiteral("insert into COMPUTERPASSWORD (RID, NAME, URL, user, pass, COMMENT) "
                          "values (%1, 'first', 'https://a', 'u1', 'p1', 'n1')")
               .arg(first));
    insert(QStringLiteral("insert into COMPUTERPASSWORD (RID, NAME, URL, user, pass, COMMENT) "
                          "values (%1, 'second', 'https://a/2', 'u2', 'p2', 'n2')")
               .arg(first));

    const QString text = this->text(RecordKind::Computer, first, false);
    QVERIFY2(text.endsWith(QStringLiteral("Web:\n") + Rule +
                           QStringLiteral("\nName: first\nUrl: https://a\nUser: u1\nPassword: p1\nNotes: n1\n\n"
                                          "Name: second\nUrl: https://a/2\nUser: u2\nPassword: p2\nNotes: n2\n\n")),
             qPrintable(text));
    // The check above pins the end of the text from "Web:" on; this one covers the whole text, as
    // "root" occurs only in the second computer's account.
    QVERIFY(!text.contains(QLatin1String("root")));
}

void TstRecordText::joinsComputerSectionsForMail()
{
    // The blank and the # in the name show that values of a computer are encoded as well: "PC #1"
    // becomes PC%20%231.
    const qint64 id = insert(QStringLiteral("insert into PCOMPUTER (NAME, HOST) values ('PC #1', 'h')"));
    insert(QStringLiteral("insert into COMPUTERIP (RID, NAME, IP, MAC, COMMENT) values (%1, 'lan', '1.2.3.4', '', '')")
               .arg(id));
    const QString view = text(RecordKind::Computer, id, false);
    const QString mail = text(RecordKind::Computer, id, true);
    QVERIFY(mail.contains(QStringLiteral("Name: PC%20%231%0D%0AHost: h%0D%0A")));
    QVERIFY(!mail.contains(QLatin1Char('\n')));
    // The same lines in both forms: only the separator and the values' encoding differ.
    QString decoded = mail;
    // Has to happen before decoding, which would turn each separator into CR LF, while the view
    // has a line feed alone. It works because no value here contains a line break of its own.
    decoded.replace(QStringLiteral("%0D%0A"), QStringLiteral("\n"));
    QCOMPARE(QUrl::fromPercentEncoding(decoded.toUtf8()), view);
}

// One row for each of three kinds. A computer still gets both of its sections, with nothing under
// the rules.
void TstRecordText::writesLabelsForMissingRecord_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("web") << RecordKind::Web
                         << "Lockette Web Item: \n\nName: \nUrl: \nEmail: \nUser: \nPassword: \nNotes: ";
    QTest::newRow("bank") << RecordKind::Bank
                          << "Lockette Bank account Item: \n\nName: \nType: \nIBAN: \nBIG: \nCurrency: \nAmount: \n"
                             "Notes: ";
    QTest::newRow("computer") << RecordKind::Computer
                              << "Computer Item: \n\nName: \nHost: \nMB: \nCPU: \nRAM: \nVGA: \nVGA2: \nSSD: \nHDD: \n"
                                 "OS: \nNotes: \n\nIP Address:\n" +
                                     Rule + "\n\n\nWeb:\n" + Rule + "\n";
}

void TstRecordText::writesLabelsForMissingRecord()
{
    QFETCH(RecordKind, kind);
    QFETCH(QString, expected);
    // Nothing was inserted, so id 999 matches no row; the answer is a full set of labels with
    // empty values, not an error.
    QCOMPARE(text(kind, 999, false), expected);
}

// The amount is pasted into the SQL as a literal, so NULL is a database null and not a word. A
// whole number gets no separator: 20 stays 20 even with a comma asked for.
void TstRecordText::writesAmountWithRegionalSeparator_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expectedLine");
    QTest::newRow("full stop") << "1.5"
                               << "."
                               << "Amount: 1.5";
    QTest::newRow("comma") << "1.5"
                           << ","
                           << "Amount: 1,5";
    QTest::newRow("whole number") << "20"
                                  << ","
                                  << "Amount: 20";
    // A very large amount comes out in exponent form, with a capital E and no plus sign.
    QTest::newRow("large") << "1e20"
                           << "."
                           << "Amount: 1E20";
    QTest::newRow("NULL") << "NULL"
                          << ","
                          << "Amount: ";
}

void TstRecordText::writesAmountWithRegionalSeparator()
{
    QFETCH(QString, amount);
    QFETCH(QString, separator);
    QFETCH(QString, expectedLine);
    const qint64 id = insert(QStringLiteral("insert into BANKACCOUNT (NAME, AMOUNT) values ('a', %1)").arg(amount));
    // Searching the list of lines matches a whole line, so "Amount: 1,50" would not pass for
    // "Amount: 1,5".
    QVERIFY(text(RecordKind::Bank, id, false, separator).split(QLatin1Char('\n')).contains(expectedLine));
}

// Only letters, digits and - . _ ~ may stay as they are. A blank must become %20, never a plus
// sign.
void TstRecordText::percentEncodesAllButUnreserved_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unreserved kept") << "AZaz09-._~"
                                     << "AZaz09-._~";
    QTest::newRow("mail-breaking characters") << "a&b?c#d%e+f=g"
                                              << "a%26b%3Fc%23d%25e%2Bf%3Dg";
    QTest::newRow("blank and line break") << "x y\r\n"
                                          << "x%20y%0D%0A";
    // Encoding works on UTF-8 bytes, not on characters: é gives two bytes, C3 A9, and € gives
    // three, E2 82 AC.
    QTest::newRow("upper-case hex for UTF-8") << "é€"
                                              << "%C3%A9%E2%82%AC";
    QTest::newRow("empty") << ""
                           << "";
}

void TstRecordText::percentEncodesAllButUnreserved()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(percentEncode(value), expected);
}

// Runs with a QCoreApplication, so no display is needed. The .moc include that follows belongs
// here because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstRecordText)
#include "tst_recordtext.moc"
