#pragma once

// Readers of the exports of other password keepers. Each takes the file's CSV rows, header first (or the JSON
// document), and gives web records (cards for a Bitwarden card) by these rules:
//
//   NAME     <- the title / name; when that is empty, the host of the address (Firefox has no title: always it)
//   URL      <- the address (Bitwarden: the first of its addresses)
//   USER     <- the user name
//   PASS     <- the password
//   EMAIL    <- a copy of the user name when the user name is an e-mail address (no kind of these files has a
//               column of its own for it), else empty
//   the one-time code key (Record::oneTimeCode) <- KeePassXC's TOTP column, Bitwarden's login_totp (CSV) or
//               login.totp (JSON), as given: a key URI, a bare secret, KeePassXC's older key=...&step=...&size=...
//               form, or a Steam code, which the vault does not take (the import keeps that in the notes)
//   COMMENT  <- the notes, then one labelled line for each value the vault has no column for, in this order:
//               KeePassXC  "Group: Passwords/Banks"
//               Bitwarden  "Folder: ...", "Favorite: yes", "Master password re-prompt: yes", "Cardholder: ...",
//                          "URL: ..." for each further address, "Field: name: value" for each custom
//                          field (CSV: one per line of its fields column)
//               Firefox    "HTTP realm: ...", "Form action: ..." (when it differs from the address)
//               Chrome     none
//            A line is written only when its value is not empty; a value with line breaks keeps them.
// What a source program keeps about its own entries is left out: KeePassXC's icon number and times, Firefox's
// guid and times, Bitwarden's folder identifiers, field types and address match rules. A Bitwarden JSON item's own
// "id" is kept as the record's identity (identityFromUuid), its "revisionDate" as its changed and "creationDate"
// as its created time, so that importing a later export of the same Bitwarden vault updates the records the
// first one added instead of adding them again.
//
// Bitwarden cards: Name <- name, CARDTYPE <- brand, CARDNUMBER <- number as given, CARDVALID <- "MM/YY" from
// expMonth and expYear (the two as given, joined by "/", when they are not plain numbers), CVC <- code (NULL when
// blank), PIN NULL. Secure notes, identities and items of other types have no kind here: they are listed in
// ImportResult::skipped.
//
// Values are kept whole, however long. Each reader throws TransferError when a column it needs is missing, a
// column is foreign to the layout, or a row's field count differs from the header's.

#include "transfer/csvtable.h"
#include "transfer/transferrecord.h"

#include <QJsonDocument>
#include <memory>

namespace transfer {

// A reader of one CSV layout: made from the file's header row, then given its rows one at a time, so a file
// of any length is read without holding its rows. What it reads goes to the ImportOutput it was made with.
class CsvLayoutReader
{
public:
    virtual ~CsvLayoutReader() = default;
    // Row `number` of the file, the header being row 0.
    virtual void read(const CsvRow& row, qsizetype number) = 0;
    // After the last row: what the reader held back goes out now.
    virtual void finish() {}
};

// The reader of the KeePassXC, Bitwarden, Chrome or Firefox layout (nullptr for another format); throws
// TransferError for a header that is not the layout's.
std::unique_ptr<CsvLayoutReader> foreignCsvReader(Format format, const CsvRow& header, ImportOutput& out);
// `document`: the export, whose list of items `items` gives (it may be left empty in the document itself).
void readBitwardenJson(const QJsonDocument& document, const JsonElements& items, ImportOutput& out);

// The identity a Bitwarden item id (a UUID, "0b5e3a3c-8d1e-4f5a-9c1b-2a7d6e4f8b90") gives: its 32 hexadecimal
// digits in lower case, without the hyphens. Empty for text that is not a UUID (nor already 32 hexadecimal digits).
QString identityFromUuid(const QString& uuid);

// The header layouts `auto` recognises, names in lower case; the first of each list is the current one.
const QList<QStringList>& keePassXcHeaders();
const QList<QStringList>& bitwardenHeaders();
const QList<QStringList>& chromeHeaders();
const QList<QStringList>& firefoxHeaders();

// A header cell compared as the layouts are: without regard to case and surrounding blanks.
QString headerName(const CsvField& cell);

} // namespace transfer
