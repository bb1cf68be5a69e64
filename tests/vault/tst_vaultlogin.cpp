// The one login check of the window and the command line, on vaults that the vault key opens: what each
// stored master password lets in, when the password is asked for, and the upgrade of a clear value.
#include "common/coretestsupport.h"

#include "vault/masterpassword.h"
#include "vault/vaultconnection.h"
#include "vault/vaultlogin.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QTemporaryDir>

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
};

int main(int argc, char** argv)
{
    return runTestObject<TestVaultLogin>(argc, argv);
}

#include "tst_vaultlogin.moc"
