// Import of other programs' exports: each column mapped to its home, the rest labelled in the notes, the layout
// told by the header, and a clear text for what cannot be read.
#include "transfer/locketteexport.h"
#include "transfer/transferimport.h"
#include "transfertestsupport.h"

#include <QBuffer>
#include <QTest>

#include <algorithm>

using namespace transfer;
using namespace transfertest;

// Checks an importer that turns exported password files into records, by giving it fixture files
// and short inline texts and comparing what comes back with hand-written expectations. Table rows
// name the input and the expected result, and small builders make the expected records in the
// shape an import should give. The same inputs are also read twice, or with the layout named
// instead of detected, to show that the result does not depend on how the import was started. A
// last test hands records to a callback and checks order and timing. The metatype declarations let
// formats and records travel as table columns.
Q_DECLARE_METATYPE(transfer::Format)
Q_DECLARE_METATYPE(Record)

namespace {

// Builds the expected login record with all six values set, so a row has to state an empty column
// as empty text rather than leave it out. E-mail and user name are separate arguments because an
// import fills both when the user name is an e-mail address.
Record web(const QString& name, const QString& url, const QString& email, const QString& user, const QString& pass,
           const QString& comment)
{
    Record record;
    record.kind = QStringLiteral("web");
    record.values = {{"NAME", name}, {"URL", url},   {"EMAIL", email},
                     {"USER", user}, {"PASS", pass}, {"COMMENT", comment}};
    return record;
}

// Works on its own copy of the record, so it can wrap a builder call directly inside a table row.
// The code is a member beside the values, not one of them, and is expected exactly as exported: a
// full otpauth address in one row, a bare key in another.
Record withCode(Record record, const QString& key)
{
    record.oneTimeCode = key;
    return record;
}

// The card code is a QVariant so that a row can tell a missing code (null) from a text. PIN is
// null for each card built here. The key is spelled "Name" in this kind, unlike "NAME" in web(),
// and the spelling has to stay as the kind has it.
Record card(const QString& name, const QString& type, const QString& number, const QString& valid, const QVariant& cvc,
            const QString& comment)
{
    Record record;
    record.kind = QStringLiteral("card");
    record.values = {{"Name", name}, {"CARDTYPE", type},  {"CARDNUMBER", number}, {"CARDVALID", valid},
                     {"CVC", cvc},   {"PIN", QVariant()}, {"COMMENT", comment}};
    return record;
}

// Reads the literal as UTF-8, which the rows with umlauts, Cyrillic or the euro sign depend on;
// read as Latin-1, each such letter would turn into two or more wrong ones.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Qt Test finds the tests through the private slots and runs a slot once for each row that the
// slot of the same name plus "_data" adds. A new test must be declared here, and its data slot
// must match its name exactly, or it runs without rows and QFETCH has nothing to fetch.
class TestTransferImport : public QObject
{
    Q_OBJECT

private slots:
    void mapsEveryColumnOfAnExport_data();
    void mapsEveryColumnOfAnExport();
    void readsEveryItemOrSaysWhyNot_data();
    void readsEveryItemOrSaysWhyNot();
    void tellsLayoutByHeader_data();
    void tellsLayoutByHeader();
    void refusesWhatItCannotRead_data();
    void refusesWhatItCannotRead();
    void secondReadOfAFileGivesIdenticalRecords_data();
    void secondReadOfAFileGivesIdenticalRecords();
    void takesFormatNamesOfTheCommandLine_data();
    void takesFormatNamesOfTheCommandLine();
    void refusesUnknownFormatName();
    void largeFileGoesOutRecordByRecordWhileItIsRead_data();
    void largeFileGoesOutRecordByRecordWhileItIsRead();
};

// Each row picks one record of a fixture by its index in the imported list. Skipped items are not
// in that list, so the index is not the item's position in the file.
void TestTransferImport::mapsEveryColumnOfAnExport_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("index");
    QTest::addColumn<Record>("expected");

