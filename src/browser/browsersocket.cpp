/*
 * Names and checks the socket's place on disk, and converts messages to and from length-prefixed
 * frames. A sender calls frame(); a receiver hands whatever bytes arrived to
 * FrameReader::append(), calls next() until it stops answering Frame, and passes each payload to
 * parseMessage(). The folder and socket checks share lstatOrThrow() and checkOwnerOnly(), so a
 * failed check surfaces as an AppError naming the path.
 */
#include "browser/browsersocket.h"

#include "common/apperror.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace browser {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct stat lstatOrThrow(const QString& path)
{
    struct stat info = {};
    // lstat() does not follow links, so a link reaches the callers' S_ISDIR and S_ISSOCK tests as
    // a link and is refused even when its target would pass.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        // Saved first, since building the message may itself change errno.
        const int error = errno;
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), systemReason(error)));
    }
    return info;
}

// A place anyone else may write to or own is a place where another user could stand in for Lockette.
void checkOwnerOnly(const QString& path, const struct stat& info, const QString& what)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (info.st_uid != ::geteuid())
        throw AppError(QStringLiteral("%1 %2 belongs to another user.").arg(what, shown));
    // Rights 0755 leave 055 under this mask and are refused, shown as 755; 0700 leaves 0 and
    // passes.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw AppError(QStringLiteral("%1 %2 is open to other users (rights %3); it must be the owner's alone.")
                           .arg(what, shown, QString::number(info.st_mode & 07777, 8)));
}

} // namespace

QString socketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative value is treated as unset: it would lead to different folders depending on each
    // process's working directory.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir::cleanPath(runtime + QStringLiteral("/lockette"));
    return QDir::cleanPath(QDir::tempPath() + QStringLiteral("/lockette-%1").arg(::geteuid()));
}

QString socketPath()
{
    return socketFolder() + QStringLiteral("/browser.sock");
}

void checkSocketFolder(const QString& folder)
{
    const struct stat info = lstatOrThrow(folder);
    if (!S_ISDIR(info.st_mode))
        throw AppError(QStringLiteral("The socket folder %1 is not a folder.").arg(QDir::toNativeSeparators(folder)));
    checkOwnerOnly(folder, info, QStringLiteral("The socket folder"));
}

void prepareSocketFolder(const QString& folder)
{
    // Only the last folder of the path is made, so a missing parent is an error. EEXIST does not
    // tell what holds the name; checkSocketFolder() below settles that.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        throw AppError(QStringLiteral("Cannot create the socket folder %1: %2")
                           .arg(QDir::toNativeSeparators(folder), systemReason(error)));
    }
    checkSocketFolder(folder);
}

void checkSocketFile(const QString& path)
{
    const struct stat info = lstatOrThrow(path);
    if (!S_ISSOCK(info.st_mode))
        throw AppError(QStringLiteral("%1 is not a socket.").arg(QDir::toNativeSeparators(path)));
    checkOwnerOnly(path, info, QStringLiteral("The socket"));
}

QByteArray frame(QByteArrayView payload)
{
    Q_ASSERT(payload.size() <= MaxFrameBytes);
    const quint32 length = quint32(payload.size());
    QByteArray bytes;
    bytes.reserve(FrameLengthBytes + payload.size());
    // The length goes out as it lies in memory: on a little-endian machine a 5-byte payload
    // becomes 05 00 00 00 and its five bytes, nine in all.
    bytes.append(reinterpret_cast<const char*>(&length), FrameLengthBytes);
    bytes.append(payload);
    return bytes;
}

QByteArray frame(const QJsonObject& message)
{
    return frame(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void FrameReader::append(QByteArrayView bytes)
{
    if (m_broken)
        return;
    // What was read before is dropped once it is a good part of the buffer, so a long session stays small.
    if (m_offset > 0 && m_offset >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(bytes);
}

FrameReader::Status FrameReader::next(QByteArray& payload)
{
    if (m_broken)
        return Status::TooLarge;
    const qsizetype available = m_buffer.size() - m_offset;
    if (available < FrameLengthBytes)
        return Status::NeedMore;
    quint32 length = 0;
    std::memcpy(&length, m_buffer.constData() + m_offset, FrameLengthBytes);
    // Tested before the payload has arrived, so an oversized length is refused without buffering
    // up to it.
    if (length > quint32(MaxFrameBytes)) {
        m_broken = true;
        m_buffer.clear();
        m_offset = 0;
        return Status::TooLarge;
    }
    // Nothing is consumed here, so the next call reads the same length again. With 10 bytes
    // available and a length of 8, only 6 payload bytes are there.
    if (available - FrameLengthBytes < qsizetype(length))
        return Status::NeedMore;
    payload = m_buffer.mid(m_offset + FrameLengthBytes, qsizetype(length));
    m_offset += FrameLengthBytes + qsizetype(length);
    return Status::Frame;
}

std::optional<QJsonObject> parseMessage(QByteArrayView payload)
{
    if (payload.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QJsonObject errorAnswer(const QJsonObject& request, int code, const QString& text)
{
    QJsonObject answer;
    const QJsonValue action = request.value(QLatin1String("action"));
    // The action is always sent, empty when the request has none or it is not a string; requestID
    // keeps its JSON type and is left out when absent.
    answer.insert(QStringLiteral("action"), action.isString() ? action.toString() : QString());
    const QJsonValue requestId = request.value(QLatin1String("requestID"));
    if (!requestId.isUndefined())
        answer.insert(QStringLiteral("requestID"), requestId);
    answer.insert(QStringLiteral("errorCode"), QString::number(code));
    answer.insert(QStringLiteral("error"), text);
    return answer;
}

} // namespace browser
