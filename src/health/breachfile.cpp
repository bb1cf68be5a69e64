#include "health/breachfile.h"

#include <sodium.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace health {

namespace {

constexpr int HashDigits = 40;
// A line is a hash, a colon, a count of at most 18 digits and a line end: anything longer is no line of the file.
constexpr qint64 MaxLineBytes = 64;
// Below this many bytes left between its bounds a look-up reads them whole and goes through them line by line.
constexpr qint64 ScanBytes = 4096;
// Lines spread evenly through the file whose order is checked at open.
constexpr int OrderSamples = 64;

bool isHashDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool isHash(const char* text, qint64 length)
{
    if (length != HashDigits)
        return false;
    for (qint64 i = 0; i < length; ++i) {
        if (!isHashDigit(text[i]))
            return false;
    }
    return true;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

BreachFile::BreachFile(const QString& path) : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    // Only a regular file is opened: opening a named pipe for reading would wait for a writer.
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            fail(QStringLiteral("it is not there."));
        fail(QStringLiteral("it cannot be read: %1.").arg(systemError(errno)));
    }
    if (S_ISDIR(info.st_mode))
        fail(QStringLiteral("it is a folder."));
    if (!S_ISREG(info.st_mode))
        fail(QStringLiteral("it is not a regular file."));
    // O_NONBLOCK: should the name have been replaced by a pipe meanwhile, the open does not wait either.
    m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        fail(QStringLiteral("it cannot be read: %1.").arg(systemError(errno)));
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        fail(QStringLiteral("it is not a regular file."));
    }
    m_size = qint64(info.st_size);
    try {
        if (m_size == 0)
            fail(QStringLiteral("it is empty."));
        checkOrderAtOpen();
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        throw;
    }
}

BreachFile::~BreachFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void BreachFile::fail(const QString& reason) const
{
    throw BreachFileError(
        QStringLiteral("The breach file %1 cannot be used: %2").arg(QDir::toNativeSeparators(m_path), reason));
}

void BreachFile::readAt(qint64 offset, char* buffer, qint64 length, qint64* got)
{
    *got = 0;
    while (*got < length) {
        const ssize_t n = ::pread(m_fd, buffer + *got, size_t(length - *got), off_t(offset + *got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("it cannot be read: %1.").arg(systemError(errno)));
        }
        if (n == 0)
            break;
        *got += n;
    }
}

BreachFile::Line BreachFile::parseLine(qint64 start, const char* text, qint64 length, bool ended)
{
    Line line;
    line.start = start;
    line.end = start + length + (ended ? 1 : 0);
    if (length > 0 && text[length - 1] == '\r')
        --length; // a Windows line end
    const qint64 digits = length - HashDigits - 1;
    bool ok = length > HashDigits + 1 && text[HashDigits] == ':' && digits <= 18 && isHash(text, HashDigits);
    qint64 count = 0;
    for (qint64 i = HashDigits + 1; ok && i < length; ++i) {
        const char c = text[i];
        ok = c >= '0' && c <= '9';
        count = count * 10 + (c - '0');
    }
    if (!ok) {
        if (!ended)
            fail(QStringLiteral("its last line is cut off."));
        fail(QStringLiteral("its line at byte %1 is not a Pwned Passwords line (a SHA-1 in 40 uppercase hexadecimal "
                            "digits, a colon and a count).")
                 .arg(start));
    }
    line.hash = QByteArray(text, HashDigits);
    line.count = count;
    return line;
}

std::optional<BreachFile::Line> BreachFile::lineFrom(qint64 offset)
{
    if (offset >= m_size)
        return std::nullopt;
    char buffer[2 * MaxLineBytes + 2];
    qint64 got = 0;
    qint64 start = offset;
    if (offset > 0) {
        // The line starts after the first line end at or after offset - 1.
        readAt(offset - 1, buffer, MaxLineBytes + 1, &got);
        const void* end = std::memchr(buffer, '\n', size_t(got));
        if (!end) {
            if (offset - 1 + got >= m_size)
                return std::nullopt; // within the last line, which has no line end
            fail(QStringLiteral("its line near byte %1 is too long for a Pwned Passwords line.").arg(offset));
        }
        start = offset - 1 + (static_cast<const char*>(end) - buffer) + 1;
        if (start >= m_size)
            return std::nullopt;
    }
    readAt(start, buffer, MaxLineBytes + 1, &got);
    const void* end = std::memchr(buffer, '\n', size_t(got));
    if (!end) {
        if (start + got < m_size)
            fail(QStringLiteral("its line at byte %1 is too long for a Pwned Passwords line.").arg(start));
        return parseLine(start, buffer, got, false);
    }
    return parseLine(start, buffer, static_cast<const char*>(end) - buffer, true);
}

