// The "Password health" window: opened from the main window's menu, it lists what the command line's report
// gives on the same vault, opens a finding's record, shows its progress on a long check, and the lock stops the
// check and forgets the findings.
#include "forms/main/tfrmpasswordhealth.h"
#include "forms/main/tfrmpasswordmain.h"

#include "app/sessionlock.h"
#include "cli/cli.h"
#include "common/testsupport.h"
#include "forms/editors/tfrmedit.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "health/breachfile.h"
#include "records/editrules.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProgressBar>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <atomic>
#include <memory>

namespace {

const QString MasterPassword = QStringLiteral("health master");

// "finding kind ID" of each row of the window, top to bottom.
QStringList windowRows(TFrmPasswordHealth* window)
{
    // A row carries its record's kind in Qt::UserRole and its ID in the role after it, both on
    // column 0. The text comes out as in "Reused web 2", the same form commandLineRows builds, so
    // the two lists can be compared directly.
    auto* list = control<QTreeWidget>(window, "ListHealth");
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows << QStringLiteral("%1 %2 %3")
                    .arg(item->text(0), recordKindWord(RecordKind(item->data(0, Qt::UserRole).toInt())))
                    .arg(item->data(0, Qt::UserRole + 1).toLongLong());
    }
    return rows;
}

// Runs the command line inside the test with buffers for its output, and turns its JSON into the
// form of windowRows, keeping the report's order.
QStringList commandLineRows(const QString& vaultPath)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    cli::Console console;
    // The prompt for the master password is answered here; a prompt for a plain line gets no
    // answer at all.
    console.readSecret = [](const QString&) -> std::optional<QString> { return MasterPassword; };
    console.readLine = [](const QString&) -> std::optional<QString> { return std::nullopt; };
    console.out = &out;
    console.err = &err;
    const int status = cli::run({"--vault", vaultPath, "health", "--json"}, console);
    // Only warns, so that the reason stands in the log; output that is not JSON gives no rows, and
    // the caller's comparison then fails.
    if (status != cli::ExitOk)
        qWarning("lockette-cli health: %s", err.data().constData());
    QStringList rows;
    const QJsonObject report = QJsonDocument::fromJson(out.data()).object();
    for (const QJsonValue& value : report.value(QStringLiteral("findings")).toArray()) {
        const QJsonObject finding = value.toObject();
        // The JSON names a finding by its word and the window by its text, so each kind is tried
        // until the word fits. CardExpiresSoon has to be the last value of the enum: a kind added
        // after it would give no row here and the comparison would fail.
        for (int kind = 0; kind <= int(health::FindingKind::CardExpiresSoon); ++kind) {
            if (health::findingKindWord(health::FindingKind(kind)) ==
                finding.value(QStringLiteral("finding")).toString())
                rows << QStringLiteral("%1 %2 %3")
                            .arg(health::findingKindText(health::FindingKind(kind)),
                                 finding.value(QStringLiteral("kind")).toString())
                            .arg(finding.value(QStringLiteral("ID")).toInteger());
        }
    }
    return rows;
}

// Opens the window from the menu and waits for its check to end; nullptr when it did not open or end.
TFrmPasswordHealth* openFromMenu()
{
    TFrmPasswordMain* main = mainWindow();
    main->menuEntryClick(main->menuEntry(QStringLiteral("LPasswordHealth")));
    TFrmPasswordHealth* window = main->passwordHealth();
    // Handles events while it waits, so the check can report its end to the window; after 20 s the
    // caller gets nullptr.
    if (!window || !QTest::qWaitFor([window] { return !window->isChecking(); }, 20000))
        return nullptr;
    return window;
}

} // namespace

