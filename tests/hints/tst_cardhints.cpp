// Card hints: check digit and brand of the number, and how long the card stays valid.
#include "hints/cardhints.h"

#include <QTest>

using namespace hints;

// Lets QTest::addColumn and QFETCH carry these enums in test rows. The macro has to stand at
// global scope, hence the qualified names.
Q_DECLARE_METATYPE(hints::CardBrand)
Q_DECLARE_METATYPE(hints::CardExpiry)

namespace {

// Must equal the library's text exactly, since tests compare whole hints.
const QString CheckDigitHint = QStringLiteral("Check digit does not match");

} // namespace

// The tests look at two levels: the facts read from a number or validity (digits, brand, last
// valid day, expiry state) and the one-line hint shown for them. For a number, a wrong check digit
// takes precedence over the brand, and the brand is left out when the card type already names it.
// Each test slot takes its rows from the twin slot ending in _data.
class TestCardHints : public QObject
{
    Q_OBJECT

private slots:
    void acceptsPublishedTestNumbers_data();
    void acceptsPublishedTestNumbers();
    void flagsWrongCheckDigit_data();
    void flagsWrongCheckDigit();
    void judgesCheckDigitOnlyAtABrandsLength_data();
    void judgesCheckDigitOnlyAtABrandsLength();
    void tellsBrandByPrefix_data();
    void tellsBrandByPrefix();
    void namesBrandUnlessCardTypeDoes_data();
    void namesBrandUnlessCardTypeDoes();
    void readsValidity_data();
    void readsValidity();
    void refusesUnreadableValidity_data();
    void refusesUnreadableValidity();
    void warnsAboutExpiry_data();
    void warnsAboutExpiry();
};

void TestCardHints::acceptsPublishedTestNumbers_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<CardBrand>("brand");
    QTest::addColumn<QString>("brandName");
    // The number also serves as the row's name, so a failure shows which number it was.
    const auto row = [](const char* number, CardBrand brand, const char* name) {
        QTest::newRow(number) << QString::fromLatin1(number) << brand << QString::fromLatin1(name);
    };
    // Doubling alternate digits gives 8 + 7 * 2 = 22, the other eight add 8, and the sum of 30 is
    // divisible by 10.
    row("4111111111111111", CardBrand::Visa, "Visa");
    row("4012888888881881", CardBrand::Visa, "Visa");
    // Thirteen digits: a brand can have more than one right length.
    row("4222222222222", CardBrand::Visa, "Visa");
    row("5555555555554444", CardBrand::Mastercard, "Mastercard");
    row("5105105105105100", CardBrand::Mastercard, "Mastercard");
    // Mastercard also has a range that starts with 2; its edges are tested in tellsBrandByPrefix.
    row("2223003122003222", CardBrand::Mastercard, "Mastercard");
    row("378282246310005", CardBrand::AmericanExpress, "American Express");
    row("371449635398431", CardBrand::AmericanExpress, "American Express");
    row("6011111111111117", CardBrand::Discover, "Discover");
    row("6011000990139424", CardBrand::Discover, "Discover");
    row("3530111333300000", CardBrand::Jcb, "JCB");
    row("3566002020360505", CardBrand::Jcb, "JCB");
    row("30569309025904", CardBrand::DinersClub, "Diners Club");
    row("38520000023237", CardBrand::DinersClub, "Diners Club");
    row("36227206271667", CardBrand::DinersClub, "Diners Club");
    // The zeros add nothing: 6 doubled is 12, which counts as 3, and 3 + 3 + 0 + 4 is 10.
    row("6304000000000000", CardBrand::Maestro, "Maestro");
    row("6759649826438453", CardBrand::Maestro, "Maestro");
    row("6200000000000005", CardBrand::UnionPay, "UnionPay");
    // Nineteen digits, against sixteen in the row before.
    row("6205500000000000004", CardBrand::UnionPay, "UnionPay");
    // Blanks and hyphens are accepted as separators and do not count as digits.
    row("4111 1111 1111 1111", CardBrand::Visa, "Visa");
    row("3782-822463-10005", CardBrand::AmericanExpress, "American Express");
}

