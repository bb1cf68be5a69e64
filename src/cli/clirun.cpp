/*
 * Dispatches one command line. Leading --vault options are taken off first; help, version and
 * completion are answered without a vault, `browser` goes to its own handler, and other names are
 * looked up in the command table. A table command is then parsed, checked, given its vault and
 * login, and run, in that order, so a wrong command line is refused before any password is asked
 * for. Wrong usage returns ExitUsage and a caught failure ExitError, with the message on
 * console.err.
 */
#include "cli/browsercommand.h"
#include "cli/cli.h"

#include "cli/clicommand.h"
#include "cli/clioutput.h"
#include "common/programinfo.h"
#include "transfer/transferrecord.h"

#include <QCoreApplication>

#include <algorithm>

namespace cli {

namespace {

const std::vector<Command>& commands()
{
    // Built on the first call and kept until the program ends, which lets run() hold a pointer to
    // an entry. The order of the groups is also the order of the general help.
    static const std::vector<Command> list = [] {
        std::vector<Command> all;
        for (std::vector<Command> group : {recordCommands(), editCommands(), transferCommands(), vaultCommands(),
                                           healthCommands(), historyCommands()})
            all.insert(all.end(), group.begin(), group.end());
        return all;
    }();
    return list;
}

// What each command does, in a line of the general help. The texts are read through
// QCoreApplication::translate in the context "lockette-cli", where a translation finds them. A new command
// needs its row here: the help's test fails for a command without one.
struct CommandSummary
{
    const char* name;
    const char* text;
};

// QT_TRANSLATE_NOOP only marks a text for the translation tools and leaves the literal as it is,
// so the table can be constexpr. The translation itself happens in summary(), at the time of the
// call.
constexpr CommandSummary Summaries[] = {
    {"ls", QT_TRANSLATE_NOOP("lockette-cli", "Lists the records, of every kind or of one")},
    {"show", QT_TRANSLATE_NOOP("lockette-cli", "Shows a record as the view window does")},
    {"totp", QT_TRANSLATE_NOOP("lockette-cli", "Prints a web account's current one-time code")},
    {"search", QT_TRANSLATE_NOOP("lockette-cli", "Lists the records whose list item holds a text")},
    {"add", QT_TRANSLATE_NOOP("lockette-cli", "Adds a web account, card or bank account")},
    {"edit", QT_TRANSLATE_NOOP("lockette-cli", "Changes a web account, card or bank account")},
    {"rm", QT_TRANSLATE_NOOP("lockette-cli", "Removes a record")},
    {"export", QT_TRANSLATE_NOOP("lockette-cli", "Writes every record, secrets included, as CSV or JSON")},
    {"import", QT_TRANSLATE_NOOP("lockette-cli", "Adds the records of an export file")},
    {"backup", QT_TRANSLATE_NOOP("lockette-cli", "Copies the vault into a folder under a stamped name")},
    {"protect", QT_TRANSLATE_NOOP("lockette-cli", "Encrypts the vault under its master password as well")},
    {"unprotect", QT_TRANSLATE_NOOP("lockette-cli", "Removes the master password protection")},
    {"passwd", QT_TRANSLATE_NOOP("lockette-cli", "Changes the master password")},
    {"check", QT_TRANSLATE_NOOP("lockette-cli", "Checks the vault file without changing it")},
    {"merge", QT_TRANSLATE_NOOP("lockette-cli", "Merges other copies of the vault into it")},
    {"health", QT_TRANSLATE_NOOP("lockette-cli", "Reports weak, reused, old and breached passwords")},
    {"history", QT_TRANSLATE_NOOP("lockette-cli", "Lists or shows a record's earlier versions, or removed records")},
    {"bring-back", QT_TRANSLATE_NOOP("lockette-cli", "Brings a removed record back")},
    {"browser", QT_TRANSLATE_NOOP("lockette-cli", "Lets the KeePassXC-Browser extension reach Lockette")},
};

// Empty for a command without a row.
QString summary(const QString& name)
{
    for (const CommandSummary& row : Summaries) {
        // translate() returns the English text when no translation is loaded, so a row that is
        // found gives a text either way.
        if (name == QLatin1String(row.name))
            return QCoreApplication::translate("lockette-cli", row.text);
    }
    return {};
}

// Every command in the order of the general help, the browser command last.
std::vector<CommandHelp> commandHelps()
{
    std::vector<CommandHelp> list;
    for (const Command& command : commands())
        list.push_back({command.name, command.help, true});
    // Not part of commands(), since run() handles it apart from the table, so it is added by hand
    // for the help and the completion.
    list.push_back({QStringLiteral("browser"), browserHelp(), false});
    return list;
}

QString generalHelp()
{
    QString text = QStringLiteral("Usage: lockette-cli [--vault FILE] COMMAND [OPTIONS]\n"
                                  "The vault beside the program, or FILE, opened with the key of lockette.ini.\n"
                                  "The master password is asked for first (one line of standard input when it is "
                                  "not a terminal).\n\nCommands:\n");
    const std::vector<CommandHelp> all = commandHelps();
    // The widest name sets the column of the summaries. The 4 covers two spaces before the name
    // and at least two after it: with a longest name of 10 characters, lines are padded to 14, so
    // "  ls" gets 10 more spaces.
    qsizetype width = 0;
    for (const CommandHelp& command : all)
        width = std::max(width, command.name.size());
    for (const CommandHelp& command : all) {
        QString line = QStringLiteral("  ") + command.name;
        const QString what = summary(command.name);
        // A name without a summary is not padded, which keeps trailing spaces out of the help.
        if (!what.isEmpty())
            line = line.leftJustified(width + 4) + what;
        text += line + QLatin1Char('\n');
    }
    text += QStringLiteral("\nlockette-cli COMMAND --help tells more; lockette-cli --version gives the versions.\n");
    return text;
}

// Help that was asked for, written as any output is.
int printHelp(Console& console, const QString& help)
{
    // Caught here because the calls in run() stand outside the block that handles AppError.
    try {
        write(console.out, help);
        return ExitOk;
    } catch (const AppError& e) {
        report(console.err, e.message() + QLatin1Char('\n'));
        return ExitError;
    }
}

} // namespace

int run(const QStringList& arguments, Console& console)
{
    QStringList rest = arguments;
    QString vaultOption;
    // --vault may stand before the command as well as after it.
    while (!rest.isEmpty() && rest.first().startsWith(QLatin1String("--vault"))) {
        // Anything that begins with --vault enters the loop, so a misspelt --vaults ends in the
        // usage error below instead of being taken for a command. When the option is repeated, the
        // last file counts.
        const QString first = rest.takeFirst();
        if (first.startsWith(QLatin1String("--vault="))) {
            // "--vault=" is 8 characters long, so "--vault=a.db" gives "a.db".
            vaultOption = first.mid(8);
        } else if (first == QLatin1String("--vault") && !rest.isEmpty()) {
            vaultOption = rest.takeFirst();
        } else {
            report(console.err, QStringLiteral("The option --vault needs a file.\n\n") + generalHelp());
            return ExitUsage;
        }
    }
    if (rest.isEmpty()) {
        report(console.err, generalHelp());
        return ExitUsage;
    }
    const QString name = rest.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        return printHelp(console, generalHelp());
    }
    if (name == QLatin1String("--version"))
        return printHelp(console, versionText(QStringLiteral("lockette-cli")));
    // For the shell's completion, not in the help: the commands' names, and the words that fit where the
    // last argument is typed.
    if (name == QLatin1String("--commands")) {
        QString names;
        for (const CommandHelp& command : commandHelps())
            names += command.name + QLatin1Char('\n');
        return printHelp(console, names);
    }
    if (name == QLatin1String("--complete")) {
        // The words typed so far are passed on unparsed, as an unfinished command line need not be
        // a valid one.
        const QStringList words = completionWords(commandHelps(), rest);
        return printHelp(console, words.isEmpty() ? QString() : words.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
    if (name == QLatin1String("browser"))
        return browserCommand(rest, console);
    const Command* command = nullptr;
    for (const Command& candidate : commands()) {
        // The search does not stop at a match, so names must be unique: of two equal ones the
        // later would be run.
        if (candidate.name == name)
            command = &candidate;
    }
    if (!command) {
        report(console.err, QStringLiteral("Unknown command \"%1\".\n\n").arg(name) + generalHelp());
        return ExitUsage;
    }

    Parsed parsed;
    try {
        // A copy, because the table is shared and constant. --help and --vault are added here, so
        // a command's row need not name them.
        std::vector<OptionRule> rules = command->options;
        rules.push_back(flag("help", QLatin1Char('h')));
        rules.push_back(valued("vault"));
        parsed = parse(rest, rules);
        // Must come before the count test: `show --help` has no KIND and ID and would otherwise be
        // refused.
        if (parsed.has(QStringLiteral("help"))) {
            return printHelp(console, command->help);
        }
        // A file given after the command replaces one given before it.
        if (parsed.has(QStringLiteral("vault")))
            vaultOption = parsed.values.take(QStringLiteral("vault"));
        if (parsed.positional.size() < command->minPositional || parsed.positional.size() > command->maxPositional)
            throw UsageError(QStringLiteral("Wrong number of arguments."));
        // The check is optional, and calling an empty std::function would throw.
        if (command->checkArguments)
            command->checkArguments(parsed);
    } catch (const UsageError& e) {
        report(console.err, e.message() + QStringLiteral("\n\n") + command->help);
        return ExitUsage;
    }

    Session session;
    session.console = &console;
    try {
        // Comes first because it sets the path and the key that openAndLogIn() works with.
        findVault(session, vaultOption);
        if (command->logsIn) {
            openAndLogIn(session);
            // The positional arguments go along, whatever they mean to the command, so that a file
            // named on the command line is left out of this automatic merge.
            mergeConflictCopiesAtLogin(session, parsed.positional);
        }
        return command->run(session, parsed);
    } catch (const UsageError& e) {
        // A command can still find a usage error while it runs. It then gets the help and
        // ExitUsage, while the handlers below print only the message and fall through to
        // ExitError.
        report(console.err, e.message() + QStringLiteral("\n\n") + command->help);
        return ExitUsage;
    } catch (const AppError& e) {
        report(console.err, e.message() + QLatin1Char('\n'));
    } catch (const transfer::TransferError& e) {
        report(console.err, e.message() + QLatin1Char('\n'));
    } catch (const std::exception& e) {
        report(console.err, QString::fromUtf8(e.what()) + QLatin1Char('\n'));
    }
    return ExitError;
}

} // namespace cli
