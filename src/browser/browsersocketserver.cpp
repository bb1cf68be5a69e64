/*
 * Accepts connections on a local socket, passes the JSON messages read from them to a handler and
 * writes the replies back. listen() readies the folder, clears a dead socket and connects
 * newConnection to accept(), which files each socket in m_connections under a new id. From then on
 * the sockets' signals carry only that id to read() and drop(), which look it up and do nothing
 * when it is gone. A connection leaves the table through drop(), whether the peer ended it or
 * close() did.
 */
#include "browser/browsersocketserver.h"

#include "common/apperror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <exception>
#include <sys/stat.h>

namespace browser {

namespace {

// How long a socket found at the path has to answer before it counts as left behind.
constexpr int StaleSocketWaitMs = 500;

bool answers(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool connected = probe.waitForConnected(StaleSocketWaitMs);
    probe.abort();
    return connected;
}

} // namespace

BrowserSocketServer::BrowserSocketServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
}

BrowserSocketServer::~BrowserSocketServer()
{
    // A closed handler, if set, still runs from here for each open connection, so what it uses
    // must outlive this object.
    close();
}

void BrowserSocketServer::listen(const QString& path)
{
    // Without this, a second call with the same path would find this very server answering and
    // throw.
    close();
    const QString shown = QDir::toNativeSeparators(path);
    prepareSocketFolder(QFileInfo(path).absolutePath());
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
        // Runs before the probe and the removal, so a link, a plain file or another user's socket
        // stays where it is.
        checkSocketFile(path);
        if (answers(path))
            throw AppError(QStringLiteral("Another Lockette already answers the browsers at %1.").arg(shown));
        if (!QLocalServer::removeServer(path))
            throw AppError(QStringLiteral("Cannot remove the old socket %1.").arg(shown));
    }
    // Held here until everything has succeeded, so a throw destroys it and leaves m_server null,
    // as close() set it.
    auto server = std::make_unique<QLocalServer>(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path))
        throw AppError(QStringLiteral("Cannot listen at %1: %2").arg(shown, server->errorString()));
    // The socket is the owner's alone whatever the umask was.
    if (::chmod(QFile::encodeName(path).constData(), 0600) != 0) {
        server->close();
        throw AppError(QStringLiteral("Cannot restrict the socket %1 to its owner.").arg(shown));
    }
    m_server = server.release();
    m_path = path;
    connect(m_server, &QLocalServer::newConnection, this, &BrowserSocketServer::accept);
}

void BrowserSocketServer::close()
{
    // Copied because drop() erases entries. Connections go before the server, which as their
    // sockets' parent would delete them.
    const QList<ConnectionId> ids = m_connections.keys();
    for (ConnectionId id : ids)
        drop(id);
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
        QFile::remove(m_path);
    }
    m_path.clear();
}

bool BrowserSocketServer::isListening() const
{
    return m_server && m_server->isListening();
}

void BrowserSocketServer::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Ids are not reused, so a late answer to a closed connection finds no entry instead of
        // reaching a newer one.
        const ConnectionId id = m_nextId++;
        m_connections.insert(id, Connection{socket, {}});
        connect(socket, &QLocalSocket::readyRead, this, [this, id]() { read(id); });
        connect(socket, &QLocalSocket::disconnected, this, [this, id]() { drop(id); });
        // Bytes may have come with the connection itself.
        if (socket->bytesAvailable() > 0)
            read(id);
    }
}

void BrowserSocketServer::read(ConnectionId id)
{
    auto found = m_connections.find(id);
    if (found == m_connections.end())
        return;
    QLocalSocket* socket = found->socket;
    found->reader.append(socket->readAll());
    for (;;) {
        // The handler may have closed this connection, or the whole server.
        found = m_connections.find(id);
        if (found == m_connections.end())
            return;
        QByteArray payload;
        const FrameReader::Status status = found->reader.next(payload);
        if (status == FrameReader::Status::NeedMore)
            return;
        if (status == FrameReader::Status::TooLarge) {
            send(id, errorAnswer({}, ErrorUnknown, QStringLiteral("The message is larger than 1 MB.")));
            // Unlike abort(), this lets the queued error go out first; the disconnected signal
            // then leads to drop().
            socket->disconnectFromServer();
            return;
        }
        const std::optional<QJsonObject> message = parseMessage(payload);
        if (!message) {
            send(id, errorAnswer({}, ErrorEmptyMessage, QStringLiteral("The message is empty or not JSON.")));
            continue;
        }
        std::optional<QJsonObject> reply;
        try {
            reply = m_handler(id, *message);
        } catch (const std::exception& e) {
            qWarning("The browser message could not be handled: %s", e.what());
            reply = errorAnswer(*message, ErrorUnknown, QStringLiteral("Lockette could not handle the message."));
        }
        if (reply)
            send(id, *reply);
    }
}

bool BrowserSocketServer::send(ConnectionId id, const QJsonObject& message)
{
    const auto found = m_connections.constFind(id);
    // A closing socket keeps its entry until disconnected arrives, so its state is tested too.
    // True means the bytes were handed to the socket, not that they arrived.
    if (found == m_connections.constEnd() || found->socket->state() != QLocalSocket::ConnectedState)
        return false;
    // Measured as serialized bytes: 1048576 pass, 1048577 are replaced by an error that copies
    // action and requestID from the message.
    QByteArray payload = QJsonDocument(message).toJson(QJsonDocument::Compact);
    // The browser closes a host that sends more than this.
    if (payload.size() > MaxFrameBytes)
        payload = QJsonDocument(errorAnswer(message, ErrorUnknown, QStringLiteral("The answer is larger than 1 MB.")))
                      .toJson(QJsonDocument::Compact);
    found->socket->write(frame(payload));
    return true;
}

void BrowserSocketServer::broadcast(const QJsonObject& message)
{
    const QList<ConnectionId> ids = m_connections.keys();
    for (ConnectionId id : ids)
        send(id, message);
}

void BrowserSocketServer::drop(ConnectionId id)
{
    const auto found = m_connections.find(id);
    if (found == m_connections.end())
        return;
    QLocalSocket* socket = found->socket;
    // Erased before the socket is touched, so a repeated call finds no entry and the closed
    // handler runs once per connection.
    m_connections.erase(found);
    socket->disconnect(this);
    socket->abort();
    // Deferred because drop() can run inside one of this socket's own signals.
    socket->deleteLater();
    if (!m_closed)
        return;
    try {
        m_closed(id);
    } catch (const std::exception& e) {
        qWarning("A closed browser connection could not be cleared: %s", e.what());
    }
}

} // namespace browser
