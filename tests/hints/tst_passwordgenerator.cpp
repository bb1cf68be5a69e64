// Generated passwords: their length, the kinds of character they hold, and how evenly they are drawn.
#include "hints/passwordgenerator.h"

#include <QTest>

#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

using namespace hints;

namespace {

// Handed over as the maximum wherever a test is not about the maximum itself. The longest password
// asked for elsewhere is 200 characters, so in the statistical tests the length is never a cause
// of refusal.
constexpr int FieldLimit = 256;

// Class masks for the tables.
constexpr int Lower = 1;
constexpr int Upper = 2;
constexpr int Digits = 4;
constexpr int Symbols = 8;

// Overwrites all four class flags from the mask, so the defaults of GeneratorOptions cannot leak
// into a test. Mask 5 is Lower + Digits: the four tests yield 1, 0, 4 and 0, which switches lower
// case and digits on and the other two off. Mask 0 switches everything off.
GeneratorOptions chosen(int mask, int length = MinimumPasswordLength, bool excludeLookAlikes = false)
{
    GeneratorOptions options;
    options.length = length;
    options.lowerCase = mask & Lower;
    options.upperCase = mask & Upper;
    options.digits = mask & Digits;
    options.symbols = mask & Symbols;
    options.excludeLookAlikes = excludeLookAlikes;
    return options;
}

// The tests that look at contents walk this list. A class left out of it would go unchecked there,
// so a new class belongs here as well as among the masks.
constexpr std::array AllClasses{CharacterClass::LowerCase, CharacterClass::UpperCase, CharacterClass::Digits,
                                CharacterClass::Symbols};

// A chi-square statistic with df degrees of freedom exceeds this with probability below 1e-9, by the
// Chernoff bound P(X >= z*df) <= (z * e^(1-z))^(df/2), solved for z. Loose, so a sound generator never
// fails, yet a character that is never or twice as often drawn still shows.
double chiSquareBound(int df)
{
    // With logarithms the bound becomes df/2 * (ln z + 1 - z) = ln(1e-9), about -20.7, which
    // avoids raising tiny numbers to large powers.
    const double target = std::log(1e-9);
    double low = 1.0;
    double high = 1000.0;
    // Bisection works because ln z + 1 - z is 0 at z = 1 and only falls from there. 200 halvings
    // go far beyond the precision of a double, so no tolerance is needed. For df = 9 it settles
    // near z = 7.64, a bound of about 69; for df = 7 the bound is about 64. df must be at least 1:
    // at 0 the left side stays 0 and the result is 0.
    for (int i = 0; i < 200; ++i) {
        const double z = (low + high) / 2;
        if (df / 2.0 * (std::log(z) + 1 - z) > target)
            low = z;
        else
            high = z;
    }
    // `high` is the end that meets the target, so rounding errs towards the looser bound.
    return high * df;
}

// Measures how far the counts stray from an even spread over the alphabet. Keys outside the
// alphabet are ignored, which lets a map filled from mixed passwords be judged one class at a
// time. A character that was not drawn has no key and counts as 0; `at` alone would throw for it.
double chiSquare(const std::map<QChar, int>& counts, const QString& alphabet)
{
    int total = 0;
    for (const QChar c : alphabet)
        total += counts.count(c) ? counts.at(c) : 0;
    // If nothing from the alphabet was drawn this is 0 and the sum becomes NaN. NaN is not less
    // than any bound, so the callers' checks fail rather than pass.
    const double expected = double(total) / alphabet.size();
    double sum = 0;
    for (const QChar c : alphabet) {
        const double observed = counts.count(c) ? counts.at(c) : 0;
        // With 1000 draws over ten digits 100 of each are expected. A digit that never comes adds
        // 100 by itself, already above the bound of about 69 for nine degrees of freedom.
        sum += (observed - expected) * (observed - expected) / expected;
    }
    return sum;
}

} // namespace

