#pragma once

#include "common/apperror.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace health {

// A breach file that cannot be used: missing, not a regular file, unreadable, not in the Pwned Passwords
// format, cut off or out of order. The text names the file and the reason.
class BreachFileError : public AppError
{
public:
    using AppError::AppError;
};

// A Pwned Passwords file the user downloaded: one "HASH:COUNT" line per breached password, HASH the
// password's SHA-1 in 40 uppercase hexadecimal digits, the lines ordered by hash (Unix or Windows line
// ends). A look-up is a binary search on the file itself: it reads a few lines around the probes and
// holds nothing of the file in memory, so a 40 GB file answers as fast as a small one. The file is only
// read.
//
// Order is checked where the file is read: at open its first and last lines and lines spread evenly through
// it, and during every look-up each line it meets against the lines that bound the search. A file out of
// order is reported (BreachFileError) rather than answered wrongly wherever a look-up passes through the
// disorder.
class BreachFile
{
public:
    // Opens the file for reading. Anything but a regular file (a folder, a named pipe, a device) is refused
    // before it is opened, so a pipe never blocks the report. Throws BreachFileError.
    explicit BreachFile(const QString& path);
    ~BreachFile();
    BreachFile(const BreachFile&) = delete;
    BreachFile& operator=(const BreachFile&) = delete;

    // How often the password with this SHA-1 (40 uppercase hexadecimal digits) was seen in breaches, or
    // nothing when the file does not hold it. Throws BreachFileError for a file found unusable.
    std::optional<qint64> count(const QByteArray& sha1Hex);

    QString path() const { return m_path; }

    // The SHA-1 of a password's UTF-8 in the file's form.
    static QByteArray sha1Hex(const QString& password);

private:
    struct Line
    {
        qint64 start = 0;
        qint64 end = 0; // just past its line end
        QByteArray hash;
        qint64 count = 0;
    };

    // The first line that starts at or after `offset` (before m_size), or nothing when none does.
    std::optional<Line> lineFrom(qint64 offset);
    Line parseLine(qint64 start, const char* text, qint64 length, bool ended);
    void readAt(qint64 offset, char* buffer, qint64 length, qint64* got);
    [[noreturn]] void fail(const QString& reason) const;
    void checkOrderAtOpen();

    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
};

} // namespace health
