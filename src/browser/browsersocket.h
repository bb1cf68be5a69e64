#pragma once

// Where the browsers' messages reach the running Lockette, and how they travel there. lockette-proxy, started
// by a browser, relays them to a Unix socket in the user's runtime folder; Lockette listens on it. On the socket
// as on the proxy's standard input and output a message is the browsers' native-messaging frame: a 4-byte length
// in the machine's byte order, then that many bytes of UTF-8 JSON, at most MaxFrameBytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace browser {

inline constexpr qsizetype FrameLengthBytes = 4;
inline constexpr qsizetype MaxFrameBytes = 1024 * 1024;

// The error codes of the extension that the relay itself answers with.
inline constexpr int ErrorUnknown = 0;
inline constexpr int ErrorNotConnected = 5;
inline constexpr int ErrorEmptyMessage = 13;

// $XDG_RUNTIME_DIR/lockette (without XDG_RUNTIME_DIR: lockette-<uid> in the temporary folder), and the socket in it.
QString socketFolder();
QString socketPath();

// The folder must be a real folder (no link) of this user with no rights for group or others; the socket a socket
// of this user with none either. Both throw AppError naming what is wrong. prepareSocketFolder() creates a
// missing folder 0700 first.
void checkSocketFolder(const QString& folder);
void prepareSocketFolder(const QString& folder);
void checkSocketFile(const QString& path);

// One frame around `payload`, which must not exceed MaxFrameBytes.
QByteArray frame(QByteArrayView payload);
QByteArray frame(const QJsonObject& message);

// Cuts a stream of bytes into frames. A length above MaxFrameBytes cannot be skipped safely: the stream is
// broken from there on, and the reader says so for good.
class FrameReader
{
public:
    enum class Status {
        Frame,    // `payload` holds the next frame's bytes
        NeedMore, // no whole frame yet
        TooLarge, // a length above MaxFrameBytes: nothing more can be read
    };

    void append(QByteArrayView bytes);
    Status next(QByteArray& payload);
    // Bytes of a frame not yet complete are waiting.
    bool hasPartialFrame() const { return m_buffer.size() > m_offset; }

private:
    QByteArray m_buffer;
    qsizetype m_offset = 0;
    bool m_broken = false;
};

// The JSON object a frame holds; nothing for an empty frame, bytes that are not UTF-8 JSON, or JSON that is
// not an object.
std::optional<QJsonObject> parseMessage(QByteArrayView payload);

// An error answer the extension can match to `request`: it carries the request's action and requestID (the
// extension pairs an answer without a nonce to its request by those two), the code as a string as KeePassXC
// sends it, and the text.
QJsonObject errorAnswer(const QJsonObject& request, int code, const QString& text);

} // namespace browser
