#pragma once

// Lockette's side of the browsers' socket: it listens at socketPath(), reads each connection's frames and hands
// every message to a handler, which answers at once or later through send(). A connection is one browser's
// lockette-proxy; its id stays unique for the server's life.

#include "browser/browsersocket.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace browser {

class BrowserSocketServer : public QObject
{
    Q_OBJECT

public:
    using ConnectionId = quint64;
    // The answer to one message, or nothing when it comes later (or never). An exception it throws is answered
    // with an error to that message; it goes no further.
    using Handler = std::function<std::optional<QJsonObject>(ConnectionId, const QJsonObject& message)>;

    explicit BrowserSocketServer(Handler handler, QObject* parent = nullptr);
    ~BrowserSocketServer() override;

    // Starts listening at `path` (in a folder made or checked as prepareSocketFolder() does). A socket left behind
    // by a Lockette that ended is replaced; one that still answers, or anything else at that path, is not.
    // Throws AppError.
    void listen(const QString& path = socketPath());
    // Stops listening, closes every connection and removes the socket.
    void close();
    bool isListening() const;
    QString path() const { return m_path; }

    // Sends `message` on one connection; false when that connection is gone. A message above MaxFrameBytes is
    // replaced by an error answer to it.
    bool send(ConnectionId connection, const QJsonObject& message);
    // Sends `message` on every connection (the vault locked or unlocked).
    void broadcast(const QJsonObject& message);
    QList<ConnectionId> connections() const { return m_connections.keys(); }

    // Told when a connection has closed, so whatever belongs to it can go.
    void setClosedHandler(std::function<void(ConnectionId)> closed) { m_closed = std::move(closed); }

private:
    struct Connection
    {
        QLocalSocket* socket = nullptr;
        FrameReader reader;
    };

    void accept();
    void read(ConnectionId id);
    void drop(ConnectionId id);

    Handler m_handler;
    std::function<void(ConnectionId)> m_closed;
    QLocalServer* m_server = nullptr;
    QString m_path;
    QHash<ConnectionId, Connection> m_connections;
    ConnectionId m_nextId = 1;
};

} // namespace browser
