// What is shown of a version of a record: its text, read from the version itself, and the fields it differs in.
#include "records/versiontext.h"

#include "common/coretestsupport.h"
#include "records/editrules.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "records/recordtext.h"
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(RecordKind)

namespace {

Record sampleRecord(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Web:
        return recordFromRows(RecordKind::Web, {"Mail", "https://mail.example", "me@example.org", "me", "m41l-pw",
                                                "m41l-pw", "two\nlines"});
    case RecordKind::Card:
        return recordFromRows(RecordKind::Card, {"Visa", "VISA", "4111111111111111", "12/29", "123", "", "notes"});
    case RecordKind::Bank:
        return recordFromRows(RecordKind::Bank,
                              {"Savings", "DE89370400440532013000", "COBADEFF", "EUR", "1234.5", "Depot", ""});
    case RecordKind::Computer:
        break;
    }
    return computerRecord({"Desk", "desk.lan", "B650", "", "", "", "", "", "", "Debian", "under the desk"},
                          {{"LAN", "192.168.1.20", "AA:BB", ""}}, {{"root", "ssh://desk", "root", "r00t-pw", ""}});
}

} // namespace

class TstVersionText : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsAsTheViewWindowReadsTheRecord_data();
    void readsAsTheViewWindowReadsTheRecord();
    void showsTheOneTimeCodeKeyOnlyWithSecrets();
    void namesTheFieldsThatDiffer_data();
    void namesTheFieldsThatDiffer();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VaultConnection> m_db;
    std::unique_ptr<VaultQuery> m_query;
    std::unique_ptr<RecordStore> m_store;
};

void TstVersionText::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<VaultConnection>();
    m_query = std::make_unique<VaultQuery>(*m_db);
    m_db->setDatabase(m_dir->filePath(QStringLiteral("LOCKETTE.DB3")));
    m_db->execute("PRAGMA synchronous = OFF");
    makeMissingSchema(*m_query);
    m_store = std::make_unique<RecordStore>(*m_db, *m_query);
}

void TstVersionText::cleanup()
{
    m_store.reset();
    m_query.reset();
    m_db.reset();
    m_dir.reset();
}

void TstVersionText::readsAsTheViewWindowReadsTheRecord_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QString>("mask");
    for (RecordKind kind : recordKinds()) {
        const QString word = recordKindWord(kind);
        QTest::newRow(qPrintable(word + " shown")) << kind << QString();
        QTest::newRow(qPrintable(word + " hidden")) << kind << QStringLiteral("PROTECTED");
    }
}

// The same labels, values, number format and sections as the view window's text of the stored record.
void TstVersionText::readsAsTheViewWindowReadsTheRecord()
{
    QFETCH(RecordKind, kind);
    QFETCH(QString, mask);
    const qint64 id = m_store->store(ActionAdd, -1, sampleRecord(kind));
    const QString expected = mask.isNull() ? recordText(*m_query, kind, id, false, QStringLiteral(","))
                                           : recordTextHidingSecrets(*m_query, kind, id, QStringLiteral(","), mask);
    QCOMPARE(versionText(kind, m_store->load(kind, id), QStringLiteral(","), mask), expected);
}

void TstVersionText::showsTheOneTimeCodeKeyOnlyWithSecrets()
{
    Record web = sampleRecord(RecordKind::Web);
    web.oneTimeCode = QStringLiteral("otpauth://totp/Mail?secret=JBSWY3DPEHPK3PXP");
    QVERIFY(versionText(RecordKind::Web, web, QStringLiteral("."), QString())
                .endsWith("\nOne-time code: otpauth://totp/Mail?secret=JBSWY3DPEHPK3PXP"));
    const QString hidden = versionText(RecordKind::Web, web, QStringLiteral("."), QStringLiteral("\u2022\u2022"));
    QVERIFY(hidden.endsWith("\nOne-time code: \u2022\u2022"));
    QVERIFY(!hidden.contains("m41l-pw"));
    QVERIFY(!hidden.contains("JBSWY3DPEHPK3PXP"));
}

void TstVersionText::namesTheFieldsThatDiffer_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("nothing") << RecordKind::Web << "NAME" << QVariant("Mail") << QStringList{};
    QTest::newRow("web password") << RecordKind::Web << "PASS" << QVariant("new") << QStringList{"Password"};
    QTest::newRow("web one-time code") << RecordKind::Web << "oneTimeCode" << QVariant("otpauth://totp/x?secret=AB")
                                       << QStringList{"One-time code"};
    QTest::newRow("card name, spelt otherwise in the text")
        << RecordKind::Card << "Name" << QVariant("Master") << QStringList{"Name"};
    QTest::newRow("card PIN blank is none") << RecordKind::Card << "PIN" << QVariant() << QStringList{};
    QTest::newRow("bank amount the same number") << RecordKind::Bank << "AMOUNT" << QVariant(1234.50) << QStringList{};
    QTest::newRow("bank amount") << RecordKind::Bank << "AMOUNT" << QVariant(1.0) << QStringList{"Amount"};
    QTest::newRow("computer account") << RecordKind::Computer << "accounts" << QVariant("r00t-new")
                                      << QStringList{"Web"};
    QTest::newRow("computer address removed")
        << RecordKind::Computer << "addresses" << QVariant() << QStringList{"IP Address"};
}

void TstVersionText::namesTheFieldsThatDiffer()
{
    QFETCH(RecordKind, kind);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QStringList, fields);
    const Record current = sampleRecord(kind);
    Record version = current;
    if (column == QLatin1String("oneTimeCode"))
        version.oneTimeCode = value.toString();
    else if (column == QLatin1String("accounts"))
        version.accounts[0].insert(QStringLiteral("pass"), value);
    else if (column == QLatin1String("addresses"))
        version.addresses.clear();
    else
        version.values.insert(column, value);
    QCOMPARE(differingFields(kind, version, current), fields);
    QCOMPARE(differingFields(kind, current, version), fields);
}

QTEST_GUILESS_MAIN(TstVersionText)
#include "tst_versiontext.moc"
