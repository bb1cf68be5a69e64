/*
 * Runs one lockette-cli command from its words to its exit status. run() finds the Command in the
 * table of commands(), parses the words by that command's option rules and checks them before any
 * vault is touched. It then fills a Session with the vault's path and key, opens it and logs in
 * unless the command does without, and calls the command's function. Commands work through the
 * Session's store, query and connection, write results to standard output and notes to standard
 * error, and signal failure by throwing. run() turns those exceptions into a message and an exit
 * status.
 */
#include "cli/cli.h"
#include "cli/totpcommand.h"

#include "common/apperror.h"
#include "common/atomicfile.h"
#include "common/settings.h"
#include "common/textrules.h"
#include "hints/passwordgenerator.h"
#include "records/editrules.h"
#include "records/onetimecodestore.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "records/recordtext.h"
#include "records/search.h"
#include "transfer/locketteexport.h"
#include "transfer/transferimport.h"
#include "vault/backupstamp.h"
#include "vault/masterpassword.h"
#include "vault/vaultbackup.h"
#include "vault/vaultcipher.h"
#include "vault/vaultconnection.h"
#include "vault/vaulterror.h"
#include "vault/vaultkey.h"
#include "vault/vaultlogin.h"
#include "vault/vaultopen.h"
#include "vault/vaultprotection.h"
#include "vault/vaultquery.h"
#include "vault/vaultrestore.h"
#include "vault/vaultsnapshot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// Stands in the output of show wherever a secret is held back, in the text form as well as in
// JSON.
const QString Protected = QStringLiteral("PROTECTED");

// The largest export file an import reads; the largest real exports are a few megabytes.
constexpr qint64 MaxImportBytes = 64 * 1024 * 1024;

// A mistake in the command line: the reason, followed by the command's help.
class UsageError : public AppError
{
public:
    using AppError::AppError;
};

// Writes to standard output or standard error. A write that fails stops the command with the reason:
// output cut short (a full disk under `> file`) must never pass for finished output.
void write(QIODevice* device, QByteArrayView bytes)
{
    // A console without this device drops the output silently; that is not an error.
    if (!device)
        return;
    while (!bytes.isEmpty()) {
        const qint64 written = device->write(bytes.data(), bytes.size());
        // Zero counts as a failure too: a device that takes nothing would otherwise keep this loop
        // running for ever. A partial write is fine, and the loop goes on with the rest.
        if (written <= 0)
            throw AppError(QStringLiteral("Cannot write the output: %1").arg(device->errorString()));
        bytes = bytes.sliced(written);
    }
}

// A QByteArray converts to a QByteArrayView and, unless Qt's ASCII casts are switched off, to a
// QString as well. This overload settles which way such a call goes.
void write(QIODevice* device, const QByteArray& bytes)
{
    write(device, QByteArrayView(bytes));
}

void write(QIODevice* device, const QString& text)
{
    write(device, text.toUtf8());
}

// The last word on standard error, after which the command ends: should it fail, there is nowhere left to
// tell it, and the exit status already says the command failed.
void report(QIODevice* device, const QString& text)
{
    if (device)
        device->write(text.toUtf8());
}

