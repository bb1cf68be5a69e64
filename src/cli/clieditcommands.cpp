/*
 * Adds, edits and removes records from the command line, driven by the column and editor-row
 * tables of each record kind. The option rules are built from those tables, so parse accepts the
 * options of all kinds together, and fillFromCommandLine then refuses those that do not fit the
 * kind given. Adding and editing share that function: it fills a TypedRecord from options, prompts
 * or the generator and checks it, and only then does the command hand it to the session's store.
 * An edit first loads the stored values into the TypedRecord, so what is not given stays.
 */
#include "cli/clicommand.h"

#include "common/apperror.h"
#include "hints/passwordgenerator.h"
#include "records/editrules.h"
#include "records/recordkinds.h"
#include "vault/vaulterror.h"

#include <QLocale>

#include <algorithm>

namespace cli {

namespace {

// The add command's option for the column, empty when it has none.
QString addOption(const RecordKindInfo& info, const QString& column)
{
    // The column name is compared without regard to case. An empty answer matters to the callers:
    // they take such a row for a secret, which is prompted for and gets an --ask- flag in an edit.
    for (const RecordColumn& candidate : info.columns) {
        if (candidate.name.compare(column, Qt::CaseInsensitive) == 0)
            return candidate.addOption;
    }
    return {};
}

bool ownsOption(const RecordKindInfo& info, const QString& option)
{
    return std::any_of(info.columns.begin(), info.columns.end(),
                       [&](const RecordColumn& column) { return column.addOption == option; });
}

// Decided by the editor's password hint on a row, so a kind gains --generate through its table and
// not through a list here.
bool generatesPassword(const RecordKindInfo& info)
{
    return std::any_of(info.editorRows.begin(), info.editorRows.end(),
                       [](const EditorRow& row) { return row.hint == EditorHint::Password; });
}

// Every option of every kind the record editor adds, then --generate.
std::vector<OptionRule> addOptionRules()
{
    std::vector<OptionRule> rules;
    // Kinds may share an option, such as --name. The first column that has it makes the rule and
    // the later ones are skipped, so each name has one rule.
    QStringList seen;
    for (RecordKind kind : recordKinds()) {
        for (const RecordColumn& column : recordKindInfo(kind).columns) {
            if (!column.addOption.isEmpty() && !seen.contains(column.addOption)) {
                seen << column.addOption;
                rules.push_back({column.addOption, {}, Argument::Value});
            }
        }
    }
    rules.push_back({QStringLiteral("generate"), {}, Argument::OptionalNumber});
    return rules;
}

// What the editor's field would let through: its length limit and its characters.
void checkTyped(const QString& what, const QString& value, const EditFieldSetup& setup)
{
    // A limit of 0 or less means no limit, and a value exactly as long as the limit passes. The
    // size counts UTF-16 units, so a character outside the basic plane counts as two.
    if (setup.maxLength > 0 && value.size() > setup.maxLength)
        throw AppError(QStringLiteral("%1 is longer than %2 characters.").arg(what).arg(setup.maxLength));
    // An empty set of allowed characters allows all of them.
    if (!setup.allowed.isEmpty()) {
        for (QChar c : value) {
            if (!setup.allowed.contains(c))
                throw AppError(QStringLiteral("%1 may hold only these characters: %2").arg(what, setup.allowed));
        }
    }
}

// The flag that asks for a secret row in an edit ("--ask-password", "--ask-cvc"): secrets are never taken from
// the command line, and one not asked for stays as it is.
QString askOption(const EditorRow& row)
{
    // "New code:" would become "ask-new-code". Trimming comes before the spaces are replaced, so a
    // space at either end does not turn into a hyphen. editOptionRules and fillFromCommandLine
    // both build the flag here, which keeps the accepted name and the looked-up name the same.
    QString word = row.label;
    word.remove(QLatin1Char(':'));
    return QStringLiteral("ask-") + word.trimmed().toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

// Every secret row's flag of every kind the record editor edits.
std::vector<OptionRule> editOptionRules()
{
    std::vector<OptionRule> rules = addOptionRules();
    QStringList seen;
    for (RecordKind kind : recordKinds()) {
        const RecordKindInfo& info = recordKindInfo(kind);
        if (info.editorForm != EditorForm::Record)
            continue;
        for (const EditorRow& row : info.editorRows) {
            // A confirmation is asked for together with its secret, and a row with an option of
            // its own is given by value, so neither gets a flag.
            if (row.value == EditorValue::Confirmation || !addOption(info, row.column).isEmpty())
                continue;
            if (const QString flag = askOption(row); !seen.contains(flag)) {
                seen << flag;
                rules.push_back({flag, {}, Argument::None});
            }
        }
    }
    return rules;
}

// The record being typed, and the confirmation of its secret; both wiped once stored or refused.
struct TypedRecord
{
    Record record;
    QString confirmation;

    // Declared because the deleted copy constructor suppresses the implicit one. Without copies,
    // the record is passed by reference and one destructor answers for its secrets, also when an
    // exception ends the command.
    TypedRecord() = default;
    TypedRecord(const TypedRecord&) = delete;
    TypedRecord& operator=(const TypedRecord&) = delete;
    ~TypedRecord()
    {
        for (QVariant& value : record.values) {
            // Emptying the variant drops its own reference to the characters it shares with `text`
            // before wipe gets them.
            QString text = value.toString();
            value = QVariant();
            wipe(text);
        }
        wipe(record.oneTimeCode);
        wipe(confirmation);
    }
};

// Fills `typed` from the command line as the record editor fills a record from its rows: an option gives its
// row's value, a secret is asked for (or generated), with the confirmation the editor would hold. `editing`:
// only what is given changes, a secret only with its --ask- flag or --generate; `typed` holds the record's
// stored values as its editor shows them. Adding: every row is filled, a row without its option empty.
void fillFromCommandLine(Session& session, const Parsed& parsed, RecordKind kind, bool editing, TypedRecord& typed)
{
    // The field setup and readTypedNumbers at the end must work with the same decimal point, and
    // editCommand takes it from the same locale for the stored values.
    const QString decimalPoint = QLocale::system().decimalPoint();
    // Runs parallel to info.editorRows: setup.at(i) describes the field of row i, so both are read
    // with the same index.
    const std::vector<EditFieldSetup> setup = editFieldSetup(kind, decimalPoint);
    const RecordKindInfo& info = recordKindInfo(kind);

    // parse knew the options of all kinds, so here an option that belongs to another kind is
    // refused before any prompt. --vault is no part of a record, and --generate has its own check
    // below.
    for (auto it = parsed.values.begin(); it != parsed.values.end(); ++it) {
        if (it.key() == QLatin1String("generate") || it.key() == QLatin1String("vault") || ownsOption(info, it.key()))
            continue;
        // An --ask- flag counts only in an edit and only when a secret row of this very kind
        // builds the same name, so --ask-cvc is refused for a web record.
        const bool asksForOwnSecret =
            editing && std::any_of(info.editorRows.begin(), info.editorRows.end(), [&](const EditorRow& row) {
                return row.value != EditorValue::Confirmation && addOption(info, row.column).isEmpty() &&
                       askOption(row) == it.key();
            });
        if (!asksForOwnSecret)
            throw UsageError(
                QStringLiteral("The option --%1 does not belong to a %2 record.").arg(it.key(), recordKindWord(kind)));
    }
    if (parsed.has(QStringLiteral("generate")) && !generatesPassword(info))
        throw UsageError(QStringLiteral("The option --generate belongs to a web record."));

    Record& record = typed.record;
    for (std::size_t i = 0; i < info.editorRows.size(); ++i) {
        const EditorRow& row = info.editorRows.at(i);
        if (row.value == EditorValue::Confirmation)
            continue;
        const QString option = addOption(info, row.column);
        if (!option.isEmpty()) {
            // Presence decides, not the text: in an edit "--notes=" stores an empty text and so
            // clears the notes, while leaving --notes out keeps them. When adding, a missing
            // option reads as an empty text and is stored as such.
            if (editing && !parsed.has(option))
                continue;
            const QString value = parsed.value(option);
            checkTyped(QStringLiteral("--") + option, value, setup.at(i));
            record.values.insert(row.column, value);
            continue;
        }
        // The rest are secrets: asked for, never taken from the command line where others can read it.
        const QString label = row.label.endsWith(QLatin1Char(':')) ? row.label : row.label + QLatin1Char(':');
        // A confirmation is found only directly after its secret, so the order of the editor's
        // rows matters here.
        const bool confirmed =
            i + 1 < info.editorRows.size() && info.editorRows.at(i + 1).value == EditorValue::Confirmation;
        if (confirmed && parsed.has(QStringLiteral("generate"))) {
            // Without a number the generator's default length stands. "--generate=abc" reaches the
            // check below as -1, since parse stores an inline value without looking at it.
            hints::GeneratorOptions generator;
            const QString length = parsed.value(QStringLiteral("generate"));
            if (!length.isEmpty())
                generator.length = isNumber(length) ? length.toInt() : -1;
            if (hints::checkGeneratorOptions(generator, setup.at(i).maxLength) != hints::GeneratorProblem::None)
                throw UsageError(QStringLiteral("The generated password's length must lie between %1 and %2.")
                                     .arg(hints::MinimumPasswordLength)
                                     .arg(setup.at(i).maxLength));
            const QString password = hints::generatePassword(generator, setup.at(i).maxLength);
            if (password.isEmpty())
                throw AppError(QStringLiteral("The password could not be generated."));
            // The confirmation gets the same text, because checkEditValues is given both at the
            // end.
            record.values.insert(row.column, password);
            typed.confirmation = password;
            continue;
        }
        if (editing && !parsed.has(askOption(row))) {
            // Kept as stored: the editor's confirmation starts equal to it.
            if (confirmed)
                typed.confirmation = record.values.value(row.column).toString();
            continue;
        }
        const QString secret = askSecret(session, label + QLatin1Char(' '));
        // Stored before it is checked: if checkTyped throws, the secret already sits in `typed`,
        // whose destructor wipes it.
        record.values.insert(row.column, secret);
        checkTyped(row.label, secret, setup.at(i));
        if (confirmed) {
            const EditorRow& confirmationRow = info.editorRows.at(i + 1);
            // With no person typing, the single line serves as its own confirmation, so a script
            // need not send it twice.
            typed.confirmation =
                session.console->interactive ? askSecret(session, confirmationRow.label + QLatin1Char(' ')) : secret;
        }
    }

    // Runs once all rows are filled, as it judges the record as a whole. The values are still the
    // typed texts at this point; readTypedNumbers works on them only after they have passed.
    if (const std::optional<EditCheckFailure> failure = checkEditValues(kind, record, typed.confirmation))
        throw AppError(failure->message);
    readTypedNumbers(kind, record, decimalPoint);
}

// Called before any question is put, so an unknown ID is reported before a secret is typed or a
// removal confirmed.
void requireRecord(Session& session, RecordKind kind, qint64 id)
{
    if (!session.store.contains(kind, id))
        throw AppError(QStringLiteral("There is no %1 record with the ID %2.").arg(recordKindWord(kind)).arg(id));
}

int addCommand(Session& session, const Parsed& parsed)
{
    const RecordKind kind = kindArgument(parsed.positional.at(0), false);
    TypedRecord typed;
    typed.record.kind = recordKindInfo(kind).word;
    fillFromCommandLine(session, parsed, kind, false, typed);
    // A new record has no ID yet: -1 goes in, and the store answers the one it gave.
    qint64 id = -1;
    try {
        id = session.store.store(ActionAdd, -1, typed.record);
    } catch (const VaultError& e) {
        throw AppError(saveFailureMessage(e.message()));
    }
    write(session.out(), QStringLiteral("Added %1 record %2.\n").arg(recordKindWord(kind)).arg(id));
    return ExitOk;
}

int editCommand(Session& session, const Parsed& parsed)
{
    const RecordKind kind = kindArgument(parsed.positional.at(0), false);
    const qint64 id = idArgument(parsed.positional.at(1));
    requireRecord(session, kind, id);
    const RecordKindInfo& info = recordKindInfo(kind);
    const QString decimalPoint = QLocale::system().decimalPoint();
    // The record as its editor would show it, then changed by what is given: a save from the editor.
    TypedRecord typed;
    {
        // Lives only in this block, so the loaded record is wiped before the first prompt appears.
        TypedRecord stored;
        stored.record = session.store.load(kind, id);
        typed.record.kind = info.word;
        // Kept apart from `values`, so the loop over the rows does not carry it over. Without this
        // line the edited record would be saved with an empty one.
        typed.record.oneTimeCode = stored.record.oneTimeCode;
        for (const EditorRow& row : info.editorRows) {
            if (row.value != EditorValue::Confirmation)
                typed.record.values.insert(row.column,
                                           editorText(row, stored.record.values.value(row.column), decimalPoint));
        }
    }
    fillFromCommandLine(session, parsed, kind, true, typed);
    try {
        session.store.store(ActionEdit, id, typed.record);
    } catch (const VaultError& e) {
        throw AppError(saveFailureMessage(e.message()));
    }
    write(session.out(), QStringLiteral("Changed %1 record %2.\n").arg(recordKindWord(kind)).arg(id));
    return ExitOk;
}

int removeCommand(Session& session, const Parsed& parsed)
{
    // Computers are allowed here, unlike in add and edit, because removing needs no editor form.
    const RecordKind kind = kindArgument(parsed.positional.at(0));
    const qint64 id = idArgument(parsed.positional.at(1));
    requireRecord(session, kind, id);
    if (!parsed.has(QStringLiteral("yes"))) {
        // Loaded only to name the record in the question; with --yes this is skipped.
        const Record record = session.store.load(kind, id);
        const QString name = record.values.value(recordKindInfo(kind).columns.front().name).toString();
        const std::optional<QString> answer = session.console->readLine(
            QStringLiteral("Remove the %1 record %2 \"%3\"? [y/N] ").arg(recordKindWord(kind)).arg(id).arg(name));
        // The end of the input counts as an empty answer, and anything but "y" or "yes" in either
        // case keeps the record. The error status lets a script tell a refusal from a removal.
        const QString word = answer.value_or(QString()).trimmed();
        if (word.compare(QLatin1String("y"), Qt::CaseInsensitive) != 0 &&
            word.compare(QLatin1String("yes"), Qt::CaseInsensitive) != 0) {
            write(session.err(), QStringLiteral("Nothing was removed.\n"));
            return ExitError;
        }
    }
    session.store.remove(kind, id);
    write(session.out(), QStringLiteral("Removed %1 record %2.\n").arg(recordKindWord(kind)).arg(id));
    return ExitOk;
}

} // namespace

std::vector<Command> editCommands()
{
    // The two numbers are the fewest and the most positional arguments. The checks and the
    // commands index `positional` without testing its size, so the lower number must cover each
    // index they use.
    return {
        {"add",
         "Usage: lockette-cli add web  [--name N] [--url U] [--email E] [--user U] [--notes T] [--generate [LENGTH]]\n"
         "       lockette-cli add card [--name N] --type T --number DIGITS [--valid MM/YY] [--notes T]\n"
         "       lockette-cli add bank --name N [--iban I] [--big B] [--currency C] [--amount A] [--type T] "
         "[--notes T]\n"
         "Adds a record. A web password is asked for (twice on a terminal) or generated; a card's CVC and PIN\n"
         "are asked for (leave them blank for none). Without a terminal each is one line of standard input.\n",
         addOptionRules(), 1, 1, addCommand,
         [](const Parsed& parsed) { kindArgument(parsed.positional.at(0), false); }},
        {"edit",
         "Usage: lockette-cli edit web  ID [--name N] [--url U] [--email E] [--user U] [--notes T]\n"
         "                              [--ask-password | --generate [LENGTH]]\n"
         "       lockette-cli edit card ID [--name N] [--type T] [--number DIGITS] [--valid MM/YY] [--notes T]\n"
         "                              [--ask-cvc] [--ask-pin]\n"
         "       lockette-cli edit bank ID [--name N] [--iban I] [--big B] [--currency C] [--amount A] [--type T]\n"
         "                              [--notes T]\n"
         "Changes what is given of a record and keeps the rest; the version it replaces goes into the record's\n"
         "history. A secret is asked for (as add asks for it) only with its --ask- option; --generate gives a\n"
         "web record a new password.\n",
         editOptionRules(), 2, 2, editCommand,
         [](const Parsed& parsed) {
             kindArgument(parsed.positional.at(0), false);
             idArgument(parsed.positional.at(1));
             // --vault may stand after the command's name but changes nothing in the record, so
             // "edit web 5 --vault FILE" still counts as nothing given.
             QStringList given = parsed.values.keys();
             given.removeAll(QStringLiteral("vault"));
             if (given.isEmpty())
                 throw UsageError(QStringLiteral("Nothing to change was given."));
             // fillFromCommandLine looks at --generate first and would pass over --ask-password
             // without a prompt.
             if (parsed.has(QStringLiteral("generate")) && parsed.has(QStringLiteral("ask-password")))
                 throw UsageError(QStringLiteral("Give --generate or --ask-password, not both."));
         }},
        {"rm",
         "Usage: lockette-cli rm KIND ID [--yes]\n"
         "Removes a record (a computer with its addresses and accounts) after asking, or at once with --yes.\n",
         {flag("yes", QLatin1Char('y'))},
         2,
         2,
         removeCommand,
         kindAndId},
    };
}

} // namespace cli
