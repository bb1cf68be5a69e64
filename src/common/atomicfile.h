#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include "common/apperror.h"

#include <functional>

// Thrown when a file that must be new finds its name taken ("Cannot create ...: the file already exists."),
// so that a caller may try another name.
class FileExistsError : public AppError
{
public:
    using AppError::AppError;
};

// Moves `from` over `to` in one step, so a reader sees either the old file or the new one,
// never a half-written mix. Both must lie in the same folder. Throws AppError.
void replaceFileAtomically(const QString& from, const QString& to);

// Writes `data` to `path` through a temporary file beside it and an atomic replace.
// A failure part-way leaves the old file whole. Throws AppError.
void writeFileAtomically(const QString& path, const QByteArray& data);

// Creates `path`, which must not exist yet, readable and writable by its owner only whatever the
// umask, writes `data` into it and flushes it to disk. An existing file is never touched; a
// failure part-way removes what was written. Throws FileExistsError for a taken name, AppError with the
// system's reason for any other failure.
void writeNewFile(const QString& path, const QByteArray& data);

// Copies `from` to `to`; when `overwrite` is false an existing `to` is never replaced and the copy
// fails. A new copy is owner-only and on disk before this returns. It is written whole beside `to`
// and renamed into place under a name that must still be free; where the file system cannot do
// such a rename (FAT, exFAT, many network shares) it is written straight into a freshly created
// `to`. Either way a failure leaves no part of it behind. Throws AppError.
void copyFileSafely(const QString& from, const QString& to, bool overwrite);

// Writes `data` as the new file `to` the way copyFileSafely writes a copy that replaces nothing: owner-only,
// whole beside `to` and renamed into place (written straight into a freshly created `to` where the file
// system cannot do that rename), on disk before this returns. Throws FileExistsError for a taken name, AppError
// with the system's reason ("No space left on device") for any other failure.
void writeNewFileWhole(const QString& to, const QByteArray& data);

// Writes `data` into the open `file` at its position and flushes it to disk. Answers an empty text, or the
// system's reason for the failure ("No space left on device"), also for a write that stops part-way, which
// QFile reports as "Unknown error".
QString writeToDisk(QFileDevice& file, const QByteArray& data);

// For tests: stands in for the rename that puts a finished copy in place without replacing
// anything. It answers 0 or an errno value; an empty function restores the system's rename.
using NoReplaceRename = std::function<int(const QByteArray& from, const QByteArray& to)>;
void setNoReplaceRenameForTests(NoReplaceRename rename);
