// Measures what keeping earlier versions costs a save: an edit of a web record saved through the record store,
// with history on (HistoryDepth 10, every record with versions kept already) against history off
// (HistoryDepth 0), on a vault of 10,000 records of each kind. Goal: at most 1.3 times the save without history.
//
//   build/bench/bench_history [records-per-kind]     (default 10000)
#include "records/editrules.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include "benchvault.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int SavesPerRound = 100;
constexpr int Rounds = 7;
constexpr int Depth = 10;

// Saves the web record `id` with a password it never had, so that every save changes it.
void saveChanged(RecordStore& store, qint64 id, int serial)
{
    Record record = store.load(RecordKind::Web, id);
    record.values.insert(QStringLiteral("PASS"), QStringLiteral("changed-%1-%2").arg(id).arg(serial));
    store.store(ActionEdit, id, record);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int perKind = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LOCKETTE.DB3"));
    fillBenchVault(path, perKind, perKind);

    VaultConnection db;
    VaultQuery query(db);
    if (openVault(db, query, path, BenchVaultKey) != QLatin1String("OK")) {
        std::fprintf(stderr, "cannot open the vault\n");
        return 1;
    }
    RecordStore store(db, query);
    std::vector<qint64> ids;
    for (const RecordListEntry& entry : store.list(RecordKind::Web))
        ids.push_back(entry.id);

    // The history as a vault in use has it: every web record with a version kept, and the records the run saves
    // with a full history, so that each timed save also trims.
    store.setHistoryDepth(Depth);
    int serial = 0;
    {
        VaultTransaction transaction(db);
        for (qint64 id : ids)
            saveChanged(store, id, ++serial);
        for (int round = 0; round < Depth; ++round) {
            for (int i = 0; i < SavesPerRound * Rounds * 2 && i < int(ids.size()); ++i)
                saveChanged(store, ids[std::size_t(i)], ++serial);
        }
        transaction.commit();
    }

    // Rounds with and without history take turns, each on records of its own, every save in its own
    // transaction as the editor's is.
    std::vector<double> with;
    std::vector<double> without;
    std::size_t next = 0;
    for (int round = 0; round < Rounds; ++round) {
        for (const bool history : {true, false}) {
            store.setHistoryDepth(history ? Depth : 0);
            const std::size_t first = next;
            next += SavesPerRound;
            const double ms = elapsedMs([&] {
                for (std::size_t i = first; i < first + SavesPerRound; ++i)
                    saveChanged(store, ids[i % ids.size()], ++serial);
            });
            (history ? with : without).push_back(ms / SavesPerRound);
        }
    }
    const double on = median(with);
    const double off = median(without);
    std::printf("%d records of each kind; a web record's save, median of %d rounds of %d saves:\n", perKind, Rounds,
                SavesPerRound);
    std::printf("  history on (HistoryDepth %d): %.3f ms\n", Depth, on);
    std::printf("  history off (HistoryDepth 0): %.3f ms\n", off);
    std::printf("  ratio: %.2f (goal: at most 1.3)\n", on / off);
    return 0;
}
