// The password health report, timed as whole `lockette-cli health` processes:
//  1. on a vault of 1,000 web records with a generated Pwned Passwords file of at least 1 GB (made here, in a
//     temporary folder, in the real format: SHA-1s in uppercase hexadecimal ordered by hash, "HASH:COUNT" and
//     Windows line ends), beside `keepassxc-cli analyze --hibp` on the same 1,000 passwords in a KeePassXC
//     database made with `keepassxc-cli import` (goals: at least 20 times faster, and under 1 s whole);
//  2. on a vault of 10,000 records of each kind (a computer with one account each) without a breach file
//     (goal: under 2 s).
//
//   build/bench/bench_health [breach-file-MB] [runs] [folder]   (defaults 1100, 5 and a temporary folder)
//
// Every run includes the master password check (one Argon2id) and the vault's open. The breach file is read
// from the page cache by both programs, since it was just written; a cold read adds about one disk seek per
// probe to Lockette and the whole file's read time to the peer.
#include "benchvault.h"
#include "health/breachfile.h"
#include "vault/masterpassword.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {

const QString Password = QStringLiteral("bench master password");
constexpr int WebRecords = 1000;
// One password in ten is in the breach file.
constexpr int BreachedEvery = 10;

QString webPassword(int i)
{
    static const char* const words[] = {"Velvet", "Harbour", "Quill", "Mosaic", "Tundra", "Lantern", "Ostrich"};
    return QStringLiteral("%1-%2-%3-%4")
        .arg(QLatin1String(words[i % 7]), QLatin1String(words[(i / 7) % 7]))
        .arg(i)
        .arg(i * 7919 % 1000);
}

void createVault(const QString& path, int web, int perKind)
{
    VaultConnection db;
    VaultQuery query(db);
    if (openVault(db, query, path, BenchVaultKey) != QLatin1String("OK")) {
        std::fprintf(stderr, "cannot create the vault\n");
        std::exit(1);
    }
    query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
    query.setText(QStringLiteral("pass"), HashMasterPassword(Password));
    query.execute();
    query.close();
    VaultTransaction transaction(db);
    query.setSql(
        QStringLiteral("insert into WEB (NAME, URL, EMAIL, USER, PASS, COMMENT) values (:n, :u, '', :us, :p, '')"));
    for (int i = 0; i < web; ++i) {
        query.setText(QStringLiteral("n"), QStringLiteral("Site %1").arg(i));
        query.setText(QStringLiteral("u"), QStringLiteral("https://site%1.example.com").arg(i));
        query.setText(QStringLiteral("us"), QStringLiteral("user%1").arg(i));
        query.setText(QStringLiteral("p"), webPassword(i));
        query.execute();
    }
    query.close();
    query.setSql(
        QStringLiteral("insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER, CARDVALID) values (:n, 'Visa', :num, :v)"));
    for (int i = 0; i < perKind; ++i) {
        query.setText(QStringLiteral("n"), QStringLiteral("Card %1").arg(i));
        query.setText(QStringLiteral("num"), QStringLiteral("4%1").arg(i, 15, 10, QLatin1Char('0')));
        query.setText(QStringLiteral("v"),
                      QStringLiteral("%1/%2").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(20 + i % 12));
        query.execute();
    }
    query.close();
    query.setSql(QStringLiteral("insert into BANKACCOUNT (NAME, IBAN, AMOUNT) values (:n, :i, 1)"));
    for (int i = 0; i < perKind; ++i) {
        query.setText(QStringLiteral("n"), QStringLiteral("Account %1").arg(i));
        query.setText(QStringLiteral("i"), QStringLiteral("BG80BNBG%1").arg(i, 14, 10, QLatin1Char('0')));
        query.execute();
    }
    query.close();
    for (int i = 0; i < perKind; ++i) {
        query.setSql(QStringLiteral("insert into PCOMPUTER (NAME, HOST) values (:n, :h)"));
        query.setText(QStringLiteral("n"), QStringLiteral("PC %1").arg(i));
        query.setText(QStringLiteral("h"), QStringLiteral("host%1.lan").arg(i));
        query.execute();
        query.close();
        query.setSql(QStringLiteral("insert into COMPUTERPASSWORD (RID, NAME, USER, PASS) values "
                                    "(last_insert_rowid(), 'admin', 'root', :p)"));
        query.setText(QStringLiteral("p"), webPassword(web + i));
        query.execute();
        query.close();
    }
    transaction.commit();
}

