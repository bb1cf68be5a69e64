/*
 * Moves records between the vault and files: one command serialises the whole store to CSV or
 * JSON, the other feeds the records parsed from a file into the store. transferCommands() returns
 * the table rows that tie each command's name and usage text to its options, its argument limits,
 * the function that runs it and a check of the parsed arguments. Data and summaries go to the
 * session's out, warnings and refusals to its err, so redirected output holds no warnings.
 * Failures leave as AppError or UsageError exceptions, not as exit codes.
 */
#include "cli/clicommand.h"

#include "common/apperror.h"
#include "common/atomicfile.h"
#include "records/editrules.h"
#include "records/recordimport.h"
#include "records/recordkinds.h"
#include "transfer/locketteexport.h"
#include "transfer/transferimport.h"
#include "vault/vaulterror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// The largest export file an import reads; the largest real exports are a few megabytes.
constexpr qint64 MaxImportBytes = 64 * 1024 * 1024;

// Shared by the size check before reading and the limit met while reading. The division gives
// whole MiB, 67108864 / 1048576 = 64, so this text follows the constant; the usage text of import
// states 64 MiB separately and has to be changed with it.
QString tooLargeMessage(const QString& shown)
{
    return QStringLiteral("Cannot read %1: it is larger than %2 MiB, the most an import reads.")
        .arg(shown)
        .arg(MaxImportBytes / (1024 * 1024));
}

// Collects and serialises everything in memory before any output is touched, so a failure while
// reading the records leaves no file behind.
int exportCommand(Session& session, const Parsed& parsed)
{
    const QString format = parsed.value(QStringLiteral("format"));
    // The choice of writer below takes whatever is not csv for JSON, so other formats have to be
    // stopped before it.
    if (format != QLatin1String("csv") && format != QLatin1String("json"))
        throw UsageError(QStringLiteral("Say --format csv or --format json."));
    QList<Record> records;
    for (RecordKind kind : recordKinds())
        records += session.store.records(kind);
    const transfer::KindLayouts kinds = transferLayouts();
    const QByteArray data = format == QLatin1String("csv") ? transfer::writeLocketteCsv(records, kinds)
                                                           : transfer::writeLocketteJson(records, kinds);
    // On the error output, so that it is still seen, and stays out of the data, when standard
    // output is redirected to a file.
    write(session.err(), QStringLiteral("Warning: the export holds every password, CVC and PIN in clear text.\n"));
    if (!parsed.has(QStringLiteral("output"))) {
        write(session.out(), data);
        return ExitOk;
    }
    // A new file readable by its owner alone, whatever the umask; an existing one is never replaced.
    const QString target = QFileInfo(parsed.value(QStringLiteral("output"))).absoluteFilePath();
    // Throws when the name is taken. A write that fails part-way removes its file again, so a
    // second try is not refused because of the remains of the first.
    writeNewFile(target, data);
    write(session.out(), QDir::toNativeSeparators(target) + QLatin1Char('\n'));
    return ExitOk;
}

// An export file, open for reading. Only a regular file is read, and only up to MaxImportBytes: a device
// (/dev/zero) would never end, and a pipe without a writer would never answer. Opening does not wait, so such
// a file is refused before anything is read.
void openImportFile(QFile& file, const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    // With O_NONBLOCK, opening a pipe for reading returns at once even when it has no writer;
    // reads of a regular file are not changed by it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
    // Once this succeeds, the QFile owns the descriptor and closes it, so the throws further down
    // need no close of their own. Only when it fails must the descriptor be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(shown, file.errorString()));
    }
    struct stat status = {};
    // Asks about the open descriptor, not the path, so the file examined is the one that will be
    // read even if the path is replaced meanwhile.
    if (::fstat(fd, &status) != 0)
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(status.st_mode))
        throw AppError(QStringLiteral("Cannot read %1: it is not a regular file.").arg(shown));
    // A file of exactly 64 MiB passes; one byte more is refused.
    if (status.st_size > MaxImportBytes)
        throw AppError(tooLargeMessage(shown));
}

