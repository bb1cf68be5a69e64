// This program's own export: every kind and column read back exactly, in CSV and JSON; what makes two records
// identical.
#include "transfer/locketteexport.h"
#include "transfer/transferimport.h"
#include "transfertestsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <limits>

using namespace transfer;
using namespace transfertest;

Q_DECLARE_METATYPE(Record)
Q_DECLARE_METATYPE(QList<Record>)

namespace {

const QVariant Null;

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

Record make(const QString& kind, const QVariantList& values)
{
    Record record;
    record.kind = kind;
    const QStringList& columns = layout(kind).columns;
    for (qsizetype i = 0; i < columns.size(); ++i)
        record.values.insert(columns.at(i), values.value(i));
    return record;
}

QVariantMap row(const QStringList& columns, const QVariantList& values)
{
    QVariantMap result;
    for (qsizetype i = 0; i < columns.size(); ++i)
        result.insert(columns.at(i), values.value(i));
    return result;
}

Record bank(const QVariant& amount)
{
    return make(QStringLiteral("bank"), {"Savings", "Depot", "DE89370400440532013000", "COBADEFF", "EUR", amount, ""});
}

Record computer(const QList<QVariantMap>& addresses, const QList<QVariantMap>& accounts)
{
    Record record = make(QStringLiteral("computer"), {"Desk", "desk.lan", "B650", "Ryzen 7", "32 GB", "RX 7800", "",
                                                      "2 TB", "", "Debian 12", Null});
    record.addresses = addresses;
    record.accounts = accounts;
    return record;
}

QVariantMap address(const QString& name, const QString& ip)
{
    return row(layout("computer").addressColumns, {name, ip, "AA:BB:CC:DD:EE:FF", ""});
}

QVariantMap account(const QString& name, const QVariant& pass)
{
    return row(layout("computer").accountColumns, {name, "ssh://desk.lan", "root", pass, Null});
}

// The records the two fixture files of this program's export hold.
QList<Record> fixtureRecords()
{
    Record desk = computer({row(layout("computer").addressColumns, {"LAN", "192.168.1.20", "AA:BB:CC:DD:EE:FF", ""})},
                           {row(layout("computer").accountColumns, {"root", "ssh://desk.lan", "root", "r00t,pw", ""}),
                            row(layout("computer").accountColumns, {"backup", "", "bk", "", Null})});
    return {
        make(QStringLiteral("web"),
             {"Mail, private", "https://mail.example.com", "me@example.com", "me", "say \"hi\"", "two\r\nlines"}),
        make(QStringLiteral("card"), {u("Ünïcode card"), "Visa", "4111111111111111", "", Null, "0042", "one\nbreak"}),
        make(QStringLiteral("bank"),
             {"Savings", "Depot", "DE89370400440532013000", "COBADEFF", "EUR", 1234.56, u("\u00a0nbsp\u00a0")}),
        desk};
}

} // namespace

class TestTransferExport : public QObject
{
    Q_OBJECT

private slots:
    void readsOwnExport_data();
    void readsOwnExport();
    void roundTripsThroughCsv_data() { roundTripCases(); }
    void roundTripsThroughCsv();
    void roundTripsThroughJson_data() { roundTripCases(); }
    void roundTripsThroughJson();
    void importExportImportKeepsEveryField_data();
    void importExportImportKeepsEveryField();
    void writesTheDocumentedCsvLayout();
    void writesEveryColumnIntoJson();
    void readsIdentityAndTimesAsTheFileGivesThem_data();
    void readsIdentityAndTimesAsTheFileGivesThem();
    void takesBitwardenItemIdsAsIdentities_data();
    void takesBitwardenItemIdsAsIdentities();
    void refusesBrokenOwnCsv_data();
    void refusesBrokenOwnCsv();
    void refusesBrokenOwnJson_data();
    void refusesBrokenOwnJson();
    void tellsIdenticalRecords_data();
    void tellsIdenticalRecords();

private:
    void roundTripCases();
};

void TestTransferExport::readsOwnExport_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("CSV") << "lockette.csv";
    QTest::newRow("JSON") << "lockette.json";
}

