/*
 * Sorts the words of a command line into options and positional arguments by a command's rules,
 * then reads kinds, IDs and formats out of them. parse only stores texts; what a text means is
 * decided later by the argument functions. A mistake leaves as a thrown UsageError, and no state
 * is kept between calls.
 */
#include "cli/cliarguments.h"

#include "records/recordkinds.h"

#include <optional>

namespace cli {

bool isNumber(const QString& text)
{
    if (text.isEmpty())
        return false;
    // isDigit also accepts the digits of other scripts, so the bound on the code point narrows it
    // to 0-9. A sign or a space fails as well.
    for (QChar c : text) {
        if (!c.isDigit() || c.unicode() > 0x7f)
            return false;
    }
    return true;
}

Parsed parse(const QStringList& arguments, const std::vector<OptionRule>& rules)
{
    Parsed parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" and an empty word are positional, and after "--" so is "-5".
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
            // Splits at the first "=": "--name=a=b" gives the name "name" and the value "a=b".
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
                // The next word is taken whatever it starts with, and ++i keeps the loop from
                // reading it again.
                if (i + 1 >= arguments.size())
                    throw UsageError(QStringLiteral("The option --%1 needs a value.").arg(rule->name));
                parsed.values.insert(rule->name, arguments.at(++i));
            }
            break;
        // "--generate 24" stores 24. In "--generate --name x" the next word is no number, so it is
        // left for the loop and the stored value is empty.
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

RecordKind kindArgument(const QString& word, bool computerAllowed)
{
    // Read only after recordKindFromWord has reported success, because the || below stops at a
    // failure.
    RecordKind kind;
    if (!recordKindFromWord(word, &kind) || (!computerAllowed && recordKindInfo(kind).editorForm != EditorForm::Record))
        throw UsageError(QStringLiteral("Unknown kind \"%1\".").arg(word));
    return kind;
}

qint64 idArgument(const QString& text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    // toLongLong catches overflow, as with 9223372036854775808; isNumber refuses what toLongLong
    // would accept, such as "-5" or " 5".
    if (!ok || !isNumber(text))
        throw UsageError(QStringLiteral("The ID \"%1\" is not a number.").arg(text));
    return id;
}

void kindAndId(const Parsed& parsed)
{
    kindArgument(parsed.positional.at(0));
    idArgument(parsed.positional.at(1));
}

transfer::Format formatArgument(const QString& name)
{
    try {
        return transfer::formatFromName(name);
    } catch (const transfer::TransferError& e) {
        throw UsageError(e.message());
    }
}

OptionRule flag(const char* name, QChar letter)
{
    return {QLatin1String(name), letter, Argument::None};
}
OptionRule valued(const char* name)
{
    return {QLatin1String(name), {}, Argument::Value};
}

} // namespace cli
