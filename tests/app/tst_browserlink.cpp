// The running Lockette as a browser's proxy meets it: through the real socket of the forms' run, with a client
// that seals its requests as the extension does, before and after the login and after the lock, and while
// another program holds the vault.
#include "common/browsertestclient.h"
#include "common/testsupport.h"

#include "app/sessionlock.h"
#include "app/startup.h"
#include "app/tfrmlogin.h"
#include "browser/browsersocket.h"
#include "browser/browsersocketserver.h"
#include "forms/browser/tfrmbrowserallow.h"
#include "forms/browser/tfrmbrowserconnections.h"
#include "forms/browser/tfrmbrowsersite.h"
#include "forms/main/tfrmpasswordmain.h"
#include "records/recordkind.h"
#include "records/recordstore.h"
#include "vault/vaulterror.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace browser;

namespace {

const QString MasterPassword = QStringLiteral("browser master 7");

// One browser's proxy on the socket. A request waits for its answer with the event loop running, so that
// Lockette reads it; the notices that come meanwhile are kept apart.
class SocketClient
{
public:
    explicit SocketClient(const QString& path) { m_socket.connectToServer(path); }

    bool connected() { return m_socket.waitForConnected(5000); }

    QJsonObject exchange(const QJsonObject& request)
    {
        m_socket.write(frame(request));
        m_socket.flush();
        QJsonObject answer;
        const bool answered = QTest::qWaitFor(
            [&] {
                QByteArray payload;
                m_reader.append(m_socket.readAll());
                while (m_reader.next(payload) == FrameReader::Status::Frame) {
                    const QJsonObject message = parseMessage(payload).value_or(QJsonObject{});
                    if (isNotice(message))
                        notices << message.value("action").toString();
                    else
                        answer = message;
                }
                return !answer.isEmpty();
            },
            10000);
        return answered ? answer : QJsonObject{};
    }

    // The notices read so far, reading what has come.
    QStringList readNotices()
    {
        exchangeNothing();
        return notices;
    }

    QStringList notices;

private:
    static bool isNotice(const QJsonObject& message)
    {
        const QString action = message.value("action").toString();
        return action == QLatin1String("database-locked") || action == QLatin1String("database-unlocked");
    }

    void exchangeNothing()
    {
        QByteArray payload;
        m_reader.append(m_socket.readAll());
        while (m_reader.next(payload) == FrameReader::Status::Frame) {
            const QJsonObject message = parseMessage(payload).value_or(QJsonObject{});
            if (isNotice(message))
                notices << message.value("action").toString();
        }
    }

    QLocalSocket m_socket;
    FrameReader m_reader;
};

// Answers the first visible dialog of type `Dialog` with `answer` once it opens. The host's questions wait for
// their answer in an event loop of their own, so the answer must come from a timer running in it.
template <class Dialog> class DialogAnswer
{
public:
    explicit DialogAnswer(std::function<void(Dialog*)> answer)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<Dialog*>(widget);
                if (dialog && dialog->isVisible()) {
                    m_timer.stop();
                    question = control<QLabel>(dialog, "LQuestion")->text();
                    answer(dialog);
                    return;
                }
            }
        });
        m_timer.start();
    }

    bool answered() const { return !question.isEmpty(); }
    QString question;

private:
    QTimer m_timer;
};

// The helper process holding the vault in the middle of a save until release() or the end of the scope.
class HeldVault
{
public:
    explicit HeldVault(const QStringList& arguments)
    {
        m_holder.start(QStringLiteral(LOCK_HOLDER_PROGRAM), arguments);
        if (m_holder.waitForStarted() && m_holder.waitForReadyRead(60000))
            m_locked = m_holder.readLine() == QByteArray("locked\n");
    }
    ~HeldVault() { release(); }
    HeldVault(const HeldVault&) = delete;
    HeldVault& operator=(const HeldVault&) = delete;
    bool isLocked() const { return m_locked; }
    void release()
    {
        if (m_holder.state() == QProcess::NotRunning)
            return;
        m_holder.write("\n");
        m_holder.closeWriteChannel();
        m_holder.waitForFinished(60000);
    }

private:
    QProcess m_holder;
    bool m_locked = false;
};

void logIn()
{
    control<QLineEdit>(loginWindow(), "EdPass")->setText(MasterPassword);
    QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
}

// The browser exchanges its keys and asks to connect; the user allows it under `name`.
bool connectAs(BrowserTestClient& client, const QString& name)
{
    client.exchangeKeys();
    DialogAnswer<TFrmBrowserAllow> allow([name](TFrmBrowserAllow* dialog) {
        control<QLineEdit>(dialog, "EdName")->setText(name);
        QTest::mouseClick(control<QPushButton>(dialog, "BtnAllow"), Qt::LeftButton);
    });
    return client.associate().value("success").toString() == QStringLiteral("true");
}

} // namespace