void TestTransferExport::readsOwnExport()
{
    QFETCH(QString, file);
    const ImportResult result = readImport(fixture(file), kinds());
    QCOMPARE(result.format, Format::Lockette);
    compareRecords(result.records, fixtureRecords());
}

void TestTransferExport::roundTripCases()
{
    QTest::addColumn<QList<Record>>("records");

    const QString awkward = u("a,b \"c\" d\r\ne\nf\rg\u00a0Zürich Пароль 🔑\t");
    QTest::newRow("every kind with awkward text")
        << QList<Record>{make(QStringLiteral("web"), {awkward, awkward, awkward, awkward, awkward, awkward}),
                         make(QStringLiteral("card"), {awkward, awkward, awkward, awkward, awkward, awkward, awkward}),
                         make(QStringLiteral("bank"), {awkward, awkward, awkward, awkward, awkward, -12.75, awkward}),
                         computer({address(awkward, awkward)}, {account(awkward, awkward)})};
    QTest::newRow("NULL in every column") << QList<Record>{
        make(QStringLiteral("web"), {}), make(QStringLiteral("card"), {}), make(QStringLiteral("bank"), {}),
        computer({row(layout("computer").addressColumns, {})}, {row(layout("computer").accountColumns, {})})};
    QTest::newRow("empty text in every column")
        << QList<Record>{blankRecord(layout("web")), blankRecord(layout("card")), blankRecord(layout("bank")),
                         blankRecord(layout("computer"))};
    QTest::newRow("amounts") << QList<Record>{bank(0.1),
                                              bank(123456789.123456789),
                                              bank(1e300),
                                              bank(5e-324),
                                              bank(-0.0),
                                              bank(std::numeric_limits<double>::infinity()),
                                              bank(-std::numeric_limits<double>::infinity()),
                                              bank(Null)};
    QTest::newRow("computers with no rows and with several")
        << QList<Record>{computer({}, {}),
                         computer({address("LAN", "10.0.0.1"), address("WLAN", "10.0.0.2")},
                                  {account("root", "pw"), account("guest", Null), account("admin", "")}),
                         make(QStringLiteral("web"), {"after the computer"})};
    QTest::newRow("long values kept whole") << QList<Record>{
        make(QStringLiteral("web"), {QString(5000, QLatin1Char('n')), QString(20000, QLatin1Char('u'))})};
    Record withCode = make(QStringLiteral("web"), {"Mail"});
    withCode.oneTimeCode = u("otpauth://totp/Caf%C3%A9:me?secret=jbsw%20y3dp&issuer=Café&image=x,y");
    QTest::newRow("web records with and without a one-time code")
        << QList<Record>{withCode, make(QStringLiteral("web"), {"No code"}), withCode};
    Record identified = make(QStringLiteral("card"), {"Visa"});
    identified.identity = QStringLiteral("0123456789abcdef0123456789abcdef");
    identified.created = 1766036020123;
    identified.changed = 1766036102004;
    Record bornAtTheBeginning = computer({address("LAN", "10.0.0.1")}, {});
    bornAtTheBeginning.identity = QStringLiteral("ffffffffffffffffffffffffffffffff");
    QTest::newRow("records with their identity and times, and one without")
        << QList<Record>{identified, bornAtTheBeginning, make(QStringLiteral("web"), {"no identity"})};
    QTest::newRow("no records") << QList<Record>{};
}

void TestTransferExport::roundTripsThroughCsv()
{
    QFETCH(QList<Record>, records);
    compareRecords(readLocketteCsv(writeLocketteCsv(records, kinds()), kinds()), records);
}

void TestTransferExport::roundTripsThroughJson()
{
    QFETCH(QList<Record>, records);
    compareRecords(readLocketteJson(writeLocketteJson(records, kinds()), kinds()), records);
}

