/*
 * Pins down how a master password becomes a stored string, how a typed one is matched against it,
 * and which bytes or texts are taken as a password at all. A method ending in _data fills a table,
 * and Qt Test runs its namesake once per row, with QFETCH reading the columns by name. Stored
 * values come from HashMasterPassword, from literals standing for older vaults, or from a Python
 * Argon2 library, and then go to the matching functions. The tests share no state, so each can run
 * alone and in any order.
 */
#include "common/apperror.h"
#include "common/coretestsupport.h"
#include "vault/masterpassword.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <sodium.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// The stored master password: Argon2id strings that carry their own costs and salt, legacy clear
// values compared exactly, and agreement with an independent Argon2 implementation.
class TestMasterPasswordHash : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds tests by their slot names and pairs a table with its test by the _data suffix,
    // so the two must be renamed together.
    void hashVerifiesOnlyTheSamePassword_data();
    void hashVerifiesOnlyTheSamePassword();
    void eachHashHasItsOwnSalt();
    void costMeetsInteractiveLimits();
    void recognisesOnlyCompleteHashes_data();
    void recognisesOnlyCompleteHashes();
    void legacyClearValueIsComparedExactly_data();
    void legacyClearValueIsComparedExactly();
    void independentImplementationAgrees();
    void passwordBytesAreTakenOnlyAsUtf8_data();
    void passwordBytesAreTakenOnlyAsUtf8();
    void textWithoutAUtf8FormIsRefused_data();
    void textWithoutAUtf8FormIsRefused();
    void everyNormalFormOfThePasswordMatches_data();
    void everyNormalFormOfThePasswordMatches();
};

// Each row pairs a password with a near miss that must be refused. Code that trimmed blanks or
// folded letter case before hashing would let one of them through.
void TestMasterPasswordHash::hashVerifiesOnlyTheSamePassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("other");
    QTest::newRow("plain") << QStringLiteral("Secret1") << QStringLiteral("secret1");
    QTest::newRow("leading blank") << QStringLiteral(" Secret1") << QStringLiteral("Secret1");
    QTest::newRow("trailing blank") << QStringLiteral("Secret1 ") << QStringLiteral("Secret1");
    QTest::newRow("non-ASCII") << QStringLiteral("пароль-Ü") << QStringLiteral("пароль-ü");
    // An empty password can be hashed like any other, and a single blank must not match it.
    QTest::newRow("empty") << QString() << QStringLiteral(" ");
    // The two differ only in the 256th character, so a hash that dropped the end of a long
    // password would accept both.
    QTest::newRow("longest field") << QString(256, QLatin1Char('x')) << QString(255, QLatin1Char('x'));
}

void TestMasterPasswordHash::hashVerifiesOnlyTheSamePassword()
{
    QFETCH(QString, password);
    QFETCH(QString, other);
    const QString stored = HashMasterPassword(password);
    QVERIFY(stored.startsWith(QLatin1String("$argon2id$")));
    // The length of an encoded Argon2 string depends on its costs, salt and digest, not on the
    // password, so the 256-character row has to fit as well.
    QVERIFY2(stored.size() <= 256, "must fit the pass column");
    QVERIFY(IsMasterPasswordHashed(stored));
    QVERIFY(VerifyMasterPassword(password, stored));
    QVERIFY(!VerifyMasterPassword(other, stored));
    // A hash is never taken for a legacy clear value: typing the hash itself must fail.
    QVERIFY(!VerifyMasterPassword(stored, stored));
}

void TestMasterPasswordHash::eachHashHasItsOwnSalt()
{
    const QString first = HashMasterPassword(QStringLiteral("Secret1"));
    const QString second = HashMasterPassword(QStringLiteral("Secret1"));
    // The same password gives two different strings, so a stored value can't be checked by hashing
    // again and comparing. Verification has to read the salt out of the stored string.
    QVERIFY(first != second);
    QVERIFY(VerifyMasterPassword(QStringLiteral("Secret1"), first));
    QVERIFY(VerifyMasterPassword(QStringLiteral("Secret1"), second));
}

