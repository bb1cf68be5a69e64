// Start-up with a bad file where the vault should be. Each case either works or ends in a clear
// message, and a file that could not be opened is left byte for byte as it was.
#include "common/testsupport.h"

#include "app/startup.h"
#include "app/tfrmlogin.h"
#include "common/apppaths.h"
#include "forms/main/tfrmpasswordmain.h"
#include "ui_tfrmlogin.h"
#include "ui_tfrmpasswordmain.h"
#include "vault/masterpassword.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

constexpr int PageSize = 1024; // the page size of the vaults this program writes

// A real vault whose web records fill many pages.
QByteArray vaultWithRecords(const QString& key)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
    {
        VaultConnection db;
        VaultQuery query(db);
        openVault(db, query, path, key);
        for (int i = 0; i < 40; ++i) {
            query.setSql(QStringLiteral("insert into WEB (NAME, COMMENT) values (:n, :c)"));
            query.setText(QStringLiteral("n"), QStringLiteral("record %1").arg(i));
            query.setText(QStringLiteral("c"), QString(400, QLatin1Char('a' + i % 26)));
            query.execute();
        }
    }
    return fileBytes(path);
}

} // namespace

class TestBadVault : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        closeAllMessageBoxes();
        endForms();
    }

    // A folder where the vault should be: the start-up warning shows the failure, the login refuses entry, the
    // folder stays as it was.
    void folderIsRefusedAtStartUp()
    {
        const QString message = QStringLiteral("file is encrypted or is not a database");
        TempProgramFolder folder;
        const QString path = folder.vaultPath();
        QVERIFY(QDir().mkpath(path));
        const QByteArray before = fileBytes(path);

        startForms();
        QVERIFY(expectMessage(QMessageBox::Warning, message));

        loginWindow()->show();
        control<QLineEdit>(loginWindow(), "EdPass")->setText(QStringLiteral("anything"));
        QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
        QMessageBox* refusal = findMessageBox();
        QVERIFY(refusal);
        QCOMPARE(refusal->text(), message);
        answerMessageBox();
        QVERIFY(!mainWindow()->isVisible());
        QVERIFY(loginWindow()->isVisible());

        endForms();
        QCOMPARE(fileBytes(path), before);
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    }

    // A file that is not a plain SQLite file and that the vault key does not open may be a vault protected by
    // its master password: start-up says nothing, and the login refuses every password with the message of
    // a wrong one. The file stays as it was.
    void takenForAProtectedVault_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a text file") << "text";
        QTest::newRow("a vault under another key") << "other key";
        QTest::newRow("damage in the first page") << "first page";
        QTest::newRow("a vault cut short") << "truncated";
    }

    void takenForAProtectedVault()
    {
        QFETCH(QString, kind);
        TempProgramFolder folder;
        const QString path = folder.vaultPath();
        if (kind == QLatin1String("text")) {
            writeFileBytes(path, "Dear diary, today I chose a password.\n");
        } else if (kind == QLatin1String("other key")) {
            writeFileBytes(path, vaultWithRecords(QLatin1String(OtherVaultKey)));
        } else if (kind == QLatin1String("truncated")) {
            // The missing pages are met as soon as the schema is read.
            QByteArray vault = vaultWithRecords(QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY));
            vault.truncate(vault.size() / 2 / PageSize * PageSize);
            writeFileBytes(path, vault);
        } else {
            QByteArray vault = vaultWithRecords(QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY));
            vault[PageSize / 2] = char(vault[PageSize / 2] ^ 0x01);
            writeFileBytes(path, vault);
        }
        const QByteArray before = fileBytes(path);

        startForms();
        QVERIFY2(!findMessageBox(300), "start-up warned about a file that may be a protected vault");
        loginWindow()->show();
        QVERIFY(!control<QToolButton>(loginWindow(), "SBMasterPass")->isEnabled());
        control<QLineEdit>(loginWindow(), "EdPass")->setText(QStringLiteral("anything"));
        QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
        QCOMPARE(answerMessageBox(), QStringLiteral("Invalid password!"));
        QVERIFY(!mainWindow()->isVisible());
        QVERIFY(loginWindow()->isVisible());

        endForms();
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    }

    // Damage that SQLite meets only when it reads the page: start-up works, the load reports it.
    void damageInARecordPageIsReportedWhenRead()
    {
        TempProgramFolder folder;
        QByteArray vault = vaultWithRecords(QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY));
        QVERIFY(vault.size() > 10 * PageSize);
        vault[vault.size() - PageSize / 2] = char(vault[vault.size() - PageSize / 2] ^ 0x40);
        writeFileBytes(folder.vaultPath(), vault);

        startForms();
        QVERIFY2(!findMessageBox(200), "start-up warned although the first pages are whole");
        mainWindow()->show();
        QMessageBox* box = findMessageBox();
        QVERIFY(box);
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QVERIFY2(box->text() == QLatin1String("database disk image is malformed") ||
                     box->text() == QLatin1String("file is encrypted or is not a database"),
                 qPrintable(box->text()));
        answerMessageBox();
        // No half-filled list that looks whole.
        QCOMPARE(ShownList("ListBoxWEB").count(), 0);
        QVERIFY(ShownList("ListBoxWEB").view()->updatesEnabled());
    }

    // A schema statement that fails once the key has opened the vault (two stored bank accounts
    // share the IBAN its unique index is about) is reported, and the user still gets in.
    void schemaFailureIsReportedAndTheLoginStillWorks()
    {
        TempProgramFolder folder;
        {
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, folder.vaultPath(), QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)),
                     QStringLiteral("OK"));
            db.execute("DROP INDEX INDIBAN");
            db.execute("INSERT INTO BANKACCOUNT (NAME, IBAN) VALUES ('savings', 'GB82WEST12345698765432'),"
                       " ('old savings', 'GB82WEST12345698765432')");
            query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
            query.setText(QStringLiteral("pass"), HashMasterPassword(QStringLiteral("still mine")));
            query.execute();
        }
        startForms();
        QCOMPARE(answerMessageBox(), QStringLiteral("UNIQUE constraint failed: BANKACCOUNT.IBAN"));
        loginWindow()->show();
        control<QLineEdit>(loginWindow(), "EdPass")->setText(QStringLiteral("still mine"));
        QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
        QMessageBox* box = findMessageBox(300);
        QVERIFY2(!box, qPrintable(box ? box->text() : QString()));
        QVERIFY(mainWindow()->isVisible());
        QCOMPARE(ShownList(RecordKind::Bank).count(), 2);
    }

    void emptyFileIsAValidEmptyVault()
    {
        TempProgramFolder folder;
        writeFileBytes(folder.vaultPath(), QByteArray());
        startForms();
        QVERIFY(!findMessageBox(200));
        mainWindow()->show();
        QVERIFY(!findMessageBox(200));
        QCOMPARE(ShownList("ListBoxWEB").count(), 0);
        QVERIFY(!fileBytes(folder.vaultPath()).startsWith("SQLite format 3"));
    }

    void folderThatCannotHoldTheVault()
    {
        // Root writes anywhere, so the folder is made unusable by being a file: nothing can be created in it.
        TempProgramFolder base;
        const QString notAFolder = base.path() + QStringLiteral("program");
        writeFileBytes(notAFolder, "a file where the program's folder should be");
        setExecutableFolder(notAFolder);
        startForms();
        QMessageBox* box = findMessageBox();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("unable to open database file"));
        answerMessageBox();
        endForms();
        QCOMPARE(fileBytes(notAFolder), QByteArray("a file where the program's folder should be"));
    }
};

QTEST_MAIN(TestBadVault)
#include "tst_badvault.moc"
