#pragma once

#include "common/record.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class VaultQuery;

// Earlier versions of records. Every save of an existing record first keeps the version it replaces, and a
// removed record keeps its last version, so an overwritten password or a deleted record can be brought back.
// A version is the whole record (its values, its rows, its one-time code key) as canonical JSON text, with the
// record's identity, its kind's word, the time it became current and the time it stopped being current. The
// same version is kept once: keeping it again (a merge bringing the other copy's history) does nothing.
// The lists, the search and the browser never read versions.

struct RecordVersion
{
    qint64 number = 0; // names the version in this vault (its row), for showing or removing it
    QString identity;
    QString kind;        // the kind's word
    qint64 changed = 0;  // when this version became current (0: before times were kept)
    qint64 replaced = 0; // when a save, a merge or a removal replaced it
    Record record;
};

// The record as a version's text: the same record gives the same bytes.
QByteArray recordVersionText(const Record& record);
// The record a version's text holds; throws AppError when the text is not one.
Record recordFromVersionText(const QByteArray& text);

// Keeps a version of the record `identity` that became current at `changed` and was replaced at `replaced`,
// unless the same version (identity, changed time and content) is kept already. Answers whether it kept it.
// Runs no transaction of its own.
bool keepRecordVersion(VaultQuery& query, const QString& identity, const QString& word, qint64 changed, qint64 replaced,
                       const Record& record);

// The versions of a record, newest first (by the time they became current, then by when they were kept).
std::vector<RecordVersion> recordVersions(VaultQuery& query, const QString& identity);
// Every version in the vault, oldest first, for a merge or a copy.
std::vector<RecordVersion> allRecordVersions(VaultQuery& query);
// One version by its number, or none.
std::optional<RecordVersion> recordVersion(VaultQuery& query, qint64 number);

// Removes one version (a password that must not linger).
void removeRecordVersion(VaultQuery& query, qint64 number);
// Removes every version of a record.
void removeRecordVersions(VaultQuery& query, const QString& identity);
// Keeps only the newest `depth` versions of the record (0: none).
void trimRecordHistory(VaultQuery& query, const QString& identity, int depth);

// A record removed from the vault whose last version is still kept.
struct RemovedRecord
{
    QString identity;
    QString kind;
    qint64 removed = 0;
    RecordVersion last; // the version the removal replaced
};

// The removed records whose versions are kept, the most recently removed first.
std::vector<RemovedRecord> removedRecords(VaultQuery& query);

// Forgets the versions of records removed before `time` (their removal marks stay, for merges).
void forgetRemovedBefore(VaultQuery& query, qint64 time);

// Milliseconds in `days` days.
constexpr qint64 daysInMs(int days)
{
    return qint64(days) * 24 * 60 * 60 * 1000;
}
