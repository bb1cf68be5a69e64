#pragma once

#include "vault/vaultlogin.h"

#include <QString>

class RecordStore;

// Merges another copy of the vault (another computer's, a conflict copy a sync tool left, an old backup) into
// the open vault. Records are matched by their identity (recordidentity.h):
// - a record in both: the later change is current, the other version is kept in the history;
// - a record only in the other file is added with its identity and times, unless this vault removed it after its
//   last change there (its version is then kept in the history);
// - a record the other file removed after its last change here is removed here, at the time it was removed there;
//   a change made here after that removal keeps it;
// - removal marks, histories, browser connections and their sites are merged, nothing twice.
// The master password, the personal info and the vault key never change. Equal changed times with different
// contents are settled by the contents, so merging A into B and B into A gives the same records, and merging the
// same file again changes nothing.

struct VaultMergeCounts
{
    int added = 0;
    int changed = 0;
    int removed = 0;
    int keptInHistory = 0; // versions of the other file that lost to a change here and went into the history

    bool isEmpty() const { return added == 0 && changed == 0 && removed == 0 && keptInHistory == 0; }
};

struct VaultMergeResult
{
    QString fileName; // the merged file's name, without its folder
    VaultMergeCounts counts;
    QString backupPath; // the backup of the vault written before the merge; empty when nothing was to merge

    // "Merged NAME: 1 added, 2 changed, 1 removed, 1 change kept in history." A count of none is left out;
    // when every count is none: "Merged NAME: nothing to merge."
    QString report() const;
};

struct VaultMergeSetup
{
    QString vaultKey;     // the program's vault key: the other file must be a vault of this key
    QString backupFolder; // where the backup before the merge goes (made when missing)
    // The other file's own master password, asked when neither the vault key nor the open vault's key opens it
    // (a protected vault under another password); nothing given refuses the file. Asked at most three times.
    // What it throws ends the merge as it is, FilePasswordNeeded included (a window asks in its own time).
    AskPassword askPassword;
};

// Merges the vault file at `path` into the vault of `store`. The file is read once, byte for byte, and
// examined on a private copy: it is never changed. A file that is missing, a symbolic link, a folder, that
// changes while it is read, is no vault of this program, is damaged, or that no key at hand and no password
// given opens is refused, with AppError "Cannot merge NAME: reason", the vault untouched. When anything is to
// change, a checked backup of the vault is written first (backupVaultUnderFreeName), and the whole merge is one
// transaction. Answers what was done.
VaultMergeResult mergeVaultFile(RecordStore& store, const QString& path, const VaultMergeSetup& setup);
