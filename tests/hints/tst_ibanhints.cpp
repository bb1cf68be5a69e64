// IBAN hints: the mod-97 check digits and each country's length.
#include "hints/ibanhints.h"

#include <QTest>

using namespace hints;

namespace {

// Compared as a whole with the hint, so it must match the library's wording exactly.
const QString CheckDigitsHint = QStringLiteral("IBAN check digits do not match");

} // namespace

// For each text the tests check both the facts from checkIban and the hint made from them. A known
// country's length is judged before the check digits, and a text that is right or cannot be judged
// gives an empty hint.
class TestIbanHints : public QObject
{
    Q_OBJECT

private slots:
    void acceptsRegistryExamples_data();
    void acceptsRegistryExamples();
    void flagsWrongCheckDigits_data();
    void flagsWrongCheckDigits();
    void tellsTheCountrysLength_data();
    void tellsTheCountrysLength();
    void saysNothingWhenItCannotJudge_data();
    void saysNothingWhenItCannotJudge();
};

void TestIbanHints::acceptsRegistryExamples_data()
{
    QTest::addColumn<QString>("iban");
    QTest::addColumn<QString>("country");
    QTest::addColumn<int>("length");
    QTest::newRow("GB") << QStringLiteral("GB82 WEST 1234 5698 7654 32") << QStringLiteral("United Kingdom") << 22;
    QTest::newRow("DE") << QStringLiteral("DE89 3704 0044 0532 0130 00") << QStringLiteral("Germany") << 22;
    QTest::newRow("BG") << QStringLiteral("BG80 BNBG 9661 1020 3456 78") << QStringLiteral("Bulgaria") << 22;
    QTest::newRow("FR") << QStringLiteral("FR14 2004 1010 0505 0001 3M02 606") << QStringLiteral("France") << 27;
    QTest::newRow("NL") << QStringLiteral("NL91ABNA0417164300") << QStringLiteral("Netherlands") << 18;
    // Moving BE68 to the end and writing letters as numbers (B is 11, E is 14) gives
    // 539007547034111468, which leaves 1 when divided by 97, as a right IBAN must.
    QTest::newRow("BE") << QStringLiteral("BE68539007547034") << QStringLiteral("Belgium") << 16;
    QTest::newRow("CH") << QStringLiteral("CH9300762011623852957") << QStringLiteral("Switzerland") << 21;
    QTest::newRow("AT") << QStringLiteral("AT611904300234573201") << QStringLiteral("Austria") << 20;
    QTest::newRow("ES") << QStringLiteral("ES9121000418450200051332") << QStringLiteral("Spain") << 24;
    QTest::newRow("IT") << QStringLiteral("IT60X0542811101000000123456") << QStringLiteral("Italy") << 27;
    // This length and the 33 of the RU row are the extremes among these rows.
    QTest::newRow("NO, shortest") << QStringLiteral("NO9386011117947") << QStringLiteral("Norway") << 15;
    QTest::newRow("PL") << QStringLiteral("PL61109010140000071219812874") << QStringLiteral("Poland") << 28;
    QTest::newRow("MT") << QStringLiteral("MT84MALT011000012345MTLCAST001S") << QStringLiteral("Malta") << 31;
    QTest::newRow("LC") << QStringLiteral("LC55HEMM000100010012001200023015") << QStringLiteral("Saint Lucia") << 32;
    QTest::newRow("RU, longest") << QStringLiteral("RU0304452522540817810538091310419") << QStringLiteral("Russia")
                                 << 33;
    QTest::newRow("BR") << QStringLiteral("BR1800360305000010009795493C1") << QStringLiteral("Brazil") << 29;
    QTest::newRow("SA") << QStringLiteral("SA0380000000608010167519") << QStringLiteral("Saudi Arabia") << 24;
    // Letter case does not matter, neither for the country nor for the check digits.
    QTest::newRow("lower case") << QStringLiteral("gb82 west 1234 5698 7654 32") << QStringLiteral("United Kingdom")
                                << 22;
    QTest::newRow("blanks anywhere") << QStringLiteral(" DE89370400 44053201 3000 ") << QStringLiteral("Germany") << 22;
}

