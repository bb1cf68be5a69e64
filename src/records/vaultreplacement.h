#pragma once

#include "vault/conflictcopies.h"

#include <QString>

#include <optional>
#include <vector>

class RecordStore;
class VaultQuery;

// A file-sync tool puts the other computer's copy of the vault in place of the file a running Lockette has open
// (a rename over it). The connection still reads the old file, and SQLite refuses to write into it. The switch
// below opens the new file with the same key and merges into it what the old one holds that the new one lacks (a
// save made here after the sync tool read the file), so that nothing saved here is lost.

// A record an open editor works on: its kind's word and its ID in the old file; after the switch, its ID in the
// new file, or nothing when the new file does not hold it.
struct FollowedRecord
{
    QString word;
    qint64 id = -1;
    std::optional<qint64> newId;
};

struct VaultSwitch
{
    // False when the new file does not open under the key of the old one (its master password was changed on
    // another computer): nothing was merged and the connection is left closed for the login; the old file's
    // content is kept in the backup folder as `keptCopy`.
    bool sameKey = true;
    QString keptCopy;
    // True when the new file came from a restore (its restore mark differs from the old file's): nothing was
    // merged into it, so that the restore keeps only what the restored backup holds.
    bool restored = false;
    MergedFile merged; // the merge of the old file's content into the new one
};

// Switches the open vault of `store` to the file now at its path, which must have been replaced
// (VaultConnection::fileReplaced()). The old file's content is copied first, through the connection that still
// has it open, into a private folder; then the new file is opened with the same key, made complete as every open
// makes it, and the copy is merged into it with `merge`, unless the new file came from a restore. `followed` is given
// the records' IDs in the new file, found by their identity. Throws AppError when the copy or the open fails; the
// connection then still has the old file when the copy failed.
VaultSwitch switchToReplacedVault(RecordStore& store, const QString& backupFolder, const MergeConflictCopy& merge,
                                  std::vector<FollowedRecord>& followed);

// The ID of the record of kind `word` with the identity `identity`, if the vault holds it.
std::optional<qint64> recordIdOfIdentity(VaultQuery& query, const QString& word, const QString& identity);