    // A user name that is an address goes to both EMAIL and USER, while "bob" in the next row
    // leaves EMAIL empty. The group has no field of its own and follows the entry's own note as a
    // labelled line.
    QTest::newRow("KeePassXC: group labelled, TOTP the one-time code, e-mail user name copied")
        << "keepassxc.csv" << 0
        << withCode(web(u("Bank, Zürich"), "https://bank.example.ch/login", "anna@example.com", "anna@example.com",
                        "p\"w,1", "Line one\nLine two\nGroup: Passwords/Banks"),
                    "otpauth://totp/Bank:anna?secret=JBFHX9CSUMMI2IFV&issuer=Bank");
    QTest::newRow("KeePassXC: no title takes the host, blanks of a password kept")
        << "keepassxc.csv" << 1
        << web("mail.example.org", "https://mail.example.org/inbox", "", "bob", "  spaced  ", "Group: Passwords");
    QTest::newRow("KeePassXC 2.6: six columns, byte order mark, Cyrillic")
        << "keepassxc-2.6.csv" << 0
        << web(u("Пароль ключ"), "", "", u("иван"), u("секрет€"), u("Заметка, вторая строка\nGroup: Root"));
    // The order of the labelled lines is part of the expectation: the entry's own note first, then
    // folder, flags, further addresses and custom fields. Changing the order would change the
    // comment and fail this row.
    QTest::newRow("Bitwarden CSV: folder, flags, further address and custom fields labelled, TOTP the code")
        << "bitwarden.csv" << 0
        << withCode(web("Forum, old", "https://forum.example.net", "carol@example.net", "carol@example.net", "pa,ss",
                        "Has \"quotes\"\nFolder: Social\nFavorite: yes\nMaster password re-prompt: yes\n"
                        "URL: https://m.forum.example.net\nField: PIN: 1234\nField: Question: Blue"),
                    "JBFHX9CSUMMI2IFV");
    // The password holds a non-breaking space, which has to survive like any other character. With
    // no note and nothing to label, the comment is empty and has no stray line break.
    QTest::newRow("Bitwarden CSV: empty columns give empty text")
        << "bitwarden.csv" << 1 << web(u("Café"), u("https://café.example.fr/"), "", u("dörte"), u("ß€\u00a0x"), "");
    // A field without a value still gets its line, so the comment ends in "Field: Linked: " with
    // the trailing blank. The user name "eva" is no address, hence the empty e-mail.
    QTest::newRow("Bitwarden JSON: login with folder, further address and every field kind")
        << "bitwarden.json" << 0
        << withCode(web("Online bank", "https://bank.example.com", "", "eva", "Tr0ub4dor&3",
                        "Branch: Main St.\nAsk for Eva\nFolder: Banks\nFavorite: yes\n"
                        "URL: https://m.bank.example.com\n"
                        "Field: Customer no: 778-12\nField: Secret answer: Blue, \"Navy\"\nField: Paperless: true\n"
                        "Field: Linked: "),
                    "otpauth://totp/Bank?secret=ABC");
    QTest::newRow("Bitwarden JSON: card with holder and expiry")
        << "bitwarden.json" << 1
        << card(u("Visa Ünïcode"), "Visa", "4111111111111111", "03/29", QString("123"),
                u("Master password re-prompt: yes\nCardholder: Eva Müller"));
    // The missing code is expected as null, but the missing expiry as empty text. The blank inside
    // "6012 3456" stays, as the number is not normalised.
    QTest::newRow("Bitwarden JSON: card without code stores NULL, number as given")
        << "bitwarden.json" << 2 << card("Store card", "", "6012 3456", "", QVariant(), "no code");
    // With neither a name nor an address there is no host to fall back on, so the name stays empty
    // and the item is still imported.
    QTest::newRow("Bitwarden JSON: login of nulls gives empty text")
        << "bitwarden.json" << 3 << web("", "", "", "", "", "");
    // The line break inside the quoted note is kept as CR LF; turning it into a single LF would
    // fail the comparison.
    QTest::newRow("Chrome: CR LF and comma inside the note")
        << "chrome.csv" << 0
        << web("accounts.example.com", "https://accounts.example.com/signin", "jane@example.com", "jane@example.com",
               "a\"b,c", "first line\r\nsecond, with comma");
    QTest::newRow("Chrome: no name takes the host")
        << "chrome.csv" << 1 << web("shop.example.de", "https://shop.example.de/", "", u("jürgen"), "geheim", "");
    QTest::newRow("Chrome before 2023: no note column")
        << "chrome-old.csv" << 0 << web("example.org", "https://example.org/", "", "user1", "pw1", "");
    QTest::newRow("Firefox: form action equal to the address adds nothing")
        << "firefox.csv" << 0
        << web("www.example.com", "https://www.example.com", "tom@example.com", "tom@example.com", "x,y\"z", "");
    QTest::newRow("Firefox: HTTP realm labelled") << "firefox.csv" << 1
                                                  << web("intranet.example.com", "https://intranet.example.com:8443",
                                                         "", "admin", u("Pässwörd"), "HTTP realm: Staff only");
    QTest::newRow("Firefox: a different form action labelled")
        << "firefox.csv" << 2
        << web("login.example.net", "https://login.example.net", "", "", "only-pass",
               "Form action: https://auth.example.net");
}

