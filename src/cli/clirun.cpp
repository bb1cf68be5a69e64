#include "cli/browsercommand.h"
#include "cli/cli.h"

#include "cli/clicommand.h"
#include "cli/clioutput.h"
#include "transfer/transferrecord.h"

namespace cli {

namespace {

const std::vector<Command>& commands()
{
    static const std::vector<Command> list = [] {
        std::vector<Command> all;
        for (std::vector<Command> group : {recordCommands(), editCommands(), transferCommands(), vaultCommands()})
            all.insert(all.end(), group.begin(), group.end());
        return all;
    }();
    return list;
}

QString generalHelp()
{
    QString text = QStringLiteral("Usage: lockette-cli [--vault FILE] COMMAND [OPTIONS]\n"
                                  "The vault beside the program, or FILE, opened with the key of lockette.ini.\n"
                                  "The master password is asked for first (one line of standard input when it is "
                                  "not a terminal).\n\nCommands:\n");
    for (const Command& command : commands())
        text += QStringLiteral("  ") + command.name + QLatin1Char('\n');
    text += QStringLiteral("  browser\n");
    text += QStringLiteral("\nlockette-cli COMMAND --help tells more.\n");
    return text;
}

// Help that was asked for, written as any output is.
int printHelp(Console& console, const QString& help)
{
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
        const QString first = rest.takeFirst();
        if (first.startsWith(QLatin1String("--vault="))) {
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
    if (name == QLatin1String("browser"))
        return browserCommand(rest, console);
    const Command* command = nullptr;
    for (const Command& candidate : commands()) {
        if (candidate.name == name)
            command = &candidate;
    }
    if (!command) {
        report(console.err, QStringLiteral("Unknown command \"%1\".\n\n").arg(name) + generalHelp());
        return ExitUsage;
    }

    Parsed parsed;
    try {
        std::vector<OptionRule> rules = command->options;
        rules.push_back(flag("help", QLatin1Char('h')));
        rules.push_back(valued("vault"));
        parsed = parse(rest, rules);
        if (parsed.has(QStringLiteral("help"))) {
            return printHelp(console, command->help);
        }
        if (parsed.has(QStringLiteral("vault")))
            vaultOption = parsed.values.take(QStringLiteral("vault"));
        if (parsed.positional.size() < command->minPositional || parsed.positional.size() > command->maxPositional)
            throw UsageError(QStringLiteral("Wrong number of arguments."));
        if (command->checkArguments)
            command->checkArguments(parsed);
    } catch (const UsageError& e) {
        report(console.err, e.message() + QStringLiteral("\n\n") + command->help);
        return ExitUsage;
    }

    Session session;
    session.console = &console;
    try {
        findVault(session, vaultOption);
        if (command->logsIn) {
            openAndLogIn(session);
            mergeConflictCopiesAtLogin(session, parsed.positional);
        }
        return command->run(session, parsed);
    } catch (const UsageError& e) {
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