void TestCardHints::acceptsPublishedTestNumbers()
{
    QFETCH(QString, number);
    QFETCH(CardBrand, brand);
    QFETCH(QString, brandName);
    const CardNumberCheck check = checkCardNumber(number);
    QVERIFY(check.onlyDigits);
    // The expected value is built from the input by dropping the two separators, so it holds for
    // plain and grouped numbers alike.
    QCOMPARE(check.digits, QString(number).remove(u' ').remove(u'-'));
    QCOMPARE(check.brand, brand);
    QVERIFY(check.lengthFitsBrand);
    QVERIFY(check.checkDigitMatches);
    QCOMPARE(cardBrandName(brand), brandName);
    // A correct number says only what brand it is, and nothing once the card type names it.
    QCOMPARE(cardNumberHint(number, QString()), brandName);
    // Once the card type holds the brand's name, there is nothing left to say.
    QCOMPARE(cardNumberHint(number, brandName), QString());
}

void TestCardHints::flagsWrongCheckDigit_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("cardType");
    // The last digit raises the sum from 30 to 31.
    QTest::newRow("Visa, last digit") << QStringLiteral("4111111111111112") << QStringLiteral("Visa");
    // The 2 stands in a doubled place and adds 4 instead of 2, so the sum is 32.
    QTest::newRow("Visa, two digits swapped") << QStringLiteral("4111111111111121") << QStringLiteral("Visa");
    // A 5 in a place that is not doubled became a 4, which lowers the sum from 60 to 59.
    QTest::newRow("Mastercard, one digit mistyped")
        << QStringLiteral("5555555555544444") << QStringLiteral("Mastercard");
    QTest::newRow("American Express") << QStringLiteral("378282246310006") << QStringLiteral("Amex");
    QTest::newRow("Diners Club") << QStringLiteral("30569309025905") << QString();
    QTest::newRow("with spaces") << QStringLiteral("4111 1111 1111 1112") << QString();
    // A number of no known brand is judged too, provided it is long enough; the limit is tested in
    // the next group. Its sum is 68.
    QTest::newRow("unknown brand") << QStringLiteral("1234567812345678") << QString();
}

void TestCardHints::flagsWrongCheckDigit()
{
    QFETCH(QString, number);
    QFETCH(QString, cardType);
    QVERIFY(!checkCardNumber(number).checkDigitMatches);
    // The warning appears whether the card type names the brand or is empty, so it is not
    // suppressed the way the brand is.
    QCOMPARE(cardNumberHint(number, cardType), CheckDigitHint);
}

void TestCardHints::judgesCheckDigitOnlyAtABrandsLength_data()
{
    // While the number is typed its check digit is not judged yet; the brand shows as soon as known.
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("hint");
    // These digits add up to 25 and would fail, but 15 is not a Visa length, so the brand is shown
    // instead of a warning.
    QTest::newRow("Visa, 15 of 16 digits") << QStringLiteral("411111111111111") << QStringLiteral("Visa");
    QTest::newRow("Visa, first digits") << QStringLiteral("4111") << QStringLiteral("Visa");
    QTest::newRow("Mastercard, 15 digits") << QStringLiteral("555555555555444") << QStringLiteral("Mastercard");
    // Without a brand there is no known length, so judging starts at 12 digits. This number and
    // the next both fail the check digit, with sums of 48 and 47, but only the longer one is
    // reported.
    QTest::newRow("unknown brand, 11 digits") << QStringLiteral("12345678901") << QString();
    QTest::newRow("unknown brand, 12 digits") << QStringLiteral("123456789012") << CheckDigitHint;
    QTest::newRow("one digit") << QStringLiteral("7") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("only separators") << QStringLiteral(" - ") << QString();
    // One letter silences the hint altogether: neither the brand of the leading 4 nor a warning is
    // given.
    QTest::newRow("a letter among the digits") << QStringLiteral("4111a11111111112") << QString();
}