// Opens, reads, finishes and reports, in that order. Refused and skipped records become notes and
// the command still returns ExitOk; only an exception makes it fail.
int importCommand(Session& session, const Parsed& parsed)
{
    const QString path = parsed.positional.at(0);
    const transfer::Format format = parsed.has(QStringLiteral("format"))
                                        ? formatArgument(parsed.value(QStringLiteral("format")))
                                        : transfer::Format::Auto;
    const bool dryRun = parsed.has(QStringLiteral("dry-run"));
    QFile file;
    openImportFile(file, path);

    // The records go into the vault as they are read, so neither the file nor its records are held whole.
    RecordImport import(session.store, dryRun);
    transfer::ImportResult result;
    try {
        result = transfer::readImport(
            file, transferLayouts(), format,
            [&import](Record&& record, qsizetype place) { import.add(std::move(record), place); }, MaxImportBytes);
    } catch (const transfer::FileTooLarge&) {
        // The file grew while it was read.
        throw AppError(tooLargeMessage(QDir::toNativeSeparators(path)));
    }
    // A failed read can look like the end of the file to a parser. The device's error is therefore
    // checked before finish(), so a file read only in part never gets that far.
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    const RecordImportOutcome outcome = import.finish();
    QString notes;
    for (const QString& line : outcome.refusals)
        notes += line + QLatin1Char('\n');
    for (const QString& line : result.skipped)
        notes += QStringLiteral("Not imported: %1\n").arg(line);
    write(session.err(), notes);
    QString summary = importSummary(outcome);
    // A dry run takes the same path as a real import, and its summary looks the same, so this line
    // is what tells the two apart.
    if (dryRun)
        summary += QStringLiteral("Dry run: nothing was stored.\n");
    write(session.out(), summary);
    return ExitOk;
}

} // namespace

std::vector<Command> transferCommands()
{
    return {
        {"export",
         "Usage: lockette-cli export --format csv|json [--output FILE]\n"
         "Writes every record of every kind, secrets included, to standard output, or with --output to FILE,\n"
         "a new file readable by its owner alone (an existing file is never replaced). A CSV export is for\n"
         "importing elsewhere: fields are written as stored, and a spreadsheet may run a field that begins\n"
         "with =, +, - or @ as a formula.\n",
         {valued("format"), valued("output")},
         0,
         0,
         exportCommand,
         [](const Parsed& parsed) {
             // Judges the arguments alone, with no session at hand. exportCommand repeats the
             // format test because its choice of writer depends on it.
             const QString format = parsed.value(QStringLiteral("format"));
             if (format != QLatin1String("csv") && format != QLatin1String("json"))
                 throw UsageError(QStringLiteral("Say --format csv or --format json."));
             // An option given with empty text still counts as present, so exportCommand would go
             // on to write a file without a name.
             if (parsed.has(QStringLiteral("output")) && parsed.value(QStringLiteral("output")).isEmpty())
                 throw UsageError(QStringLiteral("The option --output needs a file."));
         }},
        {"import",
         "Usage: lockette-cli import FILE [--format auto|keepassxc|bitwarden|chrome|firefox|lockette] [--dry-run]\n"
         "Adds the records of an export file in one transaction; a record identical to a stored one is skipped.\n"
         "A record that carries its identity (Lockette's exports, Bitwarden's JSON) updates the record of that\n"
         "identity when it is newer and is skipped when not; one removed here after it was made is not brought\n"
         "back. FILE is a regular file of at most 64 MiB. --dry-run counts what would be added and stores nothing.\n",
         {valued("format"), flag("dry-run")},
         1,
         1,
         importCommand,
         [](const Parsed& parsed) {
             // The result is dropped: the call is made only so that a format it refuses is
             // reported here. importCommand calls it again for the value.
             if (parsed.has(QStringLiteral("format")))
                 formatArgument(parsed.value(QStringLiteral("format")));
         }},
    };
}

} // namespace cli
