// "Merge another vault…" in the main window's menu: the file browser in its load mode, the merge's report in one
// message, the lists reloaded; a file that cannot be merged leaves the vault as it was; the user gets in after both.
#include "common/coretestsupport.h"
#include "common/testsupport.h"
#include "forms/filedialog/dialogtestsupport.h"

#include "forms/main/tfrmpasswordmain.h"
#include "records/editrules.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

namespace {

const QString Key = QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY);
const QString Password = QStringLiteral("merge master");

// Keeps only the first line of each item's text, so "Name: Alpha\nUrl: …" becomes "Name: Alpha".
// The names come in the list's own order, so comparing them checks the order too.
QStringList webNames()
{
    QStringList names;
    const ShownList list("ListBoxWEB");
    for (int i = 0; i < list.count(); ++i)
        names << list.text(i).section(QLatin1Char('\n'), 0, 0);
    return names;
}

// Chooses `name` in the backup folder through the menu's entry and confirms; answers the message boxes' texts.
QStringList mergeThroughTheMenu(const QString& name)
{
    mainWindow()->LMergeClick();
    TFrmDialog* dialog = fileDialog();
    // The one-element answer leaves index 2 out of range, so the caller's texts.value(2) is empty
    // and its comparison fails with a readable difference.
    if (!dialog)
        return {QStringLiteral("no file browser")};
    control<QLineEdit>(dialog, "EdFileName")->setText(name);
    // Has to exist before the click, so that it is there for the first box. The answers are given
    // in turn: Yes, then Ok twice; the merge's report is the third text, index 2.
    BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Ok});
    dialog->BSaveClick();
    (void)QTest::qWaitFor([&answerer] { return answerer.answered() == 3; }, 5000);
    // Closes a browser that is still open, so that it does not stay over the main window for the
    // caller's next steps.
    if (fileDialog())
        fileDialog()->reject();
    return answerer.texts;
}

} // namespace

// Each test starts on a fixture of its own with a master password set, because both end by
// restarting and logging in. That last login shows what really reached the vault file, not just
// what the lists held in memory.
class TestMergeMenu : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FormsFixture> m_forms;
    QString backupDir() const { return m_forms->folder().path() + QStringLiteral("Lockette/"); }

private Q_SLOTS:
    void init()
    {
        m_forms = std::make_unique<FormsFixture>();
        mainWindow()->show();
        setMasterPassword(Password);
    }

    void cleanup() { m_forms.reset(); }

    void mergesTheChosenFileAndReportsInOneMessage()
    {
        // Alpha is stored before the vault is copied, so both files hold it. The merge must
        // recognise it as the same record and add only Delta, hence "1 added" and not 2.
        RecordStore& store = recordStore();
        store.store(ActionAdd, -1, recordFromRows(RecordKind::Web, {"Alpha", "", "", "a", "a", "a", ""}));
        QVERIFY(QDir().mkpath(backupDir()));
        const QString copy = backupDir() + QStringLiteral("LOCKETTE.sync-conflict-20261218-013115-EDG3RNY.DB3");
        QVERIFY(QFile::copy(m_forms->folder().vaultPath(), copy));
        {
            // A second connection writes Delta into the copy alone. The block ends before the
            // merge, which destroys the store, the query and the connection in that order, so
            // nothing of the test still holds the copy open.
            VaultConnection db;
            VaultQuery query(db);
            RecordStore other(db, query);
            QCOMPARE(openVault(db, query, copy, Key), QStringLiteral("OK"));
            other.store(ActionAdd, -1, recordFromRows(RecordKind::Web, {"Delta", "", "", "d", "d", "d", ""}));
        }
        // With Delta stored in the copy, a fresh reading of the main vault must still show Alpha
        // alone; otherwise the later result would prove nothing about the merge.
        mainWindow()->reloadList(RecordKind::Web);
        QCOMPARE(webNames(), QStringList({"Name: Alpha"}));

        const QStringList texts = mergeThroughTheMenu(QFileInfo(copy).fileName());
        QCOMPARE(texts.value(2), QStringLiteral("Merged LOCKETTE.sync-conflict-20261218-013115-EDG3RNY.DB3: 1 added."));
        QCOMPARE(webNames(), QStringList({"Name: Alpha", "Name: Delta"}));

        // The names must come from the file again after the restart, so a merge that changed only
        // the lists on screen fails here.
        restartAndLogIn(Password);
        QCOMPARE(webNames(), QStringList({"Name: Alpha", "Name: Delta"}));
    }

    void refusedFileLeavesTheVaultAsItWas()
    {
        RecordStore& store = recordStore();
        store.store(ActionAdd, -1, recordFromRows(RecordKind::Web, {"Alpha", "", "", "a", "a", "a", ""}));
        QVERIFY(QDir().mkpath(backupDir()));
        writeFileBytes(backupDir() + QStringLiteral("notes.db3"), "my notes, not a vault\n");
        // Taken after Alpha was stored, so that the refused merge is the only thing that could
        // change the bytes between here and the comparison below.
        const QByteArray before = fileBytes(m_forms->folder().vaultPath());

        mainWindow()->LMergeClick();
        TFrmDialog* dialog = fileDialog();
        QVERIFY(dialog);
        control<QLineEdit>(dialog, "EdFileName")->setText(QStringLiteral("notes.db3"));
        {
            // A refusal takes two boxes instead of three: the question, answered Yes, and then the
            // reason at index 1.
            BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
            dialog->BSaveClick();
            QTRY_COMPARE(answerer.answered(), 2);
            QVERIFY2(answerer.texts.at(1).contains(QStringLiteral("Cannot merge notes.db3: The file is not a Lockette "
                                                                  "vault")),
                     qPrintable(answerer.texts.at(1)));
        }
        // The file browser is still open after a refusal, unlike a finished choice, so the test
        // has to close it before going on.
        fileDialog()->reject();
        // Allows 300 ms for a late box, such as a report that must not follow the refusal.
        QVERIFY(!findMessageBox(300));
        // Comparing the whole file is stricter than comparing records: even a rewrite with the
        // same contents but other bytes would fail.
        QCOMPARE(fileBytes(m_forms->folder().vaultPath()), before);

        restartAndLogIn(Password);
        QCOMPARE(webNames(), QStringList({"Name: Alpha"}));
    }
};

QTEST_MAIN(TestMergeMenu)
#include "tst_mergemenu.moc"
