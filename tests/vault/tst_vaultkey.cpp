// Keying a vault connection: the page key derived here must be the one SQLCipher derives itself.
#include "common/coretestsupport.h"

#include "vault/vaultconnection.h"
#include "vault/vaultkey.h"
#include "vault/vaultquery.h"

#include <sqlcipher/sqlite3.h>

#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads the one value of table T with `key` handed to SQLCipher as it stands; empty when the key fails.
QString readWithKey(const QString& path, const QByteArray& key)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_stmt* statement = nullptr;
    QString value;
    if (sqlite3_prepare_v2(db, "select X from T", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

QByteArray rawKey(const QByteArray& pageKey)
{
    return "x'" + pageKey.toHex() + "'";
}

} // namespace

class TestVaultKey : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        QFile::remove(m_path);
    }

    void pageKeyOpensTheFileAsTheVaultKeyDoes_data()
    {
        QTest::addColumn<QByteArray>("vaultKey");
        QTest::newRow("the default key") << QByteArray(LOCKETTE_DEFAULT_VAULT_KEY);
        QTest::newRow("one character") << QByteArray("k");
        QTest::newRow("letters outside ASCII") << QStringLiteral("Ключ-Schlüssel-鍵").toUtf8();
        // Longer than a SHA-1 block: HMAC hashes such a key first.
        QTest::newRow("longer than 64 bytes") << QByteArray(100, 'L');
    }

    void pageKeyOpensTheFileAsTheVaultKeyDoes()
    {
        QFETCH(QByteArray, vaultKey);
        runSqlOnFile(m_path, QStringLiteral("create table T (X); insert into T values ('kept')"), vaultKey);
        const QByteArray salt = VaultKey::salt(m_path);
        QCOMPARE(salt, fileBytes(m_path).left(VaultKey::SaltBytes));

        const QByteArray pageKey = VaultKey::pageKey(vaultKey, salt);
        QCOMPARE(pageKey.size(), VaultKey::PageKeyBytes);
        QCOMPARE(readWithKey(m_path, rawKey(pageKey)), QStringLiteral("kept"));
        QCOMPARE(readWithKey(m_path, rawKey(VaultKey::pageKey(OtherVaultKey, salt))), QString());
    }

    void onlyAnEncryptedFileHasASalt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("exists");
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("shorter than a salt") << QByteArray("0123456789") << true;
        QTest::newRow("plain SQLite file") << QByteArray("SQLite format 3\0 and the rest", 29) << true;
    }

    void onlyAnEncryptedFileHasASalt()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        if (exists)
            writeFileBytes(m_path, bytes);
        QCOMPARE(VaultKey::salt(m_path), QByteArray());
    }

    // A vault opened through the derived key reads and writes like one opened with the vault key,
    // and the file stays readable by SQLCipher with the vault key alone.
    void connectionKeyedByPageKeyKeepsTheFileFormat()
    {
        const QByteArray vaultKey(LOCKETTE_DEFAULT_VAULT_KEY);
        runSqlOnFile(m_path, QStringLiteral("create table T (X)"), vaultKey);
        {
            VaultConnection db;
            db.setDatabase(m_path, vaultKey);
            VaultQuery query(db);
            query.setSql(QStringLiteral("insert into T values (:X)"));
            query.setText(QStringLiteral("X"), QStringLiteral("written"));
            query.execute();
        }
        QCOMPARE(readWithKey(m_path, vaultKey), QStringLiteral("written"));
    }
};

QTEST_GUILESS_MAIN(TestVaultKey)
#include "tst_vaultkey.moc"