// A Pwned Passwords file of about `megabytes` MB: made-up hashes spread evenly over the hash space, in order,
// with the real SHA-1s of `breached` among them.
void writeBreachFile(const QString& path, qint64 megabytes, std::vector<QByteArray> breached)
{
    std::sort(breached.begin(), breached.end());
    const qint64 lineBytes = 40 + 1 + 4 + 2;
    const quint64 lines = quint64(megabytes * 1024 * 1024 / lineBytes);
    const quint64 step = ~quint64(0) / lines;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    QRandomGenerator random(42);
    QByteArray buffer;
    buffer.reserve(8 << 20);
    std::size_t next = 0;
    static const char digits[] = "0123456789ABCDEF";
    char line[64];
    for (quint64 i = 0; i < lines; ++i) {
        const quint64 top = i * step + random.generate64() % step;
        for (int d = 0; d < 16; ++d)
            line[d] = digits[(top >> (60 - 4 * d)) & 0xF];
        const quint64 rest = random.generate64();
        for (int d = 0; d < 16; ++d)
            line[16 + d] = digits[(rest >> (60 - 4 * d)) & 0xF];
        const quint32 tail = random.generate();
        for (int d = 0; d < 8; ++d)
            line[32 + d] = digits[(tail >> (28 - 4 * d)) & 0xF];
        const QByteArrayView hash(line, 40);
        while (next < breached.size() && QByteArrayView(breached[next]) <= hash) {
            if (QByteArrayView(breached[next]) != hash)
                buffer += breached[next] + ":" + QByteArray::number(int(next) + 1) + "\r\n";
            ++next;
        }
        buffer.append(line, 40);
        buffer += ':' + QByteArray::number(1 + int(rest % 9999)) + "\r\n";
        if (buffer.size() > (8 << 20) - 128) {
            file.write(buffer);
            buffer.clear();
        }
    }
    for (; next < breached.size(); ++next)
        buffer += breached[next] + ":" + QByteArray::number(int(next) + 1) + "\r\n";
    file.write(buffer);
    file.close();
}

void writeKeePassXml(const QString& path, int entries)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<KeePassFile><Meta>"
                     "<Generator>bench_health</Generator></Meta><Root><Group><UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID>"
                     "<Name>Root</Name>\n";
    for (int i = 0; i < entries; ++i) {
        QByteArray uuid(16, '\0');
        uuid[0] = 1;
        uuid[14] = char(i >> 8);
        uuid[15] = char(i & 0xFF);
        xml += "<Entry><UUID>" + uuid.toBase64() + "</UUID><String><Key>Title</Key><Value>Site " +
               QByteArray::number(i) + "</Value></String><String><Key>UserName</Key><Value>user" +
               QByteArray::number(i) + "</Value></String><String><Key>Password</Key><Value>" +
               webPassword(i).toHtmlEscaped().toUtf8() + "</Value></String></Entry>\n";
    }
    xml += "</Group></Root></KeePassFile>\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Processor time of the finished children so far, in ms: wall-clock times swell with the load of other programs
