#pragma once

// This program's own export, in CSV and in JSON. Both hold every kind and every column, secrets included, and
// read back into exactly the records that were written.
//
// CSV: RFC 4180, UTF-8 without byte order mark, rows ended by CR LF. The first row is the header
//
//     KIND,RECORD,NAME,URL,EMAIL,USER,PASS,CARDTYPE,CARDNUMBER,CARDVALID,CVC,PIN,BANKTYPE,IBAN,BIG,CURRENCY,
//     AMOUNT,HOST,MB,CPU,RAM,VGA,VGA2,SSD,HDD,OS,IP,MAC,COMMENT,TOTP,IDENTITY,CREATED,CHANGED
//
// (one line in the file; names compared without regard to case, in any order; TOTP, a web record's one-time
// code key URI, and IDENTITY, CREATED and CHANGED, the record's identity and times, are absent from files
// written before them and may be left out; each came after every column before it, so a reader that goes by
// the older columns' places reads a newer file as before). Each further row is one record
// or one row of a computer:
//   - KIND is "web", "card", "bank", "computer", or "address" / "account" for a computer's COMPUTERIP /
//     COMPUTERPASSWORD row;
//   - RECORD numbers the records from 1; an address or account row carries the number of its computer, so the
//     rows may be reordered without losing their owner;
//   - a column holds the value of the vault column of that name (`Name` of a card is NAME, `user` and `pass` of
//     an account are USER and PASS); columns the row's kind does not have stay empty and unquoted.
//   - IDENTITY is the record's identity (32 lowercase hexadecimal digits), CREATED and CHANGED the times it was
//     created and last changed, ISO 8601 in UTC with milliseconds ("2026-12-18T05:33:40.123Z"); all three are
//     empty on an address or account row, which travels with its computer.
// Text is always quoted, empty text as "". A NULL is an empty unquoted field. Line breaks inside a value stay
// exactly as stored (CR LF and LF alike). AMOUNT is the shortest decimal text that reads back to the same double
// ("12.5", "1e+300", "inf"); NULL when the vault holds NULL.
//
// JSON: one object, UTF-8:
//
//     {"format": "lockette-export", "version": 1,
//      "records": [{"kind": "web", "NAME": "...", "URL": "...", "EMAIL": "...", "USER": "...", "PASS": "...",
//                   "COMMENT": "...", "TOTP": "otpauth://totp/...", "IDENTITY": "3f2a...",
//                   "CREATED": "2026-12-18T05:33:40.123Z", "CHANGED": "2026-12-18T05:35:02.004Z"},
//                  {"kind": "card", "Name": "...", ..., "CVC": null, "PIN": null, ...},
//                  {"kind": "bank", ..., "AMOUNT": 12.5, ...},
//                  {"kind": "computer", "NAME": "...", ..., "addresses": [{"NAME": "...", "IP": "...", "MAC": "...",
//                   "COMMENT": "..."}], "accounts": [{"NAME": "...", "URL": "...", "user": "...", "pass": "...",
//                   "COMMENT": "..."}]}]}
//
// Keys are the vault's column names as the tables spell them, every column present (a web record's "TOTP", its
// one-time code key URI or null, is absent from files written before it); a value is a string, or null
// for NULL; AMOUNT is a number, or one of the strings "inf", "-inf" (JSON has no number for them). Every record
// also has "IDENTITY", "CREATED" and "CHANGED", as in the CSV export (null for a record without an identity;
// absent from files written before them).
// Reading refuses an unknown kind, column or key, a missing column, a value of the wrong type and a later version,
// so nothing in a file is passed over unnoticed. The identity is read as text, which the import takes only when
// it is an identity, and a time that does not read counts as 0, "the beginning of time".

#include "transfer/foreignimport.h"
#include "transfer/transferrecord.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <memory>

namespace transfer {

// `kinds`: the layouts of the vault's kinds, which the files' columns and kinds follow.
QByteArray writeLocketteCsv(const QList<Record>& records, const KindLayouts& kinds);
QByteArray writeLocketteJson(const QList<Record>& records, const KindLayouts& kinds);

// Both throw TransferError with the row or record at fault.
QList<Record> readLocketteCsv(const QByteArray& data, const KindLayouts& kinds);
QList<Record> readLocketteJson(const QByteArray& data, const KindLayouts& kinds);

// The same, read as a stream: the CSV export's reader made from its header row (throws TransferError for a
// column that is unknown, twice or missing), and the records of a parsed JSON export. A computer of the CSV
// export goes out at the end of the file, with its place, since its rows may stand anywhere.
std::unique_ptr<CsvLayoutReader> locketteCsvReader(const CsvRow& header, const KindLayouts& kinds, ImportOutput& out);
// `document`: the export, whose list of records `records` gives (it may be left empty in the document itself).
void readLocketteJson(const QJsonDocument& document, const JsonElements& records, const KindLayouts& kinds,
                      ImportOutput& out);

// The header row of the CSV export, as written.
QStringList locketteCsvHeader(const KindLayouts& kinds);

} // namespace transfer
