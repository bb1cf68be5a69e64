#pragma once

#include "vault/recordkind.h"

#include <QString>

#include <array>
#include <optional>

class VaultQuery;

// What the web, card and bank record editor does without its window: the set-up of its seven rows
// per kind, the checks before a save, and the load and store of a record through the shared statement.

// The editor's rows, top to bottom: EdName, EdURL, EdEmail, EdUser, EdPass, EdConfirmPass, EdNotes.
enum class EditField {
    Name,
    URL,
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

struct EditFieldSetup
{
    QString label;
    int maxLength;   // 0: no limit
    QString allowed; // the characters that may be typed; empty: any
};

// The label, limit and character filter of each row for a kind (Web, Card or Bank). The amount's
// filter is the ten digits followed by `decimalPoint`.
std::array<EditFieldSetup, EditFieldCount> editFieldSetup(RecordKind kind, const QString& decimalPoint);

// "Add Web", "Edit Credit Card", "Copy Bank Account"...; any other mode gives the add caption.
QString editCaption(RecordKind kind, int whatAction);

struct EditCheckFailure
{
    QString message;
    EditField focus;
};

// The checks before a save, in their order; the first that fails, or nothing when all pass.
std::optional<EditCheckFailure> checkEditValues(RecordKind kind, const EditValues& values);

// Reads record `id` of the kind into the rows (the confirmation of a web record gets the password).
// A NULL reads as empty text; the amount is written in the general number format.
EditValues loadEditValues(VaultQuery& query, RecordKind kind, qint64 id, const QString& decimalPoint);

// Inserts (add and copy) or updates (edit, the row `id`) the record from the rows, values untrimmed.
// A card's blank CVC or PIN is stored as NULL; an amount that does not parse as 0. Any other mode
// writes nothing. Failures throw with the vault's message.
void storeEditValues(VaultQuery& query, RecordKind kind, int whatAction, qint64 id, const EditValues& values,
                     const QString& decimalPoint);

// The text the user sees for a failed save: "Record already exists!" for a duplicate
// (the message holds "UNIQUE constraint failed:", letter case ignored), else the message itself.
QString saveFailureMessage(const QString& message);