// Overwrites a secret's characters before its memory is released.
void wipe(QString& text)
{
    // sodium_memzero() is not optimised away as a plain memset before a release may be. The size
    // is in bytes, two for each QChar: 8 characters clear 16 bytes. data() detaches a shared
    // QString, so the characters are overwritten in place only when no other QString shares them.
    if (!text.isEmpty())
        sodium_memzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

// Holds a secret for the length of a scope and wipes it at the end, also when an exception leaves
// the scope. It cannot be copied, so the object itself makes no second holder of the text.
class SecretText
{
public:
    explicit SecretText(QString text = {}) : m_text(std::move(text)) {}
    ~SecretText() { wipe(m_text); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    QString& text() { return m_text; }

private:
    QString m_text;
};

// ---- Parsing ----

enum class Argument {
    None,           // a flag
    Value,          // --name VALUE or --name=VALUE
    OptionalNumber, // --generate or --generate 24
};

// One option a command accepts. parse() stores the value under the long name even when the short
// letter was typed, so commands look up long names only.
struct OptionRule
{
    QString name; // the long name, without "--"
    QChar letter; // a short form, or null
    Argument argument;
};

// The words sorted out by parse(). value() returns an empty string both for an option left out and
// for one given empty, so where the difference matters has() must be asked. An option given twice
// keeps its last value.
struct Parsed
{
    QStringList positional;
    QHash<QString, QString> values; // long name -> value (empty for a flag or a number left out)

    bool has(const QString& name) const { return values.contains(name); }
    QString value(const QString& name) const { return values.value(name); }
};

// Accepts ASCII digits alone: "24" passes, while "", "-1" and "2.5" do not. isDigit() is also true
// for the digits of other scripts, which the second test shuts out.
bool isNumber(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (!c.isDigit() || c.unicode() > 0x7f)
            return false;
    }
    return true;
}

// Sorts the words by the rules, which must already include the options common to all commands. A
// word that fits no rule throws UsageError; the number of positional words is left for run() to
// check.
Parsed parse(const QStringList& arguments, const std::vector<OptionRule>& rules)
{
    Parsed parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" is an ordinary word, and so is everything after "--". That is how a search
        // text beginning with a dash can be given: search -- -x.
        if (optionsEnded || argument == QLatin1String("-") || !argument.startsWith(QLatin1Char('-'))) {
            parsed.positional << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name;
        std::optional<QString> inlineValue;
        const OptionRule* rule = nullptr;
        if (argument.startsWith(QLatin1String("--"))) {
            name = argument.mid(2);
            // The split is at the first "=", so "--name=a=b" gives the name "name" and the value
            // "a=b". "--name=" gives an empty inline value, which is not the same as none: a value
            // option accepts it and a flag refuses it.
            const qsizetype equals = name.indexOf(QLatin1Char('='));
            if (equals >= 0) {
                inlineValue = name.mid(equals + 1);
                name.truncate(equals);
            }
            for (const OptionRule& candidate : rules) {
                if (candidate.name == name)
                    rule = &candidate;
            }
        } else if (argument.size() == 2) {
            // Short options stand alone and carry no value. "-sh" is not read as "-s -h": with
            // three characters it reaches neither branch, leaves the rule null and is refused as
            // unknown.
            for (const OptionRule& candidate : rules) {
                if (!candidate.letter.isNull() && candidate.letter == argument.at(1))
                    rule = &candidate;
            }
        }
        if (!rule)
            throw UsageError(QStringLiteral("Unknown option %1.").arg(argument));
        switch (rule->argument) {
        case Argument::None:
            if (inlineValue)
                throw UsageError(QStringLiteral("The option --%1 takes no value.").arg(rule->name));
            parsed.values.insert(rule->name, QString());
            break;
        case Argument::Value:
            if (inlineValue) {
                parsed.values.insert(rule->name, *inlineValue);
            } else {
                // The next word is taken whatever it looks like, so "--name --json" sets the name
                // to "--json". Only the end of the words is an error.
                if (i + 1 >= arguments.size())
                    throw UsageError(QStringLiteral("The option --%1 needs a value.").arg(rule->name));
                parsed.values.insert(rule->name, arguments.at(++i));
            }
            break;
        // The next word is taken only when it is a number, so that a positional word may follow:
        // in "--generate web" the length is left out, and in "--generate 24 web" it is 24. Both
        // leave "web" as the kind.
        case Argument::OptionalNumber:
            if (inlineValue)
                parsed.values.insert(rule->name, *inlineValue);
            else if (i + 1 < arguments.size() && isNumber(arguments.at(i + 1)))
                parsed.values.insert(rule->name, arguments.at(++i));
            else
                parsed.values.insert(rule->name, QString());
            break;
        }
    }
    return parsed;
}

RecordKind kindArgument(const QString& word, bool computerAllowed = true)
{
    RecordKind kind;
    // The kind has no value until recordKindFromWord() succeeds, so the comparison with Computer
    // must stay behind the first test.
    if (!recordKindFromWord(word, &kind) || (!computerAllowed && kind == RecordKind::Computer))
        throw UsageError(QStringLiteral("Unknown kind \"%1\".").arg(word));
    return kind;
}

qint64 idArgument(const QString& text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    // toLongLong() also takes a sign and surrounding spaces, which isNumber() turns away: "+5" is
    // refused. The ok flag catches numbers beyond 64 bits, such as 9223372036854775808.
    if (!ok || !isNumber(text))
        throw UsageError(QStringLiteral("The ID \"%1\" is not a number.").arg(text));
    return id;
}

// ---- The session: the vault, opened and logged in ----

struct Session
{
    // The order of these three matters: the query is built on the connection and the store on
    // both. They are destroyed in reverse, so each goes before what it refers to.
    VaultConnection db;
    VaultQuery query{db};
    RecordStore store{db, query};
    QString path;
    QString vaultKey;
    // The master password the login took; kept for the commands that rekey the vault with it.
    SecretText password;
    // Borrowed from the caller of run(), who keeps it alive. It must be set before anything is
    // read or written, as out() and err() dereference it unchecked.
    Console* console = nullptr;

    QIODevice* out() const { return console->out; }
    QIODevice* err() const { return console->err; }
};

// Fills in the path and the vault key without opening anything, which is all that a command with
// logsIn false gets. The option is resolved against the current folder. A folder or a missing file
// is refused here, so no later step can create a new vault by mistake.
void findVault(Session& session, const QString& vaultOption)
{
    session.vaultKey = Settings::load().vaultKey();
    session.path = vaultOption.isEmpty() ? vaultPath() : QFileInfo(vaultOption).absoluteFilePath();
    if (!QFileInfo(session.path).isFile())
        throw AppError(QStringLiteral("There is no vault at %1.").arg(QDir::toNativeSeparators(session.path)));
}

void openSessionVault(Session& session)
{
    // The command line changes no file that is not a vault: a plain or foreign file is refused as it is.
    try {
        openExistingVault(session.db, session.query, session.path, session.vaultKey);
    } catch (const VaultError& e) {
        // An encrypted file the vault key does not open is taken for a protected vault: the password opens it.
        if (e.isBusy() || VaultKey::salt(session.path).isEmpty())
            throw;
        // Nothing is open after this: the connection only remembers the path, and logIn() has to
        // finish the opening with the password. passwdCommand() recognises this state. The rethrow
        // above leaves the whole try block, so the second handler does not see it.
        session.db.awaitPassword(session.path);
    } catch (const AppError& e) {
        // A plain vault beside the program is the window's to encrypt, as it does when it starts.
        if (session.path == vaultPath() && VaultCipher::hasPlainHeader(session.path))
            throw AppError(e.message() + QStringLiteral(" Start Lockette once to encrypt it."));
        throw;
    }
}

// Requires openSessionVault() first. Returns only when the login succeeded; each other outcome
// becomes an AppError, the last test standing for those not named before it.
void logIn(Session& session)
{
    // The password is asked for through a callback, so the login decides whether it is needed. The
    // typed text is also kept in the session, because protect and unprotect need the password
    // itself and could not get it back from a stored hash.
    const VaultLogin outcome = logInToVault(session.db, session.query, session.vaultKey, [&session]() {
        std::optional<QString> typed = session.console->readSecret(QStringLiteral("Master password: "));
        if (typed)
            session.password.text() = *typed;
        return typed;
    });
    if (outcome == VaultLogin::NoMasterPassword)
        throw AppError(QStringLiteral("The vault %1 has no master password. Set one in Lockette first.")
                           .arg(QDir::toNativeSeparators(session.path)));
    if (outcome == VaultLogin::NoPassword)
        throw AppError(QStringLiteral("No master password was given."));
    if (outcome == VaultLogin::PreviousPasswordNeeded)
        throw AppError(QStringLiteral(
            "The last change of the master password did not finish: your previous master password opens the vault."));
    if (outcome != VaultLogin::LoggedIn)
        throw AppError(QStringLiteral("Invalid password!"));
}

void openAndLogIn(Session& session)
{
    openSessionVault(session);
    logIn(session);
}

// ---- Output ----

// Writes the listed lines (kind, ID, name and the list's second line, tab-separated; tabs and line breaks
// inside a field become spaces) to the output in pieces, so a long list is never held whole.
class ListWriter
{
public:
    explicit ListWriter(QIODevice* out) : m_out(out)
    {
        // A piece is flushed once it reaches 65536 bytes, so at most 65535 are waiting when a line
        // is added. The extra 4096 let a line of usual length cross the limit without the buffer
        // growing.
        m_text.reserve(PieceBytes + 4096);
        // The kind words are converted once here instead of once for each line. They are indexed
        // by the enum's value, so the values must stay below the number of kinds in
        // AllRecordKinds.
        for (RecordKind kind : AllRecordKinds)
            m_kindWords[std::size_t(kind)] = recordKindWord(kind).toUtf8();
    }
    ListWriter(const ListWriter&) = delete;
    ListWriter& operator=(const ListWriter&) = delete;

    // Copies the fields before returning, so the views need to be valid only during the call. Both
    // free texts go through appendField(); a tab let through in either would shift the columns for
    // a program reading the list.
    void add(RecordKind kind, qint64 id, QByteArrayView name, QByteArrayView detail)
    {
        m_text += m_kindWords[std::size_t(kind)];
        m_text += '\t';
        m_text += QByteArray::number(id);
        m_text += '\t';
        appendField(name);
        m_text += '\t';
        appendField(detail);
        m_text += '\n';
        if (m_text.size() >= PieceBytes)
            flush();
    }

    // Writes what is left; a list broken off by a failure is not finished.
    void flush()
    {
        write(m_out, m_text);
        // truncate() keeps the reserved memory for the next piece, where clear() would give it
        // back.
        m_text.truncate(0);
    }

private:
    static constexpr qsizetype PieceBytes = 64 * 1024;

    void appendField(QByteArrayView field)
    {
        // The scan starts at the new field, so the tabs already written between the earlier fields
        // and the line breaks after earlier lines stay as they are.
        const qsizetype start = m_text.size();
        m_text += field;
        // UTF-8 never uses these bytes inside a longer character.
        for (char* c = m_text.data() + start; c != m_text.data() + m_text.size(); ++c) {
            if (*c == '\t' || *c == '\n' || *c == '\r')
                *c = ' ';
        }
    }

    // Borrowed; it must outlive the writer.
    QIODevice* m_out;
    QByteArray m_text;
    std::array<QByteArray, AllRecordKinds.size()> m_kindWords;
};

struct ListedRecord
{
    RecordKind kind;
    RecordListEntry entry;
};

// Prints records already collected in memory. A record with fewer than two list lines gets empty
// fields, because value() returns an empty string past the end. An empty result is an empty array
// in JSON and no output at all as text.
void printList(Session& session, const std::vector<ListedRecord>& records, bool json)
{
    if (json) {
        QJsonArray array;
        for (const ListedRecord& record : records) {
            array.append(QJsonObject{{"kind", recordKindWord(record.kind)},
                                     {"id", record.entry.id},
                                     {"name", record.entry.lines.value(0)},
                                     {"detail", record.entry.lines.value(1)}});
        }
        write(session.out(), QJsonDocument(array).toJson(QJsonDocument::Indented));
        return;
    }
    ListWriter writer(session.out());
    for (const ListedRecord& record : records)
        writer.add(record.kind, record.entry.id, record.entry.lines.value(0).toUtf8(),
                   record.entry.lines.value(1).toUtf8());
    writer.flush();
}

// Only a double stays a JSON number; an integer column becomes text, so 7 is written as "7".
// Invalid and null values become null.
QJsonValue jsonValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    if (value.typeId() == QMetaType::Double)
        return value.toDouble();
    return value.toString();
}