void TestTransferImport::mapsEveryColumnOfAnExport()
{
    QFETCH(QString, file);
    QFETCH(int, index);
    QFETCH(Record, expected);
    const ImportResult result = readImport(fixture(file), kinds());
    // Ends the test when the import gave too few records; reading past the end of the list with
    // at() below would abort the whole run instead of failing one row.
    QVERIFY(index < result.records.size());
    // The helper returns a text that is empty when both records agree, so a failure can report
    // what differs instead of only that something does.
    const QString difference = recordDifference(result.records.at(index), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Records and skip messages together must account for the items of a file: the JSON vault gives 4
// records and 2 messages for its 6 items. An item dropped without a word would show up as a wrong
// count or a missing message.
void TestTransferImport::readsEveryItemOrSaysWhyNot_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Format>("format");
    QTest::addColumn<int>("records");
    QTest::addColumn<QStringList>("skipped");

    QTest::newRow("KeePassXC") << "keepassxc.csv" << Format::KeePassXC << 2 << QStringList();
    QTest::newRow("KeePassXC 2.6") << "keepassxc-2.6.csv" << Format::KeePassXC << 1 << QStringList();
    QTest::newRow("Bitwarden CSV") << "bitwarden.csv" << Format::Bitwarden << 2
                                   << QStringList{
                                          "Skipped the secure note \"Wi-Fi\": there is no kind of record for notes."};
    QTest::newRow("Bitwarden JSON")
        << "bitwarden.json" << Format::Bitwarden << 4
        << QStringList{"Skipped the secure note \"Alarm code\": there is no kind of record for notes.",
                       "Skipped the identity \"Me\": there is no kind of record for identities."};
    QTest::newRow("Chrome") << "chrome.csv" << Format::Chrome << 2 << QStringList();
    QTest::newRow("Chrome before 2023") << "chrome-old.csv" << Format::Chrome << 1 << QStringList();
    QTest::newRow("Firefox") << "firefox.csv" << Format::Firefox << 3 << QStringList();
    QTest::newRow("Lockette CSV") << "lockette.csv" << Format::Lockette << 4 << QStringList();
    QTest::newRow("Lockette JSON") << "lockette.json" << Format::Lockette << 4 << QStringList();
}

void TestTransferImport::readsEveryItemOrSaysWhyNot()
{
    QFETCH(QString, file);
    QFETCH(Format, format);
    QFETCH(int, records);
    QFETCH(QStringList, skipped);

    const ImportResult detected = readImport(fixture(file), kinds());
    QCOMPARE(detected.format, format);
    QCOMPARE(detected.records.size(), records);
    QCOMPARE(detected.skipped, skipped);

    // Naming the layout reads the same as finding it.
    const ImportResult named = readImport(fixture(file), kinds(), format);
    compareRecords(named.records, detected.records);
}

// The inputs are mostly bare headers, since detection needs no data rows. In the rows with a byte
// order mark, a hexadecimal escape takes in as many hex digits as follow it, so a header starting
// with a letter from a to f would need the literal split after the mark.
void TestTransferImport::tellsLayoutByHeader_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Format>("format");

    QTest::newRow("KeePassXC, quoted")
        << QByteArray("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
                      "\"Last Modified\",\"Created\"\n")
        << Format::KeePassXC;
    // Column names match whatever their case, and the mark before the first name must be dropped,
    // or "group" would not be recognised.
    QTest::newRow("KeePassXC 2.6, odd case, byte order mark")
        << QByteArray("\xEF\xBB\xBFgroup,TITLE,UserName,password,url,NOTES\r\n") << Format::KeePassXC;
    QTest::newRow("Bitwarden, blanks around names")
        << QByteArray(" folder , favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
                      "login_password,login_totp \n")
        << Format::Bitwarden;
    // One layout may have several accepted headers: this one lacks a column that the row above
    // has, and both must lead to the same format.
    QTest::newRow("Bitwarden without reprompt")
        << QByteArray("folder,favorite,type,name,notes,fields,login_uri,login_username,login_password,login_totp\n")
        << Format::Bitwarden;
    QTest::newRow("Chrome") << QByteArray("name,url,username,password,note\n") << Format::Chrome;
    QTest::newRow("Chrome before 2023, byte order mark")
        << QByteArray("\xEF\xBB\xBFName,URL,Username,Password") << Format::Chrome;
    QTest::newRow("Firefox") << QByteArray(
                                    "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\","
                                    "\"timeCreated\",\"timeLastUsed\",\"timePasswordChanged\"\r\n")
                             << Format::Firefox;
    // This header is compared with the columns of the known kinds, which is why detectFormat() is
    // given kinds(). A column added to a kind has to be added here too.
    QTest::newRow("Lockette CSV, columns in another order and case")
        << QByteArray("record,kind,Comment,NAME,URL,EMAIL,USER,PASS,CARDTYPE,CARDNUMBER,CARDVALID,CVC,PIN,BANKTYPE,"
                      "IBAN,BIG,CURRENCY,AMOUNT,HOST,MB,CPU,RAM,VGA,VGA2,SSD,HDD,OS,IP,MAC\n")
        << Format::Lockette;
    QTest::newRow("Bitwarden JSON") << QByteArray("\n  {\"encrypted\": false, \"items\": []}") << Format::Bitwarden;
    QTest::newRow("Lockette JSON, byte order mark")
        << QByteArray("\xEF\xBB\xBF{\"format\": \"lockette-export\", \"version\": 1, \"records\": []}")
        << Format::Lockette;
}

