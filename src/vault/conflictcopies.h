#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// What a file-sync tool leaves beside the vault when two computers changed it apart: a conflict copy, named
// after the vault file NAME.EXT by the tool's own rule. Lockette merges each into the vault and moves it into
// the backup folder; it never deletes one.

enum class ConflictCopyKind {
    None,
    Syncthing, // NAME.sync-conflict-YYYYMMDD-HHMMSS-DEVICE.EXT (DEVICE: the first 7 characters of its ID)
    Nextcloud, // NAME (conflicted copy YYYY-MM-DD HHMMSS).EXT, ownCloud's too; newer clients add the user's name
    Dropbox,   // NAME (HOST's conflicted copy YYYY-MM-DD).EXT, with " (N)" after the date for a second one
};

// Which tool's conflict copy of the vault file named `vaultFileName` the file `name` is, by the whole name:
// another file that merely starts like one is none.
ConflictCopyKind conflictCopyKind(const QString& vaultFileName, const QString& name);

// The conflict copies of the vault file `vaultFile` in the folder that holds it, by name, whatever they are
// (a file, a link, a folder), sorted by name.
QStringList findConflictCopies(const QString& vaultFile);

// Moves the file `path` into `folder` (made when missing) under its own name, or else the first free one of
// NAME_2.EXT, NAME_3.EXT and so on; an existing file is never replaced. Answers the new path. Throws AppError.
QString moveIntoFolder(const QString& path, const QString& folder);

// What a merge of one vault file into the open vault did: its report line, and whether anything changed.
struct MergedFile
{
    QString report;
    bool changed = true;
};

// Merges the vault file at `path` into the open vault, or throws AppError "Cannot merge NAME: reason" (no vault,
// damaged, under another key, a password not given).
using MergeConflictCopy = std::function<MergedFile(const QString& path)>;

struct ConflictCopyFailure
{
    QString path;
    QString reason; // "Cannot merge NAME: reason"
};

struct ConflictCopyPass
{
    QStringList reports;                     // one line per copy merged and moved into the backup folder
    bool changed = false;                    // whether a merge changed the vault
    std::vector<ConflictCopyFailure> failed; // the copies left where they are, with the reason
    bool isEmpty() const { return reports.isEmpty() && failed.empty(); }
};

// Each conflict copy of `vaultFile` that `skip` does not hold (the copies that failed before) is merged with
// `merge` and then moved into `backupFolder`. A link or a folder of such a name is refused without a look
// inside; a copy whose merge fails stays where it is. Never throws for one copy: its failure is in the answer.
ConflictCopyPass mergeConflictCopies(const QString& vaultFile, const QString& backupFolder,
                                     const MergeConflictCopy& merge, const QSet<QString>& skip = {});

// The one message that tells the user what a pass did: its report lines, then the copies left where they are
// with their reasons. Empty for a pass that found nothing.
QString conflictPassMessage(const ConflictCopyPass& pass);