void BreachFile::checkOrderAtOpen()
{
    QByteArray previous;
    qint64 previousStart = 0;
    const auto inOrder = [&](const Line& line) {
        if (line.start < previousStart)
            return; // the same line met again through a long stretch
        if (!previous.isEmpty() && line.hash < previous)
            fail(QStringLiteral("it is not ordered by hash (the line at byte %1 is out of order).").arg(line.start));
        previous = line.hash;
        previousStart = line.start;
    };
    for (int i = 0; i < OrderSamples; ++i) {
        if (const std::optional<Line> line = lineFrom(m_size / OrderSamples * i))
            inOrder(*line);
    }
    // The last line, whatever its end: a cut-off one is found here rather than by the look-up that meets it.
    char buffer[MaxLineBytes + 2];
    const qint64 from = std::max<qint64>(0, m_size - qint64(sizeof buffer));
    qint64 got = 0;
    readAt(from, buffer, m_size - from, &got);
    const bool ended = got > 0 && buffer[got - 1] == '\n';
    const qint64 textEnd = ended ? got - 1 : got;
    qint64 lineStart = textEnd;
    while (lineStart > 0 && buffer[lineStart - 1] != '\n')
        --lineStart;
    if (lineStart == 0 && from > 0)
        fail(QStringLiteral("its last line is too long for a Pwned Passwords line."));
    inOrder(parseLine(from + lineStart, buffer + lineStart, textEnd - lineStart, ended));
}

std::optional<qint64> BreachFile::count(const QByteArray& sha1Hex)
{
    if (!isHash(sha1Hex.constData(), sha1Hex.size()))
        throw AppError(QStringLiteral("A breach look-up needs a SHA-1 in 40 uppercase hexadecimal digits."));
    const auto outOfOrder = [this](const Line& line) {
        fail(QStringLiteral("it is not ordered by hash (the line at byte %1 is out of order).").arg(line.start));
    };
    // Every line that starts before lo has a smaller hash, every line that starts at or after hi a larger one;
    // the lines met there bound the hashes of every line between.
    qint64 lo = 0;
    qint64 hi = m_size;
    QByteArray loHash;
    QByteArray hiHash;
    while (hi - lo > ScanBytes) {
        const qint64 mid = lo + (hi - lo) / 2;
        const std::optional<Line> line = lineFrom(mid);
        if (!line || line->start >= hi) {
            hi = mid;
            continue;
        }
        if ((!loHash.isEmpty() && line->hash < loHash) || (!hiHash.isEmpty() && line->hash > hiHash))
            outOfOrder(*line);
        const int order = line->hash.compare(sha1Hex);
        if (order == 0)
            return line->count;
        if (order < 0) {
            // Past hi only when hi fell inside this line: nothing is left between them then.
            lo = std::min(line->end, hi);
            loHash = line->hash;
        } else {
            hi = line->start;
            hiHash = line->hash;
        }
    }
    // The few lines left, read at once; the last of them may reach past hi.
    QByteArray window(int(std::min(hi + MaxLineBytes + 1, m_size) - lo), Qt::Uninitialized);
    qint64 got = 0;
    readAt(lo, window.data(), window.size(), &got);
    qint64 at = 0;
    while (lo + at < hi && at < got) {
        const char* text = window.constData() + at;
        const void* end = std::memchr(text, '\n', size_t(got - at));
        const qint64 length = end ? static_cast<const char*>(end) - text : got - at;
        if (!end && lo + got < m_size)
            fail(QStringLiteral("its line at byte %1 is too long for a Pwned Passwords line.").arg(lo + at));
        const Line line = parseLine(lo + at, text, length, end != nullptr);
        if ((!loHash.isEmpty() && line.hash < loHash) || (!hiHash.isEmpty() && line.hash > hiHash))
            outOfOrder(line);
        const int order = line.hash.compare(sha1Hex);
        if (order == 0)
            return line.count;
        loHash = line.hash;
        at += length + 1;
    }
    return std::nullopt;
}

QByteArray BreachFile::sha1Hex(const QString& password)
{
    QByteArray bytes = password.toUtf8();
    const QByteArray hex = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toUpper();
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    return hex;
}

} // namespace health