// Qt Test runs a slot once for each row of the `_data` slot that bears its name. The tests share
// no state, as each builds its own options. The first ones check exact rules (length, refusals,
// classes present); the later ones draw thousands of characters and compare a statistic with a
// limit that chance practically never reaches.
class TestPasswordGenerator : public QObject
{
    Q_OBJECT

private slots:
    void generatesTheChosenLength_data();
    void generatesTheChosenLength();
    void refusesLengthOutsideRange_data();
    void refusesLengthOutsideRange();
    void refusesWhenNoClassIsChosen();
    void lastChosenClassMayNotBeTurnedOff_data();
    void lastChosenClassMayNotBeTurnedOff();
    void holdsEveryChosenClassAndNothingElse_data();
    void holdsEveryChosenClassAndNothingElse();
    void leavesOutLookAlikes();
    void drawsEveryCharacterOfAClassEquallyOften_data();
    void drawsEveryCharacterOfAClassEquallyOften();
    void guaranteedCharactersLandAtAnyPosition();
    void fillsFromAllChosenClassesByTheirSize();
    void passwordsDiffer();
};

void TestPasswordGenerator::generatesTheChosenLength_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("shortest") << MinimumPasswordLength;
    QTest::newRow("default") << DefaultPasswordLength;
    // Both ends of the range are allowed: 256 passes here, while 257 is refused in the table of
    // bad lengths.
    QTest::newRow("field limit") << FieldLimit;
}

void TestPasswordGenerator::generatesTheChosenLength()
{
    QFETCH(int, length);
    GeneratorOptions options;
    // The literal 20 pins the default itself, so changing it has to be done here too. It is read
    // before the row's length replaces it.
    QCOMPARE(options.length, 20);
    options.length = length;
    QCOMPARE(checkGeneratorOptions(options, FieldLimit), GeneratorProblem::None);
    QCOMPARE(generatePassword(options, FieldLimit).size(), length);
}

void TestPasswordGenerator::refusesLengthOutsideRange_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("maximum");
    // 7 is written out rather than derived from MinimumPasswordLength, so lowering the minimum
    // makes this row fail.
    QTest::newRow("one below the shortest") << 7 << FieldLimit;
    QTest::newRow("zero") << 0 << FieldLimit;
    QTest::newRow("negative") << -5 << FieldLimit;
    QTest::newRow("one above the field") << FieldLimit + 1 << FieldLimit;
    // 8 satisfies the minimum but not this maximum. With a maximum below the minimum no length can
    // fit.
    QTest::newRow("field shorter than the shortest") << 8 << 7;
}

void TestPasswordGenerator::refusesLengthOutsideRange()
{
    QFETCH(int, length);
    QFETCH(int, maximum);
    GeneratorOptions options;
    options.length = length;
    // The check names the reason and the generator, given the same input, answers with an empty
    // string. Callers can therefore rely on either one.
    QCOMPARE(checkGeneratorOptions(options, maximum), GeneratorProblem::LengthOutOfRange);
    QVERIFY(generatePassword(options, maximum).isEmpty());
}

void TestPasswordGenerator::refusesWhenNoClassIsChosen()
{
    // The length stays at the allowed minimum, so the missing class is the only possible reason
    // for the refusal.
    const GeneratorOptions none = chosen(0);
    QCOMPARE(checkGeneratorOptions(none, FieldLimit), GeneratorProblem::NoCharacterClass);
    QVERIFY(generatePassword(none, FieldLimit).isEmpty());
}

void TestPasswordGenerator::lastChosenClassMayNotBeTurnedOff_data()
{
    QTest::addColumn<int>("chosenMask");
    QTest::addColumn<int>("classToTurnOff");
    QTest::addColumn<bool>("allowed");
    // The class travels through the table as an int, which needs no metatype, and is cast back in
    // the test.
    QTest::newRow("all chosen") << (Lower | Upper | Digits | Symbols) << int(CharacterClass::Symbols) << true;
    QTest::newRow("two chosen") << (Lower | Digits) << int(CharacterClass::Digits) << true;
    // Turning off the single chosen class would leave none, the state that the generator refuses.
    QTest::newRow("the only one") << Digits << int(CharacterClass::Digits) << false;
    // Lower case is already off, so turning it off changes nothing and digits remain.
    QTest::newRow("one not chosen beside the only one") << Digits << int(CharacterClass::LowerCase) << true;
}

void TestPasswordGenerator::lastChosenClassMayNotBeTurnedOff()
{
    QFETCH(int, chosenMask);
    QFETCH(int, classToTurnOff);
    QFETCH(bool, allowed);
    QCOMPARE(mayTurnOff(chosen(chosenMask), CharacterClass(classToTurnOff)), allowed);
}

