/*
 * Supplies the command-table rows for a record's past: `history`, which lists or prints earlier
 * versions or lists removed records, and `bring-back`, which restores a removed one. Each row
 * pairs a run function with an argument check. The check is called first and throws UsageError, so
 * the run functions read their positional arguments without testing them again. The identity that
 * starts each line of `history --removed` is what `bring-back` takes as its argument.
 */
#include "cli/clicommand.h"

#include "common/apperror.h"
#include "records/editrules.h"
#include "records/recordhistory.h"
#include "records/recordidentity.h"
#include "records/recordkinds.h"
#include "records/removedrecords.h"
#include "records/versiontext.h"
#include "vault/vaulterror.h"

#include <QLocale>
#include <QRegularExpression>

namespace cli {

namespace {

// A field of a tab-separated line: tabs and line breaks become spaces.
QString field(QString text)
{
    // Works on the by-value copy, one character for one, so the caller's string is untouched and
    // the length stays: "a\tb" becomes "a b".
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

QString recordName(RecordKind kind, const Record& record)
{
    // The kind's first column serves as the name. A record that lacks it gives an empty string,
    // because value() falls back to an invalid QVariant.
    return record.values.value(recordKindInfo(kind).columns.front().name).toString();
}

int listRemoved(Session& session)
{
    QString text;
    for (const RemovedRecord& removed : recentlyRemovedRecords(session.store, systemTimeMs())) {
        // Set only through the pointer, so it may be read only where recordKindFromWord()
        // succeeded. A kind word it does not know still gets its line, with an empty name.
        RecordKind kind;
        const QString name =
            recordKindFromWord(removed.kind, &kind) ? recordName(kind, removed.last.record) : QString();
        text += removed.identity + QLatin1Char('\t') + removed.kind + QLatin1Char('\t') + field(name) +
                QLatin1Char('\t') + versionTimeText(removed.removed) + QLatin1Char('\n');
    }
    write(session.out(), text);
    return ExitOk;
}

int historyCommand(Session& session, const Parsed& parsed)
{
    // Must come before the at() calls below: with --removed the list of positional arguments is
    // empty.
    if (parsed.has(QStringLiteral("removed")))
        return listRemoved(session);
    const RecordKind kind = kindArgument(parsed.positional.at(0));
    const qint64 id = idArgument(parsed.positional.at(1));
    const RecordKindInfo& info = recordKindInfo(kind);
    if (!session.store.contains(kind, id))
        throw AppError(QStringLiteral("There is no %1 record with the ID %2.").arg(info.word).arg(id));
    // Versions are looked up by the record's identity, not by its kind and ID. Without an identity
    // the list is empty: the plain listing then prints nothing and --show ends in the error below.
    const std::optional<RecordIdentity> identity = recordIdentity(session.query, info.word, id);
    const std::vector<RecordVersion> versions =
        identity ? recordVersions(session.query, identity->identity) : std::vector<RecordVersion>{};

    if (parsed.has(QStringLiteral("show"))) {
        // checkHistoryArguments() has already refused text that isNumber() does not accept, so the
        // conversion needs no check of its own.
        const qint64 number = parsed.value(QStringLiteral("show")).toLongLong();
        for (const RecordVersion& version : versions) {
            // N is compared with the version's own number, not with its place in the list.
            if (version.number != number)
                continue;
            const bool showProtected = parsed.has(QStringLiteral("show-protected"));
            write(session.out(), versionText(kind, version.record, QLocale::system().decimalPoint(),
                                             showProtected ? QString() : Protected) +
                                     QLatin1Char('\n'));
            return ExitOk;
        }
        throw AppError(QStringLiteral("The %1 record %2 has no version %3.").arg(info.word).arg(id).arg(number));
    }

    const Record current = session.store.load(kind, id);
    QString text;
    for (const RecordVersion& version : versions) {
        // Each version is compared with the record as it is now, not with the version that
        // followed it. If a field went from A to B and back to A, the version with B names the
        // field, while the first one with A reads "nothing" when no other field differs.
        const QStringList fields = differingFields(kind, version.record, current);
        text += QString::number(version.number) + QLatin1Char('\t') + versionTimeText(version.changed) +
                QLatin1Char('\t') + versionTimeText(version.replaced) + QLatin1Char('\t') +
                (fields.isEmpty() ? QStringLiteral("nothing") : fields.join(QStringLiteral(", "))) + QLatin1Char('\n');
    }
    write(session.out(), text);
    return ExitOk;
}

void checkHistoryArguments(const Parsed& parsed)
{
    // The table row allows 0 to 2 positional arguments because the two forms differ, so the exact
    // count is settled here: `history web` passes the row's range and fails at the size test
    // below.
    if (parsed.has(QStringLiteral("removed"))) {
        if (!parsed.positional.isEmpty() || parsed.has(QStringLiteral("show")))
            throw UsageError(QStringLiteral("--removed lists the removed records: give no KIND, ID or --show."));
        return;
    }
    if (parsed.positional.size() != 2)
        throw UsageError(QStringLiteral("Wrong number of arguments."));
    // Called for its errors alone. `show` uses the same check, so both commands refuse a bad KIND
    // or ID alike.
    kindAndId(parsed);
    if (parsed.has(QStringLiteral("show")) && !isNumber(parsed.value(QStringLiteral("show"))))
        throw UsageError(
            QStringLiteral("The version \"%1\" is not a number.").arg(parsed.value(QStringLiteral("show"))));
}

bool isIdentity(const QString& text)
{
    static const QRegularExpression identity(QStringLiteral("^[0-9a-f]{32}$"));
    return identity.match(text).hasMatch();
}

int bringBackCommand(Session& session, const Parsed& parsed)
{
    BroughtBack back{};
    try {
        // Only a VaultError is reworded for the user. Other exceptions travel on unchanged to the
        // handlers in run().
        back = bringBackRecord(session.store, parsed.positional.at(0), systemTimeMs());
    } catch (const VaultError& e) {
        throw AppError(saveFailureMessage(e.message()));
    }
    write(session.out(), QStringLiteral("Brought back %1 record %2.\n").arg(recordKindWord(back.kind)).arg(back.id));
    return ExitOk;
}

} // namespace

std::vector<Command> historyCommands()
{
    // After the name and the help come the options, the least and the greatest number of
    // positional arguments, the run function and the argument check.
    return {
        {"history",
         "Usage: lockette-cli history KIND ID [--show N [-s|--show-protected]]\n"
         "       lockette-cli history --removed\n"
         "Lists a record's earlier versions, newest first, one a line: the version's number, when it became current,\n"
         "when it was replaced, and the fields in which it differs from the record now, tab-separated, times in\n"
         "local time. --show N shows version N as show shows a record: secrets read PROTECTED unless -s is given.\n"
         "--removed lists the records removed lately that can be brought back: identity, kind, name and when.\n",
         {valued("show"), flag("show-protected", QLatin1Char('s')), flag("removed")},
         0,
         2,
         historyCommand,
         checkHistoryArguments},
        {"bring-back",
         "Usage: lockette-cli bring-back IDENTITY\n"
         "Brings back a removed record, as it was last, with its identity and its earlier versions; IDENTITY is\n"
         "the first field of history --removed.\n",
         {},
         1,
         1,
         bringBackCommand,
         [](const Parsed& parsed) {
             // Runs before the vault is looked for, so a mistyped identity is refused without
             // asking for the master password.
             if (!isIdentity(parsed.positional.at(0)))
                 throw UsageError(QStringLiteral("\"%1\" is not a record's identity.").arg(parsed.positional.at(0)));
         }},
    };
}

} // namespace cli
