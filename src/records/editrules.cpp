/*
 * Answers the record editor's questions in free functions that keep no state: what to show,
 * whether typed input may be saved, and what to store or report. The editor rows in
 * recordKindInfo(kind) drive the field mapping and the checks alike, so reordering a kind's rows
 * changes both. On a save, checkEditValues comes first because it judges the text as typed;
 * readTypedNumbers then turns the number columns into doubles.
 */
#include "records/editrules.h"

#include "common/numberformat.h"
#include "common/textrules.h"
#include "records/recordkinds.h"

#include <algorithm>

namespace {

const QString Digits = QStringLiteral("0123456789");

} // namespace

std::vector<EditFieldSetup> editFieldSetup(RecordKind kind, const QString& decimalPoint)
{
    std::vector<EditFieldSetup> setup;
    for (const EditorRow& row : recordKindInfo(kind).editorRows) {
        QString allowed;
        // A row with neither filter leaves `allowed` empty, which lets any character through. With
        // a decimal comma, an amount row gets "0123456789,".
        if (row.filter == CharacterFilter::Digits)
            allowed = Digits;
        else if (row.filter == CharacterFilter::Amount)
            allowed = Digits + decimalPoint;
        setup.push_back({row.label, row.maxLength, allowed});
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

namespace {

// The record editor's seven rows at most: a kind's rows beyond them have no place in it.
int editorRowCount(RecordKind kind)
{
    return std::min(int(EditField::Notes) + 1, int(recordKindInfo(kind).editorRows.size()));
}

} // namespace

// With five rows, row 3 gives User, and row 4, the last, gives Notes although Notes is 6 in the
// enum.
EditField editFieldOfRow(RecordKind kind, int row)
{
    return row == editorRowCount(kind) - 1 ? EditField::Notes : EditField(row);
}

int editRowOfField(RecordKind kind, EditField field)
{
    const int count = editorRowCount(kind);
    if (field == EditField::Notes)
        return count - 1;
    // The last row belongs to the notes, so it is excluded here: with five rows User (3) gives 3,
    // while Pass (4) and ConfirmPass (5) give -1.
    return int(field) < count - 1 ? int(field) : -1;
}

std::optional<EditCheckFailure> checkEditValues(RecordKind kind, const Record& typed, const QString& confirmation)
{
    const std::vector<EditorRow>& rows = recordKindInfo(kind).editorRows;
    const int count = editorRowCount(kind);
    const auto text = [&](int i) {
        const EditorRow& row = rows[std::size_t(i)];
        return row.value == EditorValue::Confirmation ? confirmation : typed.values.value(row.column).toString();
    };

    // The single-line rows above the notes' row.
    QString singleLine;
    // Text in the notes alone does not count as an entry, so their row stays out of the joined
    // text.
    for (int i = 0; i < count - 1; ++i)
        singleLine += text(i);
    if (isBlank(singleLine))
        return EditCheckFailure{nothingEnteredMessage(), EditField::Name};

    for (int i = 0; i < count; ++i) {
        const EditorRow& row = rows[std::size_t(i)];
        if (row.value == EditorValue::Confirmation || row.requiredMessage.isEmpty())
            continue;
        if (isBlank(text(i)))
            return EditCheckFailure{row.requiredMessage, editFieldOfRow(kind, i)};
    }
    // A confirmation is compared with the row directly above it, so a kind must list its password
    // row just before. Starting at 1 keeps i - 1 in range.
    for (int i = 1; i < count; ++i) {
        if (rows[std::size_t(i)].value == EditorValue::Confirmation && passwordsDiffer(text(i - 1), text(i)))
            return EditCheckFailure{passwordsDifferMessage(), editFieldOfRow(kind, i)};
    }
    return std::nullopt;
}

void readTypedNumbers(RecordKind kind, Record& typed, const QString& decimalPoint)
{
    for (const QString& column : recordKindInfo(kind).numberColumns()) {
        const QVariant value = typed.values.value(column);
        // A double is already in its stored form; sending it through text and the user's decimal
        // point could change it.
        if (value.typeId() != QMetaType::Double)
            typed.values.insert(column, parseAmount(value.toString(), decimalPoint));
    }
}

QString editorText(const EditorRow& row, const QVariant& value, const QString& decimalPoint)
{
    if (row.value == EditorValue::Number)
        return formatGeneral(value.toDouble(), decimalPoint);
    return value.toString();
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
    // SQLite puts the table and column names after this phrase, so the text is searched for it and
    // not compared as a whole.
    if (message.contains(QLatin1String("UNIQUE constraint failed:"), Qt::CaseInsensitive))
        return QStringLiteral("Record already exists!");
    return message;
}
