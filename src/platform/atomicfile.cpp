/*
 * Writes, replaces and copies files so that the target name goes from its old content to the
 * complete new one in a single step. New data is first written under another name and then moved
 * or linked into place. A copy that may overwrite goes through writeFileAtomically; one that may
 * not uses its own temporary file and a final step that refuses a taken name. Failures are thrown
 * as AppError with the path in the message.
 */
#include "platform/atomicfile.h"

#include "app/apperror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
// A rename is durable only once the folder holding it is on disk.
void syncFolder(const QString& folder)
{
    // A folder that cannot be opened is passed over without an error, since the new name is
    // already in place by the time this runs.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void syncFile(const QString& path)
{
    // fsync works on the file, not on the descriptor, so a fresh read-only one also flushes what
    // was written through another.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif

} // namespace

void replaceFileAtomically(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING the move would fail on an existing target;
    // MOVEFILE_WRITE_THROUGH holds the call back until the move has reached the disk.
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                     reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw AppError(QStringLiteral("Cannot replace %1").arg(QDir::toNativeSeparators(to)));
#else
    // The content goes to disk before the rename. The other way round, a crash could leave the
    // target's name on a file whose data was never stored.
    syncFile(from);
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw AppError(QStringLiteral("Cannot replace %1: %2").arg(to, QString::fromLocal8Bit(std::strerror(errno))));
    syncFolder(QFileInfo(to).absolutePath());
#endif
}

void writeFileAtomically(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    // A short write counts as a failure and skips commit(). Without a commit QSaveFile drops its
    // temporary file and the old target stays.
    if (file.write(data) != data.size() || !file.commit())
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

void copyFileSafely(const QString& from, const QString& to, bool overwrite)
{
    const QString shownTarget = QDir::toNativeSeparators(to);
    // Answers the common case early, before anything is read. A file that appears after this check
    // is caught by the last step.
    if (!overwrite && QFileInfo::exists(to))
        throw AppError(QStringLiteral("Cannot create %1: the file already exists.").arg(shownTarget));
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(from), source.errorString()));
    const QByteArray data = source.readAll();
    // readAll() has no error result of its own: an empty or short array may be a failed read, so
    // the error state is asked before the data is used.
    if (source.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(from), source.errorString()));
    if (overwrite) {
        writeFileAtomically(to, data);
        return;
    }

    // Written whole beside the target first, then put in place under a name that must still be free.
    QTemporaryFile temp(QFileInfo(to).absolutePath() + QStringLiteral("/.lockette-copy-XXXXXX"));
    // flush() hands Qt's own buffer to the system; bytes still held there would be missing from
    // the file put in place.
    if (!temp.open() || temp.write(data) != data.size() || !temp.flush())
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(shownTarget, temp.errorString()));
#ifdef Q_OS_WIN
    temp.close();
    // MOVEFILE_REPLACE_EXISTING is left out on purpose, so the move fails when the name has been
    // taken meanwhile.
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(temp.fileName()).utf16()),
                     reinterpret_cast<const wchar_t*>(shownTarget.utf16()), MOVEFILE_WRITE_THROUGH))
        throw AppError(QStringLiteral("Cannot create %1: the file already exists or cannot be written.").arg(shownTarget));
    temp.setAutoRemove(false);
#else
    ::fsync(temp.handle());
    // link() refuses an existing name, so a file that appeared meanwhile is never replaced.
    if (::link(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(to).constData()) != 0) {
        // Kept at once, because building the message may call functions that change errno.
        const int error = errno;
        if (error == EEXIST)
            throw AppError(QStringLiteral("Cannot create %1: the file already exists.").arg(shownTarget));
        throw AppError(QStringLiteral("Cannot create %1: %2").arg(shownTarget, QString::fromLocal8Bit(std::strerror(error))));
    }
    // The data now has two names. `temp` still removes its own when it goes out of scope, which
    // leaves the target as the only one.
    syncFolder(QFileInfo(to).absolutePath());
#endif
}