void TestTransferImport::tellsLayoutByHeader()
{
    QFETCH(QByteArray, data);
    QFETCH(Format, format);
    QCOMPARE(detectFormat(data, kinds()), format);
}

// In the row for a broken item, the "}" standing where a value is due is the 78th character of the
// file but only the 21st of its item. The position must therefore be counted from the start of the
// file even though items are parsed singly.
void TestTransferImport::refusesWhatItCannotRead_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("message");

    // The quote before Bank is never closed, so the commas and the line break after it all belong
    // to one field that runs to the end of the data.
    QTest::newRow("unterminated quote") << QByteArray("name,url,username,password\n\"Bank,https://bank.example,me,pw\n")
                                        << Format::Auto
                                        << "The CSV file ends inside a quoted field: a closing quote is missing.";
    QTest::newRow("unknown header")
        << QByteArray("title,login,secret\nx,y,z\n") << Format::Auto
        << "The file's header \"title,login,secret\" is not that of an export of KeePassXC, Bitwarden, Chrome, "
           "Firefox or Lockette.";
    // The first five names alone would be a known header. Detection has to compare the whole
    // header, not just its beginning, or the extra column would be lost without notice.
    QTest::newRow("a header with one column too many")
        << QByteArray("name,url,username,password,note,extra\n") << Format::Auto
        << "The file's header \"name,url,username,password,note,extra\" is not that of an export of KeePassXC, "
           "Bitwarden, Chrome, Firefox or Lockette.";
    QTest::newRow("empty file") << QByteArray("") << Format::Auto << "The file is empty.";
    QTest::newRow("JSON that is no export") << QByteArray("{\"name\": \"x\"}") << Format::Auto
                                            << "The JSON file is neither a Lockette export nor a Bitwarden export.";
    // The expected text stops at the colon because only the start of the message is compared; what
    // follows is the parser's own wording.
    QTest::newRow("broken JSON") << QByteArray("{\"items\": [") << Format::Auto << "The file is not valid JSON: ";
    // The list of items is read one item at a time: a fault inside one is still named as the parser names it.
    QTest::newRow("broken item") << QByteArray("{\"encrypted\": false, \"items\": [{\"type\": 1, \"name\": \"a\"}, "
                                               "{\"type\": 1, \"name\": }]}")
                                 << Format::Auto
                                 << "The file is not valid JSON: object is missing after a comma at character 78.";
    // The object is complete before the stray brace, so the reader has to look at what follows the
    // end and not stop once the list of items is done.
    QTest::newRow("items after the end") << QByteArray("{\"encrypted\": false, \"items\": [{\"type\": 1}]} {")
                                         << Format::Auto << "The file is not valid JSON: ";
    // This object has no list of items. It is told by its encrypted flag and needs its own
    // message, as the general one for unknown JSON would not tell the user what to do.
    QTest::newRow("encrypted Bitwarden export")
        << QByteArray("{\"encrypted\": true, \"passwordProtected\": true, \"data\": \"2.abc\"}") << Format::Auto
        << "The Bitwarden export is encrypted and cannot be read without the account's key: export the vault again "
           "as unencrypted JSON.";
    // From here on several rows name the layout. Detection is then left out and the header is
    // checked column by column, so the message can name the one column that is foreign, missing or
    // doubled instead of calling the whole header unknown.
    QTest::newRow("a Chrome file read as KeePassXC")
        << fixture("chrome.csv") << Format::KeePassXC << "The column \"name\" is not part of the KeePassXC layout.";
    QTest::newRow("a KeePassXC file without its password column")
        << QByteArray("Group,Title,Username,URL,Notes\n") << Format::KeePassXC
        << "The file lacks the column \"password\" of the KeePassXC layout.";
    QTest::newRow("a column twice") << QByteArray("name,url,username,password,password\n") << Format::Chrome
                                    << "The file has the column \"password\" twice.";
    // Rows are counted from the first one after the header, so the second line of this file is row
    // 1.
    QTest::newRow("a row shorter than the header")
        << QByteArray("name,url,username,password\nsite,https://site.example,me\n") << Format::Auto
        << "Row 1 of the Chrome file has 3 fields, its header 4.";
    QTest::newRow("a JSON file read as Firefox")
        << fixture("bitwarden.json") << Format::Firefox << "A firefox export is CSV, and this file is JSON.";
    QTest::newRow("a Bitwarden JSON file read as Lockette")
        << fixture("bitwarden.json") << Format::Lockette << "The JSON file is not a Lockette export.";
}

