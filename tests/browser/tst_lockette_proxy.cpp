// lockette-proxy as a browser runs it: frames on its standard input and output, Lockette's socket served here by a
// server whose handler echoes. Crafted and random frames must be answered, never crash it.
#include "browser/browsersocket.h"
#include "browser/browsersocketserver.h"
#include "browser/proxyrelay.h"
#include "common/coretestsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace browser;

namespace {

// Length and payload are independent, so a frame can be cut short on purpose: a length of 100 with
// 24 bytes of payload leaves the reader waiting for 76 more.
QByteArray rawFrame(quint32 length, const QByteArray& payload)
{
    QByteArray bytes(reinterpret_cast<const char*>(&length), 4);
    return bytes + payload;
}

// The requestID follows from the number, so request 9 carries id-9 and its answer can be checked
// against both.
QJsonObject request(const QString& action, int number = 0)
{
    return QJsonObject{{QStringLiteral("action"), action},
                       {QStringLiteral("number"), number},
                       {QStringLiteral("requestID"), QStringLiteral("id-%1").arg(number)}};
}

// The added flag shows that an answer went to the server's handler and back. Error answers do not
// carry it, which is how the tests tell the two apart.
QJsonObject echo(BrowserSocketServer::ConnectionId, const QJsonObject& message)
{
    QJsonObject answer = message;
    answer.insert(QStringLiteral("echo"), true);
    return answer;
}

// The proxy started as a browser starts it, with the runtime folder of the test.
class Proxy
{
public:
    explicit Proxy(const QString& runtime)
    {
        // The variable is set for the child process alone; the test's own environment stays as it
        // is.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(QStringLiteral(LOCKETTE_PROXY_PROGRAM));
        // Firefox passes the manifest's path and the extension's id; the proxy needs neither.
        m_process.setArguments({runtime + QStringLiteral("/org.keepassxc.keepassxc_browser.json"),
                                QStringLiteral("keepassxc-browser@keepassxc.org")});
        // Keeps the error output out of the standard output, where a stray line of text would
        // break the frames.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        QVERIFY(m_process.waitForStarted(5000));
    }
    // A test may end with the proxy still running, either by design or because a check failed.
    // Killing it and waiting keeps the process from outliving its test.
    ~Proxy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // QProcess buffers the bytes and writes them while the event loop runs, which happens in the
    // waits of the methods below.
    void sendRaw(const QByteArray& bytes) { m_process.write(bytes); }
    void send(const QJsonObject& message) { sendRaw(frame(message)); }

    // The next frame the proxy wrote, as JSON; an empty object when none came or it was not JSON.
    QJsonObject answer()
    {
        QByteArray payload;
        // The server lives in this thread and has to handle the message while we wait, so the
        // event loop must keep running here.
        if (!QTest::qWaitFor([&]() { return take(payload); }, 10000))
            return {};
        return parseMessage(payload).value_or(QJsonObject{});
    }
    // The proxy's exit status once it has ended; -1 when it did not end or crashed.
    int exitStatus()
    {
        // Waits with the event loop, which also lets the server read and answer what the proxy
        // still sends before it ends.
        if (!QTest::qWaitFor([&]() { return m_process.state() == QProcess::NotRunning; }, 10000))
            return -1;
        // A crash also leaves an exit code, but a meaningless one, so it becomes -1 and cannot be
        // mistaken for an orderly end.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    // The channel closes after the buffered bytes are written, so it can follow sendRaw() directly
    // without losing them.
    void closeInput() { m_process.closeWriteChannel(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Whatever it wrote that was not a whole frame.
    bool wroteNothingMore()
    {
        // Leaves a moment for late output to arrive before the rest is judged.
        QTest::qWait(50);
        m_reader.append(m_process.readAllStandardOutput());
        return !m_reader.hasPartialFrame();
    }

private:
    // Collects whatever output has come, then hands out one frame. Further frames from the same
    // read stay in m_reader for the next calls.
    bool take(QByteArray& payload)
    {
        m_reader.append(m_process.readAllStandardOutput());
        return m_reader.next(payload) == FrameReader::Status::Frame;
    }

    QProcess m_process;
    FrameReader m_reader;
};

// An answer without a code gives an empty string, as does the empty object of a timeout, so a
// comparison with a code fails in both cases.
QString errorCode(const QJsonObject& answer)
{
    return answer.value(QLatin1String("errorCode")).toString();
}

} // namespace

class TestLocketteProxy : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(m_runtime->isValid());
        m_folder = m_runtime->path() + QStringLiteral("/lockette");
        m_path = m_folder + QStringLiteral("/browser.sock");
        m_handled = 0;
        // The server is made here but does not listen yet. Each test decides whether, and when,
        // Lockette is there.
        m_server = std::make_unique<BrowserSocketServer>([this](auto id, const QJsonObject& message) {
            ++m_handled;
            return echo(id, message);
        });
    }
    // The server goes first, while the folder with its socket still exists; the next init()
    // deletes that folder.
    void cleanup() { m_server.reset(); }

