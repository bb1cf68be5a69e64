// One-time codes: reading the keys users bring, the codes liboath makes for them, and the same codes
// as the oathtool command gives.
#include "common/apperror.h"
#include "records/onetimecode.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// RFC 6238's secrets: the ASCII digits "1234567890" repeated to 20, 32 and 64 bytes, in base32.
const QString Sha1Secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// 32 bytes are 256 bits, which take 52 base32 characters at 5 bits each; four "=" fill the last
// group of eight. The 20 bytes above fit 32 characters exactly and need none.
const QString Sha256Secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA====");
const QString Sha512Secret =
    QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3"
                   "TQOJQGEZDGNBVGY3TQOJQGEZDGNA=");

// Returns the key or throws the reader's own reason as an AppError, so a test that needs a valid
// key fails with that reason instead of using an empty result.
OneTimeCodeKey keyOf(const QString& text)
{
    const OneTimeCodeReading reading = readOneTimeCodeKey(text);
    if (!reading.key)
        throw AppError(reading.problem);
    return *reading.key;
}

} // namespace

class TstOneTimeCode : public QObject
{
    Q_OBJECT

private slots:
    void codesAreThePublishedOnes_data();
    void codesAreThePublishedOnes();
    void keysAreReadInEveryFormUsersBring_data();
    void keysAreReadInEveryFormUsersBring();
    void textThatIsNoKeyGetsItsReason_data();
    void textThatIsNoKeyGetsItsReason();
    void storedUriKeepsAGivenUriAndWritesTheOtherForms_data();
    void storedUriKeepsAGivenUriAndWritesTheOtherForms();
    void secondsLeftCountDownToTheNextCode_data();
    void secondsLeftCountDownToTheNextCode();
    void codesAgreeWithOathtool_data();
    void codesAgreeWithOathtool();
};

void TstOneTimeCode::codesAreThePublishedOnes_data()
{
    QTest::addColumn<QString>("algorithm");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("code");
    const struct
    {
        const char* algorithm;
        QString secret;
        // The code at position i belongs to times[i] below, so both lists must keep the same order
        // and length.
        const char* codes[6];
    } algorithms[] = {
        {"SHA1", Sha1Secret, {"94287082", "07081804", "14050471", "89005924", "69279037", "65353130"}},
        {"SHA256", Sha256Secret, {"46119246", "68084774", "67062674", "91819424", "90698825", "77737706"}},
        {"SHA512", Sha512Secret, {"90693936", "25091201", "99943326", "93441116", "38618901", "47863826"}},
    };
    // Seconds since 1970. 59 lies in the second 30-second period (59 / 30 = 1), and 20000000000
    // does not fit in 32 bits, which shows that the time is not cut down on its way.
    const qint64 times[] = {59, 1111111109, 1111111111, 1234567890, 2000000000, 20000000000};
    for (const auto& algorithm : algorithms) {
        for (int i = 0; i < 6; ++i) {
            QTest::addRow("%s at %lld", algorithm.algorithm, times[i])
                << QString::fromLatin1(algorithm.algorithm) << algorithm.secret << times[i]
                << QString::fromLatin1(algorithm.codes[i]);
        }
    }
}

void TstOneTimeCode::codesAreThePublishedOnes()
{
    QFETCH(QString, algorithm);
    QFETCH(QString, secret);
    QFETCH(qint64, time);
    QFETCH(QString, code);
    // The URI names no period, so the published codes come out only if the reader falls back to 30
    // seconds.
    const OneTimeCodeKey key =
        keyOf(QStringLiteral("otpauth://totp/RFC?secret=%1&algorithm=%2&digits=8").arg(secret, algorithm));
    QCOMPARE(oneTimeCode(key, time), code);
    // Six digits are the last six of the eight.
    OneTimeCodeKey six = key;
    // A shorter code is the same number modulo a smaller power of ten: 94287082 becomes 287082. As
    // the codes are compared as text, leading zeros count too: 07081804 must give "081804", not
    // "81804".
    six.digits = 6;
    QCOMPARE(oneTimeCode(six, time), code.right(6));
}

