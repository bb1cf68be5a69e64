// One list load and the raw read of the same rows, each in a function of its own, for a profiler:
// wall-clock times on a shared machine swing, instruction counts do not.
//
//   build/bench/bench_listload fill DIR [records-per-kind [web-records]]     (default 10000 each; made once)
//   valgrind --tool=callgrind --toggle-collect='*profiledListLoad*' --toggle-collect='*profiledRawRead*'
//            build/bench/bench_listload profile DIR web|card|bank|computer
//   callgrind_annotate --inclusive=yes callgrind.out.PID
//
// Both are run once before the profiled run, so the pages are cached and the list already holds its rows (as in
// bench_vault's best of five, a load replaces the rows of the load before it).
//
//   build/bench/bench_listload time DIR [runs]      (default 7)
//
// The wall clock of every kind's list load against the raw read of its shown columns, in the same run (best and
// middle of the runs, and their ratio); what the web list holds in memory against the bytes of its texts (the
// heap's growth from an empty list to a full one); a search that walks the whole web list and finds nothing.
#include "app/startup.h"
#include "common/apppaths.h"
#include "forms/main/tfrmpasswordmain.h"
#include "platform/recordlistmodel.h"
#include "vault/vaultopen.h"

#include "benchvault.h"

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct KindRun
{
    const char* name;
    RecordKind kind;
    const char* rawStatement; // the columns the list shows, read as bench_vault's raw read does
};

const KindRun Kinds[] = {
    {"web", RecordKind::Web, "select NAME, URL, EMAIL, ID from WEB order by NAME"},
    {"card", RecordKind::Card, "select Name, CARDTYPE, CARDNUMBER, CARDVALID, ID from CREDITCARD order by NAME"},
    {"bank", RecordKind::Bank, "select NAME, IBAN, ID from BANKACCOUNT order by NAME"},
    {"computer", RecordKind::Computer, "select NAME, HOST, OS, ID from PCOMPUTER order by NAME"},
};

int usage()
{
    std::fprintf(stderr, "usage: bench_listload fill DIR [records-per-kind [web-records]]\n"
                         "       bench_listload profile DIR web|card|bank|computer\n"
                         "       bench_listload time DIR [runs]\n");
    return 2;
}

sqlite3* openRaw(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray key = BenchVaultKey.toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    return db;
}

double best(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

// The heap in use, large blocks (which the allocator maps on their own) included.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

int timeLists(TFrmPasswordMain* window, const QString& path, int runs)
{
    sqlite3* db = openRaw(path);
    std::printf("%-9s %7s %12s %12s %12s %12s %7s\n", "list", "rows", "load best", "load median", "raw best",
                "raw median", "ratio");
    for (const KindRun& run : Kinds) {
        window->reloadList(run.kind);
        readAllRows(db, run.rawStatement);
        // Taken in turns, so that a busy moment of the machine falls on both alike.
        std::vector<double> loads;
        std::vector<double> raws;
        std::size_t rows = 0;
        for (int i = 0; i < runs; ++i) {
            loads.push_back(elapsedMs([&] { window->reloadList(run.kind); }));
            raws.push_back(elapsedMs([&] { rows = readAllRows(db, run.rawStatement); }));
        }
        std::printf("%-9s %7zu %9.1f ms %9.1f ms %9.1f ms %9.1f ms %6.2fx\n", run.name, rows, best(loads),
                    median(loads), best(raws), median(raws), best(loads) / best(raws));
    }
    sqlite3_close(db);

    // The web list's memory: the heap an empty list leaves, then the full one, against its texts' bytes.
    QListView* view = window->listOf(RecordKind::Web);
    auto* model = static_cast<RecordListModel*>(view->model());
    model->clear();
    malloc_trim(0);
    const std::size_t empty = heapInUse();
    window->reloadList(RecordKind::Web);
    const std::size_t full = heapInUse();
    std::size_t textBytes = 0;
    std::size_t valueBytes = 0;
    const RecordList& rows = model->rows();
    for (int row = 0; row < rows.size(); ++row) {
        textBytes += std::size_t(rows.text(row).toUtf8().size());
        for (int line = 0; line < rows.lineCount(); ++line)
            valueBytes += std::size_t(rows.value(row, line).size());
    }
    std::printf("web list memory: %zu rows, heap %zu bytes (the rows' own %zu); texts as shown %zu bytes "
                "(%.2fx), their values alone %zu bytes (%.2fx)\n",
                std::size_t(rows.size()), full - empty, rows.bytes(), textBytes, double(full - empty) / textBytes,
                valueBytes, double(full - empty) / valueBytes);

    // A search for a text no row holds walks the whole list.
    window->findChild<QLineEdit*>(QStringLiteral("EFilter"))->setText(QStringLiteral("no row holds this"));
    const std::vector<double> searches = timed(runs, [&] { window->BSearchClick(); });
    std::printf("web search through %d rows: best %.1f ms, median %.1f ms\n", rows.size(), best(searches),
                median(searches));
    return 0;
}

} // namespace

// Outside the anonymous namespace and never inlined, so that a profiler finds them by name.
[[gnu::noinline]] void profiledListLoad(TFrmPasswordMain* window, RecordKind kind)
{
    window->reloadList(kind);
}

[[gnu::noinline]] std::size_t profiledRawRead(sqlite3* db, const char* sql)
{
    const std::size_t rows = readAllRows(db, sql);
    asm volatile("" ::: "memory"); // a call of its own, not a jump
    return rows;
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    const QString dir = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    // The browsers' socket goes beside the vault, never into the user's runtime folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
    QApplication app(argc, argv);
    setExecutableFolder(dir);
    const QString path = vaultPath();

    if (std::strcmp(argv[1], "fill") == 0) {
        const int perKind = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10000;
        const int webRecords = argc > 4 ? std::max(1, std::atoi(argv[4])) : perKind;
        // Owner-only, as a runtime folder must be.
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::remove(path);
        fillBenchVault(path, perKind, webRecords);
        std::printf("%s: %d web records, %d of each other kind\n", qPrintable(path), webRecords, perKind);
        return 0;
    }
    if (std::strcmp(argv[1], "time") == 0) {
        if (!QFile::exists(path))
            return usage();
        std::unique_ptr<Forms> forms = createForms();
        TFrmPasswordMain* window = &forms->main();
        window->CONNSqlLiteDB();
        const int result = timeLists(window, path, argc > 3 ? std::max(1, std::atoi(argv[3])) : 7);
        forms.reset();
        setExecutableFolder(QString());
        return result;
    }
    if (std::strcmp(argv[1], "profile") != 0 || argc < 4)
        return usage();
    const KindRun* run = nullptr;
    for (const KindRun& k : Kinds) {
        if (std::strcmp(k.name, argv[3]) == 0)
            run = &k;
    }
    if (!run || !QFile::exists(path))
        return usage();

    std::unique_ptr<Forms> forms = createForms();
    TFrmPasswordMain* window = &forms->main();
    window->CONNSqlLiteDB();
    window->reloadList(run->kind);
    QElapsedTimer timer;
    timer.start();
    profiledListLoad(window, run->kind);
    const double loadMs = timer.nsecsElapsed() / 1e6;

    sqlite3* db = openRaw(path);
    readAllRows(db, run->rawStatement);
    timer.restart();
    const std::size_t rows = profiledRawRead(db, run->rawStatement);
    const double rawMs = timer.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    std::printf("%s: list load %.1f ms, raw read of %zu rows %.1f ms\n", run->name, loadMs, rows, rawMs);
    forms.reset();
    setExecutableFolder(QString());
    return 0;
}