    void relaysMessagesBothWays()
    {
        m_server->listen(m_path);
        Proxy proxy(m_runtime->path());
        // Two messages in one write, then one cut in two.
        proxy.sendRaw(frame(request(QStringLiteral("change-public-keys"), 1)) +
                      frame(request(QStringLiteral("get-databasehash"), 2)));
        const QByteArray third = frame(request(QStringLiteral("get-logins"), 3));
        // Seven bytes are the four of the length and three of the payload. The proxy has to relay
        // the first two messages while it holds this piece, and join the rest to it later.
        proxy.sendRaw(third.first(7));
        for (int number = 1; number <= 2; ++number) {
            const QJsonObject answer = proxy.answer();
            QCOMPARE(answer.value(QLatin1String("number")).toInt(), number);
            QVERIFY(answer.value(QLatin1String("echo")).toBool());
        }
        proxy.sendRaw(third.sliced(7));
        QCOMPARE(proxy.answer().value(QLatin1String("number")).toInt(), 3);

        // Lockette's own notices reach the browser unasked.
        QTRY_COMPARE(m_server->connections().size(), 1);
        m_server->broadcast(QJsonObject{{QStringLiteral("action"), QStringLiteral("database-locked")}});
        QCOMPARE(proxy.answer().value(QLatin1String("action")).toString(), QStringLiteral("database-locked"));

        // The browser lets it go.
        proxy.closeInput();
        // The end of its input is the proxy's signal to finish, and it counts as an orderly end.
        QCOMPARE(proxy.exitStatus(), ProxyExitOk);
        QTRY_VERIFY(m_server->connections().isEmpty());
    }

    void endsWhenLocketteCloses()
    {
        m_server->listen(m_path);
        Proxy proxy(m_runtime->path());
        proxy.send(request(QStringLiteral("get-databasehash")));
        QVERIFY(proxy.answer().value(QLatin1String("echo")).toBool());
        // The proxy's input stays open here, so it has to end because its connection to the server
        // closed.
        m_server->close();
        QCOMPARE(proxy.exitStatus(), ProxyExitOk);
    }

    // Three ways in which nobody answers: the folder is missing, the folder is empty, or a socket
    // file is there with no program behind it.
    void answersNotConnectedWhenLocketteIsNotRunning_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("staleSocket");
        QTest::newRow("no folder") << false << false;
        QTest::newRow("no socket") << true << false;
        QTest::newRow("socket left behind") << true << true;
    }
    void answersNotConnectedWhenLocketteIsNotRunning()
    {
        QFETCH(bool, folder);
        QFETCH(bool, staleSocket);
        if (folder)
            prepareSocketFolder(m_folder);
        if (staleSocket) {
            // A real listen creates the file. Moved aside, it escapes the removal in close();
            // moved back, it is a socket at the right path that nobody serves.
            m_server->listen(m_path);
            // A server that ends without removing its socket leaves a file nobody answers at.
            QVERIFY(QFile::rename(m_path, m_path + QStringLiteral(".kept")));
            m_server->close();
            QVERIFY(QFile::rename(m_path + QStringLiteral(".kept"), m_path));
        }
        Proxy proxy(m_runtime->path());
        proxy.send(request(QStringLiteral("change-public-keys"), 9));
        const QJsonObject answer = proxy.answer();
        // The extension pairs an answer without a nonce to its request by the action and the requestID.
        QCOMPARE(answer.value(QLatin1String("action")).toString(), QStringLiteral("change-public-keys"));
        QCOMPARE(answer.value(QLatin1String("requestID")).toString(), QStringLiteral("id-9"));
        QCOMPARE(errorCode(answer), QString::number(ErrorNotConnected));
        QVERIFY(!answer.value(QLatin1String("error")).toString().isEmpty());
        // The input is still open, so the proxy ends by itself once it has answered. Not finding
        // Lockette is an expected case and not a broken stream, hence the same status as a normal
        // end.
        QCOMPARE(proxy.exitStatus(), ProxyExitOk);
        QVERIFY(proxy.wroteNothingMore());
    }

