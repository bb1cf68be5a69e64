/*
 * Lists the records removed within the store's retention days, brings one back from its last
 * version, or forgets one. The last two first look the identity up among the removed records and
 * throw before writing anything when it is not there. Each joins a transaction that is already
 * open, or else begins and commits its own.
 */
#include "records/removedrecords.h"

#include "common/apperror.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"

#include <algorithm>
#include <optional>

namespace {

// Applies no age limit, so a record too old for recentlyRemovedRecords can still be found here
// while its last version is kept.
std::optional<RemovedRecord> removedRecord(VaultQuery& query, const QString& identity)
{
    for (RemovedRecord& removed : removedRecords(query)) {
        if (removed.identity == identity)
            return std::move(removed);
    }
    return std::nullopt;
}

// The earliest time the record is known to have been current: its created time is not kept past a removal.
qint64 earliestChange(VaultQuery& query, const QString& identity)
{
    const std::vector<RecordVersion> versions = recordVersions(query, identity);
    qint64 earliest = 0;
    bool any = false;
    for (const RecordVersion& version : versions) {
        // The first version sets the value, since the initial 0 would win every comparison: times
        // 500, 300, 400 give 300. Without versions the result is 0.
        earliest = any ? std::min(earliest, version.changed) : version.changed;
        any = true;
    }
    return earliest;
}

} // namespace

std::vector<RemovedRecord> recentlyRemovedRecords(RecordStore& store, qint64 now)
{
    std::vector<RemovedRecord> removed = removedRecords(store.query());
    const qint64 since = now - daysInMs(store.removedDays());
    // A record removed exactly at the limit stays in the list. This only filters the answer;
    // nothing is deleted from the vault.
    std::erase_if(removed, [since](const RemovedRecord& record) { return record.removed < since; });
    return removed;
}

BroughtBack bringBackRecord(RecordStore& store, const QString& identity, qint64 now)
{
    VaultQuery& query = store.query();
    const StatementCloser closer(query);
    const std::optional<RemovedRecord> removed = removedRecord(query, identity);
    RecordKind kind;
    // A kind word that the program does not know ends in the same error as a missing record, so
    // `kind` is set whenever the code goes on.
    if (!removed || !recordKindFromWord(removed->kind, &kind))
        throw AppError(QStringLiteral("This record is no longer kept among the removed ones."));
    const RecordKindInfo& info = recordKindInfo(kind);
    Record record = removed->last.record;
    record.kind = info.word;

    std::optional<VaultTransaction> transaction;
    // With a transaction already open this stays empty, and the commit is left to whoever began
    // it.
    if (!store.connection().inTransaction())
        transaction.emplace(store.connection());
    const qint64 created = earliestChange(query, identity);
    const qint64 id = store.insert(record);
    // The insert gave the record a new identity; it takes its own back.
    query.close();
    // Runs after the insert because the row is found by the new ID. Versions are looked up by
    // identity, so taking the old one back reconnects the record with its history.
    query.setSql(QStringLiteral("update RECORDIDENTITY set IDENTITY = :IDENTITY, CREATED = :CREATED, "
                                "CHANGED = :CHANGED where KIND = :KIND and RID = :RID"));
    query.setText(QStringLiteral("IDENTITY"), identity);
    query.setInt(QStringLiteral("CREATED"), created);
    query.setInt(QStringLiteral("CHANGED"), now);
    query.setText(QStringLiteral("KIND"), info.word);
    query.setInt(QStringLiteral("RID"), id);
    query.execute();
    query.close();
    // A mark left behind would still tell a merge that the record is removed.
    query.setSql(QStringLiteral("delete from RECORDREMOVAL where IDENTITY = :IDENTITY"));
    query.setText(QStringLiteral("IDENTITY"), identity);
    query.execute();
    query.close();
    if (transaction)
        transaction->commit();
    return {kind, id};
}

void forgetRemovedRecord(RecordStore& store, const QString& identity)
{
    VaultQuery& query = store.query();
    const StatementCloser closer(query);
    // Versions are deleted by identity alone, so this check keeps the history of a record that was
    // not removed from being wiped.
    if (!removedRecord(query, identity))
        throw AppError(QStringLiteral("This record is no longer kept among the removed ones."));
    std::optional<VaultTransaction> transaction;
    if (!store.connection().inTransaction())
        transaction.emplace(store.connection());
    removeRecordVersions(query, identity);
    if (transaction)
        transaction->commit();
}
