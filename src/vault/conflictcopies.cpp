/*
 * Recognises the conflict copies beside a vault by matching file names against a table of
 * patterns, and folds them back in. A pass lists the vault's folder once, hands each matching
 * regular file to the caller's merge function, and moves the file to the backup folder only after
 * that function has returned. A copy that cannot be merged or moved is recorded with its reason,
 * and the pass goes on to the next. No state is kept between passes: the caller carries earlier
 * failures over through the skip set.
 */
#include "vault/conflictcopies.h"

#include "common/apperror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

struct NameRule
{
    ConflictCopyKind kind;
    // The pattern between the vault file's name and its extension; %1 is that name, escaped.
    const char* pattern;
};

// The whole name is matched: NAME and EXT are the vault file's own, in their own case.
const NameRule Rules[] = {
    {ConflictCopyKind::Syncthing, R"(%1\.sync-conflict-[0-9]{8}-[0-9]{6}-[A-Z0-9]{7})"},
    {ConflictCopyKind::Nextcloud, R"(%1 \(conflicted copy (?:[^()/]+ )?[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{6}\))"},
    {ConflictCopyKind::Dropbox, R"(%1 \([^()/]+['’]s conflicted copy [0-9]{4}-[0-9]{2}-[0-9]{2}(?: \([0-9]+\))?\))"},
};

} // namespace

ConflictCopyKind conflictCopyKind(const QString& vaultFileName, const QString& name)
{
    const QFileInfo vault(vaultFileName);
    const QString base = vault.completeBaseName();
    const QString suffix = vault.suffix();
    // "my.vault.DB3" splits into the base "my.vault" and the extension ".DB3"; "vault" has no
    // extension, while "vault." keeps its bare dot.
    const QString extension =
        suffix.isEmpty() && !vaultFileName.endsWith(QLatin1Char('.')) ? QString() : QLatin1Char('.') + suffix;
    // A vault named just ".DB3" has an empty base, which would leave the patterns nothing of its
    // own to match.
    if (base.isEmpty() || !name.endsWith(extension))
        return ConflictCopyKind::None;
    const QString stem = name.left(name.size() - extension.size());
    for (const NameRule& rule : Rules) {
        // Escaping keeps a base such as "a+b" literal. Each pattern asks for more than the base,
        // so the vault file itself never matches.
        const QRegularExpression pattern(
            QRegularExpression::anchoredPattern(QString::fromUtf8(rule.pattern).arg(QRegularExpression::escape(base))));
        if (pattern.match(stem).hasMatch())
            return rule.kind;
    }
    return ConflictCopyKind::None;
}

QStringList findConflictCopies(const QString& vaultFile)
{
    const QFileInfo vault(vaultFile);
    const QDir folder = vault.absoluteDir();
    QStringList found;
    // Folders, links and special files are listed too, so that a pass can report them as refused
    // instead of passing over them. System is the filter that brings in broken links.
    for (const QString& name :
         folder.entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (conflictCopyKind(vault.fileName(), name) != ConflictCopyKind::None)
            found << folder.filePath(name);
    }
    return found;
}

QString moveIntoFolder(const QString& path, const QString& folder)
{
    const QFileInfo file(path);
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(folder)));
    const QDir target(folder);
    const QString suffix = file.suffix().isEmpty() ? QString() : QLatin1Char('.') + file.suffix();
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QString name = attempt == 1
                                 ? file.fileName()
                                 : QStringLiteral("%1_%2%3").arg(file.completeBaseName()).arg(attempt).arg(suffix);
        const QString destination = target.filePath(name);
        // exists() follows a link, so a broken link would look like a free name; isSymLink()
        // catches it.
        if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
            continue;
        // QFile::rename never replaces a file that is there.
        QFile moving(path);
        if (moving.rename(destination))
            return destination;
        // A destination that exists by now was taken after the look above, so the next number is
        // tried. Otherwise the move itself failed, and another name would not help.
        if (!QFileInfo::exists(destination))
            throw AppError(
                QStringLiteral("Cannot move %1 into %2: %3")
                    .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder), moving.errorString()));
    }
    throw AppError(QStringLiteral("Cannot move %1 into %2: every name is taken.")
                       .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder)));
}

ConflictCopyPass mergeConflictCopies(const QString& vaultFile, const QString& backupFolder,
                                     const MergeConflictCopy& merge, const QSet<QString>& skip)
{
    ConflictCopyPass pass;
    for (const QString& copy : findConflictCopies(vaultFile)) {
        // Compared as text: skip must hold full paths as findConflictCopies() spells them, which
        // is what ConflictCopyFailure::path carries.
        if (skip.contains(copy))
            continue;
        const QFileInfo info(copy);
        const QString refused = QStringLiteral("Cannot merge %1: %2").arg(info.fileName());
        try {
            // Links come first because isDir() and isFile() answer for the link's target: a link
            // to a regular file would pass both checks below.
            if (info.isSymLink())
                throw AppError(refused.arg(QStringLiteral("it is a symbolic link, not a vault file.")));
            if (info.isDir())
                throw AppError(refused.arg(QStringLiteral("it is a folder, not a vault file.")));
            if (!info.isFile())
                throw AppError(refused.arg(QStringLiteral("it is not a vault file.")));
            const MergedFile merged = merge(copy);
            // Noted before the move: if the move throws, the copy is listed as failed, yet the
            // vault has already taken in its content.
            pass.changed = pass.changed || merged.changed;
            const QString moved = moveIntoFolder(copy, backupFolder);
            pass.reports << merged.report + QStringLiteral(" Moved to %1.").arg(QDir::toNativeSeparators(moved));
        } catch (const std::exception& e) {
            pass.failed.push_back({copy, QString::fromUtf8(e.what())});
        }
    }
    return pass;
}

QString conflictPassMessage(const ConflictCopyPass& pass)
{
    QStringList lines = pass.reports;
    if (!pass.failed.empty()) {
        if (!lines.isEmpty())
            lines << QString();
        // One folder serves for the whole list, since the failures of a pass all come from the
        // vault's own folder.
        lines << QStringLiteral("These conflict copies of the vault could not be merged and were left in %1:")
                     .arg(QDir::toNativeSeparators(QFileInfo(pass.failed.front().path).absolutePath()));
        for (const ConflictCopyFailure& failure : pass.failed)
            lines << failure.reason;
    }
    return lines.join(QLatin1Char('\n'));
}
