// The merge of two copies of a vault of 10,000 records of each kind that differ in 1,000 records, against the raw
// read of both files (every row of every record table, read as the list benchmark reads its rows), in one run.
// The goal: the merge takes at most three times the raw read.
//
//   bench_merge DIR [records-per-kind]
#include "benchvault.h"

#include "records/editrules.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "records/vaultmerge.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int Runs = 3;
constexpr int Differing = 1000;

// Changes `Differing` records of the copy at `path`, a quarter of each kind, as saves made later than the copy.
void changeRecords(const QString& path)
{
    VaultConnection db;
    VaultQuery query(db);
    RecordStore store(db, query);
    store.setClock([] { return qint64(4102444800000); }); // 2100: later than anything in the other copy
    if (openVault(db, query, path, BenchVaultKey) != QLatin1String("OK"))
        std::exit(1);
    VaultTransaction transaction(db);
    for (const RecordKind kind : AllRecordKinds) {
        const std::vector<RecordListEntry> entries = store.list(kind);
        for (int i = 0; i < Differing / int(AllRecordKinds.size()) && i < int(entries.size()); ++i) {
            Record record = store.load(kind, entries[std::size_t(i) * 7].id);
            record.values[QStringLiteral("COMMENT")] = QStringLiteral("changed on the other computer");
            store.store(ActionEdit, entries[std::size_t(i) * 7].id, record);
        }
    }
    transaction.commit();
}

// Opens the file as start-up would, so that both copies have their records' identities before they are timed.
void openOnce(const QString& path)
{
    VaultConnection db;
    VaultQuery query(db);
    RecordStore store(db, query);
    if (openVault(db, query, path, BenchVaultKey) != QLatin1String("OK"))
        std::exit(1);
}

std::size_t rawRead(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray key = BenchVaultKey.toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    std::size_t rows = 0;
    for (const char* sql : {"select * from WEB", "select * from CREDITCARD", "select * from BANKACCOUNT",
                            "select * from PCOMPUTER", "select * from COMPUTERIP", "select * from COMPUTERPASSWORD"})
        rows += readAllRows(db, sql);
    sqlite3_close(db);
    return rows;
}

// The processor time the process has used, in ms: on a machine shared with other work it moves less than the
// wall clock.
double processorMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_merge DIR [records-per-kind]\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const int perKind = argc > 2 ? std::max(Differing, std::atoi(argv[2])) : 10000;
    dir.mkpath(QStringLiteral("."));
    const QString here = dir.filePath(QStringLiteral("here.DB3"));
    const QString other = dir.filePath(QStringLiteral("other.DB3"));
    QFile::remove(here);
    QFile::remove(other);
    fillBenchVault(here, perKind, perKind);
    openOnce(here);
    QFile::copy(here, other);
    changeRecords(other);

    std::size_t rows = 0;
    std::vector<double> rawProcessor;
    const double raw = median(timed(Runs, [&] {
        const double start = processorMs();
        rows = rawRead(here) + rawRead(other);
        rawProcessor.push_back(processorMs() - start);
    }));
    VaultMergeResult result;
    std::vector<double> merges;
    std::vector<double> mergeProcessor;
    for (int run = 0; run < Runs; ++run) {
        const QString target = dir.filePath(QStringLiteral("merged.DB3"));
        QFile::remove(target);
        QFile::copy(here, target);
        VaultConnection db;
        VaultQuery query(db);
        RecordStore store(db, query);
        if (openVault(db, query, target, BenchVaultKey) != QLatin1String("OK"))
            return 1;
        const VaultMergeSetup setup{BenchVaultKey, dir.filePath(QStringLiteral("backups")), {}};
        const double start = processorMs();
        merges.push_back(elapsedMs([&] { result = mergeVaultFile(store, other, setup); }));
        mergeProcessor.push_back(processorMs() - start);
    }
    const double merge = median(merges);
    std::printf("%s\n", qPrintable(result.report()));
    std::printf("merge of two vaults of %d records of each kind differing in %d: %.1f ms\n"
                "raw read of both files (%zu rows): %.1f ms\nratio %.2fx (goal: at most 3x): %s\n",
                perKind, Differing, merge, rows, raw, merge / raw, merge <= 3 * raw ? "met" : "missed");
    const double mergeCpu = median(mergeProcessor);
    const double rawCpu = median(rawProcessor);
    std::printf("processor time: merge %.1f ms, raw read %.1f ms, ratio %.2fx\n", mergeCpu, rawCpu, mergeCpu / rawCpu);
    return 0;
}