    void ignoresASocketOfAnotherUser()
    {
        if (::geteuid() != 0)
            QSKIP("Giving the socket to another user needs root.");
        m_server->listen(m_path);
        // The folder still belongs to this user and root could connect all the same, so the proxy
        // has to notice the socket's owner. A count of 0 below shows that the message did not
        // reach the server.
        QCOMPARE(::chown(QFile::encodeName(m_path).constData(), 65534, 65534), 0);
        Proxy proxy(m_runtime->path());
        proxy.send(request(QStringLiteral("change-public-keys")));
        QCOMPARE(errorCode(proxy.answer()), QString::number(ErrorNotConnected));
        QCOMPARE(proxy.exitStatus(), ProxyExitOk);
        QCOMPARE(m_handled, 0);
    }

    void answersABadMessageAndGoesOn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The length is computed from the payload, so the stream stays aligned and the proxy can
        // find the next frame after refusing this one.
        const auto framed = [](const QByteArray& payload) { return rawFrame(quint32(payload.size()), payload); };
        QTest::newRow("empty") << framed({});
        QTest::newRow("garbage") << framed("\x01\x02garbage\x00\xff");
        QTest::newRow("cut JSON") << framed("{\"action\": \"get-logins\", \"url\": ");
        QTest::newRow("an array") << framed("[{\"action\": \"get-logins\"}]");
        QTest::newRow("a number") << framed("42");
        QTest::newRow("null") << framed("null");
        // The byte c3 opens a two-byte character in UTF-8, but 28 cannot continue one.
        QTest::newRow("not UTF-8") << framed("{\"action\": \"\xc3\x28\"}");
        // The brackets are balanced, so the trouble is the depth: 5000 levels could exhaust the
        // stack of a parser that recurses without a limit.
        QTest::newRow("nested past any depth") << framed(QByteArray(5000, '[') + QByteArray(5000, ']'));
        // Each object is valid alone, but a frame has to hold exactly one.
        QTest::newRow("two objects") << framed("{}{}");
    }
    void answersABadMessageAndGoesOn()
    {
        QFETCH(QByteArray, bytes);
        // A program at the socket that only records what reaches it: the proxy itself must refuse the message.
        prepareSocketFolder(m_folder);
        QLocalServer raw;
        raw.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(raw.listen(m_path));
        Proxy proxy(m_runtime->path());
        // Nothing has been sent yet, so this also shows that the proxy connects at its start and
        // not at the first message.
        QVERIFY(QTest::qWaitFor([&]() { return raw.hasPendingConnections(); }, 10000));
        // The socket belongs to the QLocalServer, which deletes it, so it is not deleted here.
        QLocalSocket* socket = raw.nextPendingConnection();
        proxy.sendRaw(bytes);
        QCOMPARE(errorCode(proxy.answer()), QString::number(ErrorEmptyMessage));
        const QByteArray good = frame(request(QStringLiteral("get-logins"), 5));
        proxy.sendRaw(good);
        QByteArray received;
        QVERIFY(QTest::qWaitFor(
            [&]() {
                // The frame may arrive in several pieces, so they are added up until the expected
                // size is there.
                received += socket->readAll();
                return received.size() >= good.size();
            },
            10000));
        // Had the bad message been passed on, its bytes would stand in front of these. Equality
        // also shows that the good frame is relayed byte for byte.
        QCOMPARE(received, good);
        QVERIFY(proxy.running());
    }

    // The first two rows are refused for their length. The others are not too long but incomplete:
    // one announces 100 bytes and brings 24, the other has two of the four length bytes.
    void endsOnALengthItCannotFollow_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::newRow("1 MB and a byte") << rawFrame(quint32(MaxFrameBytes + 1), "{}") << ErrorUnknown;
        QTest::newRow("largest length") << rawFrame(0xffffffff, "{}") << ErrorUnknown;
        QTest::newRow("cut short") << rawFrame(100, "{\"action\": \"get-logins\"}") << ErrorEmptyMessage;
        // The size is given explicitly because the bytes include a zero, at which a plain string
        // would end.
        QTest::newRow("length cut short") << QByteArray("\x10\x00", 2) << ErrorEmptyMessage;
    }
    void endsOnALengthItCannotFollow()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        m_server->listen(m_path);
        Proxy proxy(m_runtime->path());
        proxy.sendRaw(bytes);
        // For the cut rows this is what reveals the fault: until the input ends, the missing bytes
        // could still come.
        proxy.closeInput();
        QCOMPARE(errorCode(proxy.answer()), QString::number(code));
        // The browser gets a framed error first, and then the exit status tells this end from an
        // orderly one.
        QCOMPARE(proxy.exitStatus(), ProxyExitBroken);
        QCOMPARE(m_handled, 0);
    }

    void refusesAnAnswerAboveOneMegabyte()
    {
        // Not our server, which never sends one: a program at the socket that does.
        prepareSocketFolder(m_folder);
        QLocalServer raw;
        raw.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(raw.listen(m_path));
        Proxy proxy(m_runtime->path());
        QVERIFY(QTest::qWaitFor([&]() { return raw.hasPendingConnections(); }, 10000));
        QLocalSocket* socket = raw.nextPendingConnection();
        // Just 64 bytes follow the length, so the proxy has to refuse without collecting the
        // announced megabyte.
        socket->write(rawFrame(quint32(MaxFrameBytes + 1), QByteArray(64, 'x')));
        socket->flush();
        QCOMPARE(errorCode(proxy.answer()), QString::number(ErrorUnknown));
        QCOMPARE(proxy.exitStatus(), ProxyExitBroken);
    }

    // Random bytes, and good messages with bytes changed, cut or added, all in one stream: every frame gets exactly
    // one answer, and only whole JSON objects reach Lockette, in their order.
    void survivesRandomFrames()
    {
        m_server->listen(m_path);
        Proxy proxy(m_runtime->path());
        // A fixed seed makes every run produce the same stream; the failure message prints it
        // along with the count of answers.
        const quint32 seed = 20261216;
        QRandomGenerator random(seed);
        QByteArray stream;
        QList<int> relayed;
        int refused = 0;
        const int rounds = 400;
        for (int round = 0; round < rounds; ++round) {
            // The round serves as the message's number, so the order of the echoes can be checked
            // at the end.
            const QByteArray good =
                QJsonDocument(request(QStringLiteral("get-logins"), round)).toJson(QJsonDocument::Compact);
            QByteArray payload;
            switch (random.bounded(4)) {
            case 0: // random bytes
                // A size from 0 to 299, so an empty payload is possible too.
                payload.resize(random.bounded(300));
                for (char& byte : payload)
                    byte = char(random.bounded(256));
                break;
            case 1: // a good message with some bytes changed
                payload = good;
                // Makes one to three changes, as the upper bound is excluded. They may hit the
                // same place twice or put back the same byte.
                for (int changes = random.bounded(1, 4); changes > 0; --changes)
                    payload[random.bounded(int(payload.size()))] = char(random.bounded(256));
                break;
            case 2: // cut
                // The cut leaves at least the closing brace off, so what remains is not a whole
                // object.
                payload = good.first(random.bounded(int(good.size())));
                break;
            default: // whole, sometimes with something after it
                // Adds up to two copies of one random byte. A space or a line break leaves the
                // JSON valid, while a letter does not.
                payload = good + QByteArray(random.bounded(3), char(random.bounded(256)));
                break;
            }
            // The expected result has to be computed, because a changed message may still be
            // valid: a digit replaced by another digit turns number 12 into 17, and the echo must
            // then say 17.
            const std::optional<QJsonObject> message = parseMessage(payload);
            if (message)
                relayed.append(message->value(QLatin1String("number")).toInt());
            else
                ++refused;
            stream += rawFrame(quint32(payload.size()), payload);
        }
        // All 400 frames go in at once. The waits in answer() then feed the input and drain the
        // output in turn.
        proxy.sendRaw(stream);
        QList<int> echoed;
        int errors = 0;
        for (int answers = 0; answers < rounds; ++answers) {
            const QJsonObject answer = proxy.answer();
            // An empty object means that no answer came in time or that the frame was not a JSON
            // object, and the test stops at the first one.
            QVERIFY2(!answer.isEmpty(),
                     qPrintable(QStringLiteral("%1 answers of %2, seed %3").arg(answers).arg(rounds).arg(seed)));
            // An error may overtake the echo of an earlier frame, since an echo has to travel to
            // the server and back. The answers are therefore sorted into two groups: the echoes
            // keep their order, the errors are just counted.
            if (answer.value(QLatin1String("echo")).toBool())
                echoed.append(answer.value(QLatin1String("number")).toInt());
            else if (errorCode(answer) == QString::number(ErrorEmptyMessage))
                ++errors;
        }
        QCOMPARE(echoed, relayed);
        QCOMPARE(errors, refused);
        // The handler ran once for each valid message, so nothing was relayed twice and no refused
        // payload got through.
        QCOMPARE(m_handled, int(relayed.size()));
        QVERIFY(proxy.running());
        proxy.closeInput();
        QCOMPARE(proxy.exitStatus(), ProxyExitOk);
    }

private:
    std::unique_ptr<QTemporaryDir> m_runtime;
    // Declared after m_runtime and so destroyed before it, while the socket's folder is still
    // there.
    std::unique_ptr<BrowserSocketServer> m_server;
    QString m_folder;
    QString m_path;
    // Counts the calls of the server's handler and starts again from 0 in init(). Tests use it to
    // show that a refused message did not get that far.
    int m_handled = 0;
};

QTEST_GUILESS_MAIN(TestLocketteProxy)
#include "tst_lockette_proxy.moc"
