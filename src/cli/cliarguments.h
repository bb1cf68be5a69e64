#pragma once

// The command line's words: options read by each command's rules, the kind and ID arguments, and the
// mistakes that earn the command's help.

#include "common/apperror.h"
#include "records/recordkind.h"
#include "transfer/transferrecord.h"

#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace cli {

// A mistake in the command line: the reason, followed by the command's help.
class UsageError : public AppError
{
public:
    using AppError::AppError;
};

enum class Argument {
    None,           // a flag
    Value,          // --name VALUE or --name=VALUE
    OptionalNumber, // --generate or --generate 24
};

struct OptionRule
{
    QString name; // the long name, without "--"
    QChar letter; // a short form, or null
    Argument argument;
};

struct Parsed
{
    QStringList positional;
    QHash<QString, QString> values; // long name -> value (empty for a flag or a number left out)

    bool has(const QString& name) const { return values.contains(name); }
    QString value(const QString& name) const { return values.value(name); }
};

// Only ASCII digits.
bool isNumber(const QString& text);
Parsed parse(const QStringList& arguments, const std::vector<OptionRule>& rules);

OptionRule flag(const char* name, QChar letter = {});
OptionRule valued(const char* name);

// The kind a word names; an unknown word is a UsageError, and so is a kind with an editor of its own (a
// computer) where `computerAllowed` is false.
RecordKind kindArgument(const QString& word, bool computerAllowed = true);
qint64 idArgument(const QString& text);
// A KIND and an ID, checked before the vault is opened.
void kindAndId(const Parsed& parsed);
transfer::Format formatArgument(const QString& name);

} // namespace cli