void TstOneTimeCode::keysAreReadInEveryFormUsersBring_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("period");
    // The algorithm travels through the data table as an int, which needs no registration of the
    // enum with Qt's meta types.
    const auto sha1 = int(CodeAlgorithm::Sha1);
    QTest::newRow("bare secret") << Sha1Secret << sha1 << 6 << 30;
    // 32 characters fill whole groups of eight and need no padding, so this row also shows that
    // surplus "=" signs are tolerated, along with the line break at the end.
    QTest::newRow("lower case, spaces, padding")
        << QStringLiteral("  gezd gnbv gy3t qojq gezd gnbv gy3t qojq====\n") << sha1 << 6 << 30;
    QTest::newRow("uri with defaults")
        << QStringLiteral("otpauth://totp/Example:alice@example.com?secret=%1&issuer=Ex").arg(Sha1Secret) << sha1 << 6
        << 30;
    // The algorithm's name is accepted in lower case.
    QTest::newRow("uri with everything")
        << QStringLiteral("otpauth://totp/Ex?secret=%1&algorithm=sha512&digits=7&period=60").arg(Sha512Secret)
        << int(CodeAlgorithm::Sha512) << 7 << 60;
    QTest::newRow("uri scheme in capitals")
        << QStringLiteral("OTPAUTH://TOTP/Ex?secret=%1").arg(Sha1Secret) << sha1 << 6 << 30;
    // Here "step" is the period and "size" the number of digits, so the values appear in the
    // opposite order to the columns: 8 digits, 45 seconds.
    QTest::newRow("older form") << QStringLiteral("key=%1&step=45&size=8").arg(Sha1Secret) << sha1 << 8 << 45;
    QTest::newRow("older form with hash mode")
        << QStringLiteral("key=%1&step=30&size=6&otpHashMode=Sha256&type=Totp").arg(Sha256Secret)
        << int(CodeAlgorithm::Sha256) << 6 << 30;
}

void TstOneTimeCode::keysAreReadInEveryFormUsersBring()
{
    QFETCH(QString, text);
    QFETCH(int, algorithm);
    QFETCH(int, digits);
    QFETCH(int, period);
    const OneTimeCodeReading reading = readOneTimeCodeKey(text);
    // Must come before the comparisons, which reach through reading.key; on failure it ends the
    // test and prints the reader's reason.
    QVERIFY2(reading.key, qPrintable(reading.problem));
    QCOMPARE(int(reading.key->algorithm), algorithm);
    QCOMPARE(reading.key->digits, digits);
    QCOMPARE(reading.key->period, period);
    // The expected bytes are chosen by algorithm, not by row. A new row must therefore use the
    // secret that belongs to its algorithm: 32 bytes for SHA256, 64 for SHA512, 20 for SHA1.
    const QByteArray expected = algorithm == int(CodeAlgorithm::Sha256) ? QByteArray("12345678901234567890123456789012")
                                : algorithm == int(CodeAlgorithm::Sha512)
                                    ? QByteArray("1234567890123456789012345678901234567890123456789012345678901234")
                                    : QByteArray("12345678901234567890");
    QCOMPARE(reading.key->secret, expected);
}

