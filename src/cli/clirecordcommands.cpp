/*
 * Supplies the commands that look records up: `ls`, `show`, `totp` and `search`. Their run
 * functions get a ready session and arguments whose count has been checked. `ls` streams the
 * visited rows through a ListWriter, or gathers them for JSON, and `search` gathers its matches;
 * both gathered lists go through printList(). `show` prints one record as text or JSON, with
 * Protected in place of secrets unless --show-protected is given.
 */
#include "cli/clicommand.h"
#include "cli/totpcommand.h"

#include "common/apperror.h"
#include "records/recordkinds.h"
#include "records/recordtext.h"
#include "records/search.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace cli {

namespace {

int listCommand(Session& session, const Parsed& parsed)
{
    std::vector<RecordKind> kinds = recordKinds();
    // The row allows one positional argument at most, and its check has already tried the word, so
    // an unknown kind does not get this far.
    if (!parsed.positional.isEmpty())
        kinds = {kindArgument(parsed.positional.first())};
    if (parsed.has(QStringLiteral("json"))) {
        std::vector<ListedRecord> records;
        for (RecordKind kind : kinds) {
            for (RecordListEntry& entry : session.store.list(kind))
                records.push_back({kind, std::move(entry)});
        }
        printList(session.out(), records, true);
        return ExitOk;
    }
    // Straight from the vault to the output: ten thousand records pass through a piece at a time. A list
    // read once needs few pages kept in memory (each new page of memory costs a fault, and they add up).
    session.db.execute("PRAGMA cache_size = 64");
    ListWriter writer(session.out());
    for (RecordKind kind : kinds) {
        // The views are used only during the call, since add() copies their bytes into its buffer.
        // A missing first or second line becomes an empty field, so each output line keeps its
        // four fields.
        session.store.visitList(kind, [&](qint64 id, std::span<const QByteArrayView> lines) {
            writer.add(kind, id, lines.empty() ? QByteArrayView() : lines[0],
                       lines.size() < 2 ? QByteArrayView() : lines[1]);
        });
    }
    // Needed for the rest that never reached PieceBytes: ListWriter has no destructor that writes
    // it, so a short list would print nothing without this.
    writer.flush();
    return ExitOk;
}

int showCommand(Session& session, const Parsed& parsed)
{
    const RecordKind kind = kindArgument(parsed.positional.at(0));
    const qint64 id = idArgument(parsed.positional.at(1));
    // Tested before anything is loaded, so that a wrong ID gets this message in both the text and
    // the JSON form.
    if (!session.store.contains(kind, id))
        throw AppError(QStringLiteral("There is no %1 record with the ID %2.").arg(recordKindWord(kind)).arg(id));
    const bool showProtected = parsed.has(QStringLiteral("show-protected"));
    const RecordKindInfo& info = recordKindInfo(kind);
    if (parsed.has(QStringLiteral("json"))) {
        const Record record = session.store.load(kind, id);
        QJsonObject object = jsonRow(record.values, info.columnNames(), info.secretColumns, showProtected);
        // Added after the columns because insert() replaces a value under the same key: these
        // entries win over a column of the same name. The order of the calls does not set the
        // order of the output, as QJsonObject sorts its keys.
        object.insert(QStringLiteral("kind"), recordKindWord(kind));
        object.insert(QStringLiteral("ID"), id);
        if (info.oneTimeCodes) {
            const QString uri = shownOneTimeCodeUri(session.store, id, showProtected, Protected);
            // The key is present for each record of a kind with one-time codes, null when there is
            // no URI. The text form below leaves its line out instead.
            object.insert(QStringLiteral("TOTP"), uri.isEmpty() ? QJsonValue::Null : QJsonValue(uri));
        }
        // The first child table describes the address rows and the second the account rows. A kind
        // that has children must therefore list both, in this order.
        if (!info.children.empty()) {
            QJsonArray addresses;
            for (const QVariantMap& row : record.addresses)
                addresses.append(
                    jsonRow(row, info.children.at(0).columns, info.children.at(0).secretColumns, showProtected));
            QJsonArray accounts;
            for (const QVariantMap& row : record.accounts)
                accounts.append(
                    jsonRow(row, info.children.at(1).columns, info.children.at(1).secretColumns, showProtected));
            object.insert(QStringLiteral("addresses"), addresses);
            object.insert(QStringLiteral("accounts"), accounts);
        }
        write(session.out(), QJsonDocument(object).toJson(QJsonDocument::Indented));
        return ExitOk;
    }
    const QString decimalPoint = QLocale::system().decimalPoint();
    // Without -s the text comes from another function, which is given Protected to put in place of
    // the secrets; only with -s is the store's own text printed.
    const QString text = showProtected ? session.store.text(kind, id, false, decimalPoint)
                                       : recordTextHidingSecrets(session.query, kind, id, decimalPoint, Protected);
    write(session.out(), text + QLatin1Char('\n'));
    if (info.oneTimeCodes) {
        if (const QString uri = shownOneTimeCodeUri(session.store, id, showProtected, Protected); !uri.isEmpty())
            write(session.out(), QStringLiteral("One-time code: %1\n").arg(uri));
    }
    return ExitOk;
}

int totpCommand(Session& session, const Parsed& parsed)
{
    const CurrentCode current =
        currentOneTimeCode(session.store, parsed.positional.at(0), QDateTime::currentSecsSinceEpoch());
    // The code stands alone on standard output, so a pipe or a script receives nothing but the
    // code and a line break.
    write(session.out(), current.code + QLatin1Char('\n'));
    write(session.err(), QStringLiteral("%1 s left\n").arg(current.secondsLeft));
    return ExitOk;
}

int searchCommand(Session& session, const Parsed& parsed)
{
    const QString searchText = parsed.positional.at(0);
    std::vector<ListedRecord> found;
    for (RecordKind kind : recordKinds()) {
        const RecordKindInfo& info = recordKindInfo(kind);
        std::vector<RecordListEntry> entries = session.store.list(kind);
        // The list items' texts as the window shows them: the labelled lines, one below the other.
        QStringList texts;
        texts.reserve(qsizetype(entries.size()));
        for (const RecordListEntry& entry : entries) {
            QString text;
            // info.listLines is read at the same index, so it needs at least as many entries as
            // the record has lines. The labels become part of the searched text.
            for (qsizetype i = 0; i < entry.lines.size(); ++i) {
                if (i > 0)
                    text += QLatin1Char('\n');
                text += info.listLines.at(std::size_t(i)).label + entry.lines.at(i);
            }
            texts << text;
        }
        // texts and entries share their indexes. With matches at 1 and 4, the calls start from -1,
        // 1 and 4 and give 1, 4 and a negative number, which ends the loop. Moving an entry out is
        // harmless here because the search reads only texts.
        for (int i = findNextMatch(texts, -1, searchText); i >= 0; i = findNextMatch(texts, i, searchText))
            found.push_back({kind, std::move(entries[std::size_t(i)])});
    }
    printList(session.out(), found, parsed.has(QStringLiteral("json")));
    return ExitOk;
}

} // namespace