void TestCardHints::judgesCheckDigitOnlyAtABrandsLength()
{
    QFETCH(QString, number);
    QFETCH(QString, hint);
    // The card type is left empty so that a known brand is not held back.
    QCOMPARE(cardNumberHint(number, QString()), hint);
}

// The rows sit on both sides of the range edges, for example 2220 and 2221, or 2720 and 2721. A
// shift of one in a range breaks a row.
void TestCardHints::tellsBrandByPrefix_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<CardBrand>("brand");
    QTest::newRow("2220") << QStringLiteral("2220") << CardBrand::Unknown;
    QTest::newRow("2221") << QStringLiteral("2221") << CardBrand::Mastercard;
    QTest::newRow("2720") << QStringLiteral("2720") << CardBrand::Mastercard;
    QTest::newRow("2721") << QStringLiteral("2721") << CardBrand::Unknown;
    // Too short to tell: 5018 below is Maestro, but 50 alone does not settle it.
    QTest::newRow("50") << QStringLiteral("50") << CardBrand::Unknown;
    QTest::newRow("51") << QStringLiteral("51") << CardBrand::Mastercard;
    QTest::newRow("55") << QStringLiteral("55") << CardBrand::Mastercard;
    QTest::newRow("56") << QStringLiteral("56") << CardBrand::Unknown;
    QTest::newRow("34") << QStringLiteral("34") << CardBrand::AmericanExpress;
    // Still open for the same reason, since JCB needs four digits from 3528 to 3589.
    QTest::newRow("35") << QStringLiteral("35") << CardBrand::Unknown;
    QTest::newRow("3527") << QStringLiteral("3527") << CardBrand::Unknown;
    QTest::newRow("3528") << QStringLiteral("3528") << CardBrand::Jcb;
    QTest::newRow("3589") << QStringLiteral("3589") << CardBrand::Jcb;
    QTest::newRow("3590") << QStringLiteral("3590") << CardBrand::Unknown;
    // Three digits settle this one, while 306 in the next row already lies outside the range.
    QTest::newRow("300") << QStringLiteral("300") << CardBrand::DinersClub;
    QTest::newRow("306") << QStringLiteral("306") << CardBrand::Unknown;
    QTest::newRow("3095") << QStringLiteral("3095") << CardBrand::DinersClub;
    QTest::newRow("39") << QStringLiteral("39") << CardBrand::DinersClub;
    QTest::newRow("643") << QStringLiteral("643") << CardBrand::Unknown;
    QTest::newRow("644") << QStringLiteral("644") << CardBrand::Discover;
    QTest::newRow("65") << QStringLiteral("65") << CardBrand::Discover;
    QTest::newRow("5018") << QStringLiteral("5018") << CardBrand::Maestro;
    QTest::newRow("6760") << QStringLiteral("6760") << CardBrand::Unknown;
    QTest::newRow("6763") << QStringLiteral("6763") << CardBrand::Maestro;
    QTest::newRow("62") << QStringLiteral("62") << CardBrand::UnionPay;
}

void TestCardHints::tellsBrandByPrefix()
{
    QFETCH(QString, prefix);
    QFETCH(CardBrand, brand);
    // The brand is filled in for a bare prefix, without waiting for a fitting length or a right
    // check digit.
    QCOMPARE(checkCardNumber(prefix).brand, brand);
}