void TestMasterPasswordHash::costMeetsInteractiveLimits()
{
    const QString stored = HashMasterPassword(QStringLiteral("Secret1"));
    // The costs are read from the string itself, because those are what a later verification will
    // spend. A string with m=65536,t=2,p=1 gives the captures 65536, 2 and 1, and just passes both
    // limits below.
    const QRegularExpressionMatch costs =
        QRegularExpression(QStringLiteral("^\\$argon2id\\$v=19\\$m=(\\d+),t=(\\d+),p=(\\d+)\\$")).match(stored);
    QVERIFY2(costs.hasMatch(), qPrintable(stored));
    QVERIFY(costs.captured(1).toInt() >= 65536); // KiB: 64 MiB
    QVERIFY(costs.captured(2).toInt() >= 2);
}

void TestMasterPasswordHash::recognisesOnlyCompleteHashes_data()
{
    const QString hash = HashMasterPassword(QStringLiteral("Secret1"));
    // The digest is the last field, after the final dollar sign. Cutting at this index removes the
    // dollar and the digest; cutting four characters later leaves the dollar and three characters
    // of digest.
    const qsizetype lastDollar = hash.lastIndexOf(QLatin1Char('$'));
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("hashed");
    QTest::newRow("whole hash") << hash << true;
    QTest::newRow("clear text") << QStringLiteral("Secret1") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("prefix only") << QStringLiteral("$argon2id$") << false;
    QTest::newRow("without digest") << hash.left(lastDollar) << false;
    QTest::newRow("digest cut short") << hash.left(lastDollar + 4) << false;
    // replace() edits a string in place, so it works on a copy and the other rows keep the intact
    // hash.
    QTest::newRow("bad cost") << QString(hash).replace(QRegularExpression(QStringLiteral("m=\\d+")),
                                                       QStringLiteral("m=abc"))
                              << false;
    QTest::newRow("other variant") << QString(hash).replace(QStringLiteral("$argon2id$"), QStringLiteral("$argon2i$"))
                                   << false;
    QTest::newRow("blank before") << QLatin1Char(' ') + hash << false;
    // The letter A is valid in Base64, so the tail reads like more digest. A check of the prefix
    // and alphabet alone would accept it.
    QTest::newRow("longer than any hash") << hash + QString(200, QLatin1Char('A')) << false;
}

void TestMasterPasswordHash::recognisesOnlyCompleteHashes()
{
    QFETCH(QString, stored);
    QFETCH(bool, hashed);
    QCOMPARE(IsMasterPasswordHashed(stored), hashed);
}

void TestMasterPasswordHash::legacyClearValueIsComparedExactly_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("match");
    QTest::newRow("same") << QStringLiteral("Secret1") << QStringLiteral("Secret1") << true;
    QTest::newRow("letter case") << QStringLiteral("Secret1") << QStringLiteral("secret1") << false;
    QTest::newRow("trailing blank typed") << QStringLiteral("Secret1") << QStringLiteral("Secret1 ") << false;
    QTest::newRow("trailing blank stored") << QStringLiteral("Secret1 ") << QStringLiteral("Secret1") << false;
    QTest::newRow("nothing typed") << QStringLiteral("Secret1") << QString() << false;
    // An empty stored value is matched by typing nothing, as with any other clear value.
    QTest::newRow("nothing stored, nothing typed") << QString() << QString() << true;
    // This row and the next cover both directions: a comparison that stopped at the end of the
    // shorter text would accept them.
    QTest::newRow("typed is the start of it") << QStringLiteral("Secret1") << QStringLiteral("Secret") << false;
    QTest::newRow("stored is the start of it") << QStringLiteral("Secret") << QStringLiteral("Secret1") << false;
    QTest::newRow("same length, last letter differs")
        << QStringLiteral("Secret1") << QStringLiteral("Secret2") << false;
    QTest::newRow("non-ASCII, same") << QStringLiteral("пароль-Ü") << QStringLiteral("пароль-Ü") << true;
    // Ü and Ö each take two bytes in UTF-8, so the lengths agree and only the content can tell
    // these apart.
    QTest::newRow("same bytes count, other letter")
        << QStringLiteral("пароль-Ü") << QStringLiteral("пароль-Ö") << false;
    // Exact comparison still treats canonically equal texts as one: é as a single code point
    // equals e followed by U+0301, whichever side holds which.
    QTest::newRow("composed stored, decomposed typed")
        << QStringLiteral("caf\u00e9") << QStringLiteral("cafe\u0301") << true;
    QTest::newRow("decomposed stored, composed typed")
        << QStringLiteral("cafe\u0301") << QStringLiteral("caf\u00e9") << true;
    // The value starts like a hash but is incomplete, so it counts as clear text and the same text
    // typed matches it.
    QTest::newRow("cut hash is clear text")
        << QStringLiteral("$argon2id$v=19") << QStringLiteral("$argon2id$v=19") << true;
}

