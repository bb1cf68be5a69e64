#pragma once

#include "records/recordkind.h"

#include <QString>

class VaultQuery;

// One stored record as plain text: a heading, an empty line, one labelled line per field; a computer
// adds its address and account sections. The view form separates lines with a line feed; the e-mail
// form with "%0D%0A" and percent-encodes every value, so the text can go straight into a mailto: body.
// The amount is written in the general number format with the given decimal separator.
// Reads through `query` and leaves it closed; an ID that matches no row gives the labels alone.
QString recordText(VaultQuery& query, RecordKind kind, qint64 id, bool isToEmail, const QString& decimalPoint);

// The view form's text with every secret that is not empty (a web password, a card's CVC and PIN, a
// computer account's password) written as `mask` instead.
QString recordTextHidingSecrets(VaultQuery& query, RecordKind kind, qint64 id, const QString& decimalPoint,
                                const QString& mask);

// UTF-8, with every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" written as "%XX" (upper case).
QString percentEncode(const QString& value);

// The line of 55 underscores under each section title of a computer.
inline constexpr int RuleLineLength = 55;
