#include "browser/proxyrelay.h"

#include "browser/browsersocket.h"
#include "common/apperror.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace browser {

namespace {

constexpr std::size_t ReadChunk = 64 * 1024;

void complain(const QString& text)
{
    // The browser keeps the host's standard error in its own log.
    const QByteArray bytes = QStringLiteral("lockette-proxy: %1\n").arg(text).toUtf8();
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, bytes.constData(), std::size_t(bytes.size()));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0) {
        const ssize_t written = ::send(fd, data, left, MSG_NOSIGNAL);
        if (written < 0 && errno == ENOTSOCK) {
            const ssize_t plain = ::write(fd, data, left);
            if (plain < 0 && errno == EINTR)
                continue;
            if (plain <= 0)
                return false;
            data += plain;
            left -= std::size_t(plain);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= std::size_t(written);
    }
    return true;
}

// Bytes read, 0 at the end, -1 on a failure.
ssize_t readSome(int fd, std::array<char, ReadChunk>& buffer)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        return got;
    }
}

// Lockette's socket, connected, or -1 when Lockette does not answer there (the reason in `why`).
int connectToLockette(const QString& path, QString& why)
{
    if (!QFileInfo::exists(path)) {
        why = QStringLiteral("Lockette is not running: there is no socket at %1.").arg(path);
        return -1;
    }
    try {
        checkSocketFolder(QFileInfo(path).absolutePath());
        checkSocketFile(path);
    } catch (const AppError& e) {
        why = e.message();
        return -1;
    }
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(name.size()) >= sizeof(address.sun_path)) {
        why = QStringLiteral("The socket path %1 is too long.").arg(path);
        return -1;
    }
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        why = QStringLiteral("Lockette does not answer at %1: %2")
                  .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return -1;
    }
    // The program at the other end must be this user's too, whoever made the file.
    ucred peer{};
    socklen_t peerSize = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::geteuid()) {
        why = QStringLiteral("The program at %1 belongs to another user.").arg(path);
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray errorFrame(const QJsonObject& request, int code, const QString& text)
{
    return frame(errorAnswer(request, code, text));
}

// Reads the browser's frames; each good message goes to `relay`. Answers the exit status once the input ends, the
// stream breaks, or `relay` answers false.
template <class Relay> int readBrowser(FrameReader& reader, int output, Relay&& relay, bool& ended)
{
    QByteArray payload;
    for (;;) {
        switch (reader.next(payload)) {
        case FrameReader::Status::NeedMore:
            return ProxyExitOk;
        case FrameReader::Status::TooLarge:
            writeAll(output, errorFrame({}, ErrorUnknown, QStringLiteral("The message is larger than 1 MB.")));
            ended = true;
            return ProxyExitBroken;
        case FrameReader::Status::Frame:
            break;
        }
        const std::optional<QJsonObject> message = parseMessage(payload);
        if (!message) {
            if (!writeAll(output,
                          errorFrame({}, ErrorEmptyMessage, QStringLiteral("The message is empty or not JSON.")))) {
                ended = true;
                return ProxyExitBroken;
            }
            continue;
        }
        if (!relay(*message, payload)) {
            ended = true;
            return ProxyExitOk;
        }
    }
}

// The browser's input has ended. A frame cut short there had a length its bytes did not fill.
int inputEnded(const FrameReader& reader, int output)
{
    if (!reader.hasPartialFrame())
        return ProxyExitOk;
    writeAll(output, errorFrame({}, ErrorEmptyMessage, QStringLiteral("The message ends before its length.")));
    return ProxyExitBroken;
}

} // namespace

int runProxy(int browserInput, int browserOutput, const QString& socket)
{
    QString why;
    const int lockette = connectToLockette(socket, why);
    FrameReader fromBrowser;
    std::array<char, ReadChunk> buffer{};
    bool ended = false;

    if (lockette < 0) {
        complain(why);
        // The extension waits for an answer to its first request; it is told Lockette is not there, and the
        // browser starts the proxy again when the extension reconnects.
        const auto notConnected = [browserOutput](const QJsonObject& request, const QByteArray&) {
            writeAll(browserOutput, errorFrame(request, ErrorNotConnected, QStringLiteral("Lockette is not running.")));
            return false;
        };
        for (;;) {
            const ssize_t got = readSome(browserInput, buffer);
            if (got <= 0)
                return inputEnded(fromBrowser, browserOutput);
            fromBrowser.append(QByteArrayView(buffer.data(), got));
            const int status = readBrowser(fromBrowser, browserOutput, notConnected, ended);
            if (ended)
                return status;
        }
    }

    FrameReader fromLockette;
    int status = ProxyExitOk;
    // A write that fails means Lockette went away: the relay ends as when it closes the connection.
    const auto toLockette = [lockette](const QJsonObject&, const QByteArray& payload) {
        return writeAll(lockette, frame(payload));
    };
    while (!ended) {
        std::array<pollfd, 2> waiting{{{browserInput, POLLIN, 0}, {lockette, POLLIN, 0}}};
        if (::poll(waiting.data(), waiting.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            status = ProxyExitBroken;
            break;
        }
        if (waiting[0].revents != 0) {
            const ssize_t got = readSome(browserInput, buffer);
            if (got <= 0) {
                status = inputEnded(fromBrowser, browserOutput); // the browser let the proxy go
                break;
            }
            fromBrowser.append(QByteArrayView(buffer.data(), got));
            status = readBrowser(fromBrowser, browserOutput, toLockette, ended);
            if (ended)
                break;
        }
        if (waiting[1].revents != 0) {
            const ssize_t got = readSome(lockette, buffer);
            if (got <= 0)
                break; // Lockette ended or closed this connection
            fromLockette.append(QByteArrayView(buffer.data(), got));
            QByteArray payload;
            for (;;) {
                const FrameReader::Status next = fromLockette.next(payload);
                if (next == FrameReader::Status::NeedMore)
                    break;
                if (next == FrameReader::Status::TooLarge) {
                    writeAll(browserOutput,
                             errorFrame({}, ErrorUnknown, QStringLiteral("Lockette's answer is larger than 1 MB.")));
                    status = ProxyExitBroken;
                    ended = true;
                    break;
                }
                if (!writeAll(browserOutput, frame(payload))) {
                    ended = true;
                    break;
                }
            }
        }
    }
    ::close(lockette);
    return status;
}

} // namespace browser