// The column list decides what appears: a column without a value is still written, as null, so
// that rows of one kind have the same keys.
QJsonObject jsonRow(const QVariantMap& values, const QStringList& columns, const QStringList& secrets,
                    bool showProtected)
{
    QJsonObject object;
    for (const QString& column : columns) {
        const QVariant value = values.value(column);
        // An empty secret is not replaced, so the reader can tell a record without a password from
        // one whose password is held back. Column names are compared without regard to letter
        // case.
        const bool hidden =
            !showProtected && secrets.contains(column, Qt::CaseInsensitive) && !value.toString().isEmpty();
        object.insert(column, hidden ? QJsonValue(Protected) : jsonValue(value));
    }
    return object;
}

// ---- Commands ----

struct Command
{
    QString name;
    QString help;
    std::vector<OptionRule> options;
    // Both limits are inclusive, and run() checks them before checkArguments and run are called.
    // That is why these may use positional.at(0) up to the minimum without a check of their own.
    int minPositional;
    int maxPositional;
    std::function<int(Session&, const Parsed&)> run;
    // Checks of the arguments that need no vault, run before the master password is asked for.
    std::function<void(const Parsed&)> checkArguments = {};
    // False for a command that only examines the file: it gets the session unopened.
    bool logsIn = true;
};

// The results are thrown away: only the UsageError matters, which comes before the user has typed
// a password. The command converts the same words again.
void kindAndId(const Parsed& parsed)
{
    kindArgument(parsed.positional.at(0));
    idArgument(parsed.positional.at(1));
}

int listCommand(Session& session, const Parsed& parsed)
{
    std::vector<RecordKind> kinds(AllRecordKinds.begin(), AllRecordKinds.end());
    if (!parsed.positional.isEmpty())
        kinds = {kindArgument(parsed.positional.first())};
    if (parsed.has(QStringLiteral("json"))) {
        std::vector<ListedRecord> records;
        for (RecordKind kind : kinds) {
            // JSON is written as one array, so here all records are gathered first, unlike the
            // text list below.
            for (RecordListEntry& entry : session.store.list(kind))
                records.push_back({kind, std::move(entry)});
        }
        printList(session, records, true);
        return ExitOk;
    }
    // Straight from the vault to the output: ten thousand records pass through a piece at a time. A list
    // read once needs few pages kept in memory (each new page of memory costs a fault, and they add up).
    session.db.execute("PRAGMA cache_size = 64");
    ListWriter writer(session.out());
    for (RecordKind kind : kinds) {
        // The lines are views, and add() copies them into its buffer within this call. A record
        // with no first or second line gets an empty field, so each row keeps its four columns.
        session.store.visitList(kind, [&](qint64 id, std::span<const QByteArrayView> lines) {
            writer.add(kind, id, lines.empty() ? QByteArrayView() : lines[0],
                       lines.size() < 2 ? QByteArrayView() : lines[1]);
        });
    }
    // Needed even for a short list: anything under 64 KiB is still waiting in the buffer and would
    // otherwise not be printed.
    writer.flush();
    return ExitOk;
}

int showCommand(Session& session, const Parsed& parsed)
{
    const RecordKind kind = kindArgument(parsed.positional.at(0));
    const qint64 id = idArgument(parsed.positional.at(1));
    // Asked first, so that an unknown ID gives a plain message in both output forms.
    if (!session.store.contains(kind, id))
        throw AppError(QStringLiteral("There is no %1 record with the ID %2.").arg(recordKindWord(kind)).arg(id));
    const bool showProtected = parsed.has(QStringLiteral("show-protected"));
    const RecordKindInfo& info = recordKindInfo(kind);
    if (parsed.has(QStringLiteral("json"))) {
        const transfer::Record record = session.store.record(kind, id);
        QJsonObject object =
            jsonRow(record.values, transfer::recordColumns(record.kind), info.secretColumns, showProtected);
        // These go in after the columns and replace a column of the same name. The ID is inserted
        // as a number, which jsonValue() would have turned into text.
        object.insert(QStringLiteral("kind"), recordKindWord(kind));
        object.insert(QStringLiteral("ID"), id);
        if (kind == RecordKind::Web) {
            const QString uri = shownOneTimeCodeUri(session.store, id, showProtected, Protected);
            object.insert(QStringLiteral("TOTP"), uri.isEmpty() ? QJsonValue::Null : QJsonValue(uri));
        }
        // A computer's addresses and accounts lie in rows of their own. Their secret columns come
        // from info.children, where index 0 must be the addresses and index 1 the accounts;
        // swapped, the wrong columns would be held back.
        if (kind == RecordKind::Computer) {
            QJsonArray addresses;
            for (const QVariantMap& row : record.addresses)
                addresses.append(
                    jsonRow(row, transfer::addressColumns(), info.children.at(0).secretColumns, showProtected));
            QJsonArray accounts;
            for (const QVariantMap& row : record.accounts)
                accounts.append(
                    jsonRow(row, transfer::accountColumns(), info.children.at(1).secretColumns, showProtected));
            object.insert(QStringLiteral("addresses"), addresses);
            object.insert(QStringLiteral("accounts"), accounts);
        }
        write(session.out(), QJsonDocument(object).toJson(QJsonDocument::Indented));
        return ExitOk;
    }
    const QString decimalPoint = QLocale::system().decimalPoint();
    // With -s the store writes the text in full; without it a separate function writes it with the
    // secrets replaced. The one-time code key belongs to neither text and is added below for web
    // records.
    const QString text = showProtected ? session.store.text(kind, id, false, decimalPoint)
                                       : recordTextHidingSecrets(session.query, kind, id, decimalPoint, Protected);
    write(session.out(), text + QLatin1Char('\n'));
    if (kind == RecordKind::Web) {
        if (const QString uri = shownOneTimeCodeUri(session.store, id, showProtected, Protected); !uri.isEmpty())
            write(session.out(), QStringLiteral("One-time code: %1\n").arg(uri));
    }
    return ExitOk;
}

