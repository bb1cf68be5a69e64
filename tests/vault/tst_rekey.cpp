// What the protected vault's password change relies on in SQLCipher's PRAGMA rekey, on a vault of our
// format (1 KB pages, raw key data): the salt stays, the rekey is one transaction whose journal keeps the
// pages under the old key, and an open with the new key while that journal is hot plays it back and damages
// nothing, so the old key then finds every row. docs/protected-vault.md tells the story.
#include "common/coretestsupport.h"

#include "vault/vaultconnection.h"
#include "vault/vaultkey.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <sqlcipher/sqlite3.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sodium.h>

namespace {

constexpr int Rows = 300;

QByteArray hexKey(const QByteArray& key)
{
    return key.toHex();
}

// Opens `path` with raw key data and answers the first statement's code; `rows` gets WEB's row count.
int openWith(const QString& path, const QByteArray& hex, int* rows = nullptr, QString* integrity = nullptr)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray key = "x'" + hex + "'";
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "select count(*) from WEB", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement) == SQLITE_ROW ? SQLITE_OK : sqlite3_errcode(db);
        if (rows && rc == SQLITE_OK)
            *rows = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
    if (rc == SQLITE_OK && integrity) {
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW)
            *integrity = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rc;
}

// A vault of the program's format with `Rows` web records, about 150 pages; answers its page key in hex.
QByteArray makeVault(const QString& path)
{
    {
        VaultConnection db;
        VaultQuery query(db);
        if (openVault(db, query, path, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)) != QLatin1String("OK"))
            return {};
        VaultTransaction transaction(db);
        for (int i = 0; i < Rows; ++i) {
            query.close();
            query.setSql(QStringLiteral("insert into WEB (NAME, PASS, COMMENT) values (:n, :p, :c)"));
            query.setText(QStringLiteral("n"), QString::number(i));
            query.setText(QStringLiteral("p"), QStringLiteral("secret"));
            query.setText(QStringLiteral("c"), QString(400, QLatin1Char('x')));
            query.execute();
        }
        query.close();
        transaction.commit();
    }
    return hexKey(VaultKey::pageKey(LOCKETTE_DEFAULT_VAULT_KEY, VaultKey::salt(path)));
}

QByteArray randomKeyHex()
{
    QByteArray key(VaultKey::PageKeyBytes, '\0');
    randombytes_buf(key.data(), std::size_t(key.size()));
    return hexKey(key);
}

// Rekeys the vault in a child process that is killed once `writes` pages of the rekey have reached the file.
bool rekeyKilledAfter(const QString& path, const QByteArray& oldKey, const QByteArray& newKey, int writes)
{
    QProcess child;
    child.start(QStringLiteral(REKEYCHILD_PROGRAM),
                {path, QString::fromLatin1(oldKey), QString::fromLatin1(newKey), QString::number(writes)});
    if (!child.waitForStarted())
        return false;
    QByteArray out;
    while (!out.contains("pending") && child.waitForReadyRead(60000))
        out += child.readAllStandardOutput();
    if (!out.contains("pending"))
        return false;
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    return true;
}

} // namespace

class TestRekey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    void finishedRekeyKeepsTheSalt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        const QByteArray oldKey = makeVault(path);
        QVERIFY(!oldKey.isEmpty());
        const QByteArray saltBefore = VaultKey::salt(path);
        const QByteArray newKey = randomKeyHex();
        QProcess child;
        child.start(QStringLiteral(REKEYCHILD_PROGRAM),
                    {path, QString::fromLatin1(oldKey), QString::fromLatin1(newKey), QStringLiteral("0")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.readAllStandardOutput(), QByteArray("done\n"));
        QCOMPARE(VaultKey::salt(path), saltBefore);
        QCOMPARE(openWith(path, oldKey), SQLITE_NOTADB);
        int rows = 0;
        QCOMPARE(openWith(path, newKey, &rows), SQLITE_OK);
        QCOMPARE(rows, Rows);
    }

    void killedRekeyRollsBackUnderTheOldKeyOnly_data()
    {
        QTest::addColumn<int>("writes");
        // The first page written, the middle, and the last pages of the rekey.
        QTest::newRow("first page") << 1;
        QTest::newRow("middle") << 60;
        QTest::newRow("near the end") << 140;
    }

    void killedRekeyRollsBackUnderTheOldKeyOnly()
    {
        QFETCH(int, writes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        const QString journal = path + QStringLiteral("-journal");
        const QByteArray oldKey = makeVault(path);
        QVERIFY(!oldKey.isEmpty());
        const QByteArray saltBefore = VaultKey::salt(path);
        const QByteArray newKey = randomKeyHex();

        QVERIFY(rekeyKilledAfter(path, oldKey, newKey, writes));

        // A hot journal is left, and the file is part old key, part new: neither key reads it as it stands.
        QVERIFY(QFileInfo(journal).size() > 0);
        QCOMPARE(VaultKey::salt(path), saltBefore);

        // The new key first: refused as a wrong key. SQLite plays the hot journal back before it reads a
        // page, whatever the key, since it copies the journal's pages into the file as they are: the
        // journal is gone and the file is whole again under the old key.
        QCOMPARE(openWith(path, newKey), SQLITE_NOTADB);
        QVERIFY(!QFileInfo::exists(journal));
        QCOMPARE(VaultKey::salt(path), saltBefore);

        // The journal's pages are under the old key: it reads every row, and the new key still reads none.
        int rows = 0;
        QString integrity;
        QCOMPARE(openWith(path, oldKey, &rows, &integrity), SQLITE_OK);
        QCOMPARE(rows, Rows);
        QCOMPARE(integrity, QStringLiteral("ok"));
        QCOMPARE(openWith(path, newKey), SQLITE_NOTADB);
    }

    // The same kill, opened with the old key at once.
    void killedRekeyOpensWithTheOldKey()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        const QByteArray oldKey = makeVault(path);
        const QByteArray newKey = randomKeyHex();
        QVERIFY(rekeyKilledAfter(path, oldKey, newKey, 60));
        QVERIFY(QFileInfo(path + QStringLiteral("-journal")).size() > 0);
        int rows = 0;
        QString integrity;
        QCOMPARE(openWith(path, oldKey, &rows, &integrity), SQLITE_OK);
        QCOMPARE(rows, Rows);
        QCOMPARE(integrity, QStringLiteral("ok"));
    }
};

int main(int argc, char** argv)
{
    return runTestObject<TestRekey>(argc, argv);
}

#include "tst_rekey.moc"