void TestTransferExport::importExportImportKeepsEveryField_data()
{
    QTest::addColumn<QString>("file");
    for (const char* file : {"keepassxc.csv", "keepassxc-2.6.csv", "bitwarden.csv", "bitwarden.json", "chrome.csv",
                             "chrome-old.csv", "firefox.csv", "lockette.csv", "lockette.json"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

void TestTransferExport::importExportImportKeepsEveryField()
{
    QFETCH(QString, file);
    const QList<Record> imported = readImport(fixture(file), kinds()).records;
    QVERIFY(!imported.isEmpty());
    compareRecords(readImport(writeLocketteCsv(imported, kinds()), kinds()).records, imported);
    compareRecords(readImport(writeLocketteJson(imported, kinds()), kinds()).records, imported);
}

void TestTransferExport::writesTheDocumentedCsvLayout()
{
    const QByteArray header = "\"KIND\",\"RECORD\",\"NAME\",\"URL\",\"EMAIL\",\"USER\",\"PASS\",\"CARDTYPE\","
                              "\"CARDNUMBER\",\"CARDVALID\",\"CVC\",\"PIN\",\"BANKTYPE\",\"IBAN\",\"BIG\",\"CURRENCY\","
                              "\"AMOUNT\",\"HOST\",\"MB\",\"CPU\",\"RAM\",\"VGA\",\"VGA2\",\"SSD\",\"HDD\",\"OS\","
                              "\"IP\",\"MAC\",\"COMMENT\",\"TOTP\",\"IDENTITY\",\"CREATED\",\"CHANGED\"\r\n";
    Record withCode = make(QStringLiteral("web"), {"Mail", "u", "e", "us", "p", "c"});
    withCode.oneTimeCode = "otpauth://totp/Mail?secret=JBSWY3DPEHPK3PXP";
    withCode.identity = "5d41402abc4b2a76b9719d911017c592";
    withCode.created = 0;
    withCode.changed = 1766036020123;
    const QList<Record> records = {
        make(QStringLiteral("card"), {"Visa", "Visa", "4111", "12/29", Null, "", "a\nb"}),
        bank(2.5),
        computer({address("LAN", "10.0.0.1")}, {account("root", "pw")}),
        withCode,
        make(QStringLiteral("web"), {"Bank", "u", "e", "us", "p", "c"}),
    };
    QCOMPARE(writeLocketteCsv(records, kinds()),
             header +
                 "\"card\",\"1\",\"Visa\",,,,,\"Visa\",\"4111\",\"12/29\",,\"\",,,,,,,,,,,,,,,,,\"a\nb\",,,,\r\n"
                 "\"bank\",\"2\",\"Savings\",,,,,,,,,,\"Depot\",\"DE89370400440532013000\",\"COBADEFF\",\"EUR\","
                 "\"2.5\",,,,,,,,,,,,\"\",,,,\r\n"
                 "\"computer\",\"3\",\"Desk\",,,,,,,,,,,,,,,\"desk.lan\",\"B650\",\"Ryzen 7\",\"32 GB\",\"RX 7800\","
                 "\"\",\"2 TB\",\"\",\"Debian 12\",,,,,,,\r\n"
                 "\"address\",\"3\",\"LAN\",,,,,,,,,,,,,,,,,,,,,,,,\"10.0.0.1\",\"AA:BB:CC:DD:EE:FF\",\"\",,,,\r\n"
                 "\"account\",\"3\",\"root\",\"ssh://desk.lan\",,\"root\",\"pw\",,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"
                 "\"web\",\"4\",\"Mail\",\"u\",\"e\",\"us\",\"p\",,,,,,,,,,,,,,,,,,,,,,\"c\","
                 "\"otpauth://totp/Mail?secret=JBSWY3DPEHPK3PXP\",\"5d41402abc4b2a76b9719d911017c592\","
                 "\"1970-01-01T00:00:00.000Z\",\"2025-12-18T05:33:40.123Z\"\r\n"
                 "\"web\",\"5\",\"Bank\",\"u\",\"e\",\"us\",\"p\",,,,,,,,,,,,,,,,,,,,,,\"c\",,,,\r\n");
}

void TestTransferExport::writesEveryColumnIntoJson()
{
    const QJsonObject root = QJsonDocument::fromJson(writeLocketteJson(fixtureRecords(), kinds())).object();
    QCOMPARE(root.value("format").toString(), QStringLiteral("lockette-export"));
    QCOMPARE(root.value("version").toInt(), 1);
    const QJsonArray records = root.value("records").toArray();
    QCOMPARE(records.size(), 4);
    const QJsonObject card = records.at(1).toObject();
    QCOMPARE(card.keys(), (QStringList{"CARDNUMBER", "CARDTYPE", "CARDVALID", "CHANGED", "COMMENT", "CREATED", "CVC",
                                       "IDENTITY", "Name", "PIN", "kind"}));
    QVERIFY(card.value("IDENTITY").isNull());
    QVERIFY(card.value("CVC").isNull());
    QCOMPARE(records.at(2).toObject().value("AMOUNT").toDouble(), 1234.56);
    const QJsonObject desk = records.at(3).toObject();
    QCOMPARE(desk.value("accounts").toArray().at(0).toObject().value("pass").toString(), QStringLiteral("r00t,pw"));
}

void TestTransferExport::readsIdentityAndTimesAsTheFileGivesThem_data()
{
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("created");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("readIdentity");
    QTest::addColumn<qint64>("readCreated");
    QTest::addColumn<qint64>("readChanged");

    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    QTest::newRow("as written") << id << "1970-01-01T00:00:00.000Z"
                                << "2025-12-18T05:33:40.123Z" << id << qint64(0) << qint64(1766036020123);
    QTest::newRow("upper case, blanks, an offset, no zone")
        << " 0123456789ABCDEF0123456789ABCDEF "
        << "2025-12-18T07:33:40.123+02:00"
        << "2025-12-18T05:33:40" << id << qint64(1766036020123) << qint64(1766036020000);
    QTest::newRow("a fraction longer than milliseconds")
        << id << "2025-12-18T05:33:40.1234567Z"
        << "2025-12-18T05:33:40.5Z" << id << qint64(1766036020123) << qint64(1766036020500);
    QTest::newRow("text that is no time reads as the beginning of time")
        << id << "yesterday"
        << "2025-13-40T99:00:00Z" << id << qint64(0) << qint64(0);
    QTest::newRow("no identity, no times") << ""
                                           << ""
                                           << ""
                                           << "" << qint64(0) << qint64(0);
}

void TestTransferExport::readsIdentityAndTimesAsTheFileGivesThem()
{
    QFETCH(QString, identity);
    QFETCH(QString, created);
    QFETCH(QString, changed);
    QFETCH(QString, readIdentity);
    QFETCH(qint64, readCreated);
    QFETCH(qint64, readChanged);

    const auto quoted = [](const QString& text) { return "\"" + text.toUtf8() + "\""; };
    const QByteArray csv = "KIND,RECORD,NAME,URL,EMAIL,USER,PASS,CARDTYPE,CARDNUMBER,CARDVALID,CVC,PIN,BANKTYPE,IBAN,"
                           "BIG,CURRENCY,AMOUNT,HOST,MB,CPU,RAM,VGA,VGA2,SSD,HDD,OS,IP,MAC,COMMENT,IDENTITY,CREATED,"
                           "CHANGED\nweb,1,n,u,e,us,p,,,,,,,,,,,,,,,,,,,,,,c," +
                           quoted(identity) + "," + quoted(created) + "," + quoted(changed) + "\n";
    const QByteArray json = "{\"format\": \"lockette-export\", \"version\": 1, \"records\": [{\"kind\": \"web\", "
                            "\"NAME\": \"n\", \"URL\": \"u\", \"EMAIL\": \"e\", \"USER\": \"us\", \"PASS\": \"p\", "
                            "\"COMMENT\": \"c\", \"IDENTITY\": " +
                            quoted(identity) + ", \"CREATED\": " + quoted(created) +
                            ", \"CHANGED\": " + quoted(changed) + "}]}";
    for (const QList<Record>& read : {readLocketteCsv(csv, kinds()), readLocketteJson(json, kinds())}) {
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.at(0).identity, readIdentity);
        QCOMPARE(read.at(0).created, readCreated);
        QCOMPARE(read.at(0).changed, readChanged);
    }
}

void TestTransferExport::takesBitwardenItemIdsAsIdentities_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("identity");
    QTest::newRow("a UUID") << "6F1C1E52-0000-4000-8000-00000000000A"
                            << "6f1c1e52000040008000"
                               "00000000000a";
    QTest::newRow("its hexadecimal digits alone") << "6f1c1e52000040008000000000000000"
                                                  << "6f1c1e52000040008000000000000000";
    QTest::newRow("in braces") << "{6f1c1e52-0000-4000-8000-00000000000a}"
                               << "";
    QTest::newRow("a short id") << "a1"
                                << "";
    QTest::newRow("SQL") << "'; drop table WEB; --"
                         << "";
    QTest::newRow("a path") << "../../../../etc/passwd-0000-4000-8000"
                            << "";
}

void TestTransferExport::takesBitwardenItemIdsAsIdentities()
{
    QFETCH(QString, id);
    QFETCH(QString, identity);
    const QByteArray json = "{\"encrypted\": false, \"items\": [{\"id\": \"" + id.toUtf8() +
                            "\", \"type\": 1, \"name\": \"Mail\", \"creationDate\": \"2024-01-02T03:04:05.006Z\", "
                            "\"revisionDate\": \"2025-12-18T05:33:40.123Z\", \"login\": {\"username\": \"me\"}}]}";
    const QList<Record> read = readImport(json, kinds(), Format::Bitwarden).records;
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.at(0).identity, identity);
    QCOMPARE(identityFromUuid(id), identity);
    if (!identity.isEmpty()) {
        QCOMPARE(read.at(0).created, qint64(1704164645006));
        QCOMPARE(read.at(0).changed, qint64(1766036020123));
    }
}

