// The marks of the main window's lists as the user sees them: the picture drawn in its item's row, selected
// or not, clear of the item's lines, and on no other item.
#include "app/startup.h"
#include "forms/main/tfrmpasswordmain.h"
#include "platform/listitems.h"

#include "common/testsupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDate>
#include <QImage>
#include <QPalette>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The name is 165 characters, far longer than a row is wide, so its line would run through the
// mark's place unless it is cut short there.
const QString LongName = QStringLiteral("Long ") + QString(160, QLatin1Char('n'));

// Both parts are padded to two digits and the year loses its century: the third month of 2031
// gives "03/31".
QString monthYear(const QDate& date)
{
    return QStringLiteral("%1/%2")
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year() % 100, 2, 10, QLatin1Char('0'));
}

// The name is put between single quotes as it stands, so it must not hold an apostrophe.
QString insertWeb(const QString& name)
{
    return QStringLiteral("insert into WEB (NAME, URL, EMAIL, USER, PASS, COMMENT) values "
                          "('%1', 'https://example.com', '', 'ada', 'pw', '')")
        .arg(name);
}

// All three values are filled in by one arg() call, so a percent sign in one of them is not taken
// for a place to fill. `validity` is month/year text as monthYear() makes it.
QString insertCard(const QString& name, const QString& number, const QString& validity)
{
    return QStringLiteral("insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER, CARDVALID) values "
                          "('%1', 'Visa', '%2', '%3')")
        .arg(name, number, validity);
}

// Each colour may differ by up to 2 of 255, which absorbs rounding when a picture is drawn and
// converted: 100 matches 102 but not 103. Alpha is left out of the comparison.
bool samePixel(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 && qAbs(qBlue(a) - qBlue(b)) <= 2;
}

// Where `picture`'s opaque pixels all show in `shot` inside `within`, or nothing.
std::optional<QRect> findPicture(const QImage& shot, const QPixmap& picture, const QRect& within)
{
    // Pixels that are partly transparent take on some of the row's background, which differs
    // between a selected and an unselected row, so the search compares the fully opaque ones
    // alone.
    const QImage mark = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    QList<QPoint> opaque;
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x)
            if (qAlpha(mark.pixel(x, y)) == 255)
                opaque << QPoint(x, y);
    // With no pixel to compare, all_of() would be true at once and the first position tried would
    // pass for a find.
    if (opaque.isEmpty())
        return std::nullopt;
    // The row may reach beyond the grabbed image; clipping it keeps the pixel reads below inside
    // the image.
    const QRect area = within & shot.rect();
    // QRect's bottom and right are the last pixels inside it, hence the -1: in rows 0 to 59 a
    // picture 16 pixels high is tried with its top at 0 to 44.
    for (int top = area.top(); top + mark.height() - 1 <= area.bottom(); ++top) {
        for (int left = area.left(); left + mark.width() - 1 <= area.right(); ++left) {
            const bool found = std::all_of(opaque.begin(), opaque.end(), [&](const QPoint& p) {
                return samePixel(shot.pixel(left + p.x(), top + p.y()), mark.pixel(p));
            });
            if (found)
                return QRect(QPoint(left, top), mark.size());
        }
    }
    return std::nullopt;
}

} // namespace

class TstListMarks : public QObject
{
    Q_OBJECT

private slots:
    // The font is noted before a test can apply the program's look, so that cleanup() has the
    // original to put back.
    void initTestCase() { m_font = QApplication::font(); }
    void init();
    void cleanup();

    void marksShowInTheirItemsRowClearOfItsLines_data();
    void marksShowInTheirItemsRowClearOfItsLines();

private:
    std::unique_ptr<FormsFixture> m_forms;
    QFont m_font;
};

// Each data row gets its own fixture, so records put in for one row are not there for the next.
void TstListMarks::init()
{
    m_forms = std::make_unique<FormsFixture>();
}

// Style sheet, palette and font belong to the application and outlive the fixture. Left as they
// were, the program's look would carry over into later rows that expect the plain one.
void TstListMarks::cleanup()
{
    m_forms.reset();
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QPalette());
    QApplication::setFont(m_font);
}

