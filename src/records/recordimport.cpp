/*
 * Brings records from a file into the vault inside one transaction, deciding for each whether to
 * add, update, skip or leave it removed. RecordImport first takes digests of all stored records;
 * add then matches by identity, next by digest, and sends each write through a savepoint, so that
 * one refused record does not undo the others. The counts and the digests change together as
 * records go in. finish has to be called for anything to be kept, and it puts the collected lines
 * in file order.
 */
#include "records/recordimport.h"

#include "common/apperror.h"
#include "records/editrules.h"
#include "records/onetimecodestore.h"
#include "records/recordidentity.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "vault/vaulterror.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

// A digest takes 32 bytes whatever the record's size, and equal keys give equal digests.
QByteArray identityDigest(const Record& record)
{
    return QCryptographicHash::hash(transfer::identityKey(record), QCryptographicHash::Sha256);
}

// Goes by the wording of SQLite's message, such as "UNIQUE constraint failed", so any kind of
// constraint counts. Text that lacks these words ends the whole import.
bool isRefusal(const VaultError& e)
{
    return e.message().contains(QLatin1String("constraint failed"), Qt::CaseInsensitive);
}

// A failure that ends the import. SQLite may have rolled the whole transaction back by itself (after a full
// disk or an I/O error), and with it the record's savepoint: the import's rollback cleans up, and what the
// user reads is the first failure, never a complaint about the savepoint.
[[noreturn]] void failImport(const VaultError& e)
{
    // Passed on as it is, so the caller can still ask isBusy; the error made below takes over the
    // message alone.
    if (e.isBusy())
        throw e;
    throw VaultError(QStringLiteral("Nothing was imported: %1").arg(e.message()));
}

QString recordName(RecordKind kind, const Record& record)
{
    return record.values.value(recordKindInfo(kind).columns.front().name).toString();
}

} // namespace

// Every kind starts with a count of 0, so the outcome names them all. Identical stored records are
// counted, not merged: two of them give their digest a count of 2.
RecordImport::RecordImport(RecordStore& store, bool dryRun)
    : m_store(store), m_dryRun(dryRun), m_transaction(store.connection())
{
    for (RecordKind kind : recordKinds()) {
        m_outcome.added.insert(kind, 0);
        m_outcome.skipped.insert(kind, 0);
        m_outcome.updated.insert(kind, 0);
        m_outcome.notBroughtBack.insert(kind, 0);
        for (const Record& record : store.records(kind))
            ++m_stored[identityDigest(record)];
    }
}

bool RecordImport::writeRefusable(RecordKind kind, const Record& record, qsizetype place,
                                  const std::function<void()>& write)
{
    // One record at a time inside the import's transaction: a record the vault refuses is skipped whole.
    VaultConnection& db = m_store.connection();
    try {
        db.execute("SAVEPOINT ImportRecord");
        write();
        db.execute("RELEASE ImportRecord");
        return true;
    } catch (const VaultError& e) {
        if (!isRefusal(e))
            failImport(e);
        try {
            db.execute("ROLLBACK TO ImportRecord");
            // ROLLBACK TO undoes the writes but leaves the savepoint standing, so it has to be
            // released too before the next record opens one of the same name.
            db.execute("RELEASE ImportRecord");
        } catch (const VaultError&) {
            failImport(e);
        }
        ++m_outcome.skipped[kind];
        m_lines.append({place, QStringLiteral("Skipped the %1 record \"%2\": %3")
                                   .arg(record.kind, recordName(kind, record), saveFailureMessage(e.message()))});
        return false;
    }
}

void RecordImport::replaceIfNewer(RecordKind kind, const IdentifiedRecord& found, const Record& record, qsizetype place)
{
    // Equal times count as not newer, so importing the same file twice changes nothing: against a
    // vault time of 2000, a file time of 2000 is skipped and 2001 goes on.
    if (record.changed <= found.identity.changed) {
        ++m_outcome.skipped[kind];
        return;
    }
    // Taken before the write, since the stored content is gone from the record afterwards and its
    // digest must still be counted down.
    const QByteArray before = identityDigest(m_store.load(kind, found.id));
    const QByteArray after = identityDigest(record);
    const bool differs = before != after;
    // Equal content moves the time alone, without an edit. Otherwise the edit comes first and the
    // file's time is set after it, both in one savepoint.
    const bool written = writeRefusable(kind, record, place, [&] {
        if (differs)
            m_store.store(ActionEdit, found.id, record);
        writeRecordChangedTime(m_store.query(), record.kind, found.id, record.changed);
    });
    if (!written)
        return;
    if (!differs) {
        // The same values under a later time: nothing the user sees has changed.
        ++m_outcome.skipped[kind];
        return;
    }
    // When two records share the old content, the count falls from 2 to 1 and the digest stays
    // known. At 0 the entry must go, because add asks whether the key is present and not what its
    // count is.
    if (--m_stored[before] <= 0)
        m_stored.remove(before);
    ++m_stored[after];
    ++m_outcome.updated[kind];
}