int totpCommand(Session& session, const Parsed& parsed)
{
    // The clock is read once, so the code and the seconds left belong to the same moment.
    const CurrentCode current =
        currentOneTimeCode(session.store, parsed.positional.at(0), QDateTime::currentSecsSinceEpoch());
    // The code is the only thing on standard output, so it can be piped on as it is; the seconds
    // go to standard error.
    write(session.out(), current.code + QLatin1Char('\n'));
    write(session.err(), QStringLiteral("%1 s left\n").arg(current.secondsLeft));
    return ExitOk;
}

int searchCommand(Session& session, const Parsed& parsed)
{
    // The labels are part of the text that is searched, so a word from a label matches every item
    // that has that line.
    const QString searchText = parsed.positional.at(0);
    std::vector<ListedRecord> found;
    for (RecordKind kind : AllRecordKinds) {
        const RecordKindInfo& info = recordKindInfo(kind);
        std::vector<RecordListEntry> entries = session.store.list(kind);
        // The list items' texts as the window shows them: the labelled lines, one below the other.
        QStringList texts;
        texts.reserve(qsizetype(entries.size()));
        for (const RecordListEntry& entry : entries) {
            QString text;
            for (qsizetype i = 0; i < entry.lines.size(); ++i) {
                if (i > 0)
                    text += QLatin1Char('\n');
                text += info.listLines.at(std::size_t(i)).label + entry.lines.at(i);
            }
            texts << text;
        }
        // The search starts before the first item with -1 and goes on from each hit until a
        // negative index ends it. texts and entries share their indexes. Moving an entry out does
        // not disturb the search, which reads texts only, and relies on each hit lying after the
        // one before.
        for (int i = findNextMatch(texts, -1, searchText); i >= 0; i = findNextMatch(texts, i, searchText))
            found.push_back({kind, std::move(entries[std::size_t(i)])});
    }
    printList(session, found, parsed.has(QStringLiteral("json")));
    return ExitOk;
}

// The add command's option for each column of the record editor's rows.
const QHash<QString, QString>& addOptions(RecordKind kind)
{
    // Indexed by the kind's value: web, card and bank in that order. There is no entry for a
    // computer, and at() would throw for one, so callers must have refused that kind. A secret
    // column must not be listed here: addCommand() takes a missing entry as the sign to ask for
    // the value.
    static const std::array<QHash<QString, QString>, 3> options = {
        QHash<QString, QString>{
            {"name", "Name"}, {"url", "URL"}, {"email", "email"}, {"user", "user"}, {"notes", "COMMENT"}},
        QHash<QString, QString>{{"name", "Name"},
                                {"type", "CARDTYPE"},
                                {"number", "CARDNUMBER"},
                                {"valid", "CARDVALID"},
                                {"notes", "COMMENT"}},
        QHash<QString, QString>{{"name", "Name"},
                                {"iban", "IBAN"},
                                {"big", "BIG"},
                                {"currency", "CURRENCY"},
                                {"amount", "AMOUNT"},
                                {"type", "BANKTYPE"},
                                {"notes", "COMMENT"}},
    };
    return options.at(std::size_t(kind));
}

// What the editor's field would let through: its length limit and its characters.
void checkTyped(const QString& what, const QString& value, const EditFieldSetup& setup)
{
    // A limit of zero or less means none. The length counts UTF-16 units, so a character outside
    // the basic plane, such as an emoji, counts as two.
    if (setup.maxLength > 0 && value.size() > setup.maxLength)
        throw AppError(QStringLiteral("%1 is longer than %2 characters.").arg(what).arg(setup.maxLength));
    // An empty set of characters allows everything.
    if (!setup.allowed.isEmpty()) {
        for (QChar c : value) {
            if (!setup.allowed.contains(c))
                throw AppError(QStringLiteral("%1 may hold only these characters: %2").arg(what, setup.allowed));
        }
    }
}

QString askSecret(Session& session, const QString& prompt)
{
    std::optional<QString> typed = session.console->readSecret(prompt);
    // Only the end of input is an error. An empty line is a valid answer and is returned, as for a
    // card without a PIN.
    if (!typed)
        throw AppError(QStringLiteral("No value was given for \"%1\".").arg(prompt.trimmed()));
    // Moved and not copied, so that the optional does not keep a second holder of the secret that
    // nobody wipes.
    return std::move(*typed);
}