void TestPasswordGenerator::holdsEveryChosenClassAndNothingElse_data()
{
    QTest::addColumn<int>("chosenMask");
    QTest::addColumn<bool>("excludeLookAlikes");
    // 1 to 15 runs through each non-empty combination of the four bits, and with both look-alike
    // settings that makes 30 rows. Mask 0 is left out because it yields no password.
    for (int mask = 1; mask < 16; ++mask)
        for (const bool exclude : {false, true})
            QTest::addRow("classes %d%s", mask, exclude ? " without look-alikes" : "") << mask << exclude;
}

void TestPasswordGenerator::holdsEveryChosenClassAndNothingElse()
{
    QFETCH(int, chosenMask);
    QFETCH(bool, excludeLookAlikes);
    const GeneratorOptions options = chosen(chosenMask, MinimumPasswordLength, excludeLookAlikes);
    QString allowed;
    for (const CharacterClass c : AllClasses)
        if (isClassChosen(options, c))
            allowed += characterSet(c, excludeLookAlikes);
    // At the shortest length with all four classes chosen, a missing class would show within a few draws.
    for (int draw = 0; draw < 300; ++draw) {
        const QString password = generatePassword(options, FieldLimit);
        QCOMPARE(password.size(), MinimumPasswordLength);
        for (const QChar ch : password)
            QVERIFY2(allowed.contains(ch), qPrintable(password));
        for (const CharacterClass c : AllClasses) {
            const QString set = characterSet(c, excludeLookAlikes);
            // Asked of unchosen classes too, so the comparison below works both ways: a chosen
            // class must appear and an unchosen one must not. It would also catch two classes
            // sharing a character, which the check against `allowed` lets through.
            const bool present =
                std::any_of(password.begin(), password.end(), [&](QChar ch) { return set.contains(ch); });
            QVERIFY2(present == isClassChosen(options, c), qPrintable(password));
        }
    }
}

void TestPasswordGenerator::leavesOutLookAlikes()
{
    for (const CharacterClass c : AllClasses)
        for (const QChar lookAlike : QStringLiteral("0O1lI"))
            QVERIFY(!characterSet(c, true).contains(lookAlike));
    // Of the five look-alikes digits lose 0 and 1 (10 - 2 = 8), lower case loses l (26 - 1 = 25)
    // and upper case loses O and I (26 - 2 = 24). Symbols hold none and must stay the same.
    QCOMPARE(characterSet(CharacterClass::Digits, true), QStringLiteral("23456789"));
    QCOMPARE(characterSet(CharacterClass::LowerCase, true).size(), 25);
    QCOMPARE(characterSet(CharacterClass::UpperCase, true).size(), 24);
    QCOMPARE(characterSet(CharacterClass::Symbols, true), characterSet(CharacterClass::Symbols, false));

    GeneratorOptions options;
    options.excludeLookAlikes = true;
    for (int draw = 0; draw < 1000; ++draw) {
        const QString password = generatePassword(options, FieldLimit);
        for (const QChar lookAlike : QStringLiteral("0O1lI"))
            QVERIFY2(!password.contains(lookAlike), qPrintable(password));
    }
}

void TestPasswordGenerator::drawsEveryCharacterOfAClassEquallyOften_data()
{
    QTest::addColumn<int>("chosenMask");
    QTest::addColumn<bool>("excludeLookAlikes");
    const int all = Lower | Upper | Digits | Symbols;
    QTest::newRow("lower case alone") << Lower << false;
    QTest::newRow("upper case alone") << Upper << false;
    QTest::newRow("digits alone") << Digits << false;
    QTest::newRow("symbols alone") << Symbols << false;
    QTest::newRow("digits without look-alikes") << Digits << true;
    QTest::newRow("all classes") << all << false;
    QTest::newRow("all classes without look-alikes") << all << true;
}

