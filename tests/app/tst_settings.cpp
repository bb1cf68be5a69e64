// Reading lockette.ini: the vault key and the other settings.
#include "app/apperror.h"
#include "app/apppaths.h"
#include "app/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks how settings are read from INI text and from lockette.ini on disk. Most tests parse a
// string with Settings::fromText and compare the getters; the last one points the program's folder
// at a temporary directory and goes through Settings::load. That folder outlives a single test, so
// the test that sets it also resets it.
class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void vaultKey_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("key"); // empty: refused
        QTest::newRow("no file value: the build's default") << "" << QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
        QTest::newRow("from the file") << "[Vault]\nKey=Another-Vault-Key-12345\n" << "Another-Vault-Key-12345";
        QTest::newRow("section and key in any case, blanks around")
            << "[vault]\n  key =  Another-Vault-Key-12345  \n" << "Another-Vault-Key-12345";
        // Quotes keep the outer blanks, which count towards the length: this key has 23
        // characters, as does Another-Vault-Key-12345.
        QTest::newRow("quoted, with blanks and punctuation") << "[Vault]\nKey=\" a;b,c=d#e'f g-hijklmn \"\n" << " a;b,c=d#e'f g-hijklmn ";
        QTest::newRow("too short") << "[Vault]\nKey=short\n" << "";
        // One character more than the 23 accepted above.
        QTest::newRow("too long") << "[Vault]\nKey=Another-Vault-Key-123456\n" << "";
        // An entry that is present but empty is refused; the default stands in only when the entry
        // is absent.
        QTest::newRow("empty") << "[Vault]\nKey=\n" << "";
        // Also 23 characters long, so only the é can get it refused.
        QTest::newRow("not ASCII") << "[Vault]\nKey=Another-Vault-Key-1234é\n" << "";
        QTest::newRow("key of another section ignored") << "[Mail]\nKey=short\n"
                                                        << QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
    }

    void vaultKey()
    {
        QFETCH(QString, ini);
        QFETCH(QString, key);
        const Settings settings = Settings::fromText(ini);
        if (key.isEmpty()) {
            // Parsing accepts a bad key without throwing; the refusal comes when the key is asked
            // for.
            QVERIFY_THROWS_EXCEPTION(AppError, settings.vaultKey());
        } else {
            QCOMPARE(settings.vaultKey(), key);
        }
    }

    void otherSettingsHaveDefaultsAndCanBeSet()
    {
        const Settings none = Settings::fromText(QString());
        QVERIFY(!none.mailRecipient().isEmpty());
        QVERIFY(!none.aboutEmail().isEmpty());
        QVERIFY(none.aboutUrl().startsWith(QStringLiteral("https://")));
        const Settings set = Settings::fromText(QStringLiteral(
            "; comment\n[Mail]\nRecipient=me@example.org\n[About]\nEmail=help@example.org\nUrl=https://example.org\n"));
        QCOMPARE(set.mailRecipient(), QStringLiteral("me@example.org"));
        QCOMPARE(set.aboutEmail(), QStringLiteral("help@example.org"));
        QCOMPARE(set.aboutUrl(), QStringLiteral("https://example.org"));
    }

    void loadsTheFileBesideTheProgram()
    {
        QTemporaryDir dir;
        setExecutableFolder(dir.path());
        QCOMPARE(Settings::load().vaultKey(), QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY));
        QFile file(dir.filePath(QStringLiteral("lockette.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The carriage returns must not end up in the key, as they would make it 24 characters
        // long.
        file.write("[Vault]\r\nKey=Another-Vault-Key-12345\r\n");
        // Closing flushes the buffered text, so that the next load finds it on disk.
        file.close();
        QCOMPARE(Settings::load().vaultKey(), QStringLiteral("Another-Vault-Key-12345"));
        // The folder was set without a trailing slash.
        QVERIFY(executableFolder().endsWith(QLatin1Char('/')));
        setExecutableFolder(QString());
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
