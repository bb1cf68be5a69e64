#pragma once

// File rights in tests that need no window: what a file's Unix rights are, and a umask for one scope.
#include <QFile>
#include <QString>

#include <sys/stat.h>

// A file's Unix rights, e.g. 0600; -1 when it cannot be read.
inline int fileMode(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Sets the process umask for one scope.
class Umask
{
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_old;
};