void TstOneTimeCode::textThatIsNoKeyGetsItsReason_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");
    const QString notBase32 =
        QStringLiteral("The secret is not base32: only the letters A to Z and the digits 2 to 7.");
    const QString notTotp = QStringLiteral("The key URI is not an otpauth://totp key.");
    // Empty text has no reason of its own; it is reported like any other text that is not base32.
    QTest::newRow("empty") << QString() << notBase32;
    QTest::newRow("digits 0, 1, 8, 9 are not base32") << QStringLiteral("JBSWY3DP01") << notBase32;
    // Nine characters leave a last group of one, and its 5 bits cannot hold a byte. Each character
    // alone would be valid, so the length has to be checked as well.
    QTest::newRow("a length base32 never has") << QStringLiteral("JBSWY3DPE") << notBase32;
    QTest::newRow("counter codes") << QStringLiteral("otpauth://hotp/Ex?secret=%1&counter=1").arg(Sha1Secret)
                                   << notTotp;
    // The address does carry a valid secret, but the scheme decides before any parameter is used.
    QTest::newRow("a web address") << QStringLiteral("https://example.com/?secret=%1").arg(Sha1Secret) << notTotp;
    QTest::newRow("uri without secret") << QStringLiteral("otpauth://totp/Ex?issuer=Ex")
                                        << QStringLiteral("The key URI has no secret.");
    QTest::newRow("uri with a bad secret") << QStringLiteral("otpauth://totp/Ex?secret=not-base32!") << notBase32;
    QTest::newRow("nine digits") << QStringLiteral("otpauth://totp/Ex?secret=%1&digits=9").arg(Sha1Secret)
                                 << QStringLiteral("A code has 6 to 8 digits.");
    QTest::newRow("MD5") << QStringLiteral("otpauth://totp/Ex?secret=%1&algorithm=MD5").arg(Sha1Secret)
                         << QStringLiteral("The algorithm is not SHA1, SHA256 or SHA512.");
    // Zero is a number, yet it is refused: the time is divided by the period to find the current
    // code.
    QTest::newRow("no period") << QStringLiteral("otpauth://totp/Ex?secret=%1&period=0").arg(Sha1Secret)
                               << QStringLiteral("The period is not a number of seconds.");
    QTest::newRow("steam") << QStringLiteral("steam://%1").arg(Sha1Secret)
                           << QStringLiteral("Steam codes are not supported.");
    QTest::newRow("older form, counter codes") << QStringLiteral("key=%1&type=Hotp").arg(Sha1Secret) << notTotp;
}

void TstOneTimeCode::textThatIsNoKeyGetsItsReason()
{
    QFETCH(QString, text);
    QFETCH(QString, problem);
    const OneTimeCodeReading reading = readOneTimeCodeKey(text);
    QVERIFY(!reading.key);
    QCOMPARE(reading.problem, problem);
    // oneTimeCodeUri() has to refuse the same texts for the same reasons, but reports them by
    // throwing. QFAIL is reached when it returns normally, which means that text without a key
    // would have been stored.
    try {
        oneTimeCodeUri(text, QStringLiteral("Example"));
        QFAIL("no key was refused");
    } catch (const AppError& e) {
        QCOMPARE(e.message(), problem);
    }
}

void TstOneTimeCode::storedUriKeepsAGivenUriAndWritesTheOtherForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("uri");
    // The secret is in lower case with an encoded space, and "image" plays no part in making
    // codes. All of it must survive as written: just the blanks around the URI are dropped, and
    // the label "Mail" is not used.
    const QString given = QStringLiteral("otpauth://totp/Ex:alice?secret=gezd%20gnbv&issuer=Ex&image=x");
    QTest::newRow("uri as given") << QStringLiteral(" %1 ").arg(given) << QStringLiteral("Mail") << given;
    // The secret is written without spaces and in capitals, and the label is percent-encoded so
    // that its "&" cannot be mistaken for a separator. Algorithm, digits and period are left out
    // because they have their default values.
    QTest::newRow("bare secret") << QStringLiteral("gezd gnbv gy3t qojq gezd gnbv gy3t qojq")
                                 << QStringLiteral("Mail & more")
                                 << QStringLiteral("otpauth://totp/Mail%20%26%20more?secret=%1").arg(Sha1Secret);
    // A label of blanks would leave the URI without a name, so "Lockette" stands in.
    QTest::newRow("bare secret, blank name")
        << Sha1Secret << QStringLiteral(" ") << QStringLiteral("otpauth://totp/Lockette?secret=%1").arg(Sha1Secret);
    // None of the three settings has its default here, so each must be written out; leaving one
    // out would make the stored key give other codes.
    QTest::newRow("older form")
        << QStringLiteral("key=%1&step=60&size=8&otpHashMode=Sha512").arg(Sha1Secret) << QStringLiteral("Bank")
        << QStringLiteral("otpauth://totp/Bank?secret=%1&algorithm=SHA512&digits=8&period=60").arg(Sha1Secret);
}

void TstOneTimeCode::storedUriKeepsAGivenUriAndWritesTheOtherForms()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    QFETCH(QString, uri);
    QCOMPARE(oneTimeCodeUri(text, label), uri);
    // What is stored reads as the same key.
    QCOMPARE(keyOf(uri).secret, keyOf(text).secret);
}