int addCommand(Session& session, const Parsed& parsed)
{
    // The kind chooses everything that follows: the editor's rows, each row's limits and the
    // options that belong to it.
    const RecordKind kind = kindArgument(parsed.positional.at(0), false);
    const QString decimalPoint = QLocale::system().decimalPoint();
    const std::array<EditFieldSetup, EditFieldCount> setup = editFieldSetup(kind, decimalPoint);
    const RecordKindInfo& info = recordKindInfo(kind);
    const QHash<QString, QString>& options = addOptions(kind);

    // parse() accepts the options of all kinds together, so whether they belong to this one is
    // found out here: "add web --iban X" gets through the parser and is refused at this point.
    for (auto it = parsed.values.begin(); it != parsed.values.end(); ++it) {
        if (it.key() != QLatin1String("generate") && it.key() != QLatin1String("vault") && !options.contains(it.key()))
            throw UsageError(
                QStringLiteral("The option --%1 does not belong to a %2 record.").arg(it.key(), recordKindWord(kind)));
    }
    if (parsed.has(QStringLiteral("generate")) && kind != RecordKind::Web)
        throw UsageError(QStringLiteral("The option --generate belongs to a web record."));

    EditValues values;
    // Wipes every value on each way out, including the many exceptions below. It is declared after
    // the values it refers to, so it runs before they are destroyed.
    struct Wiper
    {
        EditValues& values;
        ~Wiper()
        {
            for (QString& value : values)
                wipe(value);
        }
    } wiper{values};

    // One index serves the editor's rows, their setup and the values. Rows with an option take it
    // from the command line, the others are asked for in the order of the rows, which is therefore
    // the order of the lines on standard input.
    for (int i = 0; i < EditFieldCount; ++i) {
        const EditorRow& row = info.editorRows.at(std::size_t(i));
        // Already filled: the password row just before it sets the confirmation as well.
        if (row.value == EditorValue::Confirmation)
            continue;
        const QString option = options.key(row.column);
        if (!option.isEmpty()) {
            // An option left out gives an empty value; whether the field may be empty is for
            // checkEditValues() to say at the end.
            values[std::size_t(i)] = parsed.value(option);
            checkTyped(QStringLiteral("--") + option, values[std::size_t(i)], setup[std::size_t(i)]);
            continue;
        }
        // The rest are secrets: asked for, never taken from the command line where others can read it.
        const QString label = row.label.endsWith(QLatin1Char(':')) ? row.label : row.label + QLatin1Char(':');
        // A secret is a password to be confirmed when the very next row is its confirmation. The
        // bound is tested first, as the last row has no next one.
        const bool confirmed = std::size_t(i + 1) < info.editorRows.size() &&
                               info.editorRows.at(std::size_t(i + 1)).value == EditorValue::Confirmation;
        if (confirmed && parsed.has(QStringLiteral("generate"))) {
            hints::GeneratorOptions generator;
            const QString length = parsed.value(QStringLiteral("generate"));
            // Without a length the generator's own default stays. A non-number can only come from
            // the form "--generate=abc" and is passed on as -1 for the range check.
            if (!length.isEmpty())
                generator.length = isNumber(length) ? length.toInt() : -1;
            if (hints::checkGeneratorOptions(generator, setup[std::size_t(i)].maxLength) !=
                hints::GeneratorProblem::None)
                throw UsageError(QStringLiteral("The generated password's length must lie between %1 and %2.")
                                     .arg(hints::MinimumPasswordLength)
                                     .arg(setup[std::size_t(i)].maxLength));
            values[std::size_t(i)] = hints::generatePassword(generator, setup[std::size_t(i)].maxLength);
            if (values[std::size_t(i)].isEmpty())
                throw AppError(QStringLiteral("The password could not be generated."));
            // The copy makes the confirmation equal to the password, so that checkEditValues()
            // sees a matching pair.
            values[std::size_t(i + 1)] = values[std::size_t(i)];
            continue;
        }
        values[std::size_t(i)] = askSecret(session, label + QLatin1Char(' '));
        checkTyped(row.label, values[std::size_t(i)], setup[std::size_t(i)]);
        if (confirmed) {
            const EditorRow& confirmation = info.editorRows.at(std::size_t(i + 1));
            // On a terminal the second typing catches a slip. Otherwise the password is a single
            // input line and is copied, so a script does not have to send it twice.
            values[std::size_t(i + 1)] = session.console->interactive
                                             ? askSecret(session, confirmation.label + QLatin1Char(' '))
                                             : values[std::size_t(i)];
        }
    }

    // The fields are judged together only once all are filled. Nothing has been written to the
    // vault up to here, so a failure leaves it as it was.
    if (const std::optional<EditCheckFailure> failure = checkEditValues(kind, values))
        throw AppError(failure->message);
    qint64 id = -1;
    try {
        // The -1 stands where an existing record's ID would go; the new ID is the return value.
        id = session.store.storeEditValues(kind, ActionAdd, -1, values, decimalPoint);
    } catch (const VaultError& e) {
        throw AppError(saveFailureMessage(e.message()));
    }
    write(session.out(), QStringLiteral("Added %1 record %2.\n").arg(recordKindWord(kind)).arg(id));
    return ExitOk;
}

int removeCommand(Session& session, const Parsed& parsed)
{
    const RecordKind kind = kindArgument(parsed.positional.at(0));
    const qint64 id = idArgument(parsed.positional.at(1));
    if (!session.store.contains(kind, id))
        throw AppError(QStringLiteral("There is no %1 record with the ID %2.").arg(recordKindWord(kind)).arg(id));
    if (!parsed.has(QStringLiteral("yes"))) {
        const transfer::Record record = session.store.record(kind, id);
        // The first of the record's columns serves as its name in the question.
        const QString name = record.values.value(transfer::recordColumns(record.kind).first()).toString();
        const std::optional<QString> answer = session.console->readLine(
            QStringLiteral("Remove the %1 record %2 \"%3\"? [y/N] ").arg(recordKindWord(kind)).arg(id).arg(name));
        const QString word = answer.value_or(QString()).trimmed();
        // Anything but a clear yes keeps the record, and so does the end of input. The command
        // then ends with ExitError, so a script can tell that nothing was removed.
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

// Turns the unknown format into a UsageError, so that run() answers with the command's help and
// ExitUsage instead of a plain failure.
transfer::Format formatArgument(const QString& name)
{
    try {
        return transfer::formatFromName(name);
    } catch (const transfer::TransferError& e) {
        throw UsageError(e.message());
    }
}

int exportCommand(Session& session, const Parsed& parsed)
{
    const QString format = parsed.value(QStringLiteral("format"));
    // The choice below treats everything that is not "csv" as JSON, so other words must not get
    // past this line.
    if (format != QLatin1String("csv") && format != QLatin1String("json"))
        throw UsageError(QStringLiteral("Say --format csv or --format json."));
    QList<transfer::Record> records;
    for (RecordKind kind : AllRecordKinds)
        records += session.store.records(kind);
    const QByteArray data =
        format == QLatin1String("csv") ? transfer::writeLocketteCsv(records) : transfer::writeLocketteJson(records);
    // On standard error, so the warning does not end up inside an export sent to standard output.
    write(session.err(), QStringLiteral("Warning: the export holds every password, CVC and PIN in clear text.\n"));
    if (!parsed.has(QStringLiteral("output"))) {
        write(session.out(), data);
        return ExitOk;
    }
    // A new file readable by its owner alone, whatever the umask; an existing one is never replaced.
    const QString target = QFileInfo(parsed.value(QStringLiteral("output"))).absoluteFilePath();
    writeNewFile(target, data);
    write(session.out(), QDir::toNativeSeparators(target) + QLatin1Char('\n'));
    return ExitOk;
}

// The bytes of an export file. Only a regular file is read, and only up to MaxImportBytes: a device
// (/dev/zero) would fill the memory, and a pipe without a writer would never answer. Opening does not
// wait, so such a file is refused before anything is read.
QByteArray readImportFile(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
    QFile file;
    // From a successful open() on, the QFile owns the descriptor and closes it whenever an
    // exception leaves the function. Only when open() fails must it be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(shown, file.errorString()));
    }
    struct stat status = {};
    // Asks about the open descriptor, not the path, so the file examined is the one that is read
    // even if the path is given to another file meanwhile.
    if (::fstat(fd, &status) != 0)
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(status.st_mode))
        throw AppError(QStringLiteral("Cannot read %1: it is not a regular file.").arg(shown));
    const QString tooLarge = QStringLiteral("Cannot read %1: it is larger than %2 MiB, the most an import reads.")
                                 .arg(shown)
                                 .arg(MaxImportBytes / (1024 * 1024));
    if (status.st_size > MaxImportBytes)
        throw AppError(tooLarge);
    // The file may still grow while it is read.
    const QByteArray bytes = file.read(MaxImportBytes + 1);
    // read() returns what it got before a failure, so without this test a file cut short by a read
    // error would be imported as if it were whole.
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(shown, file.errorString()));
    // One byte more than the limit was asked for, which tells the two cases apart: a file of
    // exactly 67108864 bytes passes, and one that yields 67108865 is refused.
    if (bytes.size() > MaxImportBytes)
        throw AppError(tooLarge);
    return bytes;
}