void TestMasterPasswordHash::legacyClearValueIsComparedExactly()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, match);
    // The typed text goes first and the stored value second. Both are QString, so the compiler
    // won't notice them swapped.
    QCOMPARE(VerifyMasterPassword(typed, stored), match);
}

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");

// Runs a short script under the system Python; its printed answer, or a null string.
QString runPython(const QString& script, const QStringList& arguments)
{
    QProcess python;
    python.start(Python, QStringList{QStringLiteral("-c"), script} + arguments);
    // A failed start, a timeout, a crash and an uncaught Python exception all end here, so a null
    // answer is distinct from a printed False.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return {};
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

} // namespace

void TestMasterPasswordHash::independentImplementationAgrees()
{
    // Importing the module in a real run is the test for its presence: a failed import exits with
    // an error, gives a null string and skips the test.
    if (!QFile::exists(Python) || runPython(QStringLiteral("import argon2; print('ok')"), {}) != QLatin1String("ok"))
        QSKIP("python3-argon2 is not installed");

    // The library raises an exception on a mismatch instead of returning False. Only that
    // exception is caught, so a string it can't parse gives a null answer and fails both
    // comparisons below.
    const QString verify = QStringLiteral("import sys, argon2\n"
                                          "try:\n"
                                          "    print(argon2.PasswordHasher().verify(sys.argv[1], sys.argv[2]))\n"
                                          "except argon2.exceptions.VerifyMismatchError:\n"
                                          "    print(False)\n");
    // The leading blank makes trimmed() yield a different password, and the umlauts show that both
    // sides hash UTF-8. Python doesn't normalise, so the literal must stay in composed form.
    const QString password = QStringLiteral(" Pässwörd 1");
    const QString ours = HashMasterPassword(password);
    QCOMPARE(runPython(verify, {ours, password}), QStringLiteral("True"));
    QCOMPARE(runPython(verify, {ours, password.trimmed()}), QStringLiteral("False"));

    // And the other way round: a string made elsewhere, with its own costs, verifies here.
    const QString theirs = runPython(QStringLiteral("import sys, argon2\n"
                                                    "print(argon2.PasswordHasher(time_cost=3, memory_cost=32768, "
                                                    "parallelism=1).hash(sys.argv[1]))\n"),
                                     {password});
    // A failed script returns a null string, which stops the test here.
    QVERIFY2(theirs.startsWith(QLatin1String("$argon2id$")), qPrintable(theirs));
    QVERIFY(IsMasterPasswordHashed(theirs));
    // These costs differ from the program's: 32768 KiB is half the minimum
    // costMeetsInteractiveLimits demands. It verifies only if the costs are taken from the string.
    QVERIFY(VerifyMasterPassword(password, theirs));
    QVERIFY(!VerifyMasterPassword(password.trimmed(), theirs));
}