void TstOneTimeCode::secondsLeftCountDownToTheNextCode_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("left");
    // 1234567860 is 30 × 41152262, so a period has just begun. The full 30 seconds are left, never
    // 0.
    QTest::newRow("start of a period") << 30 << qint64(1234567860) << 30;
    // 29 seconds into the same period: 30 - 29 = 1.
    QTest::newRow("last second") << 30 << qint64(1234567889) << 1;
    // 1234567860 is also a multiple of 60, so this time is 30 seconds into its minute.
    QTest::newRow("a minute's period") << 60 << qint64(1234567890) << 30;
}

void TstOneTimeCode::secondsLeftCountDownToTheNextCode()
{
    QFETCH(int, period);
    QFETCH(qint64, time);
    QFETCH(int, left);
    OneTimeCodeKey key = keyOf(Sha1Secret);
    // Set on the finished key, which keeps the secret the same while the rows vary the period.
    key.period = period;
    QCOMPARE(oneTimeCodeSecondsLeft(key, time), left);
    // The code holds until the seconds are up, and changes then.
    QCOMPARE(oneTimeCode(key, time + left - 1), oneTimeCode(key, time));
    // Two neighbouring codes can be equal by chance, about once in a million for six digits. The
    // rows use a fixed secret and fixed times, so the result is the same on each run; a new row
    // could in principle hit such a pair.
    QVERIFY(oneTimeCode(key, time + left) != oneTimeCode(key, time));
}

// Each row describes one key twice: the URI for our reader, and the options with the bare secret
// for the tool. Both sides must be changed together.
void TstOneTimeCode::codesAgreeWithOathtool_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("secret");
    // A bare secret on our side and no digits or step on the tool's side, so this row also
    // compares the defaults of both.
    QTest::newRow("SHA1, 6 digits, 30 s") << QStringLiteral("JBSWY3DPEHPK3PXP") << QStringList{QStringLiteral("--totp")}
                                          << QStringLiteral("JBSWY3DPEHPK3PXP");
    QTest::newRow("SHA256, 8 digits, 60 s")
        << QStringLiteral("otpauth://totp/A?secret=KRSXG5CTMVRXEZLUKN2XAZLSKNSWG4TFOQ&algorithm=SHA256&digits=8&"
                          "period=60")
        << QStringList{QStringLiteral("--totp=SHA256"), QStringLiteral("--digits=8"),
                       QStringLiteral("--time-step-size=60s")}
        << QStringLiteral("KRSXG5CTMVRXEZLUKN2XAZLSKNSWG4TFOQ");
    QTest::newRow("SHA512, 7 digits, 45 s")
        << QStringLiteral("otpauth://totp/B?secret=MFSJSNWCAZFSR2BRCDSH33BXPJYAU50GSJ1DJ1LLNW&algorithm=SHA512&"
                          "digits=7&period=45")
        << QStringList{QStringLiteral("--totp=SHA512"), QStringLiteral("--digits=7"),
                       QStringLiteral("--time-step-size=45s")}
        << QStringLiteral("MFSJSNWCAZFSR2BRCDSH33BXPJYAU50GSJ1DJ1LLNW");
}

void TstOneTimeCode::codesAgreeWithOathtool()
{
    QFETCH(QString, uri);
    QFETCH(QStringList, options);
    QFETCH(QString, secret);
    const QString oathtool = QStandardPaths::findExecutable(QStringLiteral("oathtool"));
    if (oathtool.isEmpty())
        QSKIP("oathtool is not installed (scripts/setup.sh installs it)");
    const OneTimeCodeKey key = keyOf(uri);
    // 0 is the very first period, with a counter of 0, and 4102444799 is beyond the largest signed
    // 32-bit number, 2147483647.
    for (const qint64 time : {qint64(0), qint64(1700000000), qint64(1781234567), qint64(4102444799)}) {
        QProcess tool;
        // --now fixes the tool's clock to the same second that oneTimeCode() gets. With the real
        // time, a period could end between the two calculations.
        tool.start(oathtool,
                   options + QStringList{QStringLiteral("--base32"), QStringLiteral("--now=@%1").arg(time), secret});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        // The tool ends its output with a line break, which trimmed() takes off.
        QCOMPARE(oneTimeCode(key, time), QString::fromLatin1(tool.readAllStandardOutput().trimmed()));
    }
}

QTEST_GUILESS_MAIN(TstOneTimeCode)
#include "tst_onetimecode.moc"
