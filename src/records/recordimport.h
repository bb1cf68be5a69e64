#pragma once

#include "common/record.h"
#include "records/recordkind.h"
#include "vault/vaultconnection.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <utility>

class RecordStore;

// What an import stored: per kind the records added and those skipped (identical to a stored record, or
// refused by the vault), and a line for each record the vault refused.
struct RecordImportOutcome
{
    QMap<RecordKind, int> added;
    QMap<RecordKind, int> skipped;
    // In file order: "Skipped the card record "Visa": Record already exists!", and a one-time code key that
    // was no key: "The one-time code of "Mail" was kept in its notes: ..."
    QStringList refusals;
};

// An import under way, in one transaction begun when it is made: records are added one at a time as a file is
// read, so no file need be held whole. A record identical to a stored one, or to one added before it, is
// skipped; so is a record the vault refuses by a constraint (a second card with the same number), whole, while
// the rest goes on. Any other failure throws, naming its cause as SQLite and the system give it, and the import
// stores nothing: the transaction is rolled back when the import goes unfinished. A dry run counts the same and
// stores nothing.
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
    RecordStore& m_store;
    bool m_dryRun;
    VaultTransaction m_transaction;
    // A digest of the identity of every record stored and added, so a large import holds little of each.
    QSet<QByteArray> m_stored;
    RecordImportOutcome m_outcome;
    QList<std::pair<qsizetype, QString>> m_lines;
};

// Adds the records in one transaction, in their order, as RecordImport does.
RecordImportOutcome importRecords(RecordStore& store, const QList<Record>& records, bool dryRun);
