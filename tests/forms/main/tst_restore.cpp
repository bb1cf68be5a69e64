// Restore of backups that the vault key alone does not open (a protected vault's), and of backups made
// before a later version added a table or a column.
#include "common/coretestsupport.h"
#include "common/testsupport.h"
#include "forms/filedialog/dialogtestsupport.h"

#include "app/startup.h"
#include "forms/main/tfrmpasswordmain.h"
#include "ui_tfrmpasswordmain.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultprotection.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

namespace {

const QString Key = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
const QString Question = QStringLiteral("This backup is protected by the master password it was made with.");

QStringList webNames()
{
    QStringList names;
    for (const QString& text : ShownList("ListBoxWEB").texts())
        names << text.section(QLatin1Char('\n'), 0, 0);
    return names;
}

// Backs the vault up into the backup folder; answers the backup's path.
QString backUp()
{
    mainWindow()->LExportClick();
    if (!fileDialog())
        return {};
    fileDialog()->BSaveClick();
    if (!QTest::qWaitFor([] { return !fileDialog(); }))
        return {};
    return answerMessageBox().mid(QStringLiteral("Data exportet to:\n\r").size());
}

// Runs Restore and chooses the file `name` of the backup folder; the dialog then asks "Are you sure?".
TFrmDialog* chooseForRestore(const QString& name)
{
    mainWindow()->LImportClick();
    TFrmDialog* dialog = fileDialog();
    control<QLineEdit>(dialog, "EdFileName")->setText(name);
    return dialog;
}

// The dialog that asks for the chosen file's own password, once it is shown; nullptr when none is.
QDialog* passwordQuestion(int timeoutMs = 2000)
{
    QDialog* asked = nullptr;
    (void)QTest::qWaitFor(
        [&asked] {
            if (!fileDialog())
                return false;
            for (QDialog* dialog : fileDialog()->findChildren<QDialog*>(QStringLiteral("DlgLoadPassword")))
                asked = dialog->isVisible() ? dialog : asked;
            return asked != nullptr;
        },
        timeoutMs);
    return asked;
}

// Types `password` into the question and confirms it.
void answerPassword(QDialog* asked, const QString& password)
{
    asked->findChild<QLineEdit*>(QStringLiteral("EdLoadPass"))->setText(password);
    asked->accept();
}

QString columnsOf(const QString& table)
{
    QStringList names;
    VaultQuery& query = vaultQuery();
    query.close();
    query.setSql(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    query.open();
    for (; !query.eof(); query.next())
        names << query.fieldText(QStringLiteral("name"));
    query.close();
    return names.join(QLatin1Char(','));
}

QStringList valuesOf(const QString& sql)
{
    QStringList values;
    VaultQuery& query = vaultQuery();
    query.close();
    query.setSql(sql);
    query.open();
    for (; !query.eof(); query.next())
        values << query.firstFieldText();
    query.close();
    return values;
}

} // namespace

class TestRestore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FormsFixture> m_forms;

    QString backupDir() const { return m_forms->folder().path() + QStringLiteral("Lockette/"); }
    QString vault() const { return m_forms->folder().vaultPath(); }
    // Where protecting the vault puts its backup: apart from the backups the tests choose from, whose
    // names, stamped to two seconds, it could take.
    QString protectBackups() const { return m_forms->folder().path() + QStringLiteral("before protection"); }

private Q_SLOTS:
    void init()
    {
        m_forms = std::make_unique<FormsFixture>();
        mainWindow()->show();
    }

    void cleanup() { m_forms.reset(); }