void TestTransferExport::refusesBrokenOwnCsv_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message");

    const QByteArray header = "KIND,RECORD,NAME,URL,EMAIL,USER,PASS,CARDTYPE,CARDNUMBER,CARDVALID,CVC,PIN,BANKTYPE,"
                              "IBAN,BIG,CURRENCY,AMOUNT,HOST,MB,CPU,RAM,VGA,VGA2,SSD,HDD,OS,IP,MAC,COMMENT\n";
    const QByteArray twentyFourEmpty = ",,,,,,,,,,,,,,,,,,,,,,,,";
    QTest::newRow("a value in a column the kind does not have")
        << header + "web,1,n,u,e,us,p,VISA,,,,,,,,,,,,,,,,,,,,,c\n"
        << "Row 1 of the Lockette CSV export: a web row has a value in CARDTYPE, a column it does not have.";
    QTest::newRow("unknown kind") << header + "note,1,n" + twentyFourEmpty + ",,\n"
                                  << "Row 1 of the Lockette CSV export: KIND \"note\" is not web, card, bank, "
                                     "computer, address or account.";
    QTest::newRow("amount that is no number") << header + "bank,1,n,,,,,,,,,,t,i,b,c,12;5,,,,,,,,,,,,x\n"
                                              << "Row 1 of the Lockette CSV export: AMOUNT \"12;5\" is not a number.";
    QTest::newRow("amount with a comma") << header + "bank,1,n,,,,,,,,,,t,i,b,c,\"1,234\",,,,,,,,,,,,x\n"
                                         << "Row 1 of the Lockette CSV export: AMOUNT \"1,234\" is not a number.";
    QTest::newRow("an address of a web record")
        << header + "web,1,n,u,e,us,p,,,,,,,,,,,,,,,,,,,,,,c\naddress,1,lan,,,,,,,,,,,,,,,,,,,,,,,,1.2.3.4,m,c\n"
        << "Row 2 of the Lockette CSV export: its RECORD 1 is no computer of this file.";
    QTest::newRow("a record number twice")
        << header + "web,1,n,u,e,us,p,,,,,,,,,,,,,,,,,,,,,,c\nweb,1,n,u,e,us,p,,,,,,,,,,,,,,,,,,,,,,c\n"
        << "Row 2 of the Lockette CSV export: record 1 appears twice.";
    QTest::newRow("a row cut short") << header + "web,1,n\n"
                                     << "Row 1 of the Lockette CSV export: it has 3 fields, the header 29.";
    QTest::newRow("a column missing") << QByteArray("KIND,RECORD,NAME\n")
                                      << "The Lockette CSV export lacks the column URL.";
    const QByteArray withCodes = header.chopped(1) + ",TOTP\n";
    QTest::newRow("a one-time code on a card")
        << withCodes + "card,1,n,,,,,VISA,1,,,,,,,,,,,,,,,,,,,,c,otpauth://totp/x?secret=AB\n"
        << "Row 1 of the Lockette CSV export: a card row has a value in TOTP, a column it does not have.";
    QTest::newRow("a one-time code on a computer's account")
        << withCodes + "computer,1,n,,,,,,,,,,,,,,,h,,,,,,,,,,,c,\naccount,1,n,,,,,,,,,,,,,,,,,,,,,,,,,,c,x\n"
        << "Row 2 of the Lockette CSV export: an account row has a value in TOTP, a column it does not have.";
    QTest::newRow("an identity on a computer's address")
        << header.chopped(1) + ",IDENTITY\n" +
               "computer,1,n,,,,,,,,,,,,,,,h,,,,,,,,,,,c,\naddress,1,n,,,,,,,,,,,,,,,,,,,,,,,,,,c,abc\n"
        << "Row 2 of the Lockette CSV export: an address row has a value in IDENTITY, a column it does not have.";
}