// The tests reach the window through the menu entry, as a user does. Two let the real check run to
// its end; the third replaces it with one that runs on until it is stopped, so that the progress
// bar and the lock can be seen while a check is under way.
class TstPasswordHealthWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_forms = std::make_unique<FormsFixture>();
        setMasterPassword(MasterPassword);
        mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
    }
    void cleanup() { m_forms.reset(); }

    void listsWhatTheCommandLineReports()
    {
        const QString breaches = m_forms->folder().path() + QStringLiteral("pwned.txt");
        // One line in the form "hash:count", for the password that Shop and Server share. Mail's
        // password is not in it, so Mail must not be listed as breached, however common its
        // password is.
        writeFileBytes(breaches, health::BreachFile::sha1Hex(QStringLiteral("Lantern-Ostrich-Velcro-918")) + ":42\n");
        // Written before the window is opened, so that its check finds both settings: the breach
        // file and an age limit of 30 days.
        m_forms->folder().writeIni(QStringLiteral("[Security]\nBreachesFile=%1\nPasswordAgeDays=30\n").arg(breaches));
        RecordStore& store = recordStore();
        // Makes Mail's password 40 days old, past the limit of 30. The product is 3,456,000,000
        // ms, more than a 32-bit int holds, so the qint64 on the first factor is needed.
        store.setClock([] { return QDateTime::currentMSecsSinceEpoch() - qint64(40) * 24 * 60 * 60 * 1000; });
        store.store(ActionAdd, -1, recordFromRows(RecordKind::Web, {"Mail", "", "", "me", "iloveyou", "iloveyou", ""}));
        // Back to the present before the other records are stored, or their passwords would count
        // as old too.
        store.setClock([] { return QDateTime::currentMSecsSinceEpoch(); });
        store.store(ActionAdd, -1,
                    recordFromRows(RecordKind::Web, {"Shop", "", "", "me", "Lantern-Ostrich-Velcro-918",
                                                     "Lantern-Ostrich-Velcro-918", ""}));
        store.store(ActionAdd, -1, recordFromRows(RecordKind::Web, {"Bookmark", "", "", "", "", "", ""}));
        // Uses Shop's password, so the two are reported as reused as well as breached. IDs count
        // per kind, which makes this computer 1 although three web records came before it.
        store.store(ActionAdd, -1,
                    computerRecord({"Server", "host"}, {}, {{"admin", "", "root", "Lantern-Ostrich-Velcro-918", ""}}));
        store.store(ActionAdd, -1, recordFromRows(RecordKind::Card, {"Visa", "VISA", "4111111111111111", "01/20"}));

        TFrmPasswordHealth* window = openFromMenu();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        const QStringList rows = windowRows(window);
        // Grouped by finding, not by record: Mail stands under weak and old, Shop and Server each
        // under breached and reused. "01/20" is long past, so the card has expired.
        QCOMPARE(rows, (QStringList{"Breached web 2", "Breached computer 1", "Empty password web 3", "Reused web 2",
                                    "Reused computer 1", "Weak web 1", "Old web 1", "Card expired card 1"}));
        // The same findings in the same order; a difference in sorting alone fails as well.
        QCOMPARE(commandLineRows(m_forms->folder().vaultPath()), rows);
        QVERIFY(control<QProgressBar>(window, "ProgressHealth")->isHidden());
    }

    void aFindingOpensItsRecordsEditor()
    {
        recordStore().store(ActionAdd, -1, recordFromRows(RecordKind::Web, {"Mail", "", "", "me", "", "", ""}));
        // The computer's finding is the second row, so opening it shows that the chosen row counts
        // and not the first, and that the kind picks the right editor.
        const qint64 computer = recordStore().store(
            ActionAdd, -1, computerRecord({"Server", "host"}, {}, {{"admin", "", "root", "123456", ""}}));
        TFrmPasswordHealth* window = openFromMenu();
        QVERIFY(window);
        auto* list = control<QTreeWidget>(window, "ListHealth");
        QCOMPARE(windowRows(window), (QStringList{"Empty password web 1", "Weak computer 1"}));
        list->setFocus();
        list->setCurrentItem(list->topLevelItem(1));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(computerEditor()->isVisible());
        QCOMPARE(computerEditor()->recordId(), computer);
        QCOMPARE(computerEditor()->action(), ActionEdit);
    }

    void aLongCheckShowsItsProgressAndTheLockStopsIt()
    {
        recordStore().store(ActionAdd, -1, recordFromRows(RecordKind::Web, {"Mail", "", "", "me", "pw", "pw", ""}));
        // Set from inside the check and read by the test. The shared pointer keeps the flag alive
        // for the check even if a failed line ends the test first.
        auto stopped = std::make_shared<std::atomic<bool>>(false);
        TFrmPasswordMain* main = mainWindow();
        main->menuEntryClick(main->menuEntry(QStringLiteral("LPasswordHealth")));
        TFrmPasswordHealth* window = main->passwordHealth();
        QVERIFY(window);
        // Opening the window starts a check with the real function; it has to end before the
        // replacement is set and started.
        QTRY_VERIFY(!window->isChecking());
        // A check that runs until it is told to stop.
        window->setCheck([stopped](const health::HealthInput&, const health::HealthOptions&,
                                   const health::HealthProgress& progress) {
            // 600,000 rounds of at least 1 ms make ten minutes or more, far longer than the test
            // waits, yet the loop still ends if the request to stop does not arrive.
            for (int done = 0; done < 600000; ++done) {
                // The remainder keeps the reported value between 0 and 99 of 100 however long it
                // runs. A false answer from progress is the request to stop.
                if (!progress(done % 100, 100)) {
                    *stopped = true;
                    break;
                }
                QThread::msleep(1);
            }
            return health::HealthReport{};
        });
        window->check();
        QVERIFY(window->isChecking());
        auto* progress = control<QProgressBar>(window, "ProgressHealth");
        // The bar is not there at the very start; it appears only once the check has gone on for a
        // while, which the next line waits for.
        QVERIFY(progress->isHidden());
        QTRY_VERIFY(progress->isVisible());
        // The window answers meanwhile: Ctrl+L typed in its list locks.
        QVERIFY(window->isChecking());
        auto* list = control<QTreeWidget>(window, "ListHealth");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_L, Qt::ControlModifier);
        // None of these checks waits: when keyClick returns, the lock must already have stopped
        // the check and seen it end, closed both windows and emptied the list.
        QVERIFY(!window->isChecking());
        QVERIFY(stopped->load());
        QVERIFY(!window->isVisible());
        QVERIFY(!main->isVisible());
        QVERIFY(!sessionLock()->unlocked());
        // The window is hidden but not destroyed by the lock, so its list can still be read, and
        // nothing may be left in it.
        QCOMPARE(list->topLevelItemCount(), 0);
    }

private:
    std::unique_ptr<FormsFixture> m_forms;
};

QTEST_MAIN(TstPasswordHealthWindow)
#include "tst_passwordhealthwindow.moc"
