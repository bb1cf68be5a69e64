// The browser host's questions and the "Browser connections" window, driven offscreen by their controls.
#include "browser/browserconnections.h"
#include "common/testsupport.h"
#include "forms/browser/dialogbrowseruser.h"
#include "forms/browser/tfrmbrowserallow.h"
#include "forms/browser/tfrmbrowserconnections.h"
#include "forms/browser/tfrmbrowsersite.h"
#include "forms/main/tfrmpasswordmain.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"
#include "vault/vaultschema.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

using browser::SiteDecision;

// QFETCH reads the decision column back out of a QVariant, which needs SiteDecision to be a
// declared metatype. The macro has to stand at global scope, ahead of the anonymous namespace.
Q_DECLARE_METATYPE(browser::SiteDecision)

namespace {

// Presses a button of the modal window once it is up; the window is found by its class.
template <class Window> void pressWhenShown(std::function<QPushButton*(Window&)> button)
{
    // The timer must be queued before the caller enters a blocking ask(). A timeout of 0 fires
    // once an event loop runs, and here that is the dialog's own nested loop, so the window is
    // already up. The callback is captured by copy because this function has returned by then.
    QTimer::singleShot(0, [button] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        // The cast also gives null when a modal window of another class is up. Nothing is pressed
        // then, so an ask() that hangs after this warning is still waiting for its answer.
        if (!window) {
            qWarning("no modal window to answer");
            return;
        }
        // The callback runs before the click and may fill in fields first, as the allow test does
        // with the name.
        button(*window)->click();
    });
}

} // namespace

// Qt Test calls the slots in the order declared and feeds a test from the slot of the same name
// ending in _data. There is no init() or cleanup(): each test builds the dialog, vault or fixture
// it needs, so no state passes between them.
class TstBrowserDialogs : public QObject
{
    Q_OBJECT

private slots:
    void allowDialogOffersTheDefaultName();
    void allowDialogAnswersTheNameOrNothing();
    void siteQuestionNamesTheBrowserAndTheSite();
    void siteQuestionAnswersTheButtonPressed_data();
    void siteQuestionAnswersTheButtonPressed();
    void connectionsWindowListsAndRemoves();
    void saveWaitsForTheUsersAnswer_data();
    void saveWaitsForTheUsersAnswer();
    void refusedSaveIsShownAsTheEditorShowsIt();
    void vaultOfAnEarlierVersionGainsTheBrowserTablesAtTheNextStart();
};

void TstBrowserDialogs::allowDialogOffersTheDefaultName()
{
    // The dialog is built but not run, so its controls can be read directly without a timer to
    // answer it.
    TFrmBrowserAllow dialog(QStringLiteral("Firefox on desk"));
    QCOMPARE(control<QLabel>(&dialog, "LQuestion")->text(),
             QStringLiteral("A browser extension asks to connect to your vault"));
    QCOMPARE(control<QLineEdit>(&dialog, "EdName")->text(), QStringLiteral("Firefox on desk"));
    QCOMPARE(control<QLabel>(&dialog, "LName")->buddy(), control<QLineEdit>(&dialog, "EdName"));
    // Enter or Escape denies: allowing takes the Allow button itself.
    QVERIFY(control<QPushButton>(&dialog, "BtnDeny")->isDefault());
    // A name of blanks counts as no name: chosenName() falls back to the one given to the
    // constructor.
    control<QLineEdit>(&dialog, "EdName")->setText(QStringLiteral("   "));
    QCOMPARE(dialog.chosenName(), QStringLiteral("Firefox on desk"));
}

void TstBrowserDialogs::allowDialogAnswersTheNameOrNothing()
{
    // The name is typed with a blank at each end and ask() answers "Work laptop", so the outer
    // blanks are trimmed and the inner one stays.
    pressWhenShown<TFrmBrowserAllow>([](TFrmBrowserAllow& dialog) {
        control<QLineEdit>(&dialog, "EdName")->setText(QStringLiteral(" Work laptop "));
        return control<QPushButton>(&dialog, "BtnAllow");
    });
    QCOMPARE(TFrmBrowserAllow::ask(nullptr, QStringLiteral("Firefox on desk")),
             std::optional<QString>(QStringLiteral("Work laptop")));

    // Denying gives an optional without a value, which a caller can tell apart from any name, even
    // an empty one.
    pressWhenShown<TFrmBrowserAllow>([](TFrmBrowserAllow& dialog) { return control<QPushButton>(&dialog, "BtnDeny"); });
    QCOMPARE(TFrmBrowserAllow::ask(nullptr, QStringLiteral("Firefox on desk")), std::optional<QString>());
}