    // A backup of a protected vault is a file under the master password of its day. After a change of the
    // password neither the vault key nor the logged-in password opens it: the restore asks for the one it
    // was made with. Cancel and a wrong password leave the vault as it was.
    void restoreOfAProtectedBackupAsksForThePasswordItWasMadeWith()
    {
        setMasterPassword(QStringLiteral("master of the backup"));
        runSql("insert into WEB (NAME) values ('before')");
        VaultProtection::protectVault(vaultConnection(), vaultQuery(), QStringLiteral("master of the backup"), Key,
                                      protectBackups());
        const QString backup = backUp();
        QVERIFY(QFileInfo::exists(backup));
        VaultProtection::changeProtectedMasterPassword(vaultConnection(), vaultQuery(),
                                                       QStringLiteral("master of today"), Key);
        runSql("delete from WEB");
        runSql("insert into WEB (NAME) values ('after')");
        mainWindow()->reloadList(RecordKind::Web);
        const QByteArray before = fileBytes(vault());

        TFrmDialog* dialog = chooseForRestore(QFileInfo(backup).fileName());
        {
            BoxAnswerer answerer({QMessageBox::Yes});
            dialog->BSaveClick();
            QDialog* asked = passwordQuestion();
            QVERIFY2(asked, qPrintable(answerer.texts.join(QLatin1Char('|'))));
            QCOMPARE(asked->findChild<QLabel*>(QStringLiteral("LLoadPassword"))->text(), Question);
            asked->reject();
        }
        QVERIFY2(!findMessageBox(300), "a cancelled question was answered with a message");
        QCOMPARE(fileBytes(vault()), before);

        {
            BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
            dialog->BSaveClick();
            QDialog* asked = passwordQuestion();
            QVERIFY(asked);
            answerPassword(asked, QStringLiteral("master of today"));
            QTRY_COMPARE(answerer.answered(), 2);
            QCOMPARE(answerer.texts.at(1), QStringLiteral("Error:\r\nInvalid password!"));
        }
        QCOMPARE(fileBytes(vault()), before);

        {
            BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
            dialog->BSaveClick();
            QDialog* asked = passwordQuestion();
            QVERIFY(asked);
            answerPassword(asked, QStringLiteral("master of the backup"));
            QTRY_VERIFY2(!fileDialog(), qPrintable(answerer.texts.join(QLatin1Char('|'))));
            QCOMPARE(answerer.texts.value(1), QStringLiteral("Operation completed successfully."));
        }
        QCOMPARE(fileBytes(vault()), fileBytes(backup));
        QCOMPARE(webNames(), QStringList({"Name: before"}));
        QCOMPARE(fileMode(vault()), 0600);

        restartAndLogIn(QStringLiteral("master of the backup"));
        QCOMPARE(webNames(), QStringList({"Name: before"}));
    }

    // The usual case: a backup made since the vault was protected, under the password logged in with.
    void restoreOfAProtectedBackupUnderTheCurrentPasswordAsksNothing()
    {
        setMasterPassword(QStringLiteral("master"));
        runSql("insert into WEB (NAME) values ('before')");
        VaultProtection::protectVault(vaultConnection(), vaultQuery(), QStringLiteral("master"), Key, protectBackups());
        const QString backup = backUp();
        runSql("insert into WEB (NAME) values ('after')");
        mainWindow()->reloadList(RecordKind::Web);

        TFrmDialog* dialog = chooseForRestore(QFileInfo(backup).fileName());
        BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
        dialog->BSaveClick();
        QTRY_VERIFY2(!fileDialog(), qPrintable(answerer.texts.join(QLatin1Char('|'))));
        QCOMPARE(answerer.texts,
                 QStringList({QStringLiteral("Are you sure?"), QStringLiteral("Operation completed successfully.")}));
        QCOMPARE(webNames(), QStringList({"Name: before"}));

        restartAndLogIn(QStringLiteral("master"));
        QCOMPARE(webNames(), QStringList({"Name: before"}));
    }

    // Back from a protected vault to the unprotected backup that protecting it wrote: the vault in place is held
    // under its master password's key, and the restored one opens with the vault key again.
    void restoreOfAnUnprotectedBackupIntoAProtectedVault()
    {
        setMasterPassword(QStringLiteral("master"));
        runSql("insert into WEB (NAME) values ('before')");
        const QString backup =
            VaultProtection::protectVault(vaultConnection(), vaultQuery(), QStringLiteral("master"), Key, backupDir());
        runSql("insert into WEB (NAME) values ('after')");
        mainWindow()->reloadList(RecordKind::Web);

        TFrmDialog* dialog = chooseForRestore(QFileInfo(backup).fileName());
        BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
        dialog->BSaveClick();
        QTRY_VERIFY2(!fileDialog(), qPrintable(answerer.texts.join(QLatin1Char('|'))));
        QCOMPARE(answerer.texts.value(1), QStringLiteral("Operation completed successfully."));
        QCOMPARE(webNames(), QStringList({"Name: before"}));
        QVERIFY(!VaultProtection::looksProtected(vault(), Key));

        restartAndLogIn(QStringLiteral("master"));
        QCOMPARE(webNames(), QStringList({"Name: before"}));
    }

