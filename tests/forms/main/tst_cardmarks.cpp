/*
 * Inserts a card with a given validity text, reloads the card list and checks the mark, the
 * accessible description and the text that the list gives for it. Expected months are worked out
 * from today's date, so the rows keep their meaning whenever the tests run. init() builds new
 * forms for each test and data row, and the tests then fill the vault behind them. Other tests
 * check that web records with date-like text stay unmarked and that the named pictures are not
 * blank.
 */
#include "forms/main/tfrmpasswordmain.h"

#include "ui_tfrmpasswordmain.h"

#include "common/testsupport.h"
#include "platform/imagelist.h"
#include "platform/listitems.h"
#include "vault/vaultquery.h"

#include <QAbstractItemView>
#include <QDate>
#include <QImage>
#include <QTest>

#include <memory>

namespace {

// Gives the two-digit form "MM/YY": March 2027 becomes "03/27", since 2027 % 100 is 27 and the
// month is padded with a zero.
QString monthYear(const QDate& date)
{
    return QStringLiteral("%1/%2")
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year() % 100, 2, 10, QLatin1Char('0'));
}

// One pixel with alpha above 0 is enough. A null picture has height 0, so the loops do not run and
// the result is false.
bool hasPaint(const QPixmap& picture)
{
    const QImage image = picture.toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

} // namespace

// Cards that have expired or end soon carry a mark in the main window's card list.
class TstCardMarks : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_forms = std::make_unique<FormsFixture>();
        mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
    }
    // make_unique in init() would build the new fixture before the assignment released the old
    // one, so the old one has to go here.
    void cleanup() { m_forms.reset(); }

    void marksExpiredAndExpiringCards_data()
    {
        QTest::addColumn<QString>("validity");
        QTest::addColumn<int>("mark"); // ItemMark
        QTest::addColumn<QString>("description");
        // addMonths() falls back to the last day of a shorter month: 31 March less one month is
        // still in February, so no month is skipped.
        const QDate today = QDate::currentDate();
        QTest::newRow("last month") << monthYear(today.addMonths(-1)) << int(ItemMark::Expired) << "expired";
        QTest::newRow("years ago, four-digit year") << "03/2019" << int(ItemMark::Expired) << "expired";
        // A card still counts as running during the month it names.
        QTest::newRow("this month") << monthYear(today) << int(ItemMark::ExpiresSoon) << "expires soon";
        QTest::newRow("in three months") << monthYear(today.addMonths(3)) << int(ItemMark::None) << "";
        QTest::newRow("blank") << "" << int(ItemMark::None) << "";
        QTest::newRow("not a date") << "n/a" << int(ItemMark::None) << "";
    }

    void marksExpiredAndExpiringCards()
    {
        QFETCH(QString, validity);
        QFETCH(int, mark);
        QFETCH(QString, description);
        VaultQuery& query = vaultQuery();
        query.close();
        query.setSql(QStringLiteral("insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER, CARDVALID) values "
                                    "('Card', 'Visa', '4111111111111111', :VALID)"));
        query.setText(QStringLiteral("VALID"), validity);
        query.execute();
        query.close();
        mainWindow()->reloadList(RecordKind::Card);
        const ShownList list(RecordKind::Card);
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.mark(0), mark);
        QCOMPARE(list.data(0, Qt::AccessibleDescriptionRole).toString(), description);
        // The lines read as they always have.
        QCOMPARE(list.text(0),
                 QStringLiteral("Name: Card\nCardtype: Visa\nCardnumber: 4111111111111111\nCardvalid: ") + validity);
    }

    void otherListsCarryNoMarks()
    {
        // Each field holds text that would read as a long-expired validity, so a mark here would
        // mean that the check is not limited to cards.
        runSql(QStringLiteral("insert into WEB (NAME, URL, EMAIL, USER, PASS, COMMENT) values "
                              "('01/20', '01/20', '01/20', '01/20', '01/20', '01/20')"));
        mainWindow()->reloadList(RecordKind::Web);
        QCOMPARE(ShownList(RecordKind::Web).mark(0), int(ItemMark::None));
    }

    void marksArePaintedPictures()
    {
        for (const char* name : {"expired", "expiresSoon", "generate"})
            QVERIFY2(hasPaint(TImageList::instance().pixmap(QLatin1String(name))), name);
    }

private:
    std::unique_ptr<FormsFixture> m_forms;
};

QTEST_MAIN(TstCardMarks)
#include "tst_cardmarks.moc"
