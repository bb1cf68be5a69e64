#include "vault/masterpassword.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// The stored master password: Argon2id strings that carry their own costs and salt, legacy clear
// values compared exactly, and agreement with an independent Argon2 implementation.
class TestMasterPasswordHash : public QObject
{
    Q_OBJECT

private slots:
    void hashVerifiesOnlyTheSamePassword_data();
    void hashVerifiesOnlyTheSamePassword();
    void eachHashHasItsOwnSalt();
    void costMeetsInteractiveLimits();
    void recognisesOnlyCompleteHashes_data();
    void recognisesOnlyCompleteHashes();
    void legacyClearValueIsComparedExactly_data();
    void legacyClearValueIsComparedExactly();
    void independentImplementationAgrees();
};

void TestMasterPasswordHash::hashVerifiesOnlyTheSamePassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("other");
    QTest::newRow("plain") << QStringLiteral("Secret1") << QStringLiteral("secret1");
    QTest::newRow("leading blank") << QStringLiteral(" Secret1") << QStringLiteral("Secret1");
    QTest::newRow("trailing blank") << QStringLiteral("Secret1 ") << QStringLiteral("Secret1");
    QTest::newRow("non-ASCII") << QStringLiteral("пароль-Ü") << QStringLiteral("пароль-ü");
    QTest::newRow("empty") << QString() << QStringLiteral(" ");
    QTest::newRow("longest field") << QString(256, QLatin1Char('x')) << QString(255, QLatin1Char('x'));
}

void TestMasterPasswordHash::hashVerifiesOnlyTheSamePassword()
{
    QFETCH(QString, password);
    QFETCH(QString, other);
    const QString stored = HashMasterPassword(password);
    QVERIFY(stored.startsWith(QLatin1String("$argon2id$")));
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
    QVERIFY(first != second);
    QVERIFY(VerifyMasterPassword(QStringLiteral("Secret1"), first));
    QVERIFY(VerifyMasterPassword(QStringLiteral("Secret1"), second));
}

void TestMasterPasswordHash::costMeetsInteractiveLimits()
{
    const QString stored = HashMasterPassword(QStringLiteral("Secret1"));
    const QRegularExpressionMatch costs =
        QRegularExpression(QStringLiteral("^\\$argon2id\\$v=19\\$m=(\\d+),t=(\\d+),p=(\\d+)\\$")).match(stored);
    QVERIFY2(costs.hasMatch(), qPrintable(stored));
    QVERIFY(costs.captured(1).toInt() >= 65536); // KiB: 64 MiB
    QVERIFY(costs.captured(2).toInt() >= 2);
}

void TestMasterPasswordHash::recognisesOnlyCompleteHashes_data()
{
    const QString hash = HashMasterPassword(QStringLiteral("Secret1"));
    const qsizetype lastDollar = hash.lastIndexOf(QLatin1Char('$'));
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("hashed");
    QTest::newRow("whole hash") << hash << true;
    QTest::newRow("clear text") << QStringLiteral("Secret1") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("prefix only") << QStringLiteral("$argon2id$") << false;
    QTest::newRow("without digest") << hash.left(lastDollar) << false;
    QTest::newRow("digest cut short") << hash.left(lastDollar + 4) << false;
    QTest::newRow("bad cost") << QString(hash).replace(QRegularExpression(QStringLiteral("m=\\d+")),
                                                       QStringLiteral("m=abc"))
                              << false;
    QTest::newRow("other variant") << QString(hash).replace(QStringLiteral("$argon2id$"), QStringLiteral("$argon2i$"))
                                   << false;
    QTest::newRow("blank before") << QLatin1Char(' ') + hash << false;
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
    QTest::newRow("nothing stored, nothing typed") << QString() << QString() << true;
    QTest::newRow("typed is the start of it") << QStringLiteral("Secret1") << QStringLiteral("Secret") << false;
    QTest::newRow("stored is the start of it") << QStringLiteral("Secret") << QStringLiteral("Secret1") << false;
    QTest::newRow("same length, last letter differs")
        << QStringLiteral("Secret1") << QStringLiteral("Secret2") << false;
    QTest::newRow("non-ASCII, same") << QStringLiteral("пароль-Ü") << QStringLiteral("пароль-Ü") << true;
    QTest::newRow("same bytes count, other letter")
        << QStringLiteral("пароль-Ü") << QStringLiteral("пароль-Ö") << false;
    QTest::newRow("composed and decomposed letter")
        << QStringLiteral("caf\u00e9") << QStringLiteral("cafe\u0301") << false;
    QTest::newRow("cut hash is clear text")
        << QStringLiteral("$argon2id$v=19") << QStringLiteral("$argon2id$v=19") << true;
}

void TestMasterPasswordHash::legacyClearValueIsComparedExactly()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, match);
    QCOMPARE(VerifyMasterPassword(typed, stored), match);
}

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");

// Runs a short script under the system Python; its printed answer, or a null string.
QString runPython(const QString& script, const QStringList& arguments)
{
    QProcess python;
    python.start(Python, QStringList{QStringLiteral("-c"), script} + arguments);
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return {};
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

} // namespace

void TestMasterPasswordHash::independentImplementationAgrees()
{
    if (!QFile::exists(Python) || runPython(QStringLiteral("import argon2; print('ok')"), {}) != QLatin1String("ok"))
        QSKIP("python3-argon2 is not installed");

    const QString verify = QStringLiteral("import sys, argon2\n"
                                          "try:\n"
                                          "    print(argon2.PasswordHasher().verify(sys.argv[1], sys.argv[2]))\n"
                                          "except argon2.exceptions.VerifyMismatchError:\n"
                                          "    print(False)\n");
    const QString password = QStringLiteral(" Pässwörd 1");
    const QString ours = HashMasterPassword(password);
    QCOMPARE(runPython(verify, {ours, password}), QStringLiteral("True"));
    QCOMPARE(runPython(verify, {ours, password.trimmed()}), QStringLiteral("False"));

    // And the other way round: a string made elsewhere, with its own costs, verifies here.
    const QString theirs = runPython(QStringLiteral("import sys, argon2\n"
                                                    "print(argon2.PasswordHasher(time_cost=3, memory_cost=32768, "
                                                    "parallelism=1).hash(sys.argv[1]))\n"),
                                     {password});
    QVERIFY2(theirs.startsWith(QLatin1String("$argon2id$")), qPrintable(theirs));
    QVERIFY(IsMasterPasswordHashed(theirs));
    QVERIFY(VerifyMasterPassword(password, theirs));
    QVERIFY(!VerifyMasterPassword(password.trimmed(), theirs));
}

QTEST_GUILESS_MAIN(TestMasterPasswordHash)
#include "tst_masterpasswordhash.moc"
