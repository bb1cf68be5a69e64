// The protected vault in the vault layer: the file needs the master password as well as the vault key, its
// page key is the one the documented format gives (computed here by a second implementation, in Python),
// protect and unprotect rekey in place after a backup, and a master password change killed at any moment
// leaves a vault that the old or the new password opens with every record.
#include "common/coretestsupport.h"

#include "common/apperror.h"
#include "vault/backupstamp.h"
#include "vault/masterpassword.h"
#include "vault/vaultcipher.h"
#include "vault/vaultconnection.h"
#include "vault/vaultkey.h"
#include "vault/vaultlogin.h"
#include "vault/vaultopen.h"
#include "vault/vaultprotection.h"
#include "vault/vaultquery.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <sodium.h>

#include <array>
#include <csignal>

using VaultProtection::ProtectedOpen;
Q_DECLARE_METATYPE(ProtectedOpen)
Q_DECLARE_METATYPE(VaultLogin)

namespace {

constexpr int Rows = 300;
const QString VaultKeyText = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
const QString FirstPassword = QStringLiteral("correct horse €");

// The page key by the written format, with nothing of the program's: Argon2id from python3-argon2,
// PBKDF2-HMAC-SHA1 and keyed BLAKE2b from Python's hashlib.
QByteArray pageKeyInPython(const QString& password, const QString& vaultKey, const QByteArray& salt)
{
    const QString script = QStringLiteral(R"(
import sys, hashlib
from argon2.low_level import hash_secret_raw, Type
password, vault_key, salt = sys.argv[1].encode(), sys.argv[2].encode(), bytes.fromhex(sys.argv[3])
a = hash_secret_raw(password, salt, time_cost=3, memory_cost=65536, parallelism=1, hash_len=32, type=Type.ID,
                    version=19)
v = hashlib.pbkdf2_hmac('sha1', vault_key, salt, 64000, 32)
print(hashlib.blake2b(a, digest_size=32, key=v).hexdigest())
)");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), script, password, vaultKey, QString::fromLatin1(salt.toHex())});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return python.readAllStandardOutput().trimmed();
}

// Opens the file with raw key data straight through SQLite; answers WEB's row count, -1 when refused.
int rowsUnderRawKey(const QString& path, const QByteArray& hex)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray key = "x'" + hex + "'";
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_stmt* statement = nullptr;
    int rows = -1;
    if (sqlite3_prepare_v2(db, "select count(*) from WEB", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        rows = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

int count(VaultQuery& query, const QString& sql)
{
    query.close();
    query.setSql(sql);
    query.open();
    const int value = query.firstFieldText().toInt();
    query.close();
    return value;
}

QString text(VaultQuery& query, const QString& sql)
{
    query.close();
    query.setSql(sql);
    query.open();
    const QString value = query.firstFieldText();
    query.close();
    return value;
}

// An unprotected vault with `Rows` web records and FirstPassword as its master password, left open.
void makeVault(VaultConnection& db, VaultQuery& query, const QString& path)
{
    QCOMPARE(openVault(db, query, path, VaultKeyText), QStringLiteral("OK"));
    VaultTransaction transaction(db);
    for (int i = 0; i < Rows; ++i) {
        query.close();
        query.setSql(QStringLiteral("insert into WEB (NAME, PASS, COMMENT) values (:n, :p, :c)"));
        query.setText(QStringLiteral("n"), QString::number(i));
        query.setText(QStringLiteral("p"), QStringLiteral("secret %1").arg(i));
        query.setText(QStringLiteral("c"), QString(400, QLatin1Char('x')));
        query.execute();
    }
    query.close();
    query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
    query.setText(QStringLiteral("pass"), HashMasterPassword(FirstPassword));
    query.execute();
    query.close();
    transaction.commit();
}

// A protected vault with FirstPassword, closed.
void makeProtectedVault(const QString& path, const QString& backups)
{
    VaultConnection db;
    VaultQuery query(db);
    makeVault(db, query, path);
    if (QTest::currentTestFailed())
        return;
    VaultProtection::protectVault(db, query, FirstPassword, VaultKeyText, backups);
}

// What a user who tries `password` finds: the outcome and, when it opened, the rows and whether the stored
// hash is the password's. Leaves the vault closed.
struct Attempt
{
    ProtectedOpen outcome;
    int rows = -1;
    QString integrity;
    bool hashMatches = false;
};

Attempt attempt(const QString& path, const QString& password)
{
    VaultConnection db;
    VaultQuery query(db);
    Attempt result{VaultProtection::openProtectedVault(db, query, path, VaultKeyText, password)};
    if (result.outcome == ProtectedOpen::Opened) {
        result.rows = count(query, QStringLiteral("select count(*) from WEB"));
        result.integrity = text(query, QStringLiteral("PRAGMA integrity_check"));
        result.hashMatches = VerifyMasterPassword(password, storedMasterPassword(query));
    }
    return result;
}

// Starts the change from `oldPassword` to `newPassword` in a child process; answers once it printed "ready".
bool startChange(QProcess& child, const QString& path, const QString& oldPassword, const QString& newPassword,
                 int writes)
{
    child.start(QStringLiteral(CHANGECHILD_PROGRAM), {path, oldPassword, newPassword, QString::number(writes)});
    if (!child.waitForStarted())
        return false;
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(60000))
            return false;
    }
    return child.readLine() == "ready\n";
}

} // namespace

