#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// One record of any kind with the rows that belong to it, as the vault stores it and as every part of the
// program hands it on: the record store loads and stores it, the editors fill their rows from it and make it
// from them, the command line and the browser host build it, export files carry it and the import adds it.
//
// Values go by the vault's own column names, spelt as the kind's description spells them (`Name` for a card,
// `user` and `pass` for a computer's account). A null QVariant is NULL; text is a QString; a number column
// (a bank account's amount) holds a double. `ID` and `RID` are not carried: a stored record is named by its
// ID beside it, and an import gives every row a new identifier and ties rows by nesting.
//
// A stored record also has an identity, the same on every copy of the vault, and the times it was created and
// last changed (records/recordidentity.h). The record store's list of a kind's records and its load give them
// here, the exports write them and an import reads them back; a save of the editors goes by the ID and leaves
// them alone.
struct Record
{
    QString kind; // the word of its kind: "web", "card", ...
    QVariantMap values;
    QList<QVariantMap> addresses; // a computer's COMPUTERIP rows
    QList<QVariantMap> accounts;  // a computer's COMPUTERPASSWORD rows
    // A web record's one-time code key: empty for none. In the vault it is a key URI; read from a file it is the
    // text as the file gives it (a key URI, a bare secret, KeePassXC's older key=...&step=... form, a Steam code).
    QString oneTimeCode;
    // Its identity, 32 lowercase hexadecimal digits, and its times in milliseconds since 1970 (UTC): empty and 0
    // when not known. Read from a file, the identity is the file's text, which the import takes only when it is
    // an identity; a time the file does not give is 0, "changed at the beginning of time".
    QString identity;
    qint64 created = 0;
    qint64 changed = 0;
};
