// The shell's completion, read from the commands' usage lines so that a new command completes as soon as its
// help is written: its options, the values an option lists (--format csv|json), and its arguments by place
// (KIND, FILE, DIR, or words listed as web|card).
#include "cli/clicommand.h"
#include "records/recordkinds.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace cli {

namespace {

const QString FileWord = QStringLiteral("<file>");
const QString DirectoryWord = QStringLiteral("<dir>");

struct Shape
{
    QStringList options;                       // long options, "--json"
    std::map<QString, QStringList> valueWords; // an option that takes a value -> what may follow it
    std::vector<QStringList> arguments;        // by place: what may stand there
};

// What a placeholder of a usage line stands for: FILE, DIR, KIND, or the words it lists (csv|json).
QStringList placeholderWords(const QString& placeholder)
{
    if (placeholder == QLatin1String("FILE"))
        return {FileWord};
    if (placeholder == QLatin1String("DIR"))
        return {DirectoryWord};
    if (placeholder == QLatin1String("KIND")) {
        QStringList kinds;
        for (RecordKind kind : recordKinds())
            kinds << recordKindWord(kind);
        return kinds;
    }
    static const QRegularExpression word(QStringLiteral("^[a-z0-9][a-z0-9-]*$"));
    QStringList words;
    for (const QString& alternative : placeholder.split(QLatin1Char('|'))) {
        if (!word.match(alternative).hasMatch())
            return {};
        words << alternative;
    }
    return words;
}

void addUnique(QStringList& list, const QStringList& words)
{
    for (const QString& word : words) {
        if (!list.contains(word))
            list << word;
    }
}

// "Usage: lockette-cli NAME ..." and the lines under it that begin with "lockette-cli NAME".
Shape shapeOf(const CommandHelp& command)
{
    Shape shape;
    const QString start = QStringLiteral("lockette-cli ") + command.name;
    const QStringList lines = command.help.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n).trimmed();
        if (n == 0 && line.startsWith(QLatin1String("Usage:")))
            line = line.mid(6).trimmed();
        if (line != start && !line.startsWith(start + QLatin1Char(' ')))
            break;
        const QStringList tokens = line.mid(start.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        std::size_t place = 0;
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            const QString& raw = tokens.at(i);
            QString token = raw;
            token.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
            if (token.isEmpty())
                continue;
            if (token.startsWith(QLatin1Char('-'))) {
                QStringList names;
                for (const QString& alternative : token.split(QLatin1Char('|'))) {
                    if (alternative.startsWith(QLatin1String("--")))
                        names << alternative;
                }
                addUnique(shape.options, names);
                // "[--json]" closes its bracket: a flag. "[--name N]" and "--format csv|json" take a value.
                if (!raw.endsWith(QLatin1Char(']')) && i + 1 < tokens.size()) {
                    QString value = tokens.at(i + 1);
                    value.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
                    if (!value.startsWith(QLatin1Char('-'))) {
                        ++i;
                        for (const QString& name : names)
                            addUnique(shape.valueWords[name], placeholderWords(value));
                    }
                }
                continue;
            }
            if (shape.arguments.size() <= place)
                shape.arguments.resize(place + 1);
            addUnique(shape.arguments[place], placeholderWords(token));
            ++place;
        }
    }
    addUnique(shape.options, {QStringLiteral("--help")});
    if (command.takesVault) {
        addUnique(shape.options, {QStringLiteral("--vault")});
        shape.valueWords[QStringLiteral("--vault")] = QStringList{FileWord};
    }
    return shape;
}

} // namespace

QStringList completionWords(const std::vector<CommandHelp>& commands, QStringList words)
{
    const QString current = words.isEmpty() ? QString() : words.takeLast();
    // With the shell's usual word breaks "--format=" arrives as "--format", "=".
    const auto optionBefore = [&words](qsizetype end) -> QString {
        if (end > 0 && words.at(end - 1) == QLatin1String("="))
            --end;
        return end > 0 ? words.at(end - 1) : QString();
    };

    qsizetype i = 0;
    while (i < words.size() && words.at(i).startsWith(QLatin1Char('-'))) {
        if (words.at(i) == QLatin1String("--vault"))
            ++i;
        ++i;
    }
    if (i >= words.size()) {
        if (optionBefore(words.size()) == QLatin1String("--vault"))
            return {FileWord};
        if (current.startsWith(QLatin1Char('-')))
            return {QStringLiteral("--vault"), QStringLiteral("--help"), QStringLiteral("--version")};
        QStringList names;
        for (const CommandHelp& command : commands)
            names << command.name;
        return names;
    }

    const QString name = words.at(i);
    const auto found =
        std::find_if(commands.begin(), commands.end(), [&name](const CommandHelp& c) { return c.name == name; });
    if (found == commands.end())
        return {};
    const Shape shape = shapeOf(*found);

    const auto value = shape.valueWords.find(optionBefore(words.size()));
    if (value != shape.valueWords.end() && i < words.size() - 1)
        return value->second;
    if (current.startsWith(QLatin1Char('-')))
        return shape.options;
    std::size_t place = 0;
    for (qsizetype n = i + 1; n < words.size(); ++n) {
        const QString& word = words.at(n);
        if (word == QLatin1String("=")) {
            ++n;
        } else if (word.startsWith(QLatin1Char('-'))) {
            if (shape.valueWords.count(word) && n + 1 < words.size() && words.at(n + 1) != QLatin1String("="))
                ++n;
        } else {
            ++place;
        }
    }
    return place < shape.arguments.size() ? shape.arguments[place] : QStringList{};
}

} // namespace cli