class TestProtection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void protectedFileNeedsThePasswordAndFollowsTheFormat()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        const QString backups = dir.filePath(QStringLiteral("Lockette"));
        VaultConnection db;
        VaultQuery query(db);
        makeVault(db, query, path);
        const QByteArray salt = VaultKey::salt(path);

        const QString backup = VaultProtection::protectVault(db, query, FirstPassword, VaultKeyText, backups);
        // The connection goes on working under the new key, and opens again with it.
        QCOMPARE(count(query, QStringLiteral("select count(*) from WEB")), Rows);
        db.close();
        QCOMPARE(count(query, QStringLiteral("select count(*) from WEB")), Rows);
        db.close();

        QCOMPARE(VaultKey::salt(path), salt);
        QCOMPARE(VaultCipher::checkEncryption(path, QStringLiteral("aes-256:") + VaultKeyText),
                 QStringLiteral("unknown"));
        QVERIFY(VaultProtection::looksProtected(path, VaultKeyText));
        const QByteArray python = pageKeyInPython(FirstPassword, VaultKeyText, salt);
        QCOMPARE(python.size(), 64);
        QCOMPARE(rowsUnderRawKey(path, python), Rows);

        // The backup was made first, into the folder asked for: the unprotected vault of a moment ago.
        QCOMPARE(QFileInfo(backup).absolutePath(), QDir(backups).absolutePath());
        QVERIFY(QFileInfo(backup).fileName().startsWith(QLatin1String("LOCKETTE_")));
        QCOMPARE(fileMode(backup), 0600);
        QCOMPARE(VaultCipher::checkEncryption(backup, QStringLiteral("aes-256:") + VaultKeyText),
                 QStringLiteral("aes-256"));

        const Attempt right = attempt(path, FirstPassword);
        QCOMPARE(right.outcome, ProtectedOpen::Opened);
        QCOMPARE(right.rows, Rows);
        QCOMPARE(attempt(path, FirstPassword + 'x').outcome, ProtectedOpen::WrongPassword);
    }

    void unprotectGivesBackTheUnprotectedFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        const QString backups = dir.filePath(QStringLiteral("Lockette"));
        makeProtectedVault(path, backups);
        QVERIFY(!QTest::currentTestFailed());
        QDir(backups).removeRecursively();

        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(VaultProtection::openProtectedVault(db, query, path, VaultKeyText, FirstPassword),
                 ProtectedOpen::Opened);
        QVERIFY_THROWS_EXCEPTION(
            AppError, VaultProtection::unprotectVault(db, query, QStringLiteral("wrong"), VaultKeyText, backups));
        const QString backup = VaultProtection::unprotectVault(db, query, FirstPassword, VaultKeyText, backups);
        QCOMPARE(count(query, QStringLiteral("select count(*) from WEB")), Rows);
        db.close();

        // The vault key alone opens it, the way start-up does and the way any SQLCipher client does with
        // the key as a passphrase.
        VaultConnection plain;
        VaultQuery plainQuery(plain);
        QCOMPARE(openVault(plain, plainQuery, path, VaultKeyText), QStringLiteral("OK"));
        QCOMPARE(count(plainQuery, QStringLiteral("select count(*) from WEB")), Rows);
        plain.close();
        runSqlOnFile(path, QStringLiteral("select count(*) from WEB"), VaultKeyText.toUtf8());
        QVERIFY(!VaultProtection::looksProtected(path, VaultKeyText));

        // The backup made before is the protected file of its day.
        QVERIFY(VaultProtection::looksProtected(backup, VaultKeyText));
        QCOMPARE(attempt(backup, FirstPassword).rows, Rows);
    }

    // The backups protect and unprotect take never replace a file, and never fail for a name taken by a backup
    // of the same two seconds: the next free name is used.
    void protectAndUnprotectBackUpUnderTheNextFreeName()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        const QString backups = dir.filePath(QStringLiteral("Lockette"));
        VaultConnection db;
        VaultQuery query(db);
        makeVault(db, query, path);
        QVERIFY(QDir().mkpath(backups));
        const QDateTime now = QDateTime::currentDateTime();
        QStringList taken;
        for (int second = 0; second <= 60; second += 2)
            taken << QDir(backups).filePath(backupFileName(now.addSecs(second)));
        for (const QString& name : taken)
            writeFileBytes(name, "older backup");

        const QString protectBackup = VaultProtection::protectVault(db, query, FirstPassword, VaultKeyText, backups);
        const QString unprotectBackup =
            VaultProtection::unprotectVault(db, query, FirstPassword, VaultKeyText, backups);
        for (const QString& backup : {protectBackup, unprotectBackup})
            QVERIFY2(QRegularExpression("/LOCKETTE_-?\\d+_[23]\\.DB3$").match(backup).hasMatch(), qPrintable(backup));
        QVERIFY(protectBackup != unprotectBackup);
        QVERIFY(!VaultProtection::looksProtected(protectBackup, VaultKeyText));
        QCOMPARE(attempt(unprotectBackup, FirstPassword).rows, Rows);
        for (const QString& name : taken)
            QCOMPARE(fileBytes(name), QByteArray("older backup"));
    }

    void protectRefusesAWrongPasswordAndChangesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        const QString backups = dir.filePath(QStringLiteral("Lockette"));
        VaultConnection db;
        VaultQuery query(db);
        makeVault(db, query, path);
        db.close();
        const QByteArray before = fileBytes(path);
        try {
            VaultProtection::protectVault(db, query, FirstPassword + 'x', VaultKeyText, backups);
            QFAIL("protected with a wrong password");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid password!"));
        }
        db.close();
        QCOMPARE(fileBytes(path), before);
        QVERIFY(!QFileInfo::exists(backups));
    }

    void changeRekeysToTheNewPassword()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        makeProtectedVault(path, dir.filePath(QStringLiteral("Lockette")));
        QVERIFY(!QTest::currentTestFailed());
        const QString next = QStringLiteral("another password");
        QProcess child;
        QVERIFY(startChange(child, path, FirstPassword, next, 0));
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(attempt(path, FirstPassword).outcome, ProtectedOpen::WrongPassword);
        const Attempt opened = attempt(path, next);
        QCOMPARE(opened.outcome, ProtectedOpen::Opened);
        QCOMPARE(opened.rows, Rows);
        QVERIFY(opened.hashMatches);
        QVERIFY(!QFileInfo::exists(VaultProtection::changeMarkerPath(path)));
        QCOMPARE(rowsUnderRawKey(path, pageKeyInPython(next, VaultKeyText, VaultKey::salt(path))), Rows);
    }

    // A vault protected before passwords were normalised, under the decomposed form of its password: it opens
    // with what the user types, composed or decomposed, and is moved to the composed form's key and hash.
    void vaultKeyedWithAnotherFormMovesToTheComposedForm_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("typed composed") << QStringLiteral("M\u00fcller-caf\u00e9");
        QTest::newRow("typed decomposed") << QStringLiteral("Mu\u0308ller-cafe\u0301");
    }

    void vaultKeyedWithAnotherFormMovesToTheComposedForm()
    {
        QFETCH(QString, typed);
        const QString composed = QStringLiteral("M\u00fcller-caf\u00e9");
        const QString decomposed = QStringLiteral("Mu\u0308ller-cafe\u0301");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        {
            VaultConnection db;
            VaultQuery query(db);
            makeVault(db, query, path);
            QVERIFY(!QTest::currentTestFailed());
            // As an earlier program left it: the hash and the key both of the decomposed form's bytes.
            std::array<char, crypto_pwhash_STRBYTES> hash{};
            const QByteArray bytes = decomposed.toUtf8();
            QCOMPARE(crypto_pwhash_str_alg(hash.data(), bytes.constData(),
                                           static_cast<unsigned long long>(bytes.size()), crypto_pwhash_OPSLIMIT_MIN,
                                           crypto_pwhash_MEMLIMIT_MIN, crypto_pwhash_ALG_ARGON2ID13),
                     0);
            query.setSql(QStringLiteral("update MASTERPASSWORD set pass = :pass"));
            query.setText(QStringLiteral("pass"), QString::fromLatin1(hash.data()));
            query.execute();
            query.close();
            const QByteArray key = VaultKey::rawKeyData(
                VaultProtection::pageKey(decomposed, VaultCipher::bareVaultKey(VaultKeyText), VaultKey::salt(path)));
            QCOMPARE(sqlite3_rekey(db.handle(), key.constData(), int(key.size())), SQLITE_OK);
        }
        const QByteArray salt = VaultKey::salt(path);
        QCOMPARE(rowsUnderRawKey(path, pageKeyInPython(decomposed, VaultKeyText, salt)), Rows);

        const Attempt opened = attempt(path, typed);
        QCOMPARE(opened.outcome, ProtectedOpen::Opened);
        QCOMPARE(opened.rows, Rows);
        QCOMPARE(opened.integrity, QStringLiteral("ok"));
        QVERIFY(!QFileInfo::exists(VaultProtection::changeMarkerPath(path)));
        // The file is now under the composed form's key, by the written format, and its hash is of that form.
        QCOMPARE(rowsUnderRawKey(path, pageKeyInPython(composed, VaultKeyText, salt)), Rows);
        QCOMPARE(rowsUnderRawKey(path, pageKeyInPython(decomposed, VaultKeyText, salt)), -1);
        VaultConnection db;
        VaultQuery query(db);
        QCOMPARE(VaultProtection::openProtectedVault(db, query, path, VaultKeyText, composed), ProtectedOpen::Opened);
        QCOMPARE(matchMasterPassword(composed, storedMasterPassword(query)), PasswordMatch::Normalized);
        db.close();
        QCOMPARE(attempt(path, decomposed).rows, Rows);
        QCOMPARE(attempt(path, composed + 'x').outcome, ProtectedOpen::WrongPassword);
    }

    // The window's connection found the vault one way, and another program then protected or unprotected it:
    // the login opens the vault as it now is, with the password typed once, and still refuses a wrong one.
    void loginFollowsAProtectionChangedByAnotherProgram_data()
    {
        QTest::addColumn<bool>("protectedFirst");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<VaultLogin>("outcome");
        QTest::newRow("protected since, right") << false << FirstPassword << VaultLogin::LoggedIn;
        QTest::newRow("protected since, wrong") << false << FirstPassword + 'x' << VaultLogin::InvalidPassword;
        QTest::newRow("unprotected since, right") << true << FirstPassword << VaultLogin::LoggedIn;
        QTest::newRow("unprotected since, wrong") << true << FirstPassword + 'x' << VaultLogin::InvalidPassword;
    }

    void loginFollowsAProtectionChangedByAnotherProgram()
    {
        QFETCH(bool, protectedFirst);
        QFETCH(QString, typed);
        QFETCH(VaultLogin, outcome);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        const QString backups = dir.filePath(QStringLiteral("Lockette"));
        VaultConnection window;
        VaultQuery windowQuery(window);
        if (protectedFirst) {
            makeProtectedVault(path, backups);
            QVERIFY(!QTest::currentTestFailed());
            QCOMPARE(openVault(window, windowQuery, path, VaultKeyText), QStringLiteral("OK"));
            QCOMPARE(window.awaitedPath(), path);
        } else {
            makeVault(window, windowQuery, path);
            QVERIFY(!QTest::currentTestFailed());
        }
        {
            VaultConnection other;
            VaultQuery otherQuery(other);
            if (protectedFirst) {
                QCOMPARE(VaultProtection::openProtectedVault(other, otherQuery, path, VaultKeyText, FirstPassword),
                         ProtectedOpen::Opened);
                VaultProtection::unprotectVault(other, otherQuery, FirstPassword, VaultKeyText,
                                                dir.filePath(QStringLiteral("other")));
            } else {
                QCOMPARE(openVault(other, otherQuery, path, VaultKeyText), QStringLiteral("OK"));
                VaultProtection::protectVault(other, otherQuery, FirstPassword, VaultKeyText,
                                              dir.filePath(QStringLiteral("other")));
            }
        }
        int asked = 0;
        QCOMPARE(logInToVault(window, windowQuery, VaultKeyText,
                              [&] {
                                  ++asked;
                                  return std::optional<QString>(typed);
                              }),
                 outcome);
        QCOMPARE(asked, 1);
        if (outcome == VaultLogin::LoggedIn) {
            QCOMPARE(count(windowQuery, QStringLiteral("select count(*) from WEB")), Rows);
            QCOMPARE(VaultKey::isRawKeyData(window.key()), !protectedFirst);
        }
    }

    void changeKilledInsideTheRekey_data()
    {
        QTest::addColumn<int>("writes");
        QTest::addColumn<bool>("newFirst");
        QTest::newRow("first page, new password first") << 1 << true;
        QTest::newRow("first page, old password first") << 1 << false;
        QTest::newRow("middle, new password first") << 90 << true;
        QTest::newRow("middle, old password first") << 90 << false;
        QTest::newRow("last pages, new password first") << 175 << true;
    }

    void changeKilledInsideTheRekey()
    {
        QFETCH(int, writes);
        QFETCH(bool, newFirst);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        makeProtectedVault(path, dir.filePath(QStringLiteral("Lockette")));
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(QFileInfo(path).size() / 1024 > writes);
        const QString next = QStringLiteral("another password");
        QProcess child;
        QVERIFY(startChange(child, path, FirstPassword, next, writes));
        QVERIFY(child.waitForReadyRead(60000) || child.canReadLine());
        QCOMPARE(child.readLine(), QByteArray("pending\n"));
        QVERIFY(QFileInfo(path + QStringLiteral("-journal")).size() > 0);
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();

        if (newFirst)
            QCOMPARE(attempt(path, next).outcome, ProtectedOpen::PreviousPasswordNeeded);
        const Attempt old = attempt(path, FirstPassword);
        QCOMPARE(old.outcome, ProtectedOpen::Opened);
        QCOMPARE(old.rows, Rows);
        QCOMPARE(old.integrity, QStringLiteral("ok"));
        QVERIFY(old.hashMatches);
        QVERIFY(!QFileInfo::exists(VaultProtection::changeMarkerPath(path)));
        // Once the old password opened it, the new one is simply wrong.
        QCOMPARE(attempt(path, next).outcome, ProtectedOpen::WrongPassword);
    }

    // Kills at random moments of the change, the Argon2id and the stored hash included: whatever the user
    // tries first, the old or the new password opens every record, and the stored hash follows it.
    void changeKilledAtRandom()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
        makeProtectedVault(path, dir.filePath(QStringLiteral("Lockette")));
        QVERIFY(!QTest::currentTestFailed());
        // One change left to finish tells how long a change takes here: the kills fall within that time.
        QString current = QStringLiteral("password of the timed change");
        QElapsedTimer timer;
        {
            QProcess child;
            QVERIFY(startChange(child, path, FirstPassword, current, 0));
            timer.start();
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitCode(), 0);
        }
        const int changeMs = int(timer.elapsed());
        int finished = 0;
        for (int round = 0; round < 12; ++round) {
            const QString next = QStringLiteral("password of round %1").arg(round);
            QProcess child;
            QVERIFY(startChange(child, path, current, next, 0));
            QThread::msleep(QRandomGenerator::global()->bounded(changeMs + 10));
            ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished();
            if (child.readAllStandardOutput().contains("done"))
                ++finished;

            const bool newFirst = round % 2 == 0;
            const QString first = newFirst ? next : current;
            const QString second = newFirst ? current : next;
            Attempt result = attempt(path, first);
            QString opener = first;
            if (result.outcome != ProtectedOpen::Opened) {
                // Told that the previous password opens the vault only when that is so.
                QVERIFY(result.outcome == ProtectedOpen::WrongPassword || newFirst);
                result = attempt(path, second);
                opener = second;
                QCOMPARE(result.outcome, ProtectedOpen::Opened);
            }
            QCOMPARE(result.rows, Rows);
            QCOMPARE(result.integrity, QStringLiteral("ok"));
            QVERIFY(result.hashMatches);
            QVERIFY(!QFileInfo::exists(VaultProtection::changeMarkerPath(path)));
            current = opener;
        }
        qInfo("%d of 12 changes finished before the kill; a change takes %d ms", finished, changeMs);
    }
};

int main(int argc, char** argv)
{
    return runTestObject<TestProtection>(argc, argv);
}

#include "tst_protection.moc"
