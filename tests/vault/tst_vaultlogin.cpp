// The one login check of the window and the command line, on vaults that the vault key opens: what each
// stored master password lets in, when the password is asked for, and the upgrade of a clear value.
#include "common/coretestsupport.h"

#include "common/apperror.h"
#include "vault/masterpassword.h"
#include "vault/vaultconnection.h"
#include "vault/vaultlogin.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QTemporaryDir>

#include <sodium.h>

#include <array>

#include <optional>

Q_DECLARE_METATYPE(VaultLogin)

namespace {

const QString Right = QStringLiteral("right horse battery");

} // namespace

class TestVaultLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classicVault_data()
    {
        QTest::addColumn<QString>("stored"); // "hash" stands for the hash of Right; empty: no row at all
        QTest::addColumn<bool>("given");     // whether the user gives a password when asked
        QTest::addColumn<QString>("typed");
        QTest::addColumn<VaultLogin>("outcome");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("hashedAfter");

        QTest::newRow("hash, right") << "hash" << true << Right << VaultLogin::LoggedIn << true << true;
        QTest::newRow("hash, wrong") << "hash" << true << Right + 'x' << VaultLogin::InvalidPassword << true << true;
        QTest::newRow("hash, empty") << "hash" << true << QString() << VaultLogin::InvalidPassword << true << true;
        QTest::newRow("hash, none given") << "hash" << false << QString() << VaultLogin::NoPassword << true << true;
        QTest::newRow("no row") << QString() << true << Right << VaultLogin::NoMasterPassword << false << false;
        QTest::newRow("blank row") << "   " << true << "   " << VaultLogin::NoMasterPassword << false << false;
        QTest::newRow("clear, right: upgraded") << Right << true << Right << VaultLogin::LoggedIn << true << true;
        QTest::newRow("clear, wrong: kept")
            << Right << true << Right.toUpper() << VaultLogin::InvalidPassword << true << false;
    }

    void classicVault()
    {
        QFETCH(QString, stored);
        QFETCH(bool, given);
        QFETCH(QString, typed);
        QFETCH(VaultLogin, outcome);
        QFETCH(bool, asked);
        QFETCH(bool, hashedAfter);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        const QString vaultKey = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, path, vaultKey), QStringLiteral("OK"));
        if (!stored.isEmpty()) {
            query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
            query.setText(QStringLiteral("pass"), stored == QLatin1String("hash") ? HashMasterPassword(Right) : stored);
            query.execute();
            query.close();
        }

        bool wasAsked = false;
        const VaultLogin result = logInToVault(db, query, vaultKey, [&]() -> std::optional<QString> {
            wasAsked = true;
            return given ? std::optional<QString>(typed) : std::nullopt;
        });
        QCOMPARE(result, outcome);
        QCOMPARE(wasAsked, asked);
        const QString after = storedMasterPassword(query);
        QCOMPARE(IsMasterPasswordHashed(after), hashedAfter);
        if (hashedAfter)
            QVERIFY(VerifyMasterPassword(Right, after));
        else if (!stored.isEmpty())
            QCOMPARE(after, stored);
    }

    // A vault whose hash was made from the decomposed form still lets its owner in, whichever form the keyboard
    // gives now, and from then on keeps the hash of the composed form: no one is locked out, and the next login
    // needs one check only.
    void hashOfAnotherFormIsMadeAnew_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<VaultLogin>("outcome");
        QTest::addColumn<bool>("madeAnew");
        const QString nfd = QStringLiteral("Mu\u0308ller-cafe\u0301");
        QTest::newRow("typed composed") << QStringLiteral("M\u00fcller-caf\u00e9") << VaultLogin::LoggedIn << true;
        QTest::newRow("typed decomposed") << nfd << VaultLogin::LoggedIn << true;
        QTest::newRow("typed wrong") << QStringLiteral("M\u00fcller-cafe") << VaultLogin::InvalidPassword << false;
    }

    void hashOfAnotherFormIsMadeAnew()
    {
        QFETCH(QString, typed);
        QFETCH(VaultLogin, outcome);
        QFETCH(bool, madeAnew);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        const QString vaultKey = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, path, vaultKey), QStringLiteral("OK"));
        const QString old = cheapHashOfExactText(QStringLiteral("Mu\u0308ller-cafe\u0301"));
        query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
        query.setText(QStringLiteral("pass"), old);
        query.execute();
        query.close();

        QCOMPARE(logInToVault(db, query, vaultKey, [&] { return std::optional<QString>(typed); }), outcome);
        const QString after = storedMasterPassword(query);
        QCOMPARE(after != old, madeAnew);
        if (madeAnew) {
            QVERIFY(IsMasterPasswordHashed(after));
            QCOMPARE(matchMasterPassword(QStringLiteral("M\u00fcller-caf\u00e9"), after), PasswordMatch::Normalized);
        }
    }

    // A typed text with no UTF-8 form is refused as such, not as a wrong password.
    void textWithoutAUtf8FormIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        const QString vaultKey = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(openVault(db, query, path, vaultKey), QStringLiteral("OK"));
        query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
        query.setText(QStringLiteral("pass"), HashMasterPassword(Right));
        query.execute();
        query.close();
        try {
            logInToVault(db, query, vaultKey, [] { return std::optional<QString>(Right + QChar(0xd83d)); });
            QFAIL("the password was taken");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), QStringLiteral("The password is not valid UTF-8 text."));
        }
    }
};

int main(int argc, char** argv)
{
    return runTestObject<TestVaultLogin>(argc, argv);
}

#include "tst_vaultlogin.moc"
