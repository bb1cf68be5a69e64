// "Recently removed…" in the main window's menu: the removed records listed, brought back and forgotten.
#include "forms/main/tfrmpasswordmain.h"
#include "forms/main/tfrmrecentlyremoved.h"

#include "common/testsupport.h"
#include "records/editrules.h"
#include "records/recordhistory.h"
#include "records/recordidentity.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

const QString Master = QStringLiteral("master");

// Both password rows get the same value, and the address is built from the name, so a record
// differs from another only by the two arguments.
Record webRecord(const QString& name, const QString& password)
{
    return recordFromRows(RecordKind::Web, {name, "https://" + name + ".example", "", "me", password, password, ""});
}

bool listed(RecordKind kind, const QString& name)
{
    const ShownList list(kind);
    for (int i = 0; i < list.count(); ++i) {
        if (list.text(i).contains(name))
            return true;
    }
    return false;
}

// A record that was brought back need not have the row ID it had before, so the tests find it by
// its identity; -1 means that no record has it.
qint64 idOfIdentity(const QString& identity)
{
    VaultQuery& query = vaultQuery();
    // The query is shared with the rest of the program and may still be open from its last use, so
    // it is closed before it gets a new statement and again after the value has been read.
    query.close();
    query.setSql(QStringLiteral("select RID from RECORDIDENTITY where IDENTITY = :IDENTITY"));
    query.setText(QStringLiteral("IDENTITY"), identity);
    query.open();
    const qint64 id = query.eof() ? -1 : query.fieldInt(QStringLiteral("RID"));
    query.close();
    return id;
}

} // namespace

// The tests remove records straight through recordStore() and then open the window, which reads
// what is there at that time. Its buttons act on the current row, and the results are checked both
// in the window's list and in the vault.
class TstRecentlyRemoved : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsWhatWasRemovedWithinTheKeptDays();
    void bringBackReturnsTheRecordWithItsIdentityAndHistory();
    void removeNowForgetsItAfterAsking();

private:
    TFrmRecentlyRemoved* openWindow();

    std::unique_ptr<FormsFixture> m_forms;
};

void TstRecentlyRemoved::init()
{
    m_forms = std::make_unique<FormsFixture>();
    setMasterPassword(Master);
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
}

void TstRecentlyRemoved::cleanup()
{
    // A question left open by a failed test is closed before the window it belongs to is
    // destroyed.
    closeAllMessageBoxes();
    m_forms.reset();
}

// Gives nullptr when the entry is missing, has another text, or shows no window within two
// seconds, so each caller checks the result first.
TFrmRecentlyRemoved* TstRecentlyRemoved::openWindow()
{
    QListWidgetItem* entry = mainWindow()->menuEntry(QStringLiteral("LRecentlyRemoved"));
    if (!entry || entry->text() != QStringLiteral("Recently removed\u2026"))
        return nullptr;
    mainWindow()->menuEntryClick(entry);
    TFrmRecentlyRemoved* window = nullptr;
    if (!QTest::qWaitFor(
            [&] { return (window = mainWindow()->findChild<TFrmRecentlyRemoved*>()) && window->isVisible(); }, 2000))
        return nullptr;
    return window;
}

void TstRecentlyRemoved::listsWhatWasRemovedWithinTheKeptDays()
{
    // One moment for all the clocks below, so that the distances between the removals do not
    // depend on how fast the test runs.
    const qint64 now = systemTimeMs();
    const qint64 old = recordStore().store(ActionAdd, -1, webRecord("old", "pw"));
    const qint64 lately = recordStore().store(ActionAdd, -1, webRecord("lately", "pw"));
    const qint64 card = recordStore().store(
        ActionAdd, -1, recordFromRows(RecordKind::Card, {"Visa", "VISA", "4111111111111111", "", "", "", ""}));
    // One minute past the kept days: the removal is stamped now - removedDays() - 60,000 ms, just
    // outside the range, so this record must be missing from the window.
    recordStore().setClock([now] { return now - daysInMs(recordStore().removedDays()) - 60000; });
    recordStore().remove(RecordKind::Web, old);
    recordStore().setClock([now] { return now - 60000; });
    recordStore().remove(RecordKind::Web, lately);
    // One second ago against one minute for "lately". The window lists the latest removal first,
    // so the card is expected in row 0 although it was stored last and is of another kind.
    recordStore().setClock([now] { return now - 1000; });
    recordStore().remove(RecordKind::Card, card);
    // The real time has to be back before the window opens, since the age of a removal is measured
    // against the store's present.
    recordStore().setClock(systemTimeMs);

    TFrmRecentlyRemoved* window = openWindow();
    QVERIFY(window);
    auto* list = control<QTreeWidget>(window, "ListRemoved");
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), recordKindInfo(RecordKind::Card).tab.title);
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("Visa"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("lately"));
    QVERIFY(!list->topLevelItem(1)->text(2).isEmpty());
}