void TestIbanHints::acceptsRegistryExamples()
{
    QFETCH(QString, iban);
    QFETCH(QString, country);
    QFETCH(int, length);
    const IbanCheck check = checkIban(iban);
    // Has to come before the country is dereferenced; a failed QVERIFY returns from the test.
    QVERIFY(check.country);
    QCOMPARE(check.country->name, country);
    QCOMPARE(check.country->length, length);
    // The compact form is the text without blanks, so its size can be compared with the country's
    // length.
    QCOMPARE(check.compact.size(), length);
    QVERIFY(check.lengthMatches);
    QVERIFY(check.checkDigitsMatch);
    QCOMPARE(ibanHint(iban), QString());
}

void TestIbanHints::flagsWrongCheckDigits_data()
{
    QTest::addColumn<QString>("iban");
    QTest::newRow("last digit mistyped") << QStringLiteral("GB82 WEST 1234 5698 7654 33");
    // One less in the check digits leaves a remainder of 0 instead of 1.
    QTest::newRow("check digits mistyped") << QStringLiteral("DE88 3704 0044 0532 0130 00");
    QTest::newRow("two digits swapped") << QStringLiteral("DE89 3704 0044 0532 0103 00");
    QTest::newRow("letter mistyped") << QStringLiteral("FR14 2004 1010 0505 0001 3N02 606");
    // The swapped letters change the remainder from 1 to 19. EB is no known country, so the length
    // cannot be what is reported.
    QTest::newRow("country code swapped") << QStringLiteral("EB68 5390 0754 7034");
    // With 18 characters this could be an IBAN, so the check digits are judged although the
    // country is unknown.
    QTest::newRow("unknown country") << QStringLiteral("US12 3456 7890 1234 56");
    QTest::newRow("no check digits") << QStringLiteral("1234 5678 9012 3456");
}

void TestIbanHints::flagsWrongCheckDigits()
{
    QFETCH(QString, iban);
    QVERIFY(!checkIban(iban).checkDigitsMatch);
    // The rows with a known country keep its right length; otherwise the length hint would come
    // first.
    QCOMPARE(ibanHint(iban), CheckDigitsHint);
}

void TestIbanHints::tellsTheCountrysLength_data()
{
    QTest::addColumn<QString>("iban");
    QTest::addColumn<QString>("hint");
    QTest::newRow("one character short") << QStringLiteral("DE89 3704 0044 0532 0130 0")
                                         << QStringLiteral("A Germany IBAN has 22 characters");
    QTest::newRow("one character long") << QStringLiteral("GB82 WEST 1234 5698 7654 321")
                                        << QStringLiteral("A United Kingdom IBAN has 22 characters");
    // Sixteen characters and a wrong digit as well: the length is reported, because check digits
    // mean little until the length is right.
    QTest::newRow("long and a wrong digit")
        << QStringLiteral("NO9386011117948 0") << QStringLiteral("A Norway IBAN has 15 characters");
    // Two letters are enough to know the country, so its length is shown from the start of typing.
    QTest::newRow("only the country typed") << QStringLiteral("mt") << QStringLiteral("A Malta IBAN has 31 characters");
}

void TestIbanHints::tellsTheCountrysLength()
{
    QFETCH(QString, iban);
    QFETCH(QString, hint);
    QVERIFY(!checkIban(iban).lengthMatches);
    QCOMPARE(ibanHint(iban), hint);
}

void TestIbanHints::saysNothingWhenItCannotJudge_data()
{
    // Too short for any country and no country known: still being typed, or not an IBAN at all.
    QTest::addColumn<QString>("iban");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
    QTest::newRow("one letter") << QStringLiteral("D");
    // Eight characters are too few to judge without a country, unlike the 16 and 18 in the rows
    // for wrong check digits.
    QTest::newRow("unknown country, short") << QStringLiteral("XY12 3456");
    // At 35 characters it is past the longest length, so the check digits are not judged here
    // either.
    QTest::newRow("unknown country, longer than any IBAN")
        << QStringLiteral("XY12 3456 7890 1234 5678 9012 3456 7890 123");
}

void TestIbanHints::saysNothingWhenItCannotJudge()
{
    QFETCH(QString, iban);
    // Silence is all that is asked for here; the facts from checkIban are left open.
    QCOMPARE(ibanHint(iban), QString());
}

// Runs the slots under a core application, without a display.
QTEST_GUILESS_MAIN(TestIbanHints)
#include "tst_ibanhints.moc"