// The numbers here all have a right check digit, so the hint can only be about the brand.
void TestCardHints::namesBrandUnlessCardTypeDoes_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("cardType");
    QTest::addColumn<QString>("hint");
    const QString visa = QStringLiteral("4111111111111111");
    const QString mastercard = QStringLiteral("5555555555554444");
    const QString amex = QStringLiteral("378282246310005");
    QTest::newRow("same name") << visa << QStringLiteral("Visa") << QString();
    QTest::newRow("other letter case") << visa << QStringLiteral("VISA") << QString();
    // The brand's name may stand anywhere in the card type.
    QTest::newRow("name within the type") << visa << QStringLiteral("visa gold") << QString();
    // A card type that names a different brand does not count, so the hint gives the brand the
    // number belongs to.
    QTest::newRow("other brand") << visa << QStringLiteral("Mastercard") << QStringLiteral("Visa");
    QTest::newRow("unrelated type") << visa << QStringLiteral("Debit card") << QStringLiteral("Visa");
    // Blanks are ignored when the name is looked for.
    QTest::newRow("name split by a blank") << mastercard << QStringLiteral("Master Card") << QString();
    // A common short form counts as well as the full name.
    QTest::newRow("short name") << amex << QStringLiteral("AMEX Platinum") << QString();
    QTest::newRow("full name") << amex << QStringLiteral("american express") << QString();
    QTest::newRow("Diners") << QStringLiteral("30569309025904") << QStringLiteral("Diners") << QString();
    // The two names share their first two letters, but one must not pass for the other.
    QTest::newRow("Maestro typed as Mastercard")
        << QStringLiteral("6304000000000000") << QStringLiteral("Mastercard") << QStringLiteral("Maestro");
    // The check digit is right (7 doubled counts as 5, and 5 + 5 is 10) and there is no brand to
    // name, so nothing is said.
    QTest::newRow("unknown brand") << QStringLiteral("7000000000000005") << QStringLiteral("Store card") << QString();
}

void TestCardHints::namesBrandUnlessCardTypeDoes()
{
    QFETCH(QString, number);
    QFETCH(QString, cardType);
    QFETCH(QString, hint);
    QCOMPARE(cardNumberHint(number, cardType), hint);
}

void TestCardHints::readsValidity_data()
{
    QTest::addColumn<QString>("validity");
    QTest::addColumn<QDate>("validThrough");
    // A card is valid through the last day of its month, so the result is the 31st and not the
    // 1st.
    QTest::newRow("MM/YY") << QStringLiteral("03/27") << QDate(2027, 3, 31);
    QTest::newRow("MM/YYYY") << QStringLiteral("03/2027") << QDate(2027, 3, 31);
    QTest::newRow("one-digit month") << QStringLiteral("3/27") << QDate(2027, 3, 31);
    // Blanks around the month, the slash and the year are ignored.
    QTest::newRow("blanks") << QStringLiteral(" 11 / 30 ") << QDate(2030, 11, 30);
    // The day comes from the calendar: 29 in 2028 and 28 in the next row.
    QTest::newRow("February of a leap year") << QStringLiteral("02/28") << QDate(2028, 2, 29);
    QTest::newRow("February") << QStringLiteral("02/27") << QDate(2027, 2, 28);
    // Two-digit years belong to the 2000s, so 99 is 2099 and not 1999.
    QTest::newRow("December") << QStringLiteral("12/99") << QDate(2099, 12, 31);
}

void TestCardHints::readsValidity()
{
    QFETCH(QString, validity);
    QFETCH(QDate, validThrough);
    // The expected date is wrapped in an optional, so an unreadable result fails the comparison
    // without being dereferenced.
    QCOMPARE(cardValidThrough(validity), std::optional<QDate>(validThrough));
}

