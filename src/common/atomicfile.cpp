#include "common/atomicfile.h"

#include "common/apperror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
// A rename is durable only once the folder holding it is on disk.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

NoReplaceRename& renameStandIn()
{
    static NoReplaceRename standIn;
    return standIn;
}

// Moves `from` to `to` unless `to` exists; 0 or the errno value.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (renameStandIn())
        return renameStandIn()(from, to);
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// The answers of a kernel or file system that cannot rename without replacing (FAT and exFAT
// through FUSE, older network shares, kernels or sandboxes without renameat2).
bool isRenameUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes `data` at the descriptor's position and flushes it to disk; 0 or the errno value of the failure. A write
// that stops part-way (a full disk) is asked again, so the system's reason is the one reported.
int writeAllAndSync(int fd, const QByteArray& data)
{
    const char* next = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        next += written;
        left -= written;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

void syncFile(const QString& path)
{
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
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                     reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw AppError(QStringLiteral("Cannot replace %1").arg(QDir::toNativeSeparators(to)));
#else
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
    if (const QString reason = writeToDisk(file, data); !reason.isEmpty()) {
        file.cancelWriting();
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason));
    }
    if (!file.commit())
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

void writeNewFile(const QString& path, const QByteArray& data)
{
    const QString shown = QDir::toNativeSeparators(path);
#ifdef Q_OS_WIN
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo::exists(path))
            throw FileExistsError(QStringLiteral("Cannot create %1: the file already exists.").arg(shown));
        throw AppError(QStringLiteral("Cannot create %1: %2").arg(shown, file.errorString()));
    }
    if (file.write(data) != data.size() || !file.flush() ||
        !FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())))) {
        const QString reason = file.errorString();
        file.close();
        file.remove();
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(shown, reason));
    }
#else
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL refuses a name that exists, also one that appeared a moment ago; the umask can only
    // take bits away from 0600.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST)
            throw FileExistsError(QStringLiteral("Cannot create %1: the file already exists.").arg(shown));
        throw AppError(QStringLiteral("Cannot create %1: %2").arg(shown, systemError(errno)));
    }
    // Only a file on disk counts as written: a backup that a power cut empties is no backup.
    int error = writeAllAndSync(fd, data);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(name.constData());
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(shown, systemError(error)));
    }
    syncFolder(QFileInfo(path).absolutePath());
#endif
}

void copyFileSafely(const QString& from, const QString& to, bool overwrite)
{
    if (!overwrite && QFileInfo::exists(to))
        throw AppError(QStringLiteral("Cannot create %1: the file already exists.").arg(QDir::toNativeSeparators(to)));
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(from), source.errorString()));
    const QByteArray data = source.readAll();
    if (source.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(from), source.errorString()));
    if (overwrite)
        writeFileAtomically(to, data);
    else
        writeNewFileWhole(to, data);
}

void writeNewFileWhole(const QString& to, const QByteArray& data)
{
    const QString shownTarget = QDir::toNativeSeparators(to);
    if (QFileInfo::exists(to))
        throw FileExistsError(QStringLiteral("Cannot create %1: the file already exists.").arg(shownTarget));

    // Written whole beside the target first (QTemporaryFile creates it owner-only), then put in
    // place under a name that must still be free.
    QTemporaryFile temp(QFileInfo(to).absolutePath() + QStringLiteral("/.lockette-copy-XXXXXX"));
    if (!temp.open())
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(shownTarget, temp.errorString()));
    if (const QString reason = writeToDisk(temp, data); !reason.isEmpty())
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(shownTarget, reason));
#ifdef Q_OS_WIN
    temp.close();
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(temp.fileName()).utf16()),
                     reinterpret_cast<const wchar_t*>(shownTarget.utf16()), MOVEFILE_WRITE_THROUGH))
        throw AppError(
            QStringLiteral("Cannot create %1: the file already exists or cannot be written.").arg(shownTarget));
    temp.setAutoRemove(false);
#else
    const int error = renameNoReplace(QFile::encodeName(temp.fileName()), QFile::encodeName(to));
    if (error == 0) {
        temp.setAutoRemove(false);
        syncFolder(QFileInfo(to).absolutePath());
        return;
    }
    if (error == EEXIST)
        throw FileExistsError(QStringLiteral("Cannot create %1: the file already exists.").arg(shownTarget));
    if (!isRenameUnsupported(error))
        throw AppError(QStringLiteral("Cannot create %1: %2").arg(shownTarget, systemError(error)));
    temp.remove();
    writeNewFile(to, data);
#endif
}

QString writeToDisk(QFileDevice& file, const QByteArray& data)
{
#ifdef Q_OS_WIN
    if (file.write(data) != data.size() || !file.flush() ||
        !FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))))
        return file.errorString();
    return {};
#else
    // Written past QFile's buffer: its write reports one that stops part-way, as on a full disk, without a reason.
    if (!file.flush())
        return file.errorString();
    const int error = writeAllAndSync(file.handle(), data);
    return error == 0 ? QString() : systemError(error);
#endif
}

void setNoReplaceRenameForTests(NoReplaceRename rename)
{
#ifndef Q_OS_WIN
    renameStandIn() = std::move(rename);
#else
    Q_UNUSED(rename)
#endif
}
