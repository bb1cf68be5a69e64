// Times whole `lockette-cli ls` processes on a vault of 10,000 web records, and the master password
// check alone, so the time beyond that intentional cost can be read off. Also the processes' peak memory.
//
//   build/bench/bench_cli [web-records] [runs] [folder]     (defaults 10000, 10 and a temporary folder;
//   a folder given keeps the vault, LOCKETTE.DB3, for a profiler)
//
// Where keepassxc-cli is installed, LOCKETTE_BENCH_KDBX names a KeePassXC database of as many entries and
// LOCKETTE_BENCH_KDBX_PASSWORD its password, its `ls -R -f` is timed the same way and the ratio printed.
// With LOCKETTE_BENCH_PROTECTED=1 the vault is protected by its master password: the check is then the
// derivation of its page key (one Argon2id), which opening the file with the password costs.
#include "benchvault.h"
#include "vault/masterpassword.h"
#include "vault/vaultconnection.h"
#include "vault/vaultkey.h"
#include "vault/vaultopen.h"
#include "vault/vaultprotection.h"
#include "vault/vaultquery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sched.h>
#include <sys/resource.h>
#include <vector>

namespace {

const QString Password = QStringLiteral("bench master password");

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
    const bool isProtected = qEnvironmentVariable("LOCKETTE_BENCH_PROTECTED") == QLatin1String("1");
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
        if (isProtected) {
            QTemporaryDir backups;
            VaultProtection::protectVault(db, query, Password, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY),
                                          backups.path());
        }
    }
    const QByteArray salt = VaultKey::salt(path);

    // Each process is followed by one check in this process, and the time beyond the check is taken pair by
    // pair: on a shared machine the load drifts, and two series timed one after the other would see
    // different loads.
    qint64 lines = 0;
    const auto runProcess = [&] {
        // A child started by QProcess is counted with this process's own peak memory until it runs its
        // program: bring that peak down to what this process holds now (its own checks take 64 MB).
        QFile peak(QStringLiteral("/proc/self/clear_refs"));
        if (peak.open(QIODevice::WriteOnly))
            peak.write("5");
        peak.close();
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
    };
    const auto runCheck = [&] {
        if (isProtected) {
            if (VaultProtection::pageKey(Password, LOCKETTE_DEFAULT_VAULT_KEY, salt).size() != VaultKey::PageKeyBytes)
                std::exit(1);
        } else if (!VerifyMasterPassword(Password, stored)) {
            std::exit(1);
        }
    };
    // Processor time as well: wall-clock times swell with the load of other programs.
    const auto cpuMs = [](int who) {
        struct rusage usage = {};
        getrusage(who, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    };
    // Both on one processor: the two of a shared machine may run at different speeds at times.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    std::vector<double> whole, verify, wholeCpu, verifyCpu;
    for (int i = 0; i < runs; ++i) {
        const double childrenBefore = cpuMs(RUSAGE_CHILDREN);
        whole.push_back(elapsedMs(runProcess));
        wholeCpu.push_back(cpuMs(RUSAGE_CHILDREN) - childrenBefore);
        const double selfBefore = cpuMs(RUSAGE_SELF);
        verify.push_back(elapsedMs(runCheck));
        verifyCpu.push_back(cpuMs(RUSAGE_SELF) - selfBefore);
    }
    const auto pairDifferences = [](const std::vector<double>& process, const std::vector<double>& check) {
        std::vector<double> differences;
        for (std::size_t i = 0; i < process.size(); ++i)
            differences.push_back(process[i] - check[i]);
        return differences;
    };
    struct rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);

    const double wholeMs = median(whole);
    std::printf("lockette-cli ls, %s vault, %d web records (%lld lines), median of %d processes: %.1f ms (best %.1f)\n",
                isProtected ? "protected" : "unprotected", records, lines, runs, wholeMs,
                *std::min_element(whole.begin(), whole.end()));
    std::printf("master password check alone (%s), median: %.1f ms\n",
                isProtected ? "Argon2id of the page key" : "Argon2id verify", median(verify));
    std::printf("beyond the master password check, median of the pairs: %.1f ms (goal: at most 100 ms)\n",
                median(pairDifferences(whole, verify)));
    std::printf("processor time, medians: %.1f ms a process, %.1f ms the check alone, %.1f ms beyond it\n",
                median(wholeCpu), median(verifyCpu), median(pairDifferences(wholeCpu, verifyCpu)));
    std::printf("peak memory of a process: %.1f MB (goal: at most 80 MB)\n", double(usage.ru_maxrss) / 1024.0);

    // KeePassXC's command line side by side, where it is installed: `ls -R -f` on a database of as many
    // entries, made beforehand and named by LOCKETTE_BENCH_KDBX, its password in LOCKETTE_BENCH_KDBX_PASSWORD.
    const QString keepass = QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli"));
    const QString kdbx = qEnvironmentVariable("LOCKETTE_BENCH_KDBX");
    if (keepass.isEmpty()) {
        std::printf("keepassxc-cli is not installed: no side-by-side run\n");
    } else if (kdbx.isEmpty()) {
        std::printf("keepassxc-cli found: set LOCKETTE_BENCH_KDBX and LOCKETTE_BENCH_KDBX_PASSWORD to time its "
                    "ls -R -f side by side\n");
    } else {
        const QByteArray kdbxPassword = qgetenv("LOCKETTE_BENCH_KDBX_PASSWORD") + '\n';
        const std::vector<double> theirs = timed(runs, [&] {
            QProcess process;
            process.start(keepass, {QStringLiteral("ls"), QStringLiteral("-R"), QStringLiteral("-f"), kdbx});
            process.write(kdbxPassword);
            process.closeWriteChannel();
            process.waitForFinished(-1);
            if (process.exitCode() != 0) {
                std::fprintf(stderr, "keepassxc-cli failed: %s\n", process.readAllStandardError().constData());
                std::exit(1);
            }
        });
        const double theirsMs = median(theirs);
        std::printf("keepassxc-cli ls -R -f %s, median of %d processes: %.1f ms; lockette-cli takes %.2f of its "
                    "time\n",
                    qPrintable(kdbx), runs, theirsMs, wholeMs / theirsMs);
    }
    return 0;
}