// Takes a copy, because the one-time code and the identity may be changed before the record is
// stored.
void RecordImport::add(Record record, qsizetype place)
{
    // A refused one-time code adds a line, but the record itself is still imported.
    if (const QString refused = prepareImportedOneTimeCode(record); !refused.isEmpty())
        m_lines.append({place, refused});
    RecordKind kind;
    if (!recordKindFromWord(record.kind, &kind))
        throw AppError(QStringLiteral("There is no kind of record called \"%1\".").arg(record.kind));
    // Only an identity is ever looked up or stored; any other text from the file is dropped here.
    if (!isRecordIdentity(record.identity))
        record.identity.clear();
    if (!record.identity.isEmpty()) {
        const std::optional<IdentifiedRecord> found = recordWithIdentity(m_store.query(), record.identity);
        if (found && found->word == record.kind) {
            replaceIfNewer(kind, *found, record, place);
            return;
        }
        // The identity belongs to a record of another kind here, so it is dropped and the record
        // goes on as one without identity.
        if (found) {
            record.identity.clear();
        } else if (const std::optional<qint64> removed = removalTime(m_store.query(), record.identity);
                   removed && *removed >= record.changed) {
            // With a removal at 1000, a version changed at 1000 stays out and one changed at 1001
            // comes back. When both times are 0, the removal wins.
            ++m_outcome.notBroughtBack[kind];
            m_lines.append({place, QStringLiteral("Not brought back: the %1 record \"%2\" was removed here after the "
                                                  "version in the file was made.")
                                       .arg(record.kind, recordName(kind, record))});
            return;
        }
    }
    // Computed after the one-time code was prepared, so that the content compared is the content
    // that would be stored.
    const QByteArray key = identityDigest(record);
    if (m_stored.contains(key)) {
        ++m_outcome.skipped[kind];
        return;
    }
    if (!writeRefusable(kind, record, place, [&] { m_store.insert(record); }))
        return;
    // Counted after the write succeeded: the digest of a refused record must not cause a later one
    // to be skipped as its duplicate.
    ++m_stored[key];
    ++m_outcome.added[kind];
}

RecordImportOutcome RecordImport::finish()
{
    // A dry run has made the same writes and met the same constraints, which is why its counts
    // agree; it merely leaves the transaction uncommitted.
    if (!m_dryRun) {
        try {
            m_transaction.commit();
        } catch (const VaultError& e) {
            failImport(e);
        }
    }
    // A record held back to the end of its file reports in its place.
    std::stable_sort(m_lines.begin(), m_lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // One record can have two lines, about its one-time code and about being skipped; the stable
    // sort keeps them in the order they were made.
    for (const auto& [place, line] : m_lines)
        m_outcome.refusals << line;
    m_lines.clear();
    return m_outcome;
}

QString importSummary(const RecordImportOutcome& outcome)
{
    QString summary;
    for (RecordKind kind : recordKinds()) {
        summary += QStringLiteral("%1: %2 added, %3 skipped")
                       .arg(recordKindWord(kind))
                       .arg(outcome.added.value(kind))
                       .arg(outcome.skipped.value(kind));
        if (const int updated = outcome.updated.value(kind); updated > 0)
            summary += QStringLiteral(", %1 updated").arg(updated);
        if (const int kept = outcome.notBroughtBack.value(kind); kept > 0)
            summary += QStringLiteral(", %1 not brought back (removed here later)").arg(kept);
        summary += QLatin1Char('\n');
    }
    return summary;
}

RecordImportOutcome importRecords(RecordStore& store, const QList<Record>& records, bool dryRun)
{
    // If add throws, this object is destroyed without finish, and the records added so far go with
    // its transaction.
    RecordImport import(store, dryRun);
    qsizetype place = 0;
    for (const Record& record : records)
        import.add(record, place++);
    return import.finish();
}
