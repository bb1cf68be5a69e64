// Times whole `lockette-cli ls` processes on a vault of 10,000 web records, and the master password
// check alone, so the time beyond that intentional cost can be read off. Also the processes' peak memory.
//
//   build/bench/bench_cli [web-records] [runs] [folder]     (defaults 10000, 10 and a temporary folder;
//   a folder given keeps the vault, LOCKETTE.DB3, for a profiler)
#include "vault/masterpassword.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {

const QString Password = QStringLiteral("bench master password");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<double> timed(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    QTemporaryDir dir;
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : dir.path();
    const QString path = folder + QStringLiteral("/LOCKETTE.DB3");
    QFile::remove(path);
    QString stored;
    {
        VaultConnection db;
        VaultQuery query(db);
        if (openVault(db, query, path, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)) != QLatin1String("OK")) {
            std::fprintf(stderr, "cannot create the vault\n");
            return 1;
        }
        stored = HashMasterPassword(Password);
        query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
        query.setText(QStringLiteral("pass"), stored);
        query.execute();
        query.close();
        VaultTransaction transaction(db);
        query.setSql(QStringLiteral("insert into WEB (NAME, URL, EMAIL, USER, PASS, COMMENT) "
                                    "values (:n, :u, :e, :us, :p, :c)"));
        for (int i = 0; i < records; ++i) {
            query.close();
            query.setText(QStringLiteral("n"), QStringLiteral("Site %1").arg(i, 6, 10, QLatin1Char('0')));
            query.setText(QStringLiteral("u"), QStringLiteral("https://site%1.example.com/login").arg(i));
            query.setText(QStringLiteral("e"), QStringLiteral("user%1@example.org").arg(i));
            query.setText(QStringLiteral("us"), QStringLiteral("user%1").arg(i));
            query.setText(QStringLiteral("p"), QStringLiteral("password-%1").arg(i));
            query.setText(QStringLiteral("c"), QStringLiteral("notes of record %1").arg(i));
            query.execute();
        }
        query.close();
        transaction.commit();
    }

    qint64 lines = 0;
    const std::vector<double> whole = timed(runs, [&] {
        QProcess process;
        process.start(QStringLiteral(LOCKETTE_CLI_PROGRAM), {QStringLiteral("--vault"), path, QStringLiteral("ls")});
        process.write((Password + QLatin1Char('\n')).toUtf8());
        process.closeWriteChannel();
        process.waitForFinished(-1);
        if (process.exitCode() != 0) {
            std::fprintf(stderr, "lockette-cli failed: %s\n", process.readAllStandardError().constData());
            std::exit(1);
        }
        lines = process.readAllStandardOutput().count('\n');
    });
    struct rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);

    struct rusage before = {};
    getrusage(RUSAGE_SELF, &before);
    const std::vector<double> verify = timed(runs, [&] {
        if (!VerifyMasterPassword(Password, stored))
            std::exit(1);
    });
    struct rusage after = {};
    getrusage(RUSAGE_SELF, &after);
    // Processor time as well: on a shared, busy machine the wall-clock times swell with the load.
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    const double processCpu = (seconds(usage.ru_utime) + seconds(usage.ru_stime)) / runs;
    const double verifyCpu =
        (seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime)) /
        runs;

    const double wholeMs = median(whole);
    const double verifyMs = median(verify);
    std::printf("lockette-cli ls, %d web records (%lld lines), median of %d processes: %.1f ms (best %.1f)\n", records,
                lines, runs, wholeMs, *std::min_element(whole.begin(), whole.end()));
    std::printf("master password check alone (Argon2id verify), median: %.1f ms\n", verifyMs);
    std::printf("beyond the master password check: %.1f ms (goal: at most 100 ms)\n", wholeMs - verifyMs);
    std::printf("processor time: %.1f ms a process, %.1f ms the check alone, %.1f ms beyond it\n", processCpu,
                verifyCpu, processCpu - verifyCpu);
    std::printf("peak memory of a process: %.1f MB (goal: at most 80 MB)\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