class TstBrowserLink : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void browserReachesTheVaultOnlyAfterTheLoginAndUntilTheLock();
    void anotherLocketteOnTheSocketIsOnlyAWarning();
    void connectionsWindowListsTheAllowedBrowser();
    void vaultHeldByAnotherProgramIsAnsweredAsBusyWhileTheWindowRuns();
    void browserRemovedInTheWindowCanNoLongerSave();

private:
    void prepareVault();

    std::unique_ptr<TempProgramFolder> m_folder;
};

void TstBrowserLink::cleanup()
{
    closeAllMessageBoxes();
    endForms();
    m_folder.reset();
}

// A vault with a master password and one web record, then the forms started afresh and nobody logged in.
void TstBrowserLink::prepareVault()
{
    m_folder = std::make_unique<TempProgramFolder>();
    startForms();
    setMasterPassword(MasterPassword);
    insertRow(QStringLiteral("insert into WEB (NAME, URL, USER, PASS) values ('Example', 'https://example.com', "
                             "'ada', 'web secret')"));
    endForms();
    startForms();
    QVERIFY(!findMessageBox(100));
}

void TstBrowserLink::browserReachesTheVaultOnlyAfterTheLoginAndUntilTheLock()
{
    prepareVault();
    SocketClient socket(socketPath());
    QVERIFY(socket.connected());
    BrowserTestClient client([&socket](const QJsonObject& request) { return socket.exchange(request); });

    // The keys are exchanged before the login; the records wait for it, and the login window comes forward
    // once, not at every request.
    QVERIFY(!loginWindow()->isVisible());
    QVERIFY(!client.exchangeKeys().value("publicKey").toString().isEmpty());
    QCOMPARE(client.logins("https://example.com/", "Test browser").value("errorCode").toString(), QStringLiteral("1"));
    QVERIFY(loginWindow()->isVisible());
    loginWindow()->hide();
    QCOMPARE(client.ask("get-databasehash").value("errorCode").toString(), QStringLiteral("1"));
    QVERIFY(!loginWindow()->isVisible());
    loginWindow()->show();

    logIn();
    QVERIFY(mainWindow()->isVisible());
    QTRY_VERIFY(socket.readNotices().contains("database-unlocked"));

    DialogAnswer<TFrmBrowserAllow> allow([](TFrmBrowserAllow* dialog) {
        control<QLineEdit>(dialog, "EdName")->setText(QStringLiteral("Test browser"));
        QTest::mouseClick(control<QPushButton>(dialog, "BtnAllow"), Qt::LeftButton);
    });
    const QJsonObject associated = client.associate();
    QVERIFY(allow.answered());
    QCOMPARE(associated.value("success").toString(), QStringLiteral("true"));
    QCOMPARE(associated.value("id").toString(), QStringLiteral("Test browser"));

    DialogAnswer<TFrmBrowserSite> site([](TFrmBrowserSite* dialog) {
        QTest::mouseClick(control<QPushButton>(dialog, "BtnAllowOnce"), Qt::LeftButton);
    });
    const QJsonObject logins = client.logins("https://login.example.com/session", "Test browser");
    QCOMPARE(site.question, QStringLiteral("Test browser asks for the logins of https://login.example.com"));
    const QJsonArray entries = logins.value("entries").toArray();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().toObject().value("login").toString(), QStringLiteral("ada"));
    QCOMPARE(entries.first().toObject().value("password").toString(), QStringLiteral("web secret"));

    // Ctrl+L: the browser is told, and the records are closed to it again.
    QTest::keyClick(mainWindow(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(!mainWindow()->isVisible());
    QTRY_VERIFY(socket.readNotices().contains("database-locked"));
    QCOMPARE(client.logins("https://example.com/", "Test browser").value("errorCode").toString(), QStringLiteral("1"));

    // The next login opens them once more.
    socket.notices.clear();
    logIn();
    QVERIFY(mainWindow()->isVisible());
    QTRY_VERIFY(socket.readNotices().contains("database-unlocked"));
    QCOMPARE(client.ask("get-databasehash").value("success").toString(), QStringLiteral("true"));
}

void TstBrowserLink::anotherLocketteOnTheSocketIsOnlyAWarning()
{
    m_folder = std::make_unique<TempProgramFolder>();
    BrowserSocketServer other([](BrowserSocketServer::ConnectionId, const QJsonObject&) { return QJsonObject(); });
    other.listen();
    startForms();
    QVERIFY(expectMessage(QMessageBox::Warning,
                          QStringLiteral("Another Lockette already answers the browsers at %1. The browsers are not "
                                         "connected to this Lockette.")
                              .arg(socketPath())));
    QVERIFY(!findMessageBox(100));
    // Start-up went on: the first-time user is led to the master password form as always.
    loginWindow()->show();
    QVERIFY(loginWindow()->isVisible());
    QVERIFY(other.isListening());
}

void TstBrowserLink::connectionsWindowListsTheAllowedBrowser()
{
    prepareVault();
    logIn();
    QVERIFY(mainWindow()->isVisible());
    SocketClient socket(socketPath());
    QVERIFY(socket.connected());
    BrowserTestClient client([&socket](const QJsonObject& request) { return socket.exchange(request); });
    QVERIFY(connectAs(client, QStringLiteral("Work Firefox")));

    QListWidgetItem* entry = mainWindow()->menuEntry(QStringLiteral("LBrowserConnections"));
    QCOMPARE(entry->text(), QStringLiteral("Browser connections\u2026"));
    mainWindow()->menuEntryClick(entry);
    TFrmBrowserConnections* window = mainWindow()->findChild<TFrmBrowserConnections*>();
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(control<QTreeWidget>(window, "ListConnections")->topLevelItemCount(), 1);
    QCOMPARE(control<QTreeWidget>(window, "ListConnections")->topLevelItem(0)->text(0), QStringLiteral("Work Firefox"));
}

// Removed in "Browser connections", a browser can do nothing more in the session it opened before: its save is
// refused without a question.
void TstBrowserLink::browserRemovedInTheWindowCanNoLongerSave()
{
    prepareVault();
    logIn();
    QVERIFY(mainWindow()->isVisible());
    SocketClient socket(socketPath());
    QVERIFY(socket.connected());
    BrowserTestClient client([&socket](const QJsonObject& request) { return socket.exchange(request); });
    QVERIFY(connectAs(client, QStringLiteral("Work Firefox")));

    mainWindow()->menuEntryClick(mainWindow()->menuEntry(QStringLiteral("LBrowserConnections")));
    TFrmBrowserConnections* window = mainWindow()->findChild<TFrmBrowserConnections*>();
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    QTreeWidget* list = control<QTreeWidget>(window, "ListConnections");
    list->setCurrentItem(list->topLevelItem(0));
    QTest::mouseClick(control<QPushButton>(window, "BtnRemove"), Qt::LeftButton);
    QCOMPARE(list->topLevelItemCount(), 0);

    // A question, were one asked, is answered Yes as the user might.
    QString asked;
    QTimer yes;
    yes.setInterval(20);
    QObject::connect(&yes, &QTimer::timeout, [&asked] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible() && box->button(QMessageBox::Yes)) {
                asked = box->text();
                box->button(QMessageBox::Yes)->click();
            }
        }
    });
    yes.start();
    const QJsonObject saved = client.ask("set-login", {{"url", "https://shop.example.org/login"},
                                                       {"id", "Work Firefox"},
                                                       {"login", "buyer"},
                                                       {"password", "n3w-Secret"}});
    yes.stop();
    QCOMPARE(saved.value("errorCode").toString(), QStringLiteral("8"));
    QCOMPARE(asked, QString());
    QCOMPARE(recordStore().list(RecordKind::Web).size(), std::size_t(1));
    QCOMPARE(client.logins("https://example.com/", "Work Firefox").value("errorCode").toString(), QStringLiteral("8"));
}