// QFAIL records the failure and returns, so a read that succeeds cannot end up in the handler. An
// exception of another type is not caught here and fails the test as well.
void TestTransferImport::refusesWhatItCannotRead()
{
    QFETCH(QByteArray, data);
    QFETCH(Format, format);
    QFETCH(QString, message);
    try {
        readImport(data, kinds(), format);
        QFAIL("no error");
    } catch (const TransferError& error) {
        QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
    }
}

void TestTransferImport::secondReadOfAFileGivesIdenticalRecords_data()
{
    QTest::addColumn<QString>("file");
    // The file name serves as row name and as data. A new fixture is covered only once it is added
    // to this list.
    for (const char* file : {"keepassxc.csv", "keepassxc-2.6.csv", "bitwarden.csv", "bitwarden.json", "chrome.csv",
                             "chrome-old.csv", "firefox.csv", "lockette.csv", "lockette.json"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

void TestTransferImport::secondReadOfAFileGivesIdenticalRecords()
{
    // What lets a second import of the same file add nothing.
    QFETCH(QString, file);
    // Both reads start from the file's bytes, so a key that took in a time, a counter or a random
    // value would differ between them.
    const QList<Record> first = readImport(fixture(file), kinds()).records;
    const QList<Record> second = readImport(fixture(file), kinds()).records;
    QCOMPARE(first.size(), second.size());
    for (qsizetype i = 0; i < first.size(); ++i)
        QCOMPARE(identityKey(second.at(i)), identityKey(first.at(i)));
}

void TestTransferImport::takesFormatNamesOfTheCommandLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Format>("format");
    QTest::newRow("auto") << "auto" << Format::Auto;
    QTest::newRow("keepassxc in any case") << "KeePassXC" << Format::KeePassXC;
    QTest::newRow("bitwarden") << "bitwarden" << Format::Bitwarden;
    QTest::newRow("chrome") << "chrome" << Format::Chrome;
    QTest::newRow("firefox") << "firefox" << Format::Firefox;
    QTest::newRow("lockette") << "lockette" << Format::Lockette;
}

// Checks both directions with one row: "KeePassXC" gives the format, and the format gives back
// "keepassxc". A name in the table may therefore differ from the official one in case only.
void TestTransferImport::takesFormatNamesOfTheCommandLine()
{
    QFETCH(QString, name);
    QFETCH(Format, format);
    QCOMPARE(formatFromName(name), format);
    QCOMPARE(formatName(format), name.toLower());
}

// The whole message is compared here, not just its start, so a new format also changes the list of
// names in this text.
void TestTransferImport::refusesUnknownFormatName()
{
    try {
        formatFromName("lastpass");
        QFAIL("no error");
    } catch (const TransferError& error) {
        QCOMPARE(error.message(), QStringLiteral("Unknown import format \"lastpass\": use auto, keepassxc, "
                                                 "bitwarden, chrome, firefox or lockette."));
    }
}

void TestTransferImport::largeFileGoesOutRecordByRecordWhileItIsRead_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qsizetype>("computerPlace"); // -1: none

    QByteArray keePassXc = "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
                           "\"Last Modified\",\"Created\"\n";
    for (int i = 0; i < 20000; ++i)
        keePassXc += QStringLiteral("\"Root/Group\",\"Entry %1\",\"user%1\",\"pw %1\",\"https://site%1.example\","
                                    "\"a note,\nover two lines\",\"\",\"0\",\"2026-12-16T08:30:32Z\","
                                    "\"2026-12-16T08:30:32Z\"\n")
                         .arg(i)
                         .toUtf8();
    QTest::newRow("KeePassXC") << keePassXc << qsizetype(-1);

    // A computer's rows may stand anywhere in this program's CSV: it goes out at the end, with its place.
    QList<Record> records;
    for (int i = 0; i < 20000; ++i)
        records << web(QStringLiteral("Entry %1").arg(i), "https://site.example", "", "user", "pw", "notes");
    Record computer = blankRecord(layout("computer"));
    computer.values["NAME"] = "Desk";
    computer.addresses << QVariantMap{{"NAME", "LAN"}, {"IP", "10.0.0.2"}, {"MAC", ""}, {"COMMENT", ""}};
    // Puts the computer at place 10 and moves "Entry 10" to place 11, so the order in which
    // records are handed out differs from the order in the file.
    records.insert(10, computer);
    QTest::newRow("Lockette") << writeLocketteCsv(records, kinds()) << qsizetype(10);
}

// Reads through a device instead of a byte array, because the device's position shows how far the
// reader had got when the first record was handed over.
void TestTransferImport::largeFileGoesOutRecordByRecordWhileItIsRead()
{
    QFETCH(QByteArray, data);
    QFETCH(qsizetype, computerPlace);
    QBuffer file(&data);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Stays -1 if the callback is never called. That would pass the check against a quarter of the
    // size, so the count of places has to be checked before it.
    qint64 readWhenFirstCame = -1;
    QList<qsizetype> places;
    QStringList names;
    // The callback only notes place and name, in order of arrival, which gives two lists of equal
    // length that belong together by index.
    const ImportResult result = readImport(file, kinds(), Format::Auto, [&](Record&& record, qsizetype place) {
        if (readWhenFirstCame < 0)
            readWhenFirstCame = file.pos();
        places << place;
        names << record.values.value("NAME").toString();
    });
    // With a callback the records go there alone; a filled list would mean that the whole file is
    // held in memory after all.
    QVERIFY(result.records.isEmpty());
    QCOMPARE(places.size(), 20000 + (computerPlace >= 0 ? 1 : 0));
    // The first record went out while most of the file was still unread (on the second of its two readings).
    QVERIFY2(readWhenFirstCame < data.size() / 4, qPrintable(QString::number(readWhenFirstCame)));
    QCOMPARE(names.first(), QStringLiteral("Entry 0"));
    if (computerPlace >= 0) {
        QCOMPARE(places.last(), computerPlace);
        QCOMPARE(names.last(), QStringLiteral("Desk"));
    }
    // Each place once, and the same records as a whole read gives in file order.
    QList<qsizetype> sorted = places;
    // Sorts a copy, as the order of arrival is needed again below. Each place must then equal its
    // index, which finds gaps and duplicates alike: places 0, 1, 1 would fail at index 2.
    std::sort(sorted.begin(), sorted.end());
    for (qsizetype i = 0; i < sorted.size(); ++i)
        QCOMPARE(sorted.at(i), i);
    const QList<Record> whole = readImport(data, kinds()).records;
    QCOMPARE(whole.size(), places.size());
    // Looks up each arrival in the whole read by its place. In the file with the computer, arrival
    // 10 is "Entry 10" at place 11, and the last arrival, 20000, is "Desk" at place 10. The checks
    // above make sure that these indexes are in range.
    for (qsizetype i = 0; i < places.size(); ++i)
        QCOMPARE(whole.at(places.at(i)).values.value("NAME").toString(), names.at(i));
}

// Runs with a core application only, so no display is needed. The generated include must follow
// the class, because Q_OBJECT stands in a source file and not in a header.
QTEST_GUILESS_MAIN(TestTransferImport)
#include "tst_transferimport.moc"