    // A vault under another vault key cannot be told from a protected one: its password is asked for, and
    // whatever is typed, the file is refused and nothing changes.
    void restoreOfAVaultUnderAnotherKeyIsRefused()
    {
        setMasterPassword(QStringLiteral("master"));
        runSql("insert into WEB (NAME) values ('precious')");
        mainWindow()->reloadList(RecordKind::Web);
        QDir().mkpath(backupDir());
        const QString chosen = backupDir() + QStringLiteral("chosen.db3");
        {
            VaultConnection db;
            VaultQuery query(db);
            QCOMPARE(openVault(db, query, chosen, QLatin1String(OtherVaultKey)), QStringLiteral("OK"));
        }
        const QByteArray chosenBefore = fileBytes(chosen);
        const QByteArray before = fileBytes(vault());
        const QStringList files = QDir(m_forms->folder().path()).entryList(QDir::Files | QDir::Hidden);

        TFrmDialog* dialog = chooseForRestore(QStringLiteral("chosen.db3"));
        BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
        dialog->BSaveClick();
        QDialog* asked = passwordQuestion();
        QVERIFY(asked);
        answerPassword(asked, QStringLiteral("master"));
        QTRY_COMPARE(answerer.answered(), 2);
        QCOMPARE(answerer.texts.at(1), QStringLiteral("Error:\r\nInvalid password!"));
        dialog->BCancelClick();
        QTRY_VERIFY(!fileDialog());

        QCOMPARE(fileBytes(vault()), before);
        QCOMPARE(fileBytes(chosen), chosenBefore);
        QCOMPARE(QDir(m_forms->folder().path()).entryList(QDir::Files | QDir::Hidden), files);
        restartAndLogIn(QStringLiteral("master"));
        QCOMPARE(webNames(), QStringList({"Name: precious"}));
    }

    // A backup made before a version that adds a table (with its index) and a column: the restore makes them,
    // the column with its default in every record, and keeps every record.
    void restoreOfAnOlderBackupMakesWhatALaterVersionAdds()
    {
        setMasterPassword(QStringLiteral("master"));
        runSql("insert into WEB (NAME) values ('first')");
        runSql("insert into WEB (NAME) values ('second')");
        runSql("insert into PCOMPUTER (NAME, HOST) values ('desk', 'desk.lan')");
        const QString backup = backUp();
        runSql("delete from WEB");

        const LaterVaultAdditionsForTests later(
            {{QStringLiteral("NOTE"),
              {},
              {},
              {{"CREATE TABLE IF NOT EXISTS NOTE (", "ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,",
                "RID INTEGER NOT NULL,", "TEXT Char(500))"},
               {"CREATE INDEX IF NOT EXISTS INDNOTERID ON NOTE (RID)"}}},
             {QStringLiteral("WEB"), QStringLiteral("TAG"), QStringLiteral("CHAR(100) NOT NULL DEFAULT 'none'"), {}}});

        TFrmDialog* dialog = chooseForRestore(QFileInfo(backup).fileName());
        BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
        dialog->BSaveClick();
        QTRY_VERIFY2(!fileDialog(), qPrintable(answerer.texts.join(QLatin1Char('|'))));
        QCOMPARE(answerer.texts.value(1), QStringLiteral("Operation completed successfully."));
        // Made on the prepared copy, before the restored vault was ever opened by the program.
        QCOMPARE(columnsOf(QStringLiteral("NOTE")), QStringLiteral("ID,RID,TEXT"));
        QCOMPARE(valuesOf(QStringLiteral("select name from sqlite_master where name = 'INDNOTERID'")),
                 QStringList({"INDNOTERID"}));
        QCOMPARE(valuesOf(QStringLiteral("select TAG from WEB order by ID")), QStringList({"none", "none"}));

        restartAndLogIn(QStringLiteral("master"));
        QCOMPARE(webNames(), QStringList({"Name: first", "Name: second"}));
        QCOMPARE(valuesOf(QStringLiteral("select TAG from WEB order by ID")), QStringList({"none", "none"}));
        QCOMPARE(valuesOf(QStringLiteral("select count(*) from NOTE")), QStringList({"0"}));
        control<QTabWidget>(mainWindow(), "TabControl1")->setCurrentIndex(int(RecordKind::Computer));
        QCOMPARE(ShownList("ListBoxComputer").count(), 1);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return runTestObject<TestRestore>(argc, argv);
}

#include "tst_restore.moc"
