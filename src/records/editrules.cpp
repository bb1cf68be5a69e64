#include "records/editrules.h"

#include "common/textrules.h"
#include "records/recordkinds.h"

namespace {

const QString Digits = QStringLiteral("0123456789");

} // namespace

std::array<EditFieldSetup, EditFieldCount> editFieldSetup(RecordKind kind, const QString& decimalPoint)
{
    std::array<EditFieldSetup, EditFieldCount> setup;
    const std::vector<EditorRow>& rows = recordKindInfo(kind).editorRows;
    for (int i = 0; i < EditFieldCount && i < int(rows.size()); ++i) {
        const EditorRow& row = rows[std::size_t(i)];
        QString allowed;
        if (row.filter == CharacterFilter::Digits)
            allowed = Digits;
        else if (row.filter == CharacterFilter::Amount)
            allowed = Digits + decimalPoint;
        setup[std::size_t(i)] = {row.label, row.maxLength, allowed};
    }
    return setup;
}

QString editCaption(RecordKind kind, int whatAction)
{
    const QString verb = whatAction == ActionEdit   ? QStringLiteral("Edit")
                         : whatAction == ActionCopy ? QStringLiteral("Copy")
                                                    : QStringLiteral("Add");
    return verb + QLatin1Char(' ') + recordKindInfo(kind).noun;
}

QString nothingEnteredMessage()
{
    return QStringLiteral("You did n\u043Et enter anything!");
}

std::optional<EditCheckFailure> checkEditValues(RecordKind kind, const EditValues& values)
{
    QString singleLine;
    for (EditField field : {EditField::Name, EditField::UrlCardTypeOrIban, EditField::Email, EditField::User,
                            EditField::Pass, EditField::ConfirmPass})
        singleLine += at(values, field);
    if (isBlank(singleLine))
        return EditCheckFailure{nothingEnteredMessage(), EditField::Name};

    const std::vector<EditorRow>& rows = recordKindInfo(kind).editorRows;
    for (int i = 0; i < EditFieldCount && i < int(rows.size()); ++i) {
        const EditorRow& row = rows[std::size_t(i)];
        if (row.value == EditorValue::Confirmation || row.requiredMessage.isEmpty())
            continue;
        if (isBlank(values[std::size_t(i)]))
            return EditCheckFailure{row.requiredMessage, EditField(i)};
    }
    for (int i = 1; i < EditFieldCount && i < int(rows.size()); ++i) {
        const EditorRow& row = rows[std::size_t(i)];
        if (row.value == EditorValue::Confirmation &&
            passwordsDiffer(values[std::size_t(i - 1)], values[std::size_t(i)]))
            return EditCheckFailure{passwordsDifferMessage(), EditField(i)};
    }
    return std::nullopt;
}

bool passwordsDiffer(const QString& password, const QString& confirmation)
{
    return password != confirmation;
}

QString passwordsDifferMessage()
{
    return QStringLiteral("The password and confirm password are not the same!");
}

QString saveFailureMessage(const QString& message)
{
    if (message.contains(QLatin1String("UNIQUE constraint failed:"), Qt::CaseInsensitive))
        return QStringLiteral("Record already exists!");
    return message;
}