int importCommand(Session& session, const Parsed& parsed)
{
    const QString path = parsed.positional.at(0);
    const transfer::Format format = parsed.has(QStringLiteral("format"))
                                        ? formatArgument(parsed.value(QStringLiteral("format")))
                                        : transfer::Format::Auto;
    const bool dryRun = parsed.has(QStringLiteral("dry-run"));
    // The file is read and understood before the transaction begins, so a bad file fails without
    // touching the vault.
    const transfer::ImportResult result = transfer::readImport(readImportFile(path), format);

    // Counts by the value of the record's kind, one place for each of the four kinds.
    std::array<int, 4> added{};
    std::array<int, 4> skipped{};
    QString notes;
    {
        // Left without commit(), the transaction is undone. Both a failed import and a dry run
        // rely on that.
        VaultTransaction transaction(session.db);
        QSet<QByteArray> stored;
        for (RecordKind kind : AllRecordKinds) {
            for (const transfer::Record& record : session.store.records(kind))
                stored.insert(transfer::identityKey(record));
        }
        for (transfer::Record record : result.records) {
            const std::size_t kind = std::size_t(record.kind);
            // May change the record, which is why the loop works on a copy and takes the identity
            // key only afterwards. A refused one-time code gives a note, but the record itself is
            // still imported.
            if (const QString refused = prepareImportedOneTimeCode(record); !refused.isEmpty())
                notes += refused + QLatin1Char('\n');
            const QByteArray key = transfer::identityKey(record);
            // Finds records already in the vault and also repeats within the file, since each
            // added key joins the set: a record standing twice in the file counts as one added and
            // one skipped.
            if (stored.contains(key)) {
                ++skipped[kind];
                continue;
            }
            // One record at a time inside the import's transaction: a record the vault refuses (a second card
            // with the same number, say) is skipped whole, the rest goes on.
            session.db.execute("SAVEPOINT ImportRecord");
            try {
                session.store.insert(record);
                session.db.execute("RELEASE ImportRecord");
            } catch (const VaultError& e) {
                // In SQLite, ROLLBACK TO undoes the changes but leaves the savepoint in place; the
                // RELEASE after it removes it. Without that the savepoints would pile up, one for
                // each refused record.
                session.db.execute("ROLLBACK TO ImportRecord");
                session.db.execute("RELEASE ImportRecord");
                // Only a broken constraint concerns a single record. Any other error, such as a
                // full disk, is passed on and ends the whole import with nothing stored.
                if (!e.message().contains(QLatin1String("constraint failed"), Qt::CaseInsensitive))
                    throw;
                ++skipped[kind];
                const QString name = record.values.value(transfer::recordColumns(record.kind).first()).toString();
                notes += QStringLiteral("Skipped the %1 record \"%2\": %3\n")
                             .arg(transfer::kindName(record.kind), name, saveFailureMessage(e.message()));
                continue;
            }
            stored.insert(key);
            ++added[kind];
        }
        // A dry run has made all the insertions by now, so its counts include the records the
        // vault's constraints refuse. Leaving out the commit then drops everything.
        if (!dryRun)
            transaction.commit();
    }
    // Entries the reader itself left out of the file. They are noted here but are not part of the
    // skipped counts.
    for (const QString& line : result.skipped)
        notes += QStringLiteral("Not imported: %1\n").arg(line);
    // Output begins after the transaction has ended, so a failure to write it no longer undoes the
    // import.
    write(session.err(), notes);
    QString summary;
    for (RecordKind kind : AllRecordKinds) {
        summary += QStringLiteral("%1: %2 added, %3 skipped\n")
                       .arg(recordKindWord(kind))
                       .arg(added[std::size_t(kind)])
                       .arg(skipped[std::size_t(kind)]);
    }
    if (dryRun)
        summary += QStringLiteral("Dry run: nothing was stored.\n");
    write(session.out(), summary);
    return ExitOk;
}

int backupCommand(Session& session, const Parsed& parsed)
{
    const QString folder = parsed.positional.at(0);
    if (!QFileInfo(folder).isDir())
        throw AppError(QStringLiteral("There is no folder %1.").arg(QDir::toNativeSeparators(folder)));
    // The name carries the current local time, so backups made at different times lie side by side
    // in the folder.
    const QString target = QDir(folder).absoluteFilePath(backupFileName(QDateTime::currentDateTime()));
    backupVault(session.db, target, session.vaultKey);
    write(session.out(), QDir::toNativeSeparators(target) + QLatin1Char('\n'));
    return ExitOk;
}

// The stamped backup that protect and unprotect write first goes into the backup folder beside the vault:
// for the vault beside the program, the program's own.
QString protectionBackupFolder(const Session& session)
{
    // For a vault at /data/my.DB3 this is /data/Lockette.
    return QFileInfo(session.path).absolutePath() + QStringLiteral("/Lockette");
}

int protectCommand(Session& session, const Parsed&)
{
    // The key in use tells the state: a protected vault is open under raw key data, an unprotected
    // one is not. The test needs the open connection that the login left behind.
    if (VaultKey::isRawKeyData(session.db.key()))
        throw AppError(QStringLiteral("The vault is protected by its master password already."));
    // Uses the master password that logIn() kept in the session, so the user is not asked a second
    // time.
    const QString backup = VaultProtection::protectVault(session.db, session.query, session.password.text(),
                                                         session.vaultKey, protectionBackupFolder(session));
    write(session.out(), QStringLiteral("Backup: %1\nThe vault is now protected by its master password.\n")
                             .arg(QDir::toNativeSeparators(backup)));
    return ExitOk;
}

int unprotectCommand(Session& session, const Parsed&)
{
    if (!VaultKey::isRawKeyData(session.db.key()))
        throw AppError(QStringLiteral("The vault is not protected by its master password."));
    // The password of the login is handed over along with the plain vault key, under which the
    // file opens alone afterwards.
    const QString backup = VaultProtection::unprotectVault(session.db, session.query, session.password.text(),
                                                           session.vaultKey, protectionBackupFolder(session));
    write(session.out(), QStringLiteral("Backup: %1\nThe vault is no longer protected by its master password.\n")
                             .arg(QDir::toNativeSeparators(backup)));
    return ExitOk;
}

