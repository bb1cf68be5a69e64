#pragma once

#include "common/record.h"
#include "records/recordidentity.h"
#include "records/recordkind.h"
#include "vault/vaultconnection.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <utility>

class RecordStore;

// What an import stored: per kind the records added, those updated (a newer version of a record the vault has by
// its identity), those skipped (identical to a stored record, a version of one that is not newer than the
// vault's, or refused by the vault) and those not brought back (removed here after the file's version was made),
// and a line for each record the vault refused or the import did not bring back.
struct RecordImportOutcome
{
    QMap<RecordKind, int> added;
    QMap<RecordKind, int> skipped;
    QMap<RecordKind, int> updated;
    QMap<RecordKind, int> notBroughtBack;
    // In file order: "Skipped the card record "Visa": Record already exists!", and a one-time code key that
    // was no key: "The one-time code of "Mail" was kept in its notes: ..."
    QStringList refusals;
};

// An import under way, in one transaction begun when it is made: records are added one at a time as a file is
// read, so no file need be held whole.
//
// A record that carries an identity (Record::identity: an export of this program, an item of Bitwarden's) is
// matched by it first. When the vault has a record of the same kind with that identity, the file's version
// replaces it through the record store's edit (which keeps the replaced version in its history) when the file's
// changed time is later than the vault's, keeping the file's changed time; else it is left as it is and counts
// as skipped. An identity the vault does not have is added with the file's identity and times, unless the vault
// holds a removal mark of it at or after the file's changed time: a record removed here after the version was
// made stays removed. Text that is no identity, or an identity the vault has for a record of another kind, is
// passed over, and the record is imported as one without identity: it gets a new one.
//
// A record without an identity, or with one the vault does not have, that is identical to a stored one, or to
// one added before it, is skipped; so is a record the vault refuses by a constraint (a second card with the same
// number), whole, while the rest goes on. Any other failure throws, naming its cause as SQLite and the system give it,
// and the import stores nothing: the transaction is rolled back when the import goes unfinished. A dry run counts the
// same and stores nothing.
class RecordImport
{
public:
    RecordImport(RecordStore& store, bool dryRun);
    RecordImport(const RecordImport&) = delete;
    RecordImport& operator=(const RecordImport&) = delete;

    // `place`: the record's place in the file, which orders the outcome's lines.
    void add(Record record, qsizetype place);
    // Commits, unless a dry run.
    RecordImportOutcome finish();

private:
    // Runs `write` for the record in a savepoint of its own: answers false, with a line, when the vault refused it.
    bool writeRefusable(RecordKind kind, const Record& record, qsizetype place, const std::function<void()>& write);
    void replaceIfNewer(RecordKind kind, const IdentifiedRecord& found, const Record& record, qsizetype place);

    RecordStore& m_store;
    bool m_dryRun;
    VaultTransaction m_transaction;
    // A digest of the content of every record stored and added, with how many have it, so a large import holds
    // little of each.
    QHash<QByteArray, int> m_stored;
    RecordImportOutcome m_outcome;
    QList<std::pair<qsizetype, QString>> m_lines;
};

// The import's summary, a line per kind: "web: 2 added, 1 skipped", followed by ", 1 updated" and ", 1 not
// brought back (removed here later)" when there are any.
QString importSummary(const RecordImportOutcome& outcome);

// Adds the records in one transaction, in their order, as RecordImport does.
RecordImportOutcome importRecords(RecordStore& store, const QList<Record>& records, bool dryRun);