std::vector<Command> recordCommands()
{
    // `totp` and `search` give no argument check: for them run() tests only the number of
    // arguments.
    return {
        {"ls",
         "Usage: lockette-cli ls [web|card|bank|computer] [--json]\n"
         "Lists the records, one a line: kind, ID, name and the list's second line, tab-separated.\n",
         {flag("json")},
         0,
         1,
         listCommand,
         [](const Parsed& parsed) {
             // The returned kind is dropped; the call is there to refuse an unknown word before
             // the vault is opened.
             if (!parsed.positional.isEmpty())
                 kindArgument(parsed.positional.first());
         }},
        {"show",
         "Usage: lockette-cli show KIND ID [-s|--show-protected] [--json]\n"
         "Shows a record as the view window does; passwords, CVC and PIN read PROTECTED unless -s is given.\n"
         "A web account's one-time code key follows the record (its key URI with -s, else PROTECTED).\n",
         {flag("show-protected", QLatin1Char('s')), flag("json")},
         2,
         2,
         showCommand,
         kindAndId},
        {"totp",
         "Usage: lockette-cli totp NAME|ID\n"
         "Prints the web account's current one-time code; the seconds it has left go to standard error.\n",
         {},
         1,
         1,
         totpCommand},
        {"search",
         "Usage: lockette-cli search TEXT [--json]\n"
         "Lists every record whose list item holds TEXT, letter case ignored.\n",
         {flag("json")},
         1,
         1,
         searchCommand},
    };
}

} // namespace cli