// Changes the master password, or sets it on a vault without one; a protected vault is rekeyed to it.
int passwdCommand(Session& session, const Parsed&)
{
    // This command opens the vault itself, because the usual login refuses a vault without a
    // master password, and such a vault is to get its first one here.
    openSessionVault(session);
    // True when the file waits for its password: no connection is set up, only a path remembered.
    // The stored password cannot be read in that state, so the next line must test this first; a
    // waiting vault has a password by its nature.
    const bool awaiting = !session.db.isConfigured() && !session.db.awaitedPath().isEmpty();
    const bool hasPassword = awaiting || !isBlank(storedMasterPassword(session.query));
    if (hasPassword)
        logIn(session);
    SecretText next(askSecret(session, QStringLiteral("New master password: ")));
    // The second entry is asked for on a terminal only; from a pipe the new password is a single
    // line.
    if (session.console->interactive) {
        SecretText again(askSecret(session, QStringLiteral("New master password again: ")));
        if (passwordsDiffer(next.text(), again.text()))
            throw AppError(passwordsDifferMessage());
    }
    if (isBlank(next.text()))
        throw AppError(QStringLiteral("Enter password!"));
    // In a protected vault the password is part of what opens the file, so the file is rekeyed.
    // Otherwise only the stored hash changes and the file's key stays the same.
    if (VaultKey::isRawKeyData(session.db.key())) {
        VaultProtection::changeProtectedMasterPassword(session.db, session.query, next.text(), session.vaultKey);
    } else {
        const QString hash = HashMasterPassword(next.text());
        VaultTransaction transaction(session.db);
        // Declared after the transaction and therefore destroyed before it: if a statement throws,
        // the query is dealt with before the transaction is undone.
        const StatementCloser closer(session.query);
        session.query.close();
        session.query.setSql(QStringLiteral("update MASTERPASSWORD set pass = :pass"));
        session.query.setText(QStringLiteral("pass"), hash);
        session.query.execute();
        session.query.close();
        session.query.setSql(QStringLiteral("select count(*) from MASTERPASSWORD"));
        session.query.open();
        // An update of an empty table succeeds without changing anything, so the row count decides
        // whether the hash still has to be inserted. Both steps share one transaction, so the
        // table is not left halfway between them.
        const bool hasRow = session.query.firstFieldText().toInt() > 0;
        session.query.close();
        if (!hasRow) {
            session.query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
            session.query.setText(QStringLiteral("pass"), hash);
            session.query.execute();
            session.query.close();
        }
        transaction.commit();
    }
    // hasPassword was determined before the change, so it still tells setting the first password
    // from replacing one.
    write(session.out(), hasPassword ? QStringLiteral("The master password was changed.\n")
                                     : QStringLiteral("The master password was set.\n"));
    return ExitOk;
}

// Examines the file without writing to it and without asking for the master password: it shows no record,
// only whether the file is a sound vault. The checks run on a copy taken between two saves of any other
// program; a plain SQLite file is examined as a restore would take it.
int checkCommand(Session& session, const Parsed&)
{
    // Decides how the file is read: a plain one with an empty key, an encrypted one with the bare
    // vault key. The copy is opened the same way.
    const bool plain = VaultCipher::hasPlainHeader(session.path);
    const QByteArray key = VaultCipher::bareVaultKey(session.vaultKey);
    const QByteArray content = readVaultFile(session.path, plain ? QByteArray() : key);
    // The folder and the copies in it are deleted when this object goes out of scope, also after
    // an exception.
    const QTemporaryDir work;
    if (!work.isValid())
        throw AppError(QStringLiteral("Cannot create a temporary folder: %1").arg(work.errorString()));

    bool sound = true;
    QStringList problems;
    {
        // The inner block closes the connection to the copy before prepareRestoredVault() works in
        // the same folder.
        const QString copy = QDir(work.path()).filePath(QStringLiteral("check.DB3"));
        writeNewFile(copy, content);
        VaultConnection db;
        VaultQuery query(db);
        db.setDatabase(copy, plain ? QByteArray() : key);
        const StatementCloser closer(query);
        query.setSql(QStringLiteral("PRAGMA integrity_check"));
        query.open();
        for (; !query.eof(); query.next())
            problems << query.firstFieldText();
    }
    // SQLite answers with the single row "ok" for a sound file and with one row for each problem
    // otherwise. Comparing the whole list means that no rows at all also counts as unsound.
    if (problems == QStringList{QStringLiteral("ok")}) {
        write(session.out(), QStringLiteral("Integrity check: ok\n"));
    } else {
        sound = false;
        write(session.out(), QStringLiteral("Integrity check: %1\n").arg(problems.join(QStringLiteral("\n  "))));
    }

    // Runs even when the integrity check failed, so that one call reports both results. The
    // failure is caught here and printed as a finding on standard output.
    try {
        prepareRestoredVault(session.path, content, work.path(), session.vaultKey);
        write(session.out(), QStringLiteral("Tables and columns: ok\n"));
    } catch (const AppError& e) {
        sound = false;
        write(session.out(), QStringLiteral("Tables and columns: %1\n").arg(e.message()));
    }
    return sound ? ExitOk : ExitError;
}

OptionRule flag(const char* name, QChar letter = {})
{
    return {QLatin1String(name), letter, Argument::None};
}
OptionRule valued(const char* name)
{
    return {QLatin1String(name), {}, Argument::Value};
}