void TestPasswordGenerator::drawsEveryCharacterOfAClassEquallyOften()
{
    QFETCH(int, chosenMask);
    QFETCH(bool, excludeLookAlikes);
    // 3000 passwords of 16 characters give 48000 draws, so with digits alone about 4800 of each
    // digit are expected.
    const GeneratorOptions options = chosen(chosenMask, 16, excludeLookAlikes);

    std::map<QChar, int> counts;
    for (int draw = 0; draw < 3000; ++draw)
        for (const QChar c : generatePassword(options, FieldLimit))
            ++counts[c];

    // Within one class every character is equally likely, whether it was the class's guaranteed pick
    // or one of the rest.
    for (const CharacterClass c : AllClasses) {
        // An unchosen class has no counts, and its statistic would be NaN and fail.
        if (!isClassChosen(options, c))
            continue;
        // Each class is judged against its own total. Comparing characters across classes would be
        // wrong, because the guaranteed pick favours the members of small classes.
        const QString set = characterSet(c, excludeLookAlikes);
        const double statistic = chiSquare(counts, set);
        // One degree of freedom is lost because the counts must add up to the total: ten digits
        // give 9.
        const double bound = chiSquareBound(int(set.size()) - 1);
        QVERIFY2(statistic < bound,
                 qPrintable(QStringLiteral("%1: chi-square %2, bound %3").arg(set).arg(statistic).arg(bound)));
    }
}

void TestPasswordGenerator::guaranteedCharactersLandAtAnyPosition()
{
    // With one digit guaranteed among 8 characters, every position holds a digit equally often;
    // an unshuffled password would keep its guaranteed digit in one place.
    const GeneratorOptions options = chosen(Lower | Digits);
    // Digits among the freely drawn characters count too. A password holds 1 + 7 * 10/36, about
    // 2.94 digits, so each position should see about 1840 in 5000 draws. Without shuffling, one
    // position would see 5000 and the others about 1389, a statistic in the thousands.
    const QString digits = characterSet(CharacterClass::Digits, false);
    std::map<QChar, int> digitsAtPosition; // keyed by position, as a character '0'..'7'
    for (int draw = 0; draw < 5000; ++draw) {
        const QString password = generatePassword(options, FieldLimit);
        for (int i = 0; i < password.size(); ++i)
            if (digits.contains(password[i]))
                ++digitsAtPosition[QChar(u'0' + i)];
    }
    // The alphabet names the eight positions and must match the password length: chiSquare would
    // silently ignore a key beyond '7'.
    const double statistic = chiSquare(digitsAtPosition, QStringLiteral("01234567"));
    QVERIFY2(statistic < chiSquareBound(7), qPrintable(QString::number(statistic)));
}

void TestPasswordGenerator::fillsFromAllChosenClassesByTheirSize()
{
    // Lower case and digits, 200 characters: one of each is guaranteed and the other 198 come from all
    // 36 characters alike, so the extra digits follow a binomial law with p = 10/36.
    const GeneratorOptions options = chosen(Lower | Digits, 200);
    const QString digits = characterSet(CharacterClass::Digits, false);
    constexpr int Draws = 200;
    qint64 extraDigits = 0;
    for (int draw = 0; draw < Draws; ++draw) {
        const QString password = generatePassword(options, FieldLimit);
        // The 1 taken off is the guaranteed digit, which is no matter of chance and would shift
        // the binomial count.
        extraDigits += std::count_if(password.begin(), password.end(), [&](QChar c) { return digits.contains(c); }) - 1;
    }
    // 39600 trials give 11000 expected digits with a standard deviation of about 89, so the limit
    // below allows about 579 either way. Choosing the class first and then the character would
    // give p = 1/2, about 19800 digits, and a z near 99.
    const double trials = 198.0 * Draws;
    const double p = 10.0 / 36.0;
    const double z = (extraDigits - trials * p) / std::sqrt(trials * p * (1 - p));
    // |z| above 6.5 happens by chance with probability below 1e-10.
    QVERIFY2(std::abs(z) < 6.5, qPrintable(QStringLiteral("z = %1").arg(z)));
}

void TestPasswordGenerator::passwordsDiffer()
{
    const GeneratorOptions options;
    // The set drops duplicates, so it reaches 100 only if no password repeats. Empty results would
    // collapse into a single entry and fail as well.
    QSet<QString> seen;
    for (int draw = 0; draw < 100; ++draw)
        seen.insert(generatePassword(options, FieldLimit));
    QCOMPARE(seen.size(), 100);
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestPasswordGenerator)
#include "tst_passwordgenerator.moc"