void TstRecentlyRemoved::bringBackReturnsTheRecordWithItsIdentityAndHistory()
{
    const qint64 id = recordStore().store(ActionAdd, -1, webRecord("mail", "first-pw"));
    // The edit gives the record a second version, so the test can tell whether the whole history
    // comes back or only the last state.
    recordStore().store(ActionEdit, id, webRecord("mail", "second-pw"));
    const qint64 computer = recordStore().store(
        ActionAdd, -1, computerRecord({"Desk"}, {{"LAN", "10.0.0.2", "", ""}}, {{"root", "", "root", "r00t", ""}}));
    // Both identities are noted while the records still exist; afterwards they are the only way to
    // find them again.
    const QString identity = recordIdentity(vaultQuery(), "web", id)->identity;
    const QString computerIdentity = recordIdentity(vaultQuery(), "computer", computer)->identity;
    recordStore().remove(RecordKind::Web, id);
    recordStore().remove(RecordKind::Computer, computer);
    mainWindow()->reloadAllLists();
    QVERIFY(!listed(RecordKind::Web, "mail"));

    TFrmRecentlyRemoved* window = openWindow();
    QVERIFY(window);
    auto* list = control<QTreeWidget>(window, "ListRemoved");
    QCOMPARE(list->topLevelItemCount(), 2);
    // The mail record was removed first and so stands below the computer; the next line makes sure
    // of it before the button acts on the row.
    list->setCurrentItem(list->topLevelItem(1));
    QCOMPARE(list->currentItem()->text(1), QStringLiteral("mail"));
    QTest::mouseClick(control<QPushButton>(window, "BtnBringBack"), Qt::LeftButton);
    QCOMPARE(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    QTest::mouseClick(control<QPushButton>(window, "BtnBringBack"), Qt::LeftButton);
    QCOMPARE(list->topLevelItemCount(), 0);
    // With nothing left to choose, the button must be off.
    QVERIFY(!control<QPushButton>(window, "BtnBringBack")->isEnabled());

    // Back in the lists, as it was last, under its own identity, with the versions it had.
    QVERIFY(listed(RecordKind::Web, "mail"));
    const qint64 back = idOfIdentity(identity);
    QVERIFY(back > 0);
    QCOMPARE(recordStore().load(RecordKind::Web, back).values.value("PASS").toString(), QStringLiteral("second-pw"));
    // The versions are those of "first-pw" and "second-pw"; neither the removal nor the return may
    // lose one or add a third.
    QCOMPARE(recordVersions(vaultQuery(), identity).size(), std::size_t(2));
    const qint64 computerBack = idOfIdentity(computerIdentity);
    // A computer keeps its accounts as rows of their own, so their return is checked apart from
    // the record's own fields.
    QCOMPARE(accountRows(recordStore().load(RecordKind::Computer, computerBack)),
             QList<QStringList>({{"root", "", "root", "r00t", ""}}));
    // A mark left behind would go on saying that a record now back in the vault is removed.
    QVERIFY(removalMarks(vaultQuery()).empty());

    // After a restart everything is read from the file again, so this shows that the return was
    // saved, under the same ID as before.
    restartAndLogIn(Master);
    QVERIFY(listed(RecordKind::Web, "mail"));
    QCOMPARE(idOfIdentity(identity), back);
    QCOMPARE(recordStore().load(RecordKind::Web, back).values.value("PASS").toString(), QStringLiteral("second-pw"));
}

void TstRecentlyRemoved::removeNowForgetsItAfterAsking()
{
    const qint64 id = recordStore().store(ActionAdd, -1, webRecord("mail", "first-pw"));
    const QString identity = recordIdentity(vaultQuery(), "web", id)->identity;
    recordStore().remove(RecordKind::Web, id);
    TFrmRecentlyRemoved* window = openWindow();
    QVERIFY(window);
    auto* list = control<QTreeWidget>(window, "ListRemoved");
    // No row is chosen first: the window has to open with its only row current, or the question
    // could not name "mail".
    QTest::mouseClick(control<QPushButton>(window, "BtnRemoveNow"), Qt::LeftButton);
    // After No, both the row and the stored version must still be there; the question alone may
    // not remove anything.
    QCOMPARE(answerMessageBox(QMessageBox::No),
             QStringLiteral("Remove \"mail\" for good?\n\nIt and its earlier versions cannot be brought back "
                            "afterwards."));
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(recordVersions(vaultQuery(), identity).size(), std::size_t(1));

    // The same question again, now answered Yes. It takes away the row and the versions, while the
    // mark of the removal has to remain.
    QTest::mouseClick(control<QPushButton>(window, "BtnRemoveNow"), Qt::LeftButton);
    answerMessageBox(QMessageBox::Yes);
    QCOMPARE(list->topLevelItemCount(), 0);
    QVERIFY(recordVersions(vaultQuery(), identity).empty());
    // The removal stays known, for merges.
    QCOMPARE(removalMarks(vaultQuery()).size(), std::size_t(1));
}

QTEST_MAIN(TstRecentlyRemoved)
#include "tst_recentlyremoved.moc"
