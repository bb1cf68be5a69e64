/*
 * Checks how amounts are turned into text and read back, with either a full stop or a comma as the
 * decimal separator. Formatting keeps at most 15 significant digits and changes to scientific
 * notation for very large and very small values. Parsing answers 0 for text it cannot read, so an
 * unreadable entry looks the same as a typed zero. The last test joins both directions: what
 * formatGeneral shows, parseAmount must read back as the same value. Each test takes its rows from
 * the slot of the same name ending in _data.
 */
#include "common/numberformat.h"

#include <QTest>

#include <limits>

class TstNumberFormat : public QObject
{
    Q_OBJECT

private slots:
    void writesGeneralFormat_data();
    void writesGeneralFormat();
    void parsesTypedAmount_data();
    void parsesTypedAmount();
    void shownAmountReadsBackTheSame_data();
    void shownAmountReadsBackTheSame();
};

void TstNumberFormat::writesGeneralFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected"); // written with "." and checked with "." and ","

    QTest::newRow("zero") << 0.0 << "0";
    // The sign of a negative zero must not show.
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("one and a half") << 1.5 << "1.5";
    QTest::newRow("negative") << -2.25 << "-2.25";
    QTest::newRow("no separator without fraction") << 100.0 << "100";
    QTest::newRow("no grouping") << 1234567.0 << "1234567";
    // The sum is stored as about 0.30000000000000004; at 15 digits the excess disappears and the
    // trailing zeros are dropped.
    QTest::newRow("binary noise rounded away") << 0.1 + 0.2 << "0.3";
    QTest::newRow("fifteen digits of a third") << 1.0 / 3.0 << "0.333333333333333";
    QTest::newRow("last digit rounded up") << 2.0 / 3.0 << "0.666666666666667";
    // The 15 digits count from the first significant one: five before the separator leave ten
    // after it.
    QTest::newRow("long fraction cut at 15 digits") << 12345.678901234567 << "12345.6789012346";
    QTest::newRow("15 digits before separator stay fixed") << 999999999999999.0 << "999999999999999";
    // The upper border: 10^14 has 15 digits and stays fixed, 10^15 has 16 and turns scientific.
    QTest::newRow("10^14 fixed") << 1e14 << "100000000000000";
    QTest::newRow("10^15 scientific") << 1e15 << "1E15";
    // The notation depends on the rounded value: at 15 digits this becomes 10^15, although the
    // number itself is smaller.
    QTest::newRow("rounding up to 16 digits turns scientific") << 999999999999999.9 << "1E15";
    QTest::newRow("large with fraction digits") << 123456789012345678.0 << "1.23456789012346E17";
    QTest::newRow("large negative") << -1e20 << "-1E20";
    QTest::newRow("three-digit exponent") << 1e300 << "1E300";
    // The lower border: 0.00001 is still fixed, anything that rounds below it is scientific.
    QTest::newRow("0.00001 still fixed") << 0.00001 << "0.00001";
    QTest::newRow("0.000015 fixed") << 0.000015 << "0.000015";
    // The exponent has no leading zeros, and a positive one has no plus sign.
    QTest::newRow("just below 0.00001 scientific") << 0.0000099 << "9.9E-6";
    QTest::newRow("rounds up to 0.00001") << 0.00000999999999999999999 << "0.00001";
    QTest::newRow("small scientific") << 1e-10 << "1E-10";
    QTest::newRow("small negative scientific") << -1.25e-7 << "-1.25E-7";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "INF";
}

void TstNumberFormat::writesGeneralFormat()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(formatGeneral(value, QStringLiteral(".")), expected);
    // Only the separator may differ: "1.23456789012346E17" becomes "1,23456789012346E17".
    QString withComma = expected;
    withComma.replace(QLatin1Char('.'), QLatin1Char(','));
    QCOMPARE(formatGeneral(value, QStringLiteral(",")), withComma);
}

void TstNumberFormat::parsesTypedAmount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<double>("expected");

    QTest::newRow("full stop") << "1.5"
                               << "." << 1.5;
    QTest::newRow("comma") << "1,5"
                           << "," << 1.5;
    // The other separator is not taken for grouping: "1.5" gives neither 15 nor 1.5 here, but 0.
    QTest::newRow("full stop where comma is the separator") << "1.5"
                                                            << "," << 0.0;
    QTest::newRow("comma where full stop is the separator") << "1,5"
                                                            << "." << 0.0;
    QTest::newRow("digits only") << "1234567"
                                 << "." << 1234567.0;
    // Digits are needed on one side of the separator only; a separator alone gives 0, as further
    // rows check.
    QTest::newRow("separator last") << "12."
                                    << "." << 12.0;
    QTest::newRow("separator first") << ",25"
                                     << "," << 0.25;
    QTest::newRow("surrounding blanks") << " 42 "
                                        << "." << 42.0;
    QTest::newRow("sign") << "-3,5"
                          << "," << -3.5;
    QTest::newRow("scientific as shown") << "1E20"
                                         << "." << 1e20;
    QTest::newRow("scientific with fraction") << "1,5E-6"
                                              << "," << 1.5e-6;
    QTest::newRow("empty") << ""
                           << "." << 0.0;
    QTest::newRow("blank") << "   "
                           << "." << 0.0;
    QTest::newRow("lone separator") << "."
                                    << "." << 0.0;
    QTest::newRow("lone comma separator") << ","
                                          << "," << 0.0;
    QTest::newRow("two separators") << "1.2.3"
                                    << "." << 0.0;
    QTest::newRow("letters") << "12abc"
                             << "." << 0.0;
    QTest::newRow("exponent without digits") << "1E"
                                             << "." << 0.0;
    // The largest double is about 1.8E308; an overflow gives 0, not infinity.
    QTest::newRow("beyond a double") << "1E400"
                                     << "." << 0.0;
    // Long input is not refused. The nearest double to thirty nines is 1e30 itself.
    QTest::newRow("thirty digits") << QString(30, QLatin1Char('9')) << "." << 1e30;
}

void TstNumberFormat::parsesTypedAmount()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(double, expected);
    // QCOMPARE allows doubles a tiny relative difference, but where 0 is expected only 0 passes.
    QCOMPARE(parseAmount(text, separator), expected);
}

// These values have few digits, so rounding to 15 loses nothing. Two of them are shown with an
// exponent, which the parser must therefore accept.
void TstNumberFormat::shownAmountReadsBackTheSame_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << 1234.56;
    QTest::newRow("large, shown scientific") << 1e20;
    QTest::newRow("small, shown scientific") << 1.5e-6;
    QTest::newRow("negative") << -0.75;
}

void TstNumberFormat::shownAmountReadsBackTheSame()
{
    QFETCH(double, value);
    // Both calls need the same separator: 1234.56 written with a comma and read with a full stop
    // would give 0.
    for (const QString& separator : {QStringLiteral("."), QStringLiteral(",")})
        QCOMPARE(parseAmount(formatGeneral(value, separator), separator), value);
}

QTEST_GUILESS_MAIN(TstNumberFormat)
#include "tst_numberformat.moc"
