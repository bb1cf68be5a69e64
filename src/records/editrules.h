#pragma once

#include "common/record.h"
#include "records/recordkind.h"

#include <QString>

#include <optional>
#include <vector>

struct EditorRow;

// The rules of the web, card and bank record editor that need no window: its rows per kind, its caption, and
// the checks before a save. The rows come from the kind's description; the editor fills them from a `Record`
// and makes one from them.

// The editor's rows, top to bottom: EdName, EdURL, EdEmail, EdUser, EdPass, EdConfirmPass, EdNotes.
enum class EditField {
    Name,
    UrlCardTypeOrIban, // EdURL: a web record's address, a card's type, a bank account's IBAN
    Email,
    User,
    Pass,
    ConfirmPass,
    Notes,
};

// The field that shows the kind's editor row `row` (0 at the top): its last row, the notes, in the memo, the rows
// before it in the single-line fields from the top. A kind with fewer rows leaves the fields below its own unused.
EditField editFieldOfRow(RecordKind kind, int row);
// The kind's row a field shows, or -1 when the kind does not use it.
int editRowOfField(RecordKind kind, EditField field);

// Editor modes, the values of the main window's WhatAction.
enum EditAction {
    ActionAdd = 1,
    ActionEdit = 2,
    ActionCopy = 4,
};

inline bool addsRecord(int whatAction)
{
    return whatAction == ActionAdd || whatAction == ActionCopy;
}

struct EditFieldSetup
{
    QString label;
    int maxLength;   // 0: no limit
    QString allowed; // the characters that may be typed; empty: any
};

// The label, limit and character filter of each of the kind's editor rows, top to bottom. The amount's
// filter is the ten digits followed by `decimalPoint`.
std::vector<EditFieldSetup> editFieldSetup(RecordKind kind, const QString& decimalPoint);

// "Add Web", "Edit Credit Card", "Copy Computer"...; any other mode gives the add caption.
QString editCaption(RecordKind kind, int whatAction);

struct EditCheckFailure
{
    QString message;
    EditField focus;
};

// The checks before a save, in their order, on the record as typed: each column holds its row's text (a
// number as typed), `confirmation` the text of the kind's confirmation row, if it has one. The first check
// that fails, or nothing when all pass.
std::optional<EditCheckFailure> checkEditValues(RecordKind kind, const Record& typed,
                                                const QString& confirmation = QString());

// The record as typed becomes the record to store: a number typed in the user's format (`decimalPoint`)
// becomes a number, 0 when the text is none. A value that is a number already stays.
void readTypedNumbers(RecordKind kind, Record& typed, const QString& decimalPoint);

// The text an editor row shows for a stored value: a number in the general number format, NULL as empty text.
QString editorText(const EditorRow& row, const QVariant& value, const QString& decimalPoint);

// "You did nоt enter anything!" (its "о" is U+043E, as the message has always been written).
QString nothingEnteredMessage();

// The computer editor's account check: the password and its confirmation must match.
bool passwordsDiffer(const QString& password, const QString& confirmation);
QString passwordsDifferMessage();

// The text the user sees for a failed save: "Record already exists!" for a duplicate
// (the message holds "UNIQUE constraint failed:", letter case ignored), else the message itself.
QString saveFailureMessage(const QString& message);
