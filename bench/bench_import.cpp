// The peak memory of `lockette-cli import` on a large export file, against the file's size (goal: at most three
// times the file). Each file is made here, imported into a new vault by a child process of its own, and that
// child's peak resident memory read with wait4 (ru_maxrss) and its time taken.
//
//   build/bench/bench_import [megabytes] [layouts]     (defaults 60 and keepassxc,lockette,bitwarden)
//
// LOCKETTE_BENCH_CLI names another lockette-cli to measure instead (an older build, say).
//
// keepassxc: KeePassXC's CSV export; lockette: this program's CSV export (web records and a computer every
// thousand records, its rows after it); bitwarden: Bitwarden's JSON export.
#include "vault/masterpassword.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// For each layout asked for, main writes a synthetic export file, creates a fresh vault holding
// the master password's hash, and has a child process import the file into it. The child gets the
// same password through a pipe, and its peak memory and running time come back in a Run, which
// main sets against the file's real size. Files and vaults live in one temporary folder and are
// removed after each layout. The first step that fails ends the whole program through fail, so
// layouts after it are not measured.
extern char** environ;

namespace {

// Used twice and must be the same both times: main hashes it for the vault, and importInChild
// types it to the child.
const QString Password = QStringLiteral("bench master password");

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// The vault gets the hash, not the password. Both db and query go out of scope on return, before
// the child is started on the same file.
void createVault(const QString& path, const QString& hash)
{
    VaultConnection db;
    VaultQuery query(db);
    if (openVault(db, query, path, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)) != QLatin1String("OK"))
        fail("cannot create the vault");
    query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
    query.setText(QStringLiteral("pass"), hash);
    query.execute();
    query.close();
}

// Writes records until the file holds `bytes`; answers the number of records.
qint64 writeFile(const QString& path, const QString& layout, qint64 bytes)
{
    // The size is checked before each record, so the file ends at or slightly above `bytes`. With
    // `bytes` at 0 only the header (for bitwarden, an empty item list) is written and 0 is
    // returned.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail("cannot write the export file");
    qint64 records = 0;
    if (layout == QLatin1String("keepassxc")) {
        file.write(
            "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\","
            "\"Created\"\n");
        while (file.size() < bytes) {
            // The notes hold a line break inside their quotes, so one record spans two lines of
            // the file and a reader cannot split it line by line.
            file.write(QStringLiteral("\"Root/Banks\",\"Entry %1\",\"user%1@example.org\",\"pw-%1-secret\","
                                      "\"https://site%1.example.com/login\",\"Notes of entry %1,\nover two lines\","
                                      "\"\",\"0\",\"2026-12-16T08:30:32Z\",\"2026-12-16T08:30:32Z\"\n")
                           .arg(records)
                           .toUtf8());
            ++records;
        }
    } else if (layout == QLatin1String("lockette")) {
        file.write("KIND,RECORD,NAME,URL,EMAIL,USER,PASS,CARDTYPE,CARDNUMBER,CARDVALID,CVC,PIN,BANKTYPE,IBAN,BIG,"
                   "CURRENCY,AMOUNT,HOST,MB,CPU,RAM,VGA,VGA2,SSD,HDD,OS,IP,MAC,COMMENT,TOTP\r\n");
        while (file.size() < bytes) {
            // Counted before the row is written, so numbering starts at 1 here, while the other
            // two layouts start at 0.
            ++records;
            // Record 1000 becomes a computer, followed by an address row and an account row
            // carrying the same number 1000. The three rows count as one record, and no web row is
            // written for that number.
            if (records % 1000 == 0) {
                file.write(
                    QStringLiteral("\"computer\",\"%1\",\"Desk %1\",,,,,,,,,,,,,,,\"desk%1.lan\",\"B650\","
                                   "\"Ryzen\",\"32 GB\",\"RX\",\"\",\"2 TB\",\"\",\"Debian\",,,\"notes\",\r\n"
                                   "\"address\",\"%1\",\"LAN\",,,,,,,,,,,,,,,,,,,,,,,,\"192.168.1.20\","
                                   "\"AA:BB:CC:DD:EE:FF\",\"\",\r\n"
                                   "\"account\",\"%1\",\"root\",\"ssh://desk%1.lan\",,\"root\",\"pw-%1\",,,,,,,,,"
                                   ",,,,,,,,,,,,,\"\",\r\n")
                        .arg(records)
                        .toUtf8());
                continue;
            }
            file.write(QStringLiteral("\"web\",\"%1\",\"Entry %1\",\"https://site%1.example.com/login\","
                                      "\"user%1@example.org\",\"user%1\",\"pw-%1-secret\",,,,,,,,,,,,,,,,,,,,,,"
                                      "\"Notes of entry %1,\nover two lines\",\r\n")
                           .arg(records)
                           .toUtf8());
        }
    } else if (layout == QLatin1String("bitwarden")) {
        file.write("{\"encrypted\": false, \"folders\": [{\"id\": \"f1\", \"name\": \"Banks\"}], \"items\": [\n");
        while (file.size() < bytes) {
            // %2 is the separator in front of the item: nothing for record 0, a comma from record
            // 1 on. The array therefore never ends in a trailing comma, which JSON forbids.
            file.write(QStringLiteral("%2{\"id\": \"item-%1\", \"organizationId\": null, \"folderId\": \"f1\", "
                                      "\"type\": 1, \"reprompt\": 0, \"name\": \"Entry %1\", \"notes\": \"Notes of "
                                      "entry %1\", \"favorite\": false, \"login\": {\"uris\": [{\"match\": null, "
                                      "\"uri\": \"https://site%1.example.com/login\"}], \"username\": "
                                      "\"user%1@example.org\", \"password\": \"pw-%1-secret\", \"totp\": null}, "
                                      "\"collectionIds\": null}\n")
                           .arg(records)
                           .arg(records == 0 ? QString() : QStringLiteral(","))
                           .toUtf8());
            ++records;
        }
        file.write("]}\n");
    } else {
        fail("unknown layout: say keepassxc, lockette or bitwarden");
    }
    return records;
}