void TstBrowserLink::vaultHeldByAnotherProgramIsAnsweredAsBusyWhileTheWindowRuns()
{
    prepareVault();
    logIn();
    QVERIFY(mainWindow()->isVisible());
    SocketClient socket(socketPath());
    QVERIFY(socket.connected());
    BrowserTestClient client([&socket](const QJsonObject& request) { return socket.exchange(request); });
    QVERIFY(connectAs(client, QStringLiteral("Test browser")));

    HeldVault held({m_folder->vaultPath()});
    QVERIFY(held.isLocked());
    // The window's event loop, counted while the requests are out.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(0);
    const QJsonObject busy = client.logins("https://example.com/", "Test browser");
    QCOMPARE(busy.value("errorCode").toString(), QStringLiteral("0"));
    QCOMPARE(busy.value("error").toString(), vaultBusyMessage());
    QCOMPARE(client.ask("get-databasehash").value("error").toString(), vaultBusyMessage());
    // Another browser's key exchange needs nothing from the vault.
    SocketClient secondSocket(socketPath());
    QVERIFY(secondSocket.connected());
    BrowserTestClient second([&secondSocket](const QJsonObject& request) { return secondSocket.exchange(request); });
    QCOMPARE(second.exchangeKeys().value("success").toString(), QStringLiteral("true"));
    QVERIFY(ticks > 0);

    held.release();
    DialogAnswer<TFrmBrowserSite> site([](TFrmBrowserSite* dialog) {
        QTest::mouseClick(control<QPushButton>(dialog, "BtnAllowOnce"), Qt::LeftButton);
    });
    QCOMPARE(client.logins("https://example.com/", "Test browser").value("entries").toArray().size(), 1);
}

QTEST_MAIN(TstBrowserLink)
#include "tst_browserlink.moc"