const std::vector<Command>& commands()
{
    // Built at the first call and kept until the program ends, so run() may hold a pointer to an
    // element. The order here is the order in the general help. An entry that sets logsIn must
    // also fill the place of checkArguments before it, with empty braces when it has none.
    static const std::vector<Command> list = {
        {"ls",
         "Usage: lockette-cli ls [web|card|bank|computer] [--json]\n"
         "Lists the records, one a line: kind, ID, name and the list's second line, tab-separated.\n",
         {flag("json")},
         0,
         1,
         listCommand,
         [](const Parsed& parsed) {
             // The kind is optional here, so it is checked only when given; the command then uses
             // all kinds if it is missing.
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
        {"add",
         "Usage: lockette-cli add web  [--name N] [--url U] [--email E] [--user U] [--notes T] [--generate [LENGTH]]\n"
         "       lockette-cli add card [--name N] --type T --number DIGITS [--valid MM/YY] [--notes T]\n"
         "       lockette-cli add bank --name N [--iban I] [--big B] [--currency C] [--amount A] [--type T] "
         "[--notes T]\n"
         "Adds a record. A web password is asked for (twice on a terminal) or generated; a card's CVC and PIN\n"
         "are asked for (leave them blank for none). Without a terminal each is one line of standard input.\n",
         {valued("name"),
          valued("url"),
          valued("email"),
          valued("user"),
          valued("notes"),
          valued("type"),
          valued("number"),
          valued("valid"),
          valued("iban"),
          valued("big"),
          valued("currency"),
          valued("amount"),
          {QStringLiteral("generate"), {}, Argument::OptionalNumber}},
         1,
         1,
         addCommand,
         [](const Parsed& parsed) { kindArgument(parsed.positional.at(0), false); }},
        {"rm",
         "Usage: lockette-cli rm KIND ID [--yes]\n"
         "Removes a record (a computer with its addresses and accounts) after asking, or at once with --yes.\n",
         {flag("yes", QLatin1Char('y'))},
         2,
         2,
         removeCommand,
         kindAndId},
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
             // The same test as in exportCommand(), made here as well so that a wrong format is
             // reported before the master password is asked for.
             const QString format = parsed.value(QStringLiteral("format"));
             if (format != QLatin1String("csv") && format != QLatin1String("json"))
                 throw UsageError(QStringLiteral("Say --format csv or --format json."));
             // "--output=" counts as given although its value is empty, and is refused here before
             // it can be made into a path.
             if (parsed.has(QStringLiteral("output")) && parsed.value(QStringLiteral("output")).isEmpty())
                 throw UsageError(QStringLiteral("The option --output needs a file."));
         }},
        {"import",
         "Usage: lockette-cli import FILE [--format auto|keepassxc|bitwarden|chrome|firefox|lockette] [--dry-run]\n"
         "Adds the records of an export file in one transaction; a record identical to a stored one is skipped.\n"
         "FILE is a regular file of at most 64 MiB. --dry-run counts what would be added and stores nothing.\n",
         {valued("format"), flag("dry-run")},
         1,
         1,
         importCommand,
         [](const Parsed& parsed) {
             if (parsed.has(QStringLiteral("format")))
                 formatArgument(parsed.value(QStringLiteral("format")));
         }},
        {"backup",
         "Usage: lockette-cli backup DIR\n"
         "Copies the vault into DIR as LOCKETTE_<stamp>.DB3, never over an existing file.\n",
         {},
         1,
         1,
         backupCommand},
        {"protect",
         "Usage: lockette-cli protect\n"
         "Encrypts the vault under its master password as well as the vault key: from then on the file opens\n"
         "only with both, and a lost master password loses every record. A stamped backup is written first\n"
         "into the folder Lockette beside the vault; its path is printed. Backups made from then on need the\n"
         "master password of their day.\n",
         {},
         0,
         0,
         protectCommand},
        {"unprotect",
         "Usage: lockette-cli unprotect\n"
         "Removes the master password protection: the vault key alone opens the file again. A stamped backup\n"
         "(protected, as the vault was) is written first into the folder Lockette beside the vault; its path\n"
         "is printed.\n",
         {},
         0,
         0,
         unprotectCommand},
        {"passwd",
         "Usage: lockette-cli passwd\n"
         "Changes the master password: on a terminal the current one is asked for once and the new one twice,\n"
         "without echo; otherwise one line each (the current one, then the new one; only the new one when the\n"
         "vault has none yet). A protected vault is rekeyed to the new password.\n",
         {},
         0,
         0,
         passwdCommand,
         {},
         false},
        {"check",
         "Usage: lockette-cli check\n"
         "Runs SQLite's integrity check and checks the vault's tables, columns and other objects on a copy:\n"
         "the file is never changed, and no master password is asked for.\n",
         {},
         0,
         0,
         checkCommand,
         {},
         false},
    };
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
    text += QStringLiteral("\nlockette-cli COMMAND --help tells more.\n");
    return text;
}

// Help that was asked for, written as any output is.
int printHelp(Console& console, const QString& help)
{
    // Help is printed outside the try block that guards the commands, so a failed write has to be
    // caught here.
    try {
        write(console.out, help);
        return ExitOk;
    } catch (const AppError& e) {
        report(console.err, e.message() + QLatin1Char('\n'));
        return ExitError;
    }
}

} // namespace

// Takes the words after the program's name and returns the exit status. The work has two stages
// with a try block each: first the words alone, where mistakes end in ExitUsage, then the vault
// and the command.
int run(const QStringList& arguments, Console& console)
{
    QStringList rest = arguments;
    QString vaultOption;
    // --vault may stand before the command as well as after it.
    while (!rest.isEmpty() && rest.first().startsWith(QLatin1String("--vault"))) {
        const QString first = rest.takeFirst();
        if (first.startsWith(QLatin1String("--vault="))) {
            // Skips the 8 characters of "--vault=". An empty rest leaves the option empty, which
            // findVault() takes as the vault beside the program. When the option is repeated, the
            // last one counts.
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
        // A copy, since the two options common to all commands are added to it and the table
        // itself stays unchanged.
        std::vector<OptionRule> rules = command->options;
        rules.push_back(flag("help", QLatin1Char('h')));
        rules.push_back(valued("vault"));
        parsed = parse(rest, rules);
        // Looked at before the words are counted, so that "show --help" works without a kind and
        // an ID. An unknown option has thrown in parse() by then and wins over the help.
        if (parsed.has(QStringLiteral("help"))) {
            return printHelp(console, command->help);
        }
        // Taken out of the values, so that the command sees only its own options. A file given
        // after the command replaces one given before it.
        if (parsed.has(QStringLiteral("vault")))
            vaultOption = parsed.values.take(QStringLiteral("vault"));
        // Must come before checkArguments, which reads positional words without asking how many
        // there are.
        if (parsed.positional.size() < command->minPositional || parsed.positional.size() > command->maxPositional)
            throw UsageError(QStringLiteral("Wrong number of arguments."));
        if (command->checkArguments)
            command->checkArguments(parsed);
    } catch (const UsageError& e) {
        report(console.err, e.message() + QStringLiteral("\n\n") + command->help);
        return ExitUsage;
    }

    // Lives until run() returns, whichever way the command ends; its destruction wipes the
    // password and closes the vault.
    Session session;
    session.console = &console;
    try {
        findVault(session, vaultOption);
        // The commands passwd and check skip this and start with only the path, the key and the
        // console set.
        if (command->logsIn)
            openAndLogIn(session);
        return command->run(session, parsed);
    } catch (const UsageError& e) {
        // A command may still find a mistake in its words, such as an option of another kind.
        // UsageError derives from AppError, so its handler must stand first, or the mistake would
        // be reported without the help and with ExitError.
        report(console.err, e.message() + QStringLiteral("\n\n") + command->help);
        return ExitUsage;
    } catch (const AppError& e) {
        report(console.err, e.message() + QLatin1Char('\n'));
    } catch (const transfer::TransferError& e) {
        report(console.err, e.message() + QLatin1Char('\n'));
    } catch (const std::exception& e) {
        // The last resort for exceptions of the standard library, such as the one at() throws for
        // an index out of range. Like the two handlers before it, this one goes on to the
        // ExitError below.
        report(console.err, QString::fromUtf8(e.what()) + QLatin1Char('\n'));
    }
    return ExitError;
}

} // namespace cli
