// The socket Lockette listens on for the browsers: its folder and rights, its frames, and a server whose handler
// echoes, as the protocol's host will answer.
#include "browser/browsersocket.h"
#include "browser/browsersocketserver.h"
#include "common/apperror.h"
#include "common/coretestsupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSignalSpy>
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

// The length is passed apart from the payload so that a test can announce more bytes than it
// sends. The four bytes are copied from memory in the machine's own byte order, so on a
// little-endian machine a length of 5 becomes 05 00 00 00.
QByteArray rawFrame(quint32 length, const QByteArray& payload)
{
    QByteArray bytes(reinterpret_cast<const char*>(&length), 4);
    return bytes + payload;
}

// A browser's proxy as the server sees it: a socket that sends frames and collects the answers.
class Client
{
public:
    // A failed QVERIFY here records the failure but returns from this constructor alone, so the
    // calling test runs on with an unconnected socket.
    explicit Client(const QString& path)
    {
        m_socket.connectToServer(path);
        QVERIFY(m_socket.waitForConnected(5000));
    }

    void sendRaw(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        // Hands the bytes to the system now, without waiting for the event loop to run.
        m_socket.flush();
    }
    void send(const QJsonObject& message) { sendRaw(frame(message)); }

    // The next answer, waiting for it with the event loop running; an empty object when none came.
    QJsonObject answer()
    {
        QByteArray payload;
        // The server runs in this same thread, so a blocking read would keep it from ever
        // answering. qWaitFor keeps processing events, and each round tries again to take a frame.
        if (!QTest::qWaitFor([&]() { return take(payload); }, 5000))
            return {};
        return parseMessage(payload).value_or(QJsonObject{});
    }
    // Looks without waiting. Taking a frame removes it from the reader, so a frame found here is
    // put into m_pending, where the next answer() picks it up.
    bool hasAnswer()
    {
        QByteArray payload;
        return take(payload) ? (m_pending.append(payload), true) : false;
    }
    QLocalSocket& socket() { return m_socket; }

private:
    // Frames set aside by hasAnswer() go first, then those in the reader. One read may bring
    // several answers at once; the reader keeps the rest, and each later call hands out one more.
    bool take(QByteArray& payload)
    {
        if (!m_pending.isEmpty()) {
            payload = m_pending.takeFirst();
            return true;
        }
        m_reader.append(m_socket.readAll());
        return m_reader.next(payload) == FrameReader::Status::Frame;
    }

    QLocalSocket m_socket;
    FrameReader m_reader;
    // Payloads that hasAnswer() has already taken out of m_reader but no test has consumed yet.
    QList<QByteArray> m_pending;
};

// Returns the message with the id of the connection it came in on, so a test can see which
// connection the server took it from.
QJsonObject echo(BrowserSocketServer::ConnectionId id, const QJsonObject& message)
{
    QJsonObject answer = message;
    answer.insert(QStringLiteral("connection"), QString::number(id));
    return answer;
}

QJsonObject request(const QString& action, int number = 0)
{
    return QJsonObject{{QStringLiteral("action"), action}, {QStringLiteral("number"), number}};
}

// Binds a socket file but never listens on it. Closing the descriptor does not remove the file, so
// the path stays in place while a connection to it is refused.
void makeStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    // Zeroed first, because the copy below brings no terminator: the zero bytes after the path end
    // it. This needs a path shorter than sun_path.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::chmod(name.constData(), 0600);
    ::close(fd); // a program that ended without removing its socket
}

} // namespace

