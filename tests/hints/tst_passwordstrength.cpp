// Strength estimates: the level a password reaches and whether it may guard the vault.
#include "hints/passwordstrength.h"

#include <QTest>

#include <cmath>

using namespace hints;

// Lets the enum be stored in a QVariant, which test table columns rely on. It has to stand outside
// any namespace, hence the full name, and before the first use as a column type.
Q_DECLARE_METATYPE(hints::StrengthLevel)

class TestPasswordStrength : public QObject
{
    Q_OBJECT

private slots:
    void emptyPasswordHasNoEstimate();
    void ratesObviousPasswords_data();
    void ratesObviousPasswords();
    void levelsStartAtTheirThresholds_data();
    void levelsStartAtTheirThresholds();
    void weakMasterPasswords_data();
    void weakMasterPasswords();
    void zxcvbnScoresStartAtItsGuessCounts_data();
    void zxcvbnScoresStartAtItsGuessCounts();
};

// The empty password must be recognised before its bits are turned into a level: 0 bits on their
// own count as VeryWeak, as the threshold table shows, not as None.
void TestPasswordStrength::emptyPasswordHasNoEstimate()
{
    const StrengthEstimate estimate = estimateStrength(QString());
    QCOMPARE(estimate.level, StrengthLevel::None);
    QCOMPARE(estimate.bits, 0.0);
    QCOMPARE(strengthLevelText(estimate.level), QStringLiteral("no estimate"));
}

void TestPasswordStrength::ratesObviousPasswords_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<StrengthLevel>("level");
    QTest::newRow("common word") << QStringLiteral("password") << StrengthLevel::VeryWeak;
    QTest::newRow("digit run") << QStringLiteral("123456") << StrengthLevel::VeryWeak;
    QTest::newRow("keyboard row") << QStringLiteral("qwertyuiop") << StrengthLevel::VeryWeak;
    // Nine characters of three kinds still rate lowest, so the estimate cannot rest on length and
    // variety alone.
    QTest::newRow("word with a capital and a digit") << QStringLiteral("Password1") << StrengthLevel::VeryWeak;
    QTest::newRow("long random string") << QStringLiteral("h7#Qz!pL9@wX2$rT5&vB8*nM") << StrengthLevel::VeryStrong;
    // Cyrillic, Greek and accented letters must pass through the estimate without spoiling it.
    QTest::newRow("non-ASCII letters") << QStringLiteral(u"Пароль-Ünïcödé-7ж#Щ-ß9Ξ") << StrengthLevel::VeryStrong;
}

void TestPasswordStrength::ratesObviousPasswords()
{
    QFETCH(QString, password);
    QFETCH(StrengthLevel, level);
    const StrengthEstimate estimate = estimateStrength(password);
    QCOMPARE(estimate.level, level);
    // A single guess is 0 bits, the least an estimate may give.
    QVERIFY(estimate.bits >= 0);
}

void TestPasswordStrength::levelsStartAtTheirThresholds_data()
{
    QTest::addColumn<double>("bits");
    QTest::addColumn<StrengthLevel>("level");
    QTest::newRow("nothing to guess") << 0.0 << StrengthLevel::VeryWeak;
    // A threshold belongs to the level it opens: 24.9 is still VeryWeak and 25.0 is Weak, just as
    // 64.9 is Fair and 65.0 is Strong.
    QTest::newRow("just below weak") << 24.9 << StrengthLevel::VeryWeak;
    QTest::newRow("weak") << 25.0 << StrengthLevel::Weak;
    QTest::newRow("fair") << 45.0 << StrengthLevel::Fair;
    QTest::newRow("just below strong") << 64.9 << StrengthLevel::Fair;
    QTest::newRow("strong") << 65.0 << StrengthLevel::Strong;
    QTest::newRow("very strong") << 90.0 << StrengthLevel::VeryStrong;
}

void TestPasswordStrength::levelsStartAtTheirThresholds()
{
    QFETCH(double, bits);
    QFETCH(StrengthLevel, level);
    // Bits are fed in directly, so these rows depend on the thresholds only and not on how a
    // password is estimated.
    QCOMPARE(strengthLevelForBits(bits), level);
}

void TestPasswordStrength::weakMasterPasswords_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("weak");
    // Empty counts as weak although its level is None, so a test for low levels has to cover None
    // too.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("common word") << QStringLiteral("password") << true;
    // It has 13 characters, with capitals, small letters, digits and a symbol, and is weak all the
    // same. A rule that merely counts kinds of character would accept it.
    QTest::newRow("name and year") << QStringLiteral("Lockette2024!") << true;
    // Only small letters and spaces, yet accepted: length through several words is enough.
    QTest::newRow("passphrase") << QStringLiteral("correct horse battery staple") << false;
    QTest::newRow("long random string") << QStringLiteral("h7#Qz!pL9@wX2$rT5&vB8*nM") << false;
}

void TestPasswordStrength::weakMasterPasswords()
{
    QFETCH(QString, password);
    QFETCH(bool, weak);
    QCOMPARE(isWeakMasterPassword(password), weak);
}

void TestPasswordStrength::zxcvbnScoresStartAtItsGuessCounts_data()
{
    // zxcvbn's bounds: 10^3, 10^6, 10^8 and 10^10 guesses, each plus 5.
    QTest::addColumn<double>("guesses");
    QTest::addColumn<int>("score");
    QTest::newRow("one guess") << 1.0 << 0;
    // The first bound is 1005, so 1004 scores 0 and 1006 scores 1. The rows keep one guess away
    // from each bound because the count goes through a logarithm, and rounding could put an exact
    // 1005 on either side.
    QTest::newRow("just under a thousand") << 1004.0 << 0;
    QTest::newRow("a thousand") << 1006.0 << 1;
    QTest::newRow("just under a million") << 1e6 + 4 << 1;
    QTest::newRow("a million") << 1e6 + 6 << 2;
    QTest::newRow("just under 10^8") << 1e8 + 4 << 2;
    QTest::newRow("10^8") << 1e8 + 6 << 3;
    QTest::newRow("10^10") << 1e10 + 6 << 4;
}

void TestPasswordStrength::zxcvbnScoresStartAtItsGuessCounts()
{
    QFETCH(double, guesses);
    QFETCH(int, score);
    // The function takes bits, so the guesses are converted first: 1 guess is 0 bits and 1006
    // guesses are about 9.97.
    QCOMPARE(zxcvbnScoreForBits(std::log2(guesses)), score);
}

QTEST_GUILESS_MAIN(TestPasswordStrength)
#include "tst_passwordstrength.moc"
