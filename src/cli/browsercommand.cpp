/*
 * Sets up, removes and reports the host manifests through which browsers start the proxy program
 * beside this one. browserCommand() parses the words into an Arguments, then hands it to enable()
 * or disable(), or prints the status lines itself. The manifests are read and changed by functions
 * of the browser namespace; the code here picks the browsers, asks for consent and prints the
 * result. A mistake in the words ends with the help and ExitUsage, a failure after parsing with
 * its reason and ExitError.
 */
#include "cli/browsercommand.h"

#include "browser/browsermanifests.h"
#include "common/apperror.h"
#include "common/apppaths.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

namespace {

using browser::Browser;
using browser::BrowserHome;
using browser::ManifestStatus;

const QString Help = QStringLiteral(
    "Usage: lockette-cli browser enable|disable|status [--browser NAME] [--yes]\n"
    "Lets the KeePassXC-Browser extension reach Lockette: enable writes the browser's host manifest naming\n"
    "lockette-proxy beside this program; disable removes it; status tells what each browser has.\n"
    "NAME is firefox, chromium, chrome, brave or vivaldi. Without --browser, enable sets up every browser that\n"
    "has run for this user, disable every browser, and status lists Firefox, Chromium, Chrome and the others\n"
    "found. KeePassXC's own manifest has the same name: it is replaced only after a y/N question, or at once\n"
    "with --yes, and kept to be put back by disable.\n");

// Kept apart from other AppErrors so that browserCommand() can answer it with the help and
// ExitUsage. It is thrown by parse() alone.
class UsageMistake : public AppError
{
public:
    using AppError::AppError;
};

// A null device is skipped. A write that takes fewer bytes than it was given throws, so output cut
// short does not end in ExitOk.
void put(QIODevice* device, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (device && device->write(bytes) != bytes.size())
        throw AppError(QStringLiteral("Cannot write the output: %1").arg(device->errorString()));
}

struct Arguments
{
    QString action;
    // Null without --browser, which each action reads in its own way: enable takes the installed
    // browsers, disable all known ones, status those that offeredBrowsers() returns.
    const Browser* browser = nullptr;
    bool yes = false;
    bool help = false;
};

Arguments parse(const QStringList& arguments)
{
    Arguments parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        QString name;
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            parsed.help = true;
        } else if (word == QLatin1String("--yes") || word == QLatin1String("-y")) {
            parsed.yes = true;
        } else if (word == QLatin1String("--browser") || word.startsWith(QLatin1String("--browser="))) {
            // Everything after the first "=" is the name, so "--browser=a=b" looks up "a=b". In
            // the other form the next word is consumed whatever it looks like: "--browser --yes"
            // looks up a browser called "--yes".
            if (word.contains(QLatin1Char('=')))
                name = word.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                name = arguments.at(++i);
            else
                throw UsageMistake(QStringLiteral("The option --browser needs a name."));
            parsed.browser = browser::findBrowser(name);
            if (!parsed.browser)
                throw UsageMistake(QStringLiteral("Unknown browser \"%1\".").arg(name));
        } else if (word.startsWith(QLatin1Char('-'))) {
            throw UsageMistake(QStringLiteral("Unknown option \"%1\".").arg(word));
        } else if (parsed.action.isEmpty()) {
            parsed.action = word;
        } else {
            throw UsageMistake(QStringLiteral("Wrong number of arguments."));
        }
    }
    // Help excuses a missing or unknown action, but not an unknown option or browser: those have
    // thrown in the loop above.
    if (parsed.help)
        return parsed;
    if (parsed.action != QLatin1String("enable") && parsed.action != QLatin1String("disable") &&
        parsed.action != QLatin1String("status"))
        throw UsageMistake(parsed.action.isEmpty()
                               ? QStringLiteral("Say enable, disable or status.")
                               : QStringLiteral("Unknown browser action \"%1\".").arg(parsed.action));
    return parsed;
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString statusLine(const BrowserHome& where, const Browser& browser)
{
    // The state is asked for anew here, so a line printed after enabling or disabling tells what
    // is set up now, not what was intended.
    const ManifestStatus status = browser::manifestStatus(where, browser);
    QString line;
    switch (status.state) {
    case ManifestStatus::State::On:
        line = QStringLiteral("%1: on, starts %2").arg(browser.title, shown(status.program));
        if (!QFileInfo(status.program).isExecutable())
            line += QStringLiteral(" (missing)");
        break;
    case ManifestStatus::State::Foreign:
        // When the status names no program, the path of the manifest itself is shown, so the user
        // can still find what is in the way.
        line = QStringLiteral("%1: off; another program's host is set up: %2")
                   .arg(browser.title, status.program.isEmpty() ? shown(browser::manifestPath(where, browser))
                                                                : shown(status.program));
        break;
    case ManifestStatus::State::Off:
        line = QStringLiteral("%1: off").arg(browser.title);
        break;
    }
    if (status.keptForeign)
        line += QStringLiteral("; another program's host is kept to be put back");
    return line + QLatin1Char('\n');
}

