// One list load and the raw read of the same rows, each in a function of its own, for a profiler:
// wall-clock times on a shared machine swing, instruction counts do not.
//
//   build/bench/bench_listload fill DIR [records-per-kind]     (default 10000; made once, natively)
//   valgrind --tool=callgrind --toggle-collect='*profiledListLoad*' --toggle-collect='*profiledRawRead*'
//            build/bench/bench_listload profile DIR web|card|bank|computer
//   callgrind_annotate --inclusive=yes callgrind.out.PID
//
// Both are run once before the profiled run, so the pages are cached and the list already holds its items (as in
// bench_vault's best of five, a load removes the items of the load before it).
#include "app/startup.h"
#include "common/apppaths.h"
#include "forms/main/tfrmpasswordmain.h"
#include "vault/vaultopen.h"

#include "benchvault.h"

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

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
    std::fprintf(stderr, "usage: bench_listload fill DIR [records-per-kind]\n"
                         "       bench_listload profile DIR web|card|bank|computer\n");
    return 2;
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
        // Owner-only, as a runtime folder must be.
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::remove(path);
        fillBenchVault(path, perKind, perKind);
        std::printf("%s: %d records of each kind\n", qPrintable(path), perKind);
        return 0;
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

    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray key = BenchVaultKey.toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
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