void TstListMarks::marksShowInTheirItemsRowClearOfItsLines_data()
{
    QTest::addColumn<int>("kind"); // RecordKind
    QTest::addColumn<QStringList>("markedRecord");
    QTest::addColumn<QString>("plainRecord");
    QTest::addColumn<int>("mark"); // ItemMark
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("programLook");

    // The order matters: the code is attached to the account with the highest ID, which is the one
    // the first statement has just put in.
    const QStringList withCode = {
        insertWeb(LongName), QStringLiteral("insert into ONETIMECODE (WEBID, URI) values ((select max(ID) from WEB), "
                                            "'otpauth://totp/Mail?secret=JBFHX9CSUMMI2IFV')")};
    const QString webWithoutCode = insertWeb(QStringLiteral("Plain"));
    // Validity is counted from today so the rows hold whenever the test is run: last month is
    // expired, this month ends soon, and three years ahead carries no mark.
    const QDate today = QDate::currentDate();
    const QStringList expired = {
        insertCard(LongName, QStringLiteral("4111111111111111"), monthYear(today.addMonths(-1)))};
    const QStringList endsSoon = {insertCard(LongName, QStringLiteral("4111111111111111"), monthYear(today))};
    const QString validCard =
        insertCard(QStringLiteral("Plain"), QStringLiteral("5555555555554444"), monthYear(today.addYears(3)));
    const int web = int(RecordKind::Web);
    const int card = int(RecordKind::Card);
    const int code = int(ItemMark::OneTimeCode);

    QTest::newRow("web account with a code") << web << withCode << webWithoutCode << code << false << false;
    QTest::newRow("web account with a code, selected") << web << withCode << webWithoutCode << code << true << false;
    QTest::newRow("expired card") << card << expired << validCard << int(ItemMark::Expired) << false << false;
    QTest::newRow("card ending soon, selected")
        << card << endsSoon << validCard << int(ItemMark::ExpiresSoon) << true << false;
    QTest::newRow("web account with a code, selected, in the program's look")
        << web << withCode << webWithoutCode << code << true << true;
    QTest::newRow("expired card, selected, in the program's look")
        << card << expired << validCard << int(ItemMark::Expired) << true << true;
}

void TstListMarks::marksShowInTheirItemsRowClearOfItsLines()
{
    QFETCH(int, kind);
    QFETCH(QStringList, markedRecord);
    QFETCH(QString, plainRecord);
    QFETCH(int, mark);
    QFETCH(bool, selected);
    QFETCH(bool, programLook);
    // The look has to be in place before the window is shown, since it can change the font, the
    // colours and so the layout that is grabbed below.
    if (programLook)
        applyLocketteStyle();
    for (const QString& statement : markedRecord)
        runSql(statement);
    runSql(plainRecord);

    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
    mainWindow()->reloadList(RecordKind(kind));
    ShownList shown{RecordKind(kind)};
    QAbstractItemView* list = shown.view();
    // Rows are found by their text, so the test does not depend on the order in which the list
    // sorts the two records.
    const int marked = shown.rowStartingWith(QStringLiteral("Name: ") + LongName);
    const int plain = shown.rowStartingWith(QStringLiteral("Name: Plain"));
    QVERIFY(marked >= 0);
    QVERIFY(plain >= 0);
    // The mark is first checked as data; if this passes and the search for the picture fails, the
    // fault lies in the drawing.
    QCOMPARE(shown.mark(marked), mark);
    if (selected) {
        list->setFocus();
        shown.selectRow(marked);
    }
    // This also covers the unselected rows, where the marked item must not have become selected by
    // itself.
    QCOMPARE(shown.selectedRow() == marked, selected);
    // Pending events are handled and the layout is then forced, so the item rectangles read below
    // agree with what is drawn in the grab.
    QApplication::processEvents();
    list->doItemsLayout();

    // The viewport alone is grabbed, without the list's frame, so that item rectangles can be used
    // directly as positions in the image.
    const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect row = shown.rect(marked);
    const std::optional<QRect> found = findPicture(shot, itemMarkPicture(ItemMark(mark)), row);
    QVERIFY2(found, "the mark's picture is not in its item's row");

    // Right of the item's lines, from just before the mark to the row's end, each line of pixels shows the row's
    // background and the mark alone (the row's edges aside, where a border or the focus frame may run).
    const QRect band(found->left() - 3, row.top() + 2, row.right() - 2 - (found->left() - 3), row.height() - 4);
    // The picture with 3 pixels around it is exempt, as the disc behind it is drawn there; a 16 by
    // 16 picture exempts 22 by 22.
    const QRect markWithItsDisc = found->adjusted(-3, -3, 3, 3);
    for (int y = band.top(); y <= band.bottom(); ++y) {
        // The background is sampled anew for each line of pixels, at the band's right end, so a
        // selection shaded from top to bottom still passes. With the mark at 700 and the row
        // ending at 779, the band runs from 697 to 776.
        const QRgb background = shot.pixel(band.right(), y);
        for (int x = band.left(); x <= band.right(); ++x) {
            if (!markWithItsDisc.contains(x, y))
                QVERIFY2(samePixel(shot.pixel(x, y), background),
                         qPrintable(QStringLiteral("the item's lines run on at %1, %2").arg(x).arg(y)));
        }
    }

    // The item without a mark shows none.
    const QRect plainRow = shown.rect(plain);
    // The three pictures are all looked for, not just the one this data row is about, so a wrong
    // mark on the plain item fails as well.
    for (const ItemMark any : {ItemMark::Expired, ItemMark::ExpiresSoon, ItemMark::OneTimeCode})
        QVERIFY(!findPicture(shot, itemMarkPicture(any), plainRow));
}

// The generated main() creates the QApplication before the test object runs; the windows cannot
// exist without it.
QTEST_MAIN(TstListMarks)
#include "tst_listmarks.moc"