bool agrees(Console& console, const QString& question)
{
    if (!console.readLine)
        return false;
    // End of input becomes an empty word and so counts as a no, as does anything but "y" or "yes"
    // in either letter case.
    const QString word = console.readLine(question).value_or(QString()).trimmed();
    return word.compare(QLatin1String("y"), Qt::CaseInsensitive) == 0 ||
           word.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

int enable(const Arguments& parsed, const BrowserHome& where, Console& console)
{
    const QString proxy = QFileInfo(executableFolder() + QLatin1String(browser::ProxyProgramName)).absoluteFilePath();
    // Checked before the first manifest is written, so that no browser is pointed at a program
    // that is not there.
    if (!QFileInfo(proxy).isExecutable())
        throw AppError(QStringLiteral("There is no %1 beside this program (%2): install Lockette with it first.")
                           .arg(QLatin1String(browser::ProxyProgramName), shown(proxy)));
    QList<Browser> chosen;
    if (parsed.browser) {
        chosen.append(*parsed.browser);
    } else {
        for (const Browser& candidate : browser::browsers()) {
            if (browser::isInstalled(where, candidate))
                chosen.append(candidate);
        }
        if (chosen.isEmpty())
            throw AppError(QStringLiteral("No browser has run for this user; name one with --browser."));
    }
    int status = ExitOk;
    for (const Browser& each : chosen) {
        // Consent takes two calls: the first reports NeedsConsent when a foreign manifest is in
        // the way, and the second, after a yes, passes true to replace it. With --yes the first
        // call already passes true.
        if (browser::enableManifest(where, each, proxy, parsed.yes) == browser::EnableOutcome::NeedsConsent) {
            const QString program = browser::manifestStatus(where, each).program;
            const QString question =
                QStringLiteral("%1 starts another program for the extension (%2). Replace it with Lockette's? "
                               "It is kept and put back by \"lockette-cli browser disable\". [y/N] ")
                    .arg(each.title, program.isEmpty() ? shown(browser::manifestPath(where, each)) : shown(program));
            if (!agrees(console, question)) {
                put(console.err, QStringLiteral("%1: left as it was.\n").arg(each.title));
                // A refusal skips this browser alone and the rest are still set up, but the exit
                // status stays ExitError: with Firefox refused and Chromium enabled, the command
                // reports both and fails.
                status = ExitError;
                continue;
            }
            browser::enableManifest(where, each, proxy, true);
        }
        put(console.out, statusLine(where, each));
    }
    return status;
}

int disable(const Arguments& parsed, const BrowserHome& where, Console& console)
{
    // Without --browser the list is not narrowed by isInstalled() as in enable(), so a manifest is
    // also removed for a browser that check would pass over. Browsers where nothing changed are
    // left out of the output unless one was named.
    const QList<Browser> chosen = parsed.browser ? QList<Browser>{*parsed.browser} : browser::browsers();
    for (const Browser& each : chosen) {
        const bool changed = browser::disableManifest(where, each);
        if (changed || parsed.browser)
            put(console.out, statusLine(where, each));
    }
    return ExitOk;
}

} // namespace

int browserCommand(const QStringList& arguments, Console& console)
{
    Arguments parsed;
    try {
        parsed = parse(arguments);
    } catch (const UsageMistake& e) {
        // Written directly and not through put(), whose exception would escape from this handler
        // to the caller.
        if (console.err)
            console.err->write((e.message() + QStringLiteral("\n\n") + Help).toUtf8());
        return ExitUsage;
    }
    try {
        if (parsed.help) {
            put(console.out, Help);
            return ExitOk;
        }
        const BrowserHome where = BrowserHome::fromEnvironment();
        if (parsed.action == QLatin1String("enable"))
            return enable(parsed, where, console);
        if (parsed.action == QLatin1String("disable"))
            return disable(parsed, where, console);
        const QList<Browser> chosen =
            parsed.browser ? QList<Browser>{*parsed.browser} : browser::offeredBrowsers(where);
        for (const Browser& each : chosen)
            put(console.out, statusLine(where, each));
        return ExitOk;
    } catch (const AppError& e) {
        if (console.err)
            console.err->write(e.message().toUtf8() + '\n');
    }
    return ExitError;
}

QString browserHelp()
{
    return Help;
}

} // namespace cli
