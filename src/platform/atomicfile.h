#pragma once

#include <QByteArray>
#include <QString>

// Moves `from` over `to` in one step, so a reader sees either the old file or the new one,
// never a half-written mix. Both must lie in the same folder. Throws AppError.
void replaceFileAtomically(const QString& from, const QString& to);

// Writes `data` to `path` through a temporary file beside it and an atomic replace.
// A failure part-way leaves the old file whole. Throws AppError.
void writeFileAtomically(const QString& path, const QByteArray& data);

// Copies `from` to `to` through a temporary file beside `to`; when `overwrite` is false an
// existing `to` is never replaced and the copy fails. Throws AppError.
void copyFileSafely(const QString& from, const QString& to, bool overwrite);