void TstBrowserDialogs::siteQuestionNamesTheBrowserAndTheSite()
{
    // The connection name carries markup on purpose. text() returns the same string in either
    // format, so textFormat() is checked as well: with Qt's automatic format the label would draw
    // a bold Work and hide the tags.
    TFrmBrowserSite dialog(QStringLiteral("<b>Work</b>"), QStringLiteral("https://mail.example.com"));
    QCOMPARE(control<QLabel>(&dialog, "LQuestion")->text(),
             QStringLiteral("<b>Work</b> asks for the logins of https://mail.example.com"));
    QCOMPARE(control<QLabel>(&dialog, "LQuestion")->textFormat(), Qt::PlainText);
    QVERIFY(control<QPushButton>(&dialog, "BtnDeny")->isDefault());
}

void TstBrowserDialogs::siteQuestionAnswersTheButtonPressed_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<SiteDecision>("decision");
    QTest::newRow("allow once") << "BtnAllowOnce" << SiteDecision::Once;
    QTest::newRow("always allow") << "BtnAlwaysAllow" << SiteDecision::Always;
    QTest::newRow("deny") << "BtnDeny" << SiteDecision::Deny;
}

void TstBrowserDialogs::siteQuestionAnswersTheButtonPressed()
{
    QFETCH(QString, button);
    QFETCH(SiteDecision, decision);
    // The row gives the button's object name, which is looked up in the dialog once that is shown.
    // ask() returns the decision that belongs to that button.
    pressWhenShown<TFrmBrowserSite>(
        [button](TFrmBrowserSite& dialog) { return dialog.findChild<QPushButton*>(button); });
    QCOMPARE(TFrmBrowserSite::ask(nullptr, QStringLiteral("Work"), QStringLiteral("https://a.example")), decision);
}

void TstBrowserDialogs::connectionsWindowListsAndRemoves()
{
    // The directory is declared first and so destroyed last, after the connection that has a file
    // open in it. The query and the store, built on that connection, go before it.
    QTemporaryDir dir;
    VaultConnection db;
    VaultQuery query(db);
    RecordStore store(db, query);
    // The query and store may be built before the connection has a file, but the path must be set
    // before makeMissingSchema() runs the first statements.
    db.setDatabase(dir.filePath(QStringLiteral("LOCKETTE.DB3")));
    // The whole schema, the browsers' tables with the later additions.
    makeMissingSchema(query);
    browser::BrowserConnections connections(db, query);
    // Work is added first, yet the window lists Home first, so the rows do not follow the order of
    // adding. Only Work gets a site and a use, which leaves Home as the row to compare with.
    connections.add(QStringLiteral("Work"), QStringLiteral("key-1"));
    connections.add(QStringLiteral("Home"), QStringLiteral("key-2"));
    connections.allowSite(QStringLiteral("Work"), QStringLiteral("https://mail.example.com"));
    connections.markUsed(QStringLiteral("Work"));

    TFrmBrowserConnections window(store);
    QTreeWidget* list = control<QTreeWidget>(&window, "ListConnections");
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("Home"));
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("Work"));
    QCOMPARE(list->topLevelItem(1)->text(1).size(), 10);
    // The third column stays empty until markUsed() is called for the connection: Home was never
    // marked, Work was.
    QVERIFY(list->topLevelItem(0)->text(2).isEmpty());
    QVERIFY(!list->topLevelItem(1)->text(2).isEmpty());
    QVERIFY(!control<QPushButton>(&window, "BtnRemove")->isEnabled());

    list->setCurrentItem(list->topLevelItem(1));
    QVERIFY(control<QPushButton>(&window, "BtnRemove")->isEnabled());
    // The click removes the row at once; no question is answered in between.
    control<QPushButton>(&window, "BtnRemove")->click();
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("Home"));
    // Removing a connection must take its sites along. Sites are looked up by name alone, so a
    // permission left behind would pass to the next browser called Work.
    QVERIFY(!connections.contains(QStringLiteral("Work"), QStringLiteral("key-1")));
    QVERIFY(!connections.isSiteAllowed(QStringLiteral("Work"), QStringLiteral("https://mail.example.com")));
    QVERIFY(connections.contains(QStringLiteral("Home"), QStringLiteral("key-2")));
}

