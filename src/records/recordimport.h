#pragma once

#include "common/record.h"
#include "records/recordkind.h"

#include <QList>
#include <QMap>
#include <QStringList>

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

// Adds the records in one transaction, in their order. A record identical to a stored one, or to one added
// before it, is skipped; so is a record the vault refuses by a constraint (a second card with the same
// number), whole, while the rest goes on. Any other failure throws and stores nothing. A dry run counts
// the same and stores nothing.
RecordImportOutcome importRecords(RecordStore& store, const QList<Record>& records, bool dryRun);