// on a shared machine.
double childrenCpuMs()
{
    struct rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Times `runs` calls of `work`: wall clock, and the processor time of the processes it ran.
struct Times
{
    std::vector<double> wall;
    std::vector<double> cpu;
};

Times timedWithCpu(int runs, const std::function<void()>& work)
{
    Times times;
    for (int i = 0; i < runs; ++i) {
        const double before = childrenCpuMs();
        times.wall.push_back(elapsedMs(work));
        times.cpu.push_back(childrenCpuMs() - before);
    }
    return times;
}

// Runs a program with `input` on its standard input; answers its standard output, or ends the benchmark.
QByteArray runProgram(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        std::exit(1);
    }
    return process.readAllStandardOutput();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 1100;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : dir.path();
    const QString cli = QStringLiteral(LOCKETTE_CLI_PROGRAM);
    const QByteArray passwordLine = (Password + QLatin1Char('\n')).toUtf8();

    // 1. A breach file of at least 1 GB and 1,000 web records.
    const QString vault = folder + QStringLiteral("/web1000.db3");
    QFile::remove(vault);
    createVault(vault, WebRecords, 0);
    std::vector<QByteArray> breached;
    for (int i = 0; i < WebRecords; i += BreachedEvery)
        breached.push_back(health::BreachFile::sha1Hex(webPassword(i)));
    const QString breaches = folder + QStringLiteral("/pwned-passwords-sha1-ordered-by-hash.txt");
    const double writeMs = elapsedMs([&] { writeBreachFile(breaches, megabytes, breached); });
    const qint64 fileBytes = QFile(breaches).size();
    std::printf("breach file: %.2f GB (%lld bytes), written in %.1f s; %zu of the %d passwords are in it\n",
                double(fileBytes) / 1e9, fileBytes, writeMs / 1000.0, breached.size(), WebRecords);

    qint64 found = 0;
    const Times ours = timedWithCpu(runs, [&] {
        const QByteArray out = runProgram(
            cli, {QStringLiteral("--vault"), vault, QStringLiteral("health"), QStringLiteral("--breaches"), breaches},
            passwordLine);
        const QList<QByteArray> lines = out.split('\n');
        found = std::count_if(lines.cbegin(), lines.cend(),
                              [](const QByteArray& line) { return line.startsWith("breached\t"); });
    });
    const double oursMs = median(ours.wall);
    std::printf("lockette-cli health --breaches, 1,000 web records, median of %d processes: %.1f ms (best %.1f), "
                "processor time %.1f ms; %lld breached found (goal: under 1000 ms)\n",
                runs, oursMs, *std::min_element(ours.wall.begin(), ours.wall.end()), median(ours.cpu), found);

    const QString keepass = QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli"));
    if (keepass.isEmpty()) {
        std::printf("keepassxc-cli is not installed: no side-by-side run\n");
    } else {
        const QString xml = folder + QStringLiteral("/web1000.xml");
        const QString kdbx = folder + QStringLiteral("/web1000.kdbx");
        QFile::remove(kdbx);
        writeKeePassXml(xml, WebRecords);
        runProgram(keepass,
                   {QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-t"),
                    QStringLiteral("100"), xml, kdbx},
                   passwordLine + passwordLine);
        qint64 leaked = 0;
        // The peer reads the whole file for every run: fewer runs.
        const Times theirs = timedWithCpu(std::max(1, runs / 2), [&] {
            const QByteArray out = runProgram(
                keepass, {QStringLiteral("analyze"), QStringLiteral("-q"), QStringLiteral("--hibp"), breaches, kdbx},
                passwordLine);
            leaked = out.count("has been leaked");
        });
        const double theirsMs = median(theirs.wall);
        std::printf("keepassxc-cli analyze --hibp, the same 1,000 passwords, median of %zu processes: %.1f ms, "
                    "processor time %.1f ms; %lld leaked found\n",
                    theirs.wall.size(), theirsMs, median(theirs.cpu), leaked);
        std::printf("lockette-cli is %.1f times as fast, %.1f times by processor time (goal: at least 20)\n",
                    theirsMs / oursMs, median(theirs.cpu) / median(ours.cpu));
    }
    QFile::remove(breaches);

    // 2. 10,000 records of each kind, no breach file.
    const QString large = folder + QStringLiteral("/large.db3");
    QFile::remove(large);
    createVault(large, 10000, 10000);
    qint64 findings = 0;
    const Times report = timedWithCpu(runs, [&] {
        const QByteArray out =
            runProgram(cli, {QStringLiteral("--vault"), large, QStringLiteral("health")}, passwordLine);
        findings = out.count('\n');
    });
    std::printf("lockette-cli health, 10,000 records of each kind (20,000 passwords), no breach file, median of %d "
                "processes: %.1f ms (best %.1f), processor time %.1f ms; %lld findings (goal: under 2000 ms)\n",
                runs, median(report.wall), *std::min_element(report.wall.begin(), report.wall.end()),
                median(report.cpu), findings);
    return 0;
}
