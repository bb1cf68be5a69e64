#pragma once

#include "records/recordkind.h"

#include <QString>

#include <array>
#include <optional>

// The rules of the web, card and bank record editor that need no window: its seven rows per kind,
// its caption, and the checks before a save. The rows come from the kind's description.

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
inline constexpr int EditFieldCount = 7;
using EditValues = std::array<QString, EditFieldCount>;

inline QString& at(EditValues& values, EditField field)
{
    return values[std::size_t(field)];
}
inline const QString& at(const EditValues& values, EditField field)
{
    return values[std::size_t(field)];
}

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

// The label, limit and character filter of each row for a kind (Web, Card or Bank). The amount's
// filter is the ten digits followed by `decimalPoint`.
std::array<EditFieldSetup, EditFieldCount> editFieldSetup(RecordKind kind, const QString& decimalPoint);

// "Add Web", "Edit Credit Card", "Copy Computer"...; any other mode gives the add caption.
QString editCaption(RecordKind kind, int whatAction);

struct EditCheckFailure
{
    QString message;
    EditField focus;
};

// The checks before a save, in their order; the first that fails, or nothing when all pass.
std::optional<EditCheckFailure> checkEditValues(RecordKind kind, const EditValues& values);

// "You did nоt enter anything!" (its "о" is U+043E, as the message has always been written).
QString nothingEnteredMessage();

// The computer editor's account check: the password and its confirmation must match.
bool passwordsDiffer(const QString& password, const QString& confirmation);
QString passwordsDifferMessage();

// The text the user sees for a failed save: "Record already exists!" for a duplicate
// (the message holds "UNIQUE constraint failed:", letter case ignored), else the message itself.
QString saveFailureMessage(const QString& message);