void TestTransferExport::refusesBrokenOwnCsv()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, message);
    try {
        readLocketteCsv(data, kinds());
        QFAIL("no error");
    } catch (const TransferError& error) {
        QCOMPARE(error.message(), message);
    }
}

void TestTransferExport::refusesBrokenOwnJson_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message");

    const auto document = [](const QByteArray& records, const QByteArray& version = "1") {
        return "{\"format\": \"lockette-export\", \"version\": " + version + ", \"records\": [" + records + "]}";
    };
    const QByteArray web = "\"kind\": \"web\", \"NAME\": \"n\", \"URL\": \"u\", \"EMAIL\": \"e\", \"USER\": \"us\", "
                           "\"PASS\": \"p\"";
    QTest::newRow("a column missing") << document("{" + web + "}")
                                      << "Record 1 of the Lockette JSON export: the record lacks the column COMMENT.";
    QTest::newRow("an unknown key") << document("{" + web + ", \"COMMENT\": \"\", \"HOTP\": \"x\"}")
                                    << "Record 1 of the Lockette JSON export: the record has the unknown key \"HOTP\".";
    QTest::newRow("a number for the one-time code")
        << document("{" + web + ", \"COMMENT\": \"\", \"TOTP\": 5}")
        << "Record 1 of the Lockette JSON export: the value of TOTP in the record is neither text nor null.";
    QTest::newRow("a one-time code on a card")
        << document("{\"kind\": \"card\", \"Name\": \"\", \"CARDTYPE\": \"\", \"CARDNUMBER\": \"\", "
                    "\"CARDVALID\": \"\", \"CVC\": null, \"PIN\": null, \"COMMENT\": \"\", \"TOTP\": \"x\"}")
        << "Record 1 of the Lockette JSON export: the record has the unknown key \"TOTP\".";
    QTest::newRow("a number for a time")
        << document("{" + web + ", \"COMMENT\": \"\", \"CHANGED\": 1766036020123}")
        << "Record 1 of the Lockette JSON export: the value of CHANGED in the record is neither text nor null.";
    QTest::newRow("a number for text") << document("{" + web + ", \"COMMENT\": 5}")
                                       << "Record 1 of the Lockette JSON export: the value of COMMENT in the record "
                                          "is neither text nor null.";
    QTest::newRow("text for the amount")
        << document("{\"kind\": \"bank\", \"NAME\": \"n\", \"BANKTYPE\": \"\", \"IBAN\": \"\", \"BIG\": \"\", "
                    "\"CURRENCY\": \"\", \"AMOUNT\": \"12.5\", \"COMMENT\": \"\"}")
        << "Record 1 of the Lockette JSON export: the value of AMOUNT in the record is neither a number nor null.";
    QTest::newRow("unknown kind") << document("{\"kind\": \"note\"}")
                                  << "Record 1 of the Lockette JSON export: its kind \"note\" is not web, card, "
                                     "bank or computer.";
    QTest::newRow("an address row without its columns")
        << document("{\"kind\": \"computer\", \"NAME\": \"\", \"HOST\": \"\", \"MB\": \"\", \"CPU\": \"\", \"RAM\": "
                    "\"\", \"VGA\": \"\", \"VGA2\": \"\", \"SSD\": \"\", \"HDD\": \"\", \"OS\": \"\", \"COMMENT\": "
                    "\"\", \"addresses\": [{}], \"accounts\": []}")
        << "Record 1 of the Lockette JSON export: addresses row 1 lacks the column NAME.";
    QTest::newRow("a later version") << document("", "2")
                                     << "The Lockette export has version 2; this program reads version 1.";
    QTest::newRow("no records list") << QByteArray("{\"format\": \"lockette-export\", \"version\": 1}")
                                     << "The Lockette export has no list of records.";
}

