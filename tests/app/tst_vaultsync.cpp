// The vault in a synced folder, as the user meets it in the window: the vault named by [Vault] Path, conflict copies
// merged at the login and while the window is open, and the vault file replaced under the running window.
#include "common/testsupport.h"

#include "app/sessionlock.h"
#include "app/tfrmlogin.h"
#include "app/vaultsync.h"
#include "forms/editors/tfrmedit.h"
#include "forms/main/tfrmpasswordmain.h"
#include "records/editrules.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"
#include "vault/vaultrestore.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>

namespace {

const QString Password = QStringLiteral("many computers");
const QString SyncthingName = QStringLiteral("LOCKETTE.sync-conflict-20261218-013115-EDG3RNY.DB3");

Record web(const QString& name)
{
    return recordFromRows(RecordKind::Web, {name, "https://example.org", "me@example.org", "me", "pw", "pw", ""});
}

QStringList webNames(RecordStore& store)
{
    QStringList names;
    store.visitList(RecordKind::Web,
                    [&names](qint64, std::span<const QByteArrayView> lines) { names << QString::fromUtf8(lines[0]); });
    names.sort();
    return names;
}

// Another computer's copy of the vault: the file `path`, changed through a connection of its own.
void changeCopy(const QString& path, const std::function<void(RecordStore&)>& change)
{
    VaultConnection db;
    VaultQuery query(db);
    RecordStore store(db, query);
    openExistingVault(db, query, path, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY));
    change(store);
    query.close();
    db.close();
}

bool copyFile(const QString& from, const QString& to)
{
    return QFile::copy(from, to);
}

void logIn()
{
    loginWindow()->show();
    control<QLineEdit>(loginWindow(), "EdPass")->setText(Password);
    QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
}

// Starts the windows as the user's next run does and logs in, leaving what the login says for the test.
void startAndLogIn()
{
    closeAllMessageBoxes();
    endForms();
    startForms();
    logIn();
}

// Cancels every question for a copy's own master password while it lives, as a user who does not know one would;
// counts them.
class CancelCopyPasswords
{
public:
    CancelCopyPasswords()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(widget);
                if (dialog && dialog->isVisible() && dialog->objectName() == QLatin1String("DCopyPassword")) {
                    ++m_asked;
                    dialog->reject();
                }
            }
        });
        m_timer.start();
    }
    int asked() const { return m_asked; }

private:
    QTimer m_timer;
    int m_asked = 0;
};

QStringList listed()
{
    QStringList names;
    const ShownList list(RecordKind::Web);
    for (int row = 0; row < list.count(); ++row)
        names << list.text(row).section(QLatin1Char('\n'), 0, 0).section(QStringLiteral(": "), 1);
    names.sort();
    return names;
}

} // namespace

class TestVaultSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { closeAllMessageBoxes(); }

    // The copy another computer made while apart is merged at the next login and moved into the backup folder;
    // the user reads one message, and the next start finds nothing left to merge.
    void conflictCopyIsMergedAtLoginAndMovedIntoTheBackupFolder()
    {
        FormsFixture fixture;
        const QString folder = fixture.folder().path();
        setMasterPassword(Password);
        recordStore().store(ActionAdd, -1, web(QStringLiteral("Alpha")));
        const QString copy = folder + SyncthingName;
        QVERIFY(copyFile(fixture.folder().vaultPath(), copy));
        changeCopy(copy, [](RecordStore& store) { store.store(ActionAdd, -1, web(QStringLiteral("Delta"))); });
        recordStore().store(ActionAdd, -1, web(QStringLiteral("Echo")));

        startAndLogIn();
        const QString moved = folder + QStringLiteral("Lockette/") + SyncthingName;
        QVERIFY(expectMessage(QMessageBox::Information,
                              QStringLiteral("Merged %1: 1 added. Moved to %2.").arg(SyncthingName, moved)));
        QVERIFY(findMessageBox(300) == nullptr);
        QCOMPARE(listed(), QStringList({"Alpha", "Delta", "Echo"}));
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(QFileInfo(moved).isFile());

        restartAndLogIn(Password);
        QCOMPARE(webNames(recordStore()), QStringList({"Alpha", "Delta", "Echo"}));
    }

    // A copy that appears while the window is open is merged when the folder settles, the list showing it.
    void conflictCopyAppearingWhileOpenIsMerged()
    {
        FormsFixture fixture;
        const QString folder = fixture.folder().path();
        setMasterPassword(Password);
        recordStore().store(ActionAdd, -1, web(QStringLiteral("Alpha")));
        logIn();
        QVERIFY(mainWindow()->isVisible());
        QVERIFY(findMessageBox(300) == nullptr);

        const QString work = folder + QStringLiteral("work.tmp");
        QVERIFY(copyFile(fixture.folder().vaultPath(), work));
        changeCopy(work, [](RecordStore& store) { store.store(ActionAdd, -1, web(QStringLiteral("Delta"))); });
        const QString copy = folder + QStringLiteral("LOCKETTE (laptop's conflicted copy 2026-12-18).DB3");
        QVERIFY(QFile::rename(work, copy));

        QMessageBox* box = findMessageBox(10000);
        QVERIFY(box);
        QVERIFY2(box->text().startsWith(
                     QStringLiteral("Merged LOCKETTE (laptop's conflicted copy 2026-12-18).DB3: 1 added. Moved to ")),
                 qPrintable(box->text()));
        closeAllMessageBoxes();
        QCOMPARE(listed(), QStringList({"Alpha", "Delta"}));
        QVERIFY(!QFileInfo::exists(copy));

        restartAndLogIn(Password);
        QCOMPARE(webNames(recordStore()), QStringList({"Alpha", "Delta"}));
    }

    // A copy that is no vault stays where it is, named once in the run: neither the next login nor the watch asks
    // again. The next start names it again.
    void copyThatCannotBeMergedIsNamedOncePerStart()
    {
        FormsFixture fixture;
        const QString folder = fixture.folder().path();
        setMasterPassword(Password);
        recordStore().store(ActionAdd, -1, web(QStringLiteral("Alpha")));
        const QString copy = folder + QStringLiteral("LOCKETTE (conflicted copy 2026-12-18 013115).DB3");
        QFile damaged(copy);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
        damaged.close();

        CancelCopyPasswords cancel;
        startAndLogIn();
        QCOMPARE(cancel.asked(), 1);
        QMessageBox* box = findMessageBox();
        QVERIFY(box);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QVERIFY2(box->text().startsWith(
                     QStringLiteral("These conflict copies of the vault could not be merged and were left in %1:\n"
                                    "Cannot merge LOCKETTE (conflicted copy 2026-12-18 013115).DB3: ")
                         .arg(QDir::toNativeSeparators(QFileInfo(copy).absolutePath()))),
                 qPrintable(box->text()));
        closeAllMessageBoxes();

        sessionLock()->requestLock();
        QVERIFY(!mainWindow()->isVisible());
        logIn();
        QVERIFY(mainWindow()->isVisible());
        QVERIFY(findMessageBox(300) == nullptr);
        QFile other(folder + QStringLiteral("notes.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QTest::qWait(VaultSync::SettleMs * 3);
        QVERIFY(findMessageBox(100) == nullptr);
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        QCOMPARE(damaged.readAll(), QByteArray(4096, 'x'));
        damaged.close();
        QCOMPARE(listed(), QStringList({"Alpha"}));
        QCOMPARE(cancel.asked(), 1);

        startAndLogIn();
        QVERIFY(findMessageBox());
        closeAllMessageBoxes();
        QVERIFY(QFile::remove(copy));
        restartAndLogIn(Password);
    }

    // The sync tool puts the other computer's vault in place of the open one while an editor is open on a record
    // saved here after the sync tool read the file. The save lands on that record in the new file, found by its
    // identity (its ID there belongs to the other computer's new record), and the record saved here is merged in.
    void replacedVaultTakesTheOpenEditorsSave()
    {
        FormsFixture fixture;
        const QString vault = fixture.folder().vaultPath();
        setMasterPassword(Password);
        recordStore().store(ActionAdd, -1, web(QStringLiteral("Alpha")));
        recordStore().store(ActionAdd, -1, web(QStringLiteral("Bravo")));
        logIn();
        QVERIFY(mainWindow()->isVisible());

        const QString other = fixture.folder().path() + QStringLiteral("other.tmp");
        QVERIFY(copyFile(vault, other));
        const qint64 charlie = recordStore().store(ActionAdd, -1, web(QStringLiteral("Charlie")));
        qint64 echo = -1;
        changeCopy(other,
                   [&echo](RecordStore& store) { echo = store.store(ActionAdd, -1, web(QStringLiteral("Echo"))); });
        QCOMPARE(echo, charlie);

        recordEditor()->open(RecordKind::Web, ActionEdit, charlie);
        QVERIFY(recordEditor()->isVisible());
        QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(vault).constData()), 0);
        control<QLineEdit>(recordEditor(), "EdName")->setText(QStringLiteral("Charlie here"));
        QTest::mouseClick(control<QToolButton>(recordEditor(), "SpeedButton1"), Qt::LeftButton);

        QMessageBox* box = findMessageBox();
        QVERIFY(box);
        QVERIFY2(box->text().endsWith(QStringLiteral("\nMerged LOCKETTE.DB3: 1 added.")), qPrintable(box->text()));
        closeAllMessageBoxes();
        QTRY_VERIFY(!recordEditor()->isVisible());
        QCOMPARE(webNames(recordStore()), QStringList({"Alpha", "Bravo", "Charlie here", "Echo"}));
        QCOMPARE(listed(), QStringList({"Alpha", "Bravo", "Charlie here", "Echo"}));

        restartAndLogIn(Password);
        QCOMPARE(webNames(recordStore()), QStringList({"Alpha", "Bravo", "Charlie here", "Echo"}));
    }

    // Replaced with nothing saved here since: the watch opens the new file and the list shows it, without a word.
    void replacedVaultIsTakenByTheWatch()
    {
        FormsFixture fixture;
        const QString vault = fixture.folder().vaultPath();
        setMasterPassword(Password);
        recordStore().store(ActionAdd, -1, web(QStringLiteral("Alpha")));
        logIn();
        QVERIFY(mainWindow()->isVisible());
        const QString other = fixture.folder().path() + QStringLiteral("other.tmp");
        QVERIFY(copyFile(vault, other));
        changeCopy(other, [](RecordStore& store) { store.store(ActionAdd, -1, web(QStringLiteral("Echo"))); });
        QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(vault).constData()), 0);

        QTRY_COMPARE_WITH_TIMEOUT(listed(), QStringList({"Alpha", "Echo"}), 10000);
        QVERIFY(findMessageBox(300) == nullptr);
        recordStore().store(ActionAdd, -1, web(QStringLiteral("Foxtrot")));
        restartAndLogIn(Password);
        QCOMPARE(webNames(recordStore()), QStringList({"Alpha", "Echo", "Foxtrot"}));
    }

    // Another Lockette program restores a backup while the window is open: the window takes the restored vault as it
    // is, and what the backup does not hold is not merged back into it.
    void restoreByAnotherProgramStaysARestore()
    {
        FormsFixture fixture;
        const QString vault = fixture.folder().vaultPath();
        setMasterPassword(Password);
        recordStore().store(ActionAdd, -1, web(QStringLiteral("Alpha")));
        const QString backup = fixture.folder().path() + QStringLiteral("backup.db3");
        QVERIFY(copyFile(vault, backup));
        logIn();
        QVERIFY(mainWindow()->isVisible());
        recordStore().store(ActionAdd, -1, web(QStringLiteral("Bravo")));

        {
            VaultConnection other;
            VaultRestore restore(other, fixture.folder().path(), QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY));
            QFile file(backup);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray prepared = restore.prepare(backup, file.readAll(), std::nullopt);
            restore.store(vault, prepared);
        }
        QVERIFY(expectMessage(QMessageBox::Information,
                              QStringLiteral("The vault was replaced by a restore in another Lockette program. The "
                                             "lists now show the restored vault."),
                              QMessageBox::Ok, 10000));
        QCOMPARE(listed(), QStringList({"Alpha"}));
        restartAndLogIn(Password);
        QCOMPARE(webNames(recordStore()), QStringList({"Alpha"}));
    }

    // [Vault] Path names a vault in a synced folder: the window opens it there, its backups and conflict copies go
    // by that folder, and the program's folder gets no vault. A link to it is followed to the folder that holds it.
    void vaultNamedByPathLivesInItsFolder_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the file") << false;
        QTest::newRow("a link to it") << true;
    }

    void vaultNamedByPathLivesInItsFolder()
    {
        QFETCH(bool, throughLink);
        TempProgramFolder program;
        const QString synced = program.path() + QStringLiteral("synced/");
        QVERIFY(QDir().mkpath(synced));
        const QString vault = synced + QStringLiteral("vault.db3");
        if (throughLink) {
            QVERIFY(QFile::link(vault, program.path() + QStringLiteral("link.db3")));
            program.writeIni(QStringLiteral("[Vault]\nPath=link.db3\n"));
        } else {
            program.writeIni(QStringLiteral("[Vault]\nPath=synced/vault.db3\n"));
        }
        startForms();
        QVERIFY(findMessageBox(300) == nullptr);
        QCOMPARE(mainWindow()->vaultFile(), vault);
        QVERIFY(QFileInfo(vault).isFile());
        QVERIFY(!QFileInfo(vault).isSymLink());
        QVERIFY(!QFileInfo::exists(program.vaultPath()));
        setMasterPassword(Password);
        recordStore().store(ActionAdd, -1, web(QStringLiteral("Alpha")));
        const QString copy = synced + QStringLiteral("vault.sync-conflict-20261218-013115-EDG3RNY.db3");
        QVERIFY(copyFile(vault, copy));
        changeCopy(copy, [](RecordStore& store) { store.store(ActionAdd, -1, web(QStringLiteral("Delta"))); });

        startAndLogIn();
        QVERIFY(expectMessage(QMessageBox::Information,
                              QStringLiteral("Merged vault.sync-conflict-20261218-013115-EDG3RNY.db3: 1 added. Moved "
                                             "to %1Lockette/vault.sync-conflict-20261218-013115-EDG3RNY.db3.")
                                  .arg(synced)));
        QCOMPARE(mainWindow()->backupFolder(), synced + QStringLiteral("Lockette/"));
        restartAndLogIn(Password);
        QCOMPARE(webNames(recordStore()), QStringList({"Alpha", "Delta"}));
        if (throughLink)
            QVERIFY(QFileInfo(program.path() + QStringLiteral("link.db3")).isSymLink());
        endForms();
    }

    // A Path that is there but unusable stops start-up with the reason; no vault is made anywhere.
    void unusablePathStopsStartUp_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << ""
                               << "it is empty.";
        QTest::newRow("a folder") << "synced"
                                  << "%1synced is a folder.";
        QTest::newRow("in a missing folder") << "missing/vault.db3"
                                             << "the folder %1missing does not exist.";
    }

    void unusablePathStopsStartUp()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        TempProgramFolder program;
        QVERIFY(QDir().mkpath(program.path() + QStringLiteral("synced")));
        program.writeIni(QStringLiteral("[Vault]\nPath=%1\n").arg(path));
        startForms();
        QVERIFY(
            expectMessage(QMessageBox::Warning,
                          QStringLiteral("The entry Path under [Vault] in lockette.ini must name the vault file: ") +
                              (reason.contains(QLatin1String("%1")) ? reason.arg(program.path()) : reason)));
        QVERIFY(!vaultConnection().isConfigured());
        QVERIFY(!QFileInfo::exists(program.vaultPath()));
        endForms();
    }
};

QTEST_MAIN(TestVaultSync)
#include "tst_vaultsync.moc"