void TestCardHints::refusesUnreadableValidity_data()
{
    QTest::addColumn<QString>("validity");
    QTest::newRow("empty") << QString();
    QTest::newRow("month 13") << QStringLiteral("13/27");
    QTest::newRow("month 0") << QStringLiteral("00/27");
    QTest::newRow("no separator") << QStringLiteral("0327");
    QTest::newRow("other separator") << QStringLiteral("03-27");
    QTest::newRow("one-digit year") << QStringLiteral("03/7");
    // A year has two or four digits; 027 is refused, not read as 27.
    QTest::newRow("three-digit year") << QStringLiteral("03/027");
    QTest::newRow("words") << QStringLiteral("soon");
    QTest::newRow("more after the year") << QStringLiteral("03/27x");
    QTest::newRow("five-digit year") << QStringLiteral("03/20270");
    // Blanks are dropped around the parts but not inside one, so this does not become 27.
    QTest::newRow("blank inside the year") << QStringLiteral("03/2 7");
    QTest::newRow("no month") << QStringLiteral("/27");
}

void TestCardHints::refusesUnreadableValidity()
{
    QFETCH(QString, validity);
    QCOMPARE(cardValidThrough(validity), std::nullopt);
    const QDate today(2026, 12, 16);
    // Unreadable text is not treated as expired: the state is Unknown and the hint stays empty, so
    // a half-typed validity brings no warning.
    QCOMPARE(cardExpiry(validity, today), CardExpiry::Unknown);
    QCOMPARE(cardValidityHint(validity, today), QString());
}

void TestCardHints::warnsAboutExpiry_data()
{
    QTest::addColumn<QString>("validity");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<CardExpiry>("expiry");
    QTest::addColumn<QString>("hint");
    const QDate today(2026, 12, 16);
    QTest::newRow("last month") << QStringLiteral("11/26") << today << CardExpiry::Expired << QStringLiteral("Expired");
    QTest::newRow("years ago") << QStringLiteral("01/2019") << today << CardExpiry::Expired
                               << QStringLiteral("Expired");
    // Today counts as a day: from the 16th to the 31st are 15 days, plus one makes 16.
    QTest::newRow("this month") << QStringLiteral("12/26") << today << CardExpiry::ExpiresSoon
                                << QStringLiteral("Expires in 16 days");
    // 15 days to the end of December, 31 in January and today give 47.
    QTest::newRow("next month") << QStringLiteral("01/27") << today << CardExpiry::ExpiresSoon
                                << QStringLiteral("Expires in 47 days");
    // With 28 more days for February the count is 75, beyond the 60 days within which a warning is
    // given.
    QTest::newRow("in two months") << QStringLiteral("02/27") << today << CardExpiry::Valid << QString();
    // On the last valid day one day is left, not zero, and the word is singular.
    QTest::newRow("last day") << QStringLiteral("01/27") << QDate(2027, 1, 31) << CardExpiry::ExpiresSoon
                              << QStringLiteral("Expires in 1 day");
    QTest::newRow("day after the last") << QStringLiteral("01/27") << QDate(2027, 2, 1) << CardExpiry::Expired
                                        << QStringLiteral("Expired");
    // 28 days to the end of February, 31 in March and today make 60, still within the limit;
    // starting a day earlier, in the next row, makes 61.
    QTest::newRow("60 days left") << QStringLiteral("03/27") << QDate(2027, 1, 31) << CardExpiry::ExpiresSoon
                                  << QStringLiteral("Expires in 60 days");
    QTest::newRow("61 days left") << QStringLiteral("03/27") << QDate(2027, 1, 30) << CardExpiry::Valid << QString();
    // A null date cannot be compared, so even a readable validity gives Unknown.
    QTest::newRow("no date given") << QStringLiteral("03/27") << QDate() << CardExpiry::Unknown << QString();
}

void TestCardHints::warnsAboutExpiry()
{
    QFETCH(QString, validity);
    QFETCH(QDate, today);
    QFETCH(CardExpiry, expiry);
    QFETCH(QString, hint);
    // State and hint are checked for the same day, so the two cannot drift apart.
    QCOMPARE(cardExpiry(validity, today), expiry);
    QCOMPARE(cardValidityHint(validity, today), hint);
}

// These tests need no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestCardHints)
#include "tst_cardhints.moc"