void TestTransferExport::refusesBrokenOwnJson()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, message);
    try {
        readLocketteJson(data, kinds());
        QFAIL("no error");
    } catch (const TransferError& error) {
        QCOMPARE(error.message(), message);
    }
}

void TestTransferExport::tellsIdenticalRecords_data()
{
    QTest::addColumn<Record>("first");
    QTest::addColumn<Record>("second");
    QTest::addColumn<bool>("identical");

    const Record webA = make(QStringLiteral("web"), {"n", "u", "e", "us", "p", "c"});
    QTest::newRow("same web record") << webA << make(QStringLiteral("web"), {"n", "u", "e", "us", "p", "c"}) << true;
    QTest::newRow("one column differs") << webA << make(QStringLiteral("web"), {"n", "u", "e", "us", "P", "c"})
                                        << false;
    QTest::newRow("one has a one-time code") << webA << [&] {
        Record record = webA;
        record.oneTimeCode = "otpauth://totp/n?secret=JBSWY3DPEHPK3PXP";
        return record;
    }() << false;
    QTest::newRow("NULL is not empty text") << make(QStringLiteral("card"), {"n", "t", "1", "", Null, Null, ""})
                                            << make(QStringLiteral("card"), {"n", "t", "1", "", "", Null, ""}) << false;
    QTest::newRow("a missing column counts as NULL")
        << make(QStringLiteral("card"), {"n", "t", "1", "", Null, Null, ""}) <<
        [] {
            Record record = make(QStringLiteral("card"), {"n", "t", "1", "", Null, Null, ""});
            record.values.remove("PIN");
            return record;
        }()
        << true;
    QTest::newRow("values cannot borrow from their neighbours")
        << make(QStringLiteral("web"), {"ab", "c"}) << make(QStringLiteral("web"), {"a", "bc"}) << false;
    QTest::newRow("same values of another kind")
        << make(QStringLiteral("web"), {"n", "u", "e", "us", "p", "c"})
        << make(QStringLiteral("computer"), {"n", "u", "e", "us", "p", "c"}) << false;
    QTest::newRow("amounts differ") << bank(1.0) << bank(1.0000000000000002) << false;
    QTest::newRow("computer rows in another order")
        << computer({address("a", "1"), address("b", "2")}, {account("x", "p"), account("y", Null)})
        << computer({address("b", "2"), address("a", "1")}, {account("y", Null), account("x", "p")}) << true;
    QTest::newRow("computer account differs") << computer({address("a", "1")}, {account("x", "p")})
                                              << computer({address("a", "1")}, {account("x", "q")}) << false;
    QTest::newRow("computer row moved from addresses to nothing")
        << computer({address("a", "1")}, {}) << computer({}, {}) << false;
}

void TestTransferExport::tellsIdenticalRecords()
{
    QFETCH(Record, first);
    QFETCH(Record, second);
    QFETCH(bool, identical);
    QCOMPARE(identityKey(first) == identityKey(second), identical);
}

QTEST_GUILESS_MAIN(TestTransferExport)
#include "tst_transferexport.moc"
