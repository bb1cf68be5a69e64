/*
 * Reports on the health of the stored passwords and cards, as tab-separated lines or as one JSON
 * object. The command gathers its options from the settings and the command line, reads its input
 * through the session's query and lets checkHealth do the judging; the rest is output. A problem
 * with the breach file is held in the report and thrown only after everything else has been
 * written.
 */
#include "cli/clicommand.h"

#include "common/settings.h"
#include "health/passwordhealth.h"
#include "records/recordkinds.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {

namespace {

// Tabs and line breaks inside a field would break the line into columns that are not there.
QString field(QString text)
{
    // Each such character becomes one space, so "a\tb" turns into "a b". The text is a copy, and
    // the finding itself stays unchanged.
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return text;
}

QJsonObject jsonFinding(const health::Finding& finding)
{
    QJsonObject object{{"finding", health::findingKindWord(finding.kind)},
                       {"kind", recordKindWord(finding.recordKind)},
                       {"ID", finding.recordId},
                       {"name", finding.recordName},
                       {"detail", finding.detail}};
    // The key is left out, not empty, when the finding has no account.
    if (!finding.account.isEmpty())
        object.insert(QStringLiteral("account"), finding.account);
    // Adds the one number that belongs to the kind of finding, under a key of its own: an old
    // password of 400 days gets "days": 400. The other kinds get no such key, so a reader must not
    // expect one.
    switch (finding.kind) {
    case health::FindingKind::Breached:
        object.insert(QStringLiteral("count"), finding.breachCount);
        break;
    case health::FindingKind::Reused:
        object.insert(QStringLiteral("group"), finding.reuseGroup);
        break;
    case health::FindingKind::Weak:
        object.insert(QStringLiteral("score"), finding.score);
        break;
    case health::FindingKind::Old:
        object.insert(QStringLiteral("days"), finding.ageDays);
        break;
    default:
        break;
    }
    return object;
}

int healthCommand(Session& session, const Parsed& parsed)
{
    const Settings settings = Settings::load();
    health::HealthOptions options;
    options.passwordAgeDays = settings.passwordAgeDays();
    // The clock is read once, so all findings are measured against the same moment and day.
    options.now = QDateTime::currentMSecsSinceEpoch();
    options.today = QDate::currentDate();
    // The option wins over the setting by being present, so even an empty "--breaches=" replaces
    // the configured file for this run.
    options.breachesFile =
        parsed.has(QStringLiteral("breaches")) ? parsed.value(QStringLiteral("breaches")) : settings.breachesFile();
    health::HealthReport report;
    {
        // The input lives only in this block and is gone before any output is written.
        const health::HealthInput input = health::readHealthInput(session.query);
        report = health::checkHealth(input, options);
    }

    if (parsed.has(QStringLiteral("json"))) {
        QJsonArray findings;
        for (const health::Finding& finding : report.findings)
            findings.append(jsonFinding(finding));
        // The counts are part of the object, as the summary line is not written with --json.
        // breachProblem is present in either case and null when there is none.
        const QJsonObject object{
            {"findings", findings},
            {"recordsChecked", report.recordsChecked},
            {"passwordsChecked", report.passwordsChecked},
            {"ageNotKnown", report.ageNotKnown},
            {"passwordAgeDays", options.passwordAgeDays},
            {"breachesChecked", report.breachesChecked},
            {"breachProblem", report.breachProblem.isEmpty() ? QJsonValue::Null : QJsonValue(report.breachProblem)}};
        write(session.out(), QJsonDocument(object).toJson(QJsonDocument::Indented));
    } else {
        QString text;
        // The record's text and the detail are filled in last and by one call, so a name that
        // contains "%5" is not taken for a placeholder.
        for (const health::Finding& finding : report.findings)
            text += QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                        .arg(health::findingKindWord(finding.kind), recordKindWord(finding.recordKind))
                        .arg(finding.recordId)
                        .arg(field(health::findingRecordText(finding)), field(finding.detail));
        // Findings go to the output and the summary to the error stream, so a pipe receives
        // nothing but finding lines.
        write(session.out(), text);
        QString summary = QStringLiteral("%1 findings; %2 passwords in %3 records checked")
                              .arg(report.findings.size())
                              .arg(report.passwordsChecked)
                              .arg(report.recordsChecked);
        // Mentioned only when it applies, as in "3 findings; 40 passwords in 38 records checked;
        // age not known: 2; no breach file."
        if (report.ageNotKnown > 0)
            summary += QStringLiteral("; age not known: %1").arg(report.ageNotKnown);
        summary += report.breachesChecked ? QStringLiteral("; looked up in the breach file.\n")
                                          : QStringLiteral("; no breach file.\n");
        write(session.err(), summary);
    }
    // Comes last because throwing ends the command: the findings are already out, and the status
    // still tells of the failure.
    if (!report.breachProblem.isEmpty())
        throw AppError(report.breachProblem);
    return ExitOk;
}

} // namespace

std::vector<Command> healthCommands()
{
    // No positional arguments are taken and no early check is given; logsIn keeps its default of
    // true, since the command reads the opened vault.
    return {
        {"health",
         "Usage: lockette-cli health [--json] [--breaches FILE]\n"
         "Reports the passwords to change: breached, empty, reused, weak (zxcvbn scores them 0 to 2) and old ones\n"
         "(not changed for more than [Security] PasswordAgeDays days, 365 by default), and cards past or near\n"
         "their expiry. One finding a line, most severe first: finding, kind, ID, name and what was found,\n"
         "tab-separated; no password is shown. Breached passwords are looked up in FILE, a Pwned Passwords file\n"
         "ordered by hash (SHA-1, HASH:COUNT lines), or else in [Security] BreachesFile; nothing leaves the\n"
         "computer. A breach file that cannot be used fails the command after the other findings.\n",
         {flag("json"), valued("breaches")},
         0,
         0,
         healthCommand},
    };
}

} // namespace cli
