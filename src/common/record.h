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
struct Record
{
    QString kind; // the word of its kind: "web", "card", ...
    QVariantMap values;
    QList<QVariantMap> addresses; // a computer's COMPUTERIP rows
    QList<QVariantMap> accounts;  // a computer's COMPUTERPASSWORD rows
    // A web record's one-time code key: empty for none. In the vault it is a key URI; read from a file it is the
    // text as the file gives it (a key URI, a bare secret, KeePassXC's older key=...&step=... form, a Steam code).
    QString oneTimeCode;
};
