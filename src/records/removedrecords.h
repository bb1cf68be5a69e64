#pragma once

#include "records/recordhistory.h"
#include "records/recordkind.h"

#include <QString>

#include <vector>

class RecordStore;

// Records removed lately, kept as their last version for the store's RemovedDays, and how they come back.

// The removed records whose last version is kept and that were removed at most the store's RemovedDays before
// `now` (milliseconds since 1970, UTC), the most recently removed first.
std::vector<RemovedRecord> recentlyRemovedRecords(RecordStore& store, qint64 now);

struct BroughtBack
{
    RecordKind kind;
    qint64 id;
};

// Brings the removed record `identity` back as its last version, under a new ID, with its own identity: its
// earlier versions are its history again, its removal mark goes, and it counts as changed at the store's
// `now` (a change after the removal, which a merge with a copy that still has the removal keeps). All in one
// transaction. Throws AppError when no version of a removed record of that identity is kept, VaultError
// when the vault refuses it (a record added since with the same card number).
BroughtBack bringBackRecord(RecordStore& store, const QString& identity, qint64 now);

// Forgets the removed record `identity` for good: every version of it goes; its removal mark stays, so a
// merge still knows it was removed.
void forgetRemovedRecord(RecordStore& store, const QString& identity);