// Bytes read as a password (standard input) are taken only when they are exactly the UTF-8 of a text: no byte
// of another encoding is turned into U+FFFD, where "M\xfcller1" and "M\xe4ller1" would become one password.
void TestMasterPasswordHash::passwordBytesAreTakenOnlyAsUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray("Secret1") << true << QStringLiteral("Secret1");
    // Empty input is a valid, empty password, not a refusal.
    QTest::newRow("empty") << QByteArray() << true << QString();
    // A \x escape swallows every hex digit after it. The l ends this one; a letter from a to f
    // there would change the byte.
    QTest::newRow("UTF-8 umlaut") << QByteArray("M\xc3\xbcller1") << true << QStringLiteral("M\u00fcller1");
    QTest::newRow("UTF-8 key emoji") << QByteArray("\xf0\x9f\x94\x91") << true << QStringLiteral("\U0001F511");
    // U+FFFD may be genuine input, so finding it in decoded text doesn't prove that the bytes were
    // bad.
    QTest::newRow("UTF-8 replacement character itself")
        << QByteArray("a\xef\xbf\xbd") << true << QStringLiteral("a\ufffd");
    // The mark is kept as a character. Dropping it would make this and plain "pw" the same
    // password.
    QTest::newRow("UTF-8 byte order mark") << QByteArray("\xef\xbb\xbfpw") << true << QStringLiteral("\ufeffpw");
    QTest::newRow("Latin-1 u umlaut") << QByteArray("M\xfcller1") << false << QString();
    QTest::newRow("Latin-1 a umlaut") << QByteArray("M\xe4ller1") << false << QString();
    QTest::newRow("UTF-16 little-endian mark") << QByteArray("\xff\xfe") << false << QString();
    QTest::newRow("UTF-16 big-endian mark") << QByteArray("\xfe\xff") << false << QString();
    QTest::newRow("lone continuation byte") << QByteArray("ab\x80") << false << QString();
    QTest::newRow("sequence cut short") << QByteArray("ab\xc3") << false << QString();
    // The byte e2 announces three bytes, but x is no continuation byte.
    QTest::newRow("sequence cut by ASCII") << QByteArray("\xe2\x82x") << false << QString();
    // This is the slash, 0x2f, spread over two bytes; UTF-8 allows only the shortest form.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false << QString();
    QTest::newRow("overlong NUL") << QByteArray("a\xc0\x80") << false << QString();
    // These bytes would decode to U+D800, half of a surrogate pair.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false << QString();
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false << QString();
}

void TestMasterPasswordHash::passwordBytesAreTakenOnlyAsUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(QString, text);
    const std::optional<QString> taken = passwordFromUtf8(bytes);
    QCOMPARE(taken.has_value(), valid);
    // A refused input holds no value, so the text is compared only for valid rows.
    if (valid)
        QCOMPARE(*taken, text);
}

// A text that has no UTF-8 form (an unpaired surrogate) would be hashed as some other text: it is refused when
// set and when checked.
void TestMasterPasswordHash::textWithoutAUtf8FormIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // QString holds this character as the pair d83d dd11; the rows below use those halves alone or
    // reversed.
    QTest::newRow("paired surrogates") << QStringLiteral("\U0001F511") << true;
    QTest::newRow("lone high surrogate") << QString(QChar(0xd83d)) + QStringLiteral("pw") << false;
    QTest::newRow("lone low surrogate at the end") << QStringLiteral("pw") + QChar(0xdd11) << false;
    QTest::newRow("surrogates the wrong way round") << QString(QChar(0xdd11)) + QChar(0xd83d) << false;
}

void TestMasterPasswordHash::textWithoutAUtf8FormIsRefused()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isValidPasswordText(text), valid);
    // The stored hash is a good one, so a refusal while checking can only come from the typed
    // text.
    const QString stored = HashMasterPassword(QStringLiteral("Secret1"));
    if (valid) {
        QVERIFY(VerifyMasterPassword(text, HashMasterPassword(text)));
        return;
    }
    // Setting and checking are separate entry points, and each must refuse the text by itself.
    // Returning false from the check would not be enough.
    for (const std::function<void()>& use : std::vector<std::function<void()>>{
             [&] { HashMasterPassword(text); }, [&] { VerifyMasterPassword(text, stored); }}) {
        try {
            use();
            QFAIL("the text was taken");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), QStringLiteral("The password is not valid UTF-8 text."));
        }
    }
}