void TstBrowserDialogs::saveWaitsForTheUsersAnswer_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("question");
    const QString added = "Work asks to save the login of buyer for https://shop.example.org as the new record "
                          "\"shop.example.org\". Save it?";
    const QString changed = "Work asks to change the password of \"shop.example.org\" (buyer) for "
                            "https://shop.example.org. Change it?";
    // Each kind of save is answered both ways: the result must follow the button, and the wording
    // must follow the update flag.
    QTest::newRow("new record, yes") << false << int(QMessageBox::Yes) << true << added;
    QTest::newRow("new record, no") << false << int(QMessageBox::No) << false << added;
    QTest::newRow("new password, yes") << true << int(QMessageBox::Yes) << true << changed;
    QTest::newRow("new password, no") << true << int(QMessageBox::No) << false << changed;
}

void TstBrowserDialogs::saveWaitsForTheUsersAnswer()
{
    QFETCH(bool, update);
    QFETCH(int, button);
    QFETCH(bool, confirmed);
    QFETCH(QString, question);
    // The two callbacks may stay empty here, as confirmSave() needs neither.
    DialogBrowserUser user(nullptr, {}, {});
    browser::BrowserSave save;
    save.connectionName = QStringLiteral("Work");
    save.site = QStringLiteral("https://shop.example.org");
    save.recordName = QStringLiteral("shop.example.org");
    save.login = QStringLiteral("buyer");
    save.update = update;
    QString shown;
    // Queued first because confirmSave() blocks until its box is answered. Capturing by reference
    // works since this function is still waiting in that call when the timer fires, and shown is
    // filled before it returns.
    QTimer::singleShot(0, [&] { shown = answerMessageBox(QMessageBox::StandardButton(button)); });
    QCOMPARE(user.confirmSave(save), confirmed);
    QCOMPARE(shown, question);
}

void TstBrowserDialogs::refusedSaveIsShownAsTheEditorShowsIt()
{
    int brought = 0;
    int locked = 0;
    DialogBrowserUser user(
        nullptr, [&] { ++brought; }, [&] { ++locked; });
    // No timer is needed here: unlike confirmSave(), showMessage() returns while its box is still
    // open.
    user.showMessage(QStringLiteral("Record already exists!"));
    QMessageBox* box = findMessageBox();
    QVERIFY(box);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(answerMessageBox(), QStringLiteral("Record already exists!"));
    // The first callback belongs to bringLoginForward() and the second to lockVault(). Counting
    // the calls also catches one that runs twice or a pair that is swapped.
    user.bringLoginForward();
    user.lockVault();
    QCOMPARE(brought, 1);
    QCOMPARE(locked, 1);
}

void TstBrowserDialogs::vaultOfAnEarlierVersionGainsTheBrowserTablesAtTheNextStart()
{
    FormsFixture fixture;
    setMasterPassword(QStringLiteral("pw"));
    // This row goes in before the tables are dropped, so finding its ID after the restart shows
    // that adding the tables left the older data alone.
    const qint64 id = insertRow(QStringLiteral("insert into WEB (NAME, URL) values ('Mail', 'mail.example.com')"));
    for (const char* table : {"BROWSERCONNECTION", "BROWSERSITE", "BROWSERVAULT"})
        runSql(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
    vaultQuery().close();

    // The login has to create the three dropped tables again; without them the add() below would
    // have nowhere to write.
    restartAndLogIn(QStringLiteral("pw"));
    browser::BrowserConnections connections(vaultConnection(), vaultQuery());
    QCOMPARE(connections.add(QStringLiteral("Firefox"), QStringLiteral("key")), QStringLiteral("Firefox"));
    QVERIFY(connections.contains(QStringLiteral("Firefox"), QStringLiteral("key")));
    RecordStore store(vaultConnection(), vaultQuery());
    QVERIFY(store.contains(RecordKind::Web, id));
}

QTEST_MAIN(TstBrowserDialogs)
#include "tst_browserdialogs.moc"