class TestBrowserSocket : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row. The new folder replaces the former one,
    // which is deleted with its content, so no socket passes from one test to the next. The
    // lockette subfolder is not made here: some tests leave that to listen(), others put something
    // in its place first.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->path() + QStringLiteral("/lockette/browser.sock");
    }

    void socketLivesInTheRuntimeFolder()
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", "/run/user/1234");
        QCOMPARE(socketPath(), QStringLiteral("/run/user/1234/lockette/browser.sock"));
        // Without the variable the path falls back to the temporary folder with the user's id in
        // the name. With /tmp and user 1000 that is /tmp/lockette-1000/browser.sock, so two users
        // do not share a folder.
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(socketPath(), QDir::tempPath() + QStringLiteral("/lockette-%1/browser.sock").arg(::geteuid()));
        qputenv("XDG_RUNTIME_DIR", saved);
    }

    // The limit itself is still accepted and one byte more is not. The largest length, 0xffffffff,
    // would be -1 if it were read as a signed 32-bit number, and a signed comparison would then
    // let it pass.
    void readerTakesFramesUpToOneMegabyte_data()
    {
        QTest::addColumn<quint32>("length");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << quint32(0) << true;
        QTest::newRow("1 MB") << quint32(MaxFrameBytes) << true;
        QTest::newRow("1 MB and a byte") << quint32(MaxFrameBytes + 1) << false;
        QTest::newRow("largest length") << quint32(0xffffffff) << false;
    }
    void readerTakesFramesUpToOneMegabyte()
    {
        QFETCH(quint32, length);
        QFETCH(bool, accepted);
        FrameReader reader;
        QByteArray payload;
        // A refused row gets just 8 bytes of payload, 12 with the length. The reader therefore has
        // to refuse on the length alone, without waiting for a payload that is not there.
        const QByteArray whole = rawFrame(length, QByteArray(accepted ? qsizetype(length) : 8, 'x'));
        // Bytes come in pieces: nothing before the frame is whole.
        reader.append(QByteArrayView(whole).first(3));
        // Three bytes do not even complete the four-byte length.
        QCOMPARE(reader.next(payload), FrameReader::Status::NeedMore);
        reader.append(QByteArrayView(whole).sliced(3));
        if (!accepted) {
            QCOMPARE(reader.next(payload), FrameReader::Status::TooLarge);
            // The stream is broken for good: nothing after it is taken for a frame.
            reader.append(frame(request(QStringLiteral("later"))));
            QCOMPARE(reader.next(payload), FrameReader::Status::TooLarge);
            return;
        }
        // In the empty row this is a whole frame with a payload of size 0, which has to be told
        // apart from NeedMore.
        QCOMPARE(reader.next(payload), FrameReader::Status::Frame);
        QCOMPARE(payload.size(), qsizetype(length));
        // The frame was consumed completely: it is not handed out twice, and no byte of it stays
        // behind as the start of another.
        QCOMPARE(reader.next(payload), FrameReader::Status::NeedMore);
        QVERIFY(!reader.hasPartialFrame());
    }

    void createsTheFolderAndSocketForTheOwnerOnly()
    {
        // With a umask of 0 the system takes no permission bits away, so the 0700 and 0600 below
        // must come from the server's own code and not from the user's settings.
        Umask open(0);
        BrowserSocketServer server(echo);
        server.listen(m_path);
        QVERIFY(server.isListening());
        QCOMPARE(fileMode(QFileInfo(m_path).absolutePath()), 0700);
        QCOMPARE(fileMode(m_path), 0600);
        // Closing also removes the socket file, so the next start finds a free path.
        server.close();
        QVERIFY(!QFileInfo::exists(m_path));
    }

    // The first two rows each give others a different right: 0750 lets the group read and enter,
    // 0701 lets everybody else just enter. The third has the right mode, 0700, and the wrong
    // owner, so the owner is tested apart from the mode.
    void refusesAFolderOthersCanReachOrOwn_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");
        QTest::newRow("group may read") << 0750 << false;
        QTest::newRow("others may enter") << 0701 << false;
        QTest::newRow("another user's") << 0700 << true;
    }
    void refusesAFolderOthersCanReachOrOwn()
    {
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        const QString folder = QFileInfo(m_path).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        // Set explicitly, because the mode mkpath() gives depends on the umask.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
        if (otherOwner) {
            if (::geteuid() != 0)
                QSKIP("Giving the folder to another user needs root.");
            // Root can use the folder whoever owns it, so the refusal that follows has to come
            // from a check of the owner, not from a failed access.
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        }
        BrowserSocketServer server(echo);
        QVERIFY_THROWS_EXCEPTION(AppError, server.listen(m_path));
        QVERIFY(!server.isListening());
        // The refusal comes before a socket is left in the folder.
        QVERIFY(!QFileInfo::exists(m_path));
    }

    void refusesAFolderThatIsALink()
    {
        const QString real = m_dir->path() + QStringLiteral("/real");
        QVERIFY(QDir().mkpath(real));
        // The link leads to a folder that exists, so following it would succeed; listen() must
        // look at the link itself.
        QVERIFY(QFile::link(real, QFileInfo(m_path).absolutePath()));
        BrowserSocketServer server(echo);
        QVERIFY_THROWS_EXCEPTION(AppError, server.listen(m_path));
    }

    void keepsAFileThatIsNoSocket()
    {
        // The folder is prepared as the server wants it, which leaves the file at the socket's
        // path as the reason to refuse.
        prepareSocketFolder(QFileInfo(m_path).absolutePath());
        writeFileBytes(m_path, "someone's notes");
        BrowserSocketServer server(echo);
        QVERIFY_THROWS_EXCEPTION(AppError, server.listen(m_path));
        // The same bytes are still there, so the file was neither removed nor overwritten on the
        // way to the error.
        QCOMPARE(fileBytes(m_path), QByteArray("someone's notes"));
    }

    // Covers both outcomes for a path that is already taken. A socket nobody listens on is
    // replaced, and the ping shows that the path now leads to the first server. A socket in use
    // makes the second server fail.
    void replacesASocketLeftBehindButNotOneThatAnswers()
    {
        prepareSocketFolder(QFileInfo(m_path).absolutePath());
        makeStaleSocket(m_path);
        BrowserSocketServer first(echo);
        first.listen(m_path);
        Client client(m_path);
        client.send(request(QStringLiteral("ping")));
        QCOMPARE(client.answer().value(QLatin1String("action")).toString(), QStringLiteral("ping"));

        BrowserSocketServer second(echo);
        QVERIFY_THROWS_EXCEPTION(AppError, second.listen(m_path));
        // The failed attempt must leave the running server as it was: still listening, and still
        // answering the client that connected earlier.
        QVERIFY(first.isListening());
        client.send(request(QStringLiteral("still there")));
        QCOMPARE(client.answer().value(QLatin1String("action")).toString(), QStringLiteral("still there"));
    }

    void echoesEveryMessageOnItsOwnConnection()
    {
        BrowserSocketServer server(echo);
        server.listen(m_path);
        Client one(m_path);
        Client two(m_path);
        // Three messages in one write on one connection, one cut into single bytes on the other.
        one.sendRaw(frame(request(QStringLiteral("a"), 1)) + frame(request(QStringLiteral("a"), 2)) +
                    frame(request(QStringLiteral("a"), 3)));
        const QByteArray pieces = frame(request(QStringLiteral("b"), 4));
        for (char byte : pieces) {
            two.sendRaw(QByteArray(1, byte));
            // Lets the server read what has arrived so far, so it has to put the frame together
            // over many reads, starting with a length of which it has one byte.
            QCoreApplication::processEvents();
        }
        QString oneId;
        // The answers must come in the order of the messages, 1, 2, 3, although all three arrived
        // in one write.
        for (int number = 1; number <= 3; ++number) {
            const QJsonObject answer = one.answer();
            QCOMPARE(answer.value(QLatin1String("number")).toInt(), number);
            oneId = answer.value(QLatin1String("connection")).toString();
        }
        const QJsonObject answer = two.answer();
        QCOMPARE(answer.value(QLatin1String("action")).toString(), QStringLiteral("b"));
        // Different ids show that the pieces on one connection were not mixed with the frames on
        // the other.
        QVERIFY(answer.value(QLatin1String("connection")).toString() != oneId);
        QCOMPARE(server.connections().size(), 2);
    }

    // Each payload is sent with its correct length, so the framing is sound and the content is at
    // fault. The array and the string are valid JSON but not objects, and the empty row is a whole
    // frame with nothing to parse.
    void answersABadMessageAndKeepsTheConnection_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("hello");
        QTest::newRow("cut JSON") << QByteArray("{\"action\":\"get-logins\"");
        QTest::newRow("an array") << QByteArray("[1,2]");
        QTest::newRow("a string") << QByteArray("\"action\"");
        QTest::newRow("not UTF-8") << QByteArray("{\"action\":\"\xff\xfe\"}");
    }
    void answersABadMessageAndKeepsTheConnection()
    {
        QFETCH(QByteArray, payload);
        // Declared before the server, whose handler holds a reference to it, so it is destroyed
        // after the server.
        int handled = 0;
        BrowserSocketServer server([&handled](auto id, const QJsonObject& message) {
            ++handled;
            return echo(id, message);
        });
        server.listen(m_path);
        Client client(m_path);
        client.sendRaw(rawFrame(quint32(payload.size()), payload));
        const QJsonObject refused = client.answer();
        // Error codes travel as text in the JSON, hence the comparison with QString::number().
        QCOMPARE(refused.value(QLatin1String("errorCode")).toString(), QString::number(ErrorEmptyMessage));
        // The refusal happened before the handler, which gets parsed objects and no raw payloads.
        QCOMPARE(handled, 0);
        client.send(request(QStringLiteral("after")));
        QCOMPARE(client.answer().value(QLatin1String("action")).toString(), QStringLiteral("after"));
    }

    void closesAConnectionWhoseLengthIsTooLarge()
    {
        int handled = 0;
        BrowserSocketServer server([&handled](auto id, const QJsonObject& message) {
            ++handled;
            return echo(id, message);
        });
        server.listen(m_path);
        Client client(m_path);
        // The length is one byte above the limit and just 100 bytes follow, so the server has to
        // answer without waiting for the rest.
        client.sendRaw(rawFrame(quint32(MaxFrameBytes + 1), QByteArray(100, '{')));
        QCOMPARE(client.answer().value(QLatin1String("errorCode")).toString(), QString::number(ErrorUnknown));
        // Once a length is refused there is no telling where the next frame starts, so the
        // connection ends. The client has its error by then: the answer was read before the
        // closing is checked.
        QTRY_COMPARE(client.socket().state(), QLocalSocket::UnconnectedState);
        QCOMPARE(handled, 0);
        QTRY_VERIFY(server.connections().isEmpty());
    }

    void answersLaterAndTellsEveryConnection()
    {
        // Both lists outlive the server because they are declared before it; its handlers write to
        // them by reference.
        QList<BrowserSocketServer::ConnectionId> asked;
        QList<BrowserSocketServer::ConnectionId> closed;
        // Returning nullopt sends nothing for now. The handler keeps the connection's id, and the
        // answer goes out later through send() with that id.
        BrowserSocketServer server([&asked](auto id, const QJsonObject&) -> std::optional<QJsonObject> {
            asked.append(id);
            return std::nullopt; // a question for the user first
        });
        server.setClosedHandler([&closed](auto id) { closed.append(id); });
        server.listen(m_path);
        auto one = std::make_unique<Client>(m_path);
        Client two(m_path);
        one->send(request(QStringLiteral("associate")));
        QTRY_COMPARE(asked.size(), 1);
        QVERIFY(!one->hasAnswer());
        // The number 7 differs from the request's 0, so the client's answer can be told from an
        // echo of its own message.
        QVERIFY(server.send(asked.first(), request(QStringLiteral("associate"), 7)));
        QCOMPARE(one->answer().value(QLatin1String("number")).toInt(), 7);

        server.broadcast(request(QStringLiteral("database-locked")));
        QCOMPARE(one->answer().value(QLatin1String("action")).toString(), QStringLiteral("database-locked"));
        // This client has not sent anything, yet the broadcast reaches it too.
        QCOMPARE(two.answer().value(QLatin1String("action")).toString(), QStringLiteral("database-locked"));

        one.reset();
        // Destroying the client closes its socket. The closed handler must report that one id
        // exactly once, and from then on send() returns false for it.
        QTRY_COMPARE(closed, QList<BrowserSocketServer::ConnectionId>{asked.first()});
        QVERIFY(!server.send(asked.first(), request(QStringLiteral("too late"))));
    }

    void answersAFailureOfTheHandlerWithAnError()
    {
        // The return type is spelled out because a body that just throws gives the compiler
        // nothing to deduce it from. The server has to catch the exception itself: Qt's event loop
        // does not support exceptions passing through it.
        BrowserSocketServer server([](auto, const QJsonObject&) -> std::optional<QJsonObject> {
            throw AppError(QStringLiteral("The vault is busy."));
        });
        server.listen(m_path);
        Client client(m_path);
        QJsonObject message = request(QStringLiteral("get-logins"));
        message.insert(QStringLiteral("requestID"), QStringLiteral("r1"));
        client.send(message);
        const QJsonObject answer = client.answer();
        QCOMPARE(answer.value(QLatin1String("action")).toString(), QStringLiteral("get-logins"));
        // The action and the requestID are copied from the request into the error, so the caller
        // can still match the two.
        QCOMPARE(answer.value(QLatin1String("requestID")).toString(), QStringLiteral("r1"));
        QCOMPARE(answer.value(QLatin1String("errorCode")).toString(), QString::number(ErrorUnknown));
        QVERIFY(!answer.value(QLatin1String("error")).toString().isEmpty());
    }

    void sendsAnErrorInsteadOfAnAnswerAboveOneMegabyte()
    {
        BrowserSocketServer server([](auto, const QJsonObject& message) {
            QJsonObject answer = message;
            // Each p takes one byte in the JSON, so this value alone fills the limit; the quotes,
            // the keys and the other values push the answer over it.
            answer.insert(QStringLiteral("entries"), QString(MaxFrameBytes, QLatin1Char('p')));
            return answer;
        });
        server.listen(m_path);
        Client client(m_path);
        client.send(request(QStringLiteral("get-logins")));
        const QJsonObject answer = client.answer();
        QCOMPARE(answer.value(QLatin1String("action")).toString(), QStringLiteral("get-logins"));
        QCOMPARE(answer.value(QLatin1String("errorCode")).toString(), QString::number(ErrorUnknown));
        // The large answer is replaced as a whole by a small error, not cut to size.
        QVERIFY(!answer.contains(QLatin1String("entries")));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lies inside m_dir. init() just works out the path and creates nothing there.
    QString m_path;
};

QTEST_GUILESS_MAIN(TestBrowserSocket)
#include "tst_browsersocket.moc"