// Columns of a test table hold metatypes, so the type is declared as one before addColumn and
// QFETCH use it.
Q_DECLARE_METATYPE(PasswordMatch)

// A password is the same whichever way its letters were composed; a hash made from another form before
// passwords were normalised still matches what the user types, and says that it should be made anew.
void TestMasterPasswordHash::everyNormalFormOfThePasswordMatches_data()
{
    QTest::addColumn<bool>("normalisedHash"); // made by HashMasterPassword, or from the exact bytes
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<PasswordMatch>("match");
    const QString nfc = QStringLiteral("M\u00fcller-caf\u00e9");
    const QString nfd = QStringLiteral("Mu\u0308ller-cafe\u0301");
    // Composed ü with decomposed é: neither normal form of the text, which the last rows depend
    // on.
    const QString mixed = QStringLiteral("M\u00fcller-cafe\u0301");
    QTest::newRow("set composed, typed decomposed") << true << nfc << nfd << PasswordMatch::Normalized;
    QTest::newRow("set decomposed, typed composed") << true << nfd << nfc << PasswordMatch::Normalized;
    QTest::newRow("set mixed, typed composed") << true << mixed << nfc << PasswordMatch::Normalized;
    QTest::newRow("Angstrom sign and A with ring")
        << true << QStringLiteral("\u212b") << QStringLiteral("\u00c5") << PasswordMatch::Normalized;
    QTest::newRow("Hangul jamo and syllable")
        << true << QStringLiteral("\u1100\u1161") << QStringLiteral("\uac00") << PasswordMatch::Normalized;
    // The ligature has only a compatibility mapping to "fi", which canonical composition leaves
    // alone.
    QTest::newRow("ligature stays its own letter")
        << true << QStringLiteral("\ufb01le") << QStringLiteral("file") << PasswordMatch::None;
    QTest::newRow("other letter") << true << nfc << QStringLiteral("M\u00fcller-cafe") << PasswordMatch::None;
    // The composed bytes are what normalising gives anyway, so this old hash needs no remaking.
    QTest::newRow("old hash of composed, typed composed") << false << nfc << nfc << PasswordMatch::Normalized;
    QTest::newRow("old hash of decomposed, typed decomposed") << false << nfd << nfd << PasswordMatch::OtherForm;
    // The typed text is already composed, so this matches only if its decomposed form is tried
    // too.
    QTest::newRow("old hash of decomposed, typed composed") << false << nfd << nfc << PasswordMatch::OtherForm;
    QTest::newRow("old hash of mixed, typed the same") << false << mixed << mixed << PasswordMatch::OtherForm;
    // The mixed form can't be derived from composed input: neither normal form of it has those
    // bytes, so there is no match.
    QTest::newRow("old hash of mixed, typed composed") << false << mixed << nfc << PasswordMatch::None;
    QTest::newRow("old hash of decomposed, other letter")
        << false << nfd << QStringLiteral("Mu\u0308ller-cafe") << PasswordMatch::None;
}

void TestMasterPasswordHash::everyNormalFormOfThePasswordMatches()
{
    QFETCH(bool, normalisedHash);
    QFETCH(QString, set);
    QFETCH(QString, typed);
    QFETCH(PasswordMatch, match);
    const QString stored = normalisedHash ? HashMasterPassword(set) : cheapHashOfExactText(set);
    QCOMPARE(matchMasterPassword(typed, stored), match);
    // VerifyMasterPassword answers true for OtherForm as well; only matchMasterPassword tells the
    // caller which form matched.
    QCOMPARE(VerifyMasterPassword(typed, stored), match != PasswordMatch::None);
}

// Runs under a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMasterPasswordHash)
#include "tst_masterpasswordhash.moc"