struct Run
{
    // In units of 1024 bytes, as Linux reports ru_maxrss; main converts it.
    long peakKb = 0;
    double seconds = 0;
};

// `lockette-cli --vault VAULT import FILE` as a child of its own (posix_spawn copies nothing of this process),
// the master password on its standard input.
Run importInChild(const QString& vault, const QString& file)
{
    int input[2];
    if (pipe(input) != 0)
        fail("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added. The child must also drop its copy
    // of the write end, or its standard input could never reach end of file.
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    // Only standard output is discarded; the child's error messages still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // LOCKETTE_BENCH_CLI runs another build of the program instead, to compare.
    const QByteArray program = qEnvironmentVariableIsSet("LOCKETTE_BENCH_CLI") ? qgetenv("LOCKETTE_BENCH_CLI")
                                                                               : QByteArray(LOCKETTE_CLI_PROGRAM);
    // These byte arrays are named locals because argv points into their buffers, which must stay
    // alive until posix_spawn has returned.
    const QByteArray vaultPath = QFile::encodeName(vault);
    const QByteArray filePath = QFile::encodeName(file);
    char* argv[] = {const_cast<char*>(program.constData()),   const_cast<char*>("--vault"),
                    const_cast<char*>(vaultPath.constData()), const_cast<char*>("import"),
                    const_cast<char*>(filePath.constData()),  nullptr};
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    // posix_spawn does not search PATH, so the program has to be given as a path. It returns an
    // error number rather than -1, hence the test against 0.
    if (posix_spawn(&child, program.constData(), &actions, nullptr, argv, environ) != 0)
        fail("cannot start lockette-cli");
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    const QByteArray password = (Password + QLatin1Char('\n')).toUtf8();
    // The 22 bytes fit into the pipe's buffer, so the write does not wait for the child to start
    // reading.
    if (write(input[1], password.constData(), size_t(password.size())) != password.size())
        fail("cannot give the password");
    // Must come before the wait: a child that reads its input to the end would otherwise never
    // finish, and wait4 would block.
    close(input[1]);
    int status = 0;
    struct rusage usage = {};
    // wait4 gives the usage of the very child it reaps. getrusage with RUSAGE_CHILDREN would give
    // the largest peak of all children so far, so a small later layout would show an earlier one's
    // figure.
    if (wait4(child, &status, 0, &usage) != child)
        fail("lost the child");
    Run run;
    run.seconds = double(timer.elapsed()) / 1000.0;
    run.peakKb = usage.ru_maxrss;
    // A child ended by a signal has no exit status, so WIFEXITED is asked first. Figures of a
    // failed import are never reported.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("lockette-cli import failed");
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0, and with it files without records.
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 60;
    const QStringList layouts = QString::fromLocal8Bit(argc > 2 ? argv[2] : "keepassxc,lockette,bitwarden")
                                    .split(QLatin1Char(','), Qt::SkipEmptyParts);
    QTemporaryDir dir;
    if (!dir.isValid())
        fail("no temporary folder");
    const QString hash = HashMasterPassword(Password);
    for (const QString& layout : layouts) {
        const QString file = dir.filePath(layout + QStringLiteral(".export"));
        // Decimal megabytes, as in fileMb below: 60 asks for 60,000,000 bytes.
        const qint64 records = writeFile(file, layout, megabytes * 1000 * 1000);
        // A new vault for each layout, so that no import meets the records of the one before.
        const QString vault = dir.filePath(layout + QStringLiteral(".db3"));
        createVault(vault, hash);
        const double fileMb = double(QFile(file).size()) / 1e6;
        const Run run = importInChild(vault, file);
        // From units of 1024 bytes to decimal megabytes, to match fileMb: a peakKb of 175,782 is
        // 180.0 MB, which is 3.00 times a 60 MB file.
        const double peakMb = double(run.peakKb) * 1024.0 / 1e6;
        std::printf("%s: %.1f MB file, %lld records: peak resident memory %.1f MB, %.2f times the file "
                    "(goal: at most 3), %.1f s\n",
                    qPrintable(layout), fileMb, records, peakMb, peakMb / fileMb, run.seconds);
        // Shows each result before the next layout's long run, even when the output goes to a pipe
        // or file.
        std::fflush(stdout);
        QFile::remove(file);
        QFile::remove(vault);
    }
    return 0;
}
