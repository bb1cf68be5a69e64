#pragma once

#include "records/editrules.h"
#include "records/recordkind.h"
#include "transfer/transferrecord.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <span>
#include <vector>

class VaultConnection;

class VaultQuery;

// One computer as the computer editor holds it: the texts of its own row and of its address and
// account rows, in grid order.
struct ComputerRecord
{
    // NAME, HOST, MB, CPU, RAM, VGA, VGA2, SSD, HDD, OS, COMMENT
    QStringList fields;
    // Each row: NAME, IP, MAC, COMMENT
    QList<QStringList> addresses;
    // Each row: NAME, URL, user, pass, COMMENT
    QList<QStringList> accounts;
};

inline constexpr int ComputerFieldCount = 11;
inline constexpr int AddressCellCount = 4;
inline constexpr int AccountCellCount = 5;

// One line of a record list: the record's ID and the texts of its list lines, without labels.
struct RecordListEntry
{
    qint64 id;
    QStringList lines;
};

// Lists, loads, stores and deletes records of every kind on the vault, with the statements of the
// kind's description. A save or delete of several statements runs in one transaction: a failure
// part-way leaves nothing of it in the vault. Failures throw VaultError with SQLite's message.
// Every use closes the shared statement when it is done, on every path.
class RecordStore
{
public:
    RecordStore(VaultConnection& db, VaultQuery& query) : m_db(db), m_query(query) {}

    VaultConnection& connection() { return m_db; }
    VaultQuery& query() { return m_query; }

    // The records of a kind in the order of its list.
    std::vector<RecordListEntry> list(RecordKind kind);
    // The same, one record at a time with its list lines in UTF-8 as the vault holds them (valid during
    // the call): a long list passes through without being held.
    void visitList(RecordKind kind, const std::function<void(qint64 id, std::span<const QByteArrayView> lines)>& visit);

    // A web, card or bank record in the rows of the record editor (the confirmation of a web record
    // gets the password). A NULL reads as empty text; the amount is written in the general number format.
    EditValues loadEditValues(RecordKind kind, qint64 id, const QString& decimalPoint);

    // Inserts (add and copy) or updates (edit, the row `id`) a web, card or bank record from the
    // editor's rows, values untrimmed. A blank CVC or PIN is stored as NULL; an amount that does not
    // parse as 0. Any other mode writes nothing. Answers the record's ID. An update of a record that is
    // no longer in the vault throws AppError "This record is no longer in the vault.".
    qint64 storeEditValues(RecordKind kind, int whatAction, qint64 id, const EditValues& values,
                           const QString& decimalPoint);

    // A computer with its addresses and accounts (each list in the order stored).
    ComputerRecord loadComputer(qint64 id);

    // Stores a computer and replaces its address and account rows. `whatAction` 1 or 4 inserts a
    // new computer, 2 updates the computer `id`. Answers the computer's ID. An update of a computer that
    // is no longer in the vault throws AppError "This record is no longer in the vault." and writes nothing.
    qint64 saveComputer(int whatAction, qint64 id, const ComputerRecord& record);

    // Deletes a record with the rows that belong to it.
    void remove(RecordKind kind, qint64 id);

    // The text of one column of one record (a NULL reads as empty). Throws AppError when the record is
    // not in the vault, VaultError when the kind's table has no such column.
    QString columnText(RecordKind kind, qint64 id, const QString& column);
    // The same, but empty when the record is not in the vault.
    QString columnTextIfAny(RecordKind kind, qint64 id, const QString& column);

    // The record as text for the view window or a mail body.
    QString text(RecordKind kind, qint64 id, bool isToEmail, const QString& decimalPoint);

    // Whether a record of the kind has the ID.
    bool contains(RecordKind kind, qint64 id);

    // A record with every column as stored (NULL stays NULL, AMOUNT a double), a web record with its
    // one-time code key, a computer with its address and account rows. An ID that matches nothing gives an empty record
    // of the kind.
    transfer::Record record(RecordKind kind, qint64 id);

    // Every record of the kind, in the order of their IDs.
    QList<transfer::Record> records(RecordKind kind);

    // Inserts a record with its rows (a web record's one-time code key as given: see
    // prepareImportedOneTimeCode) under a new ID and answers it. Runs no transaction of its own:
    // the caller holds one around a batch, so a failure can undo all of it. A record of a kind the
    // program does not know throws AppError.
    qint64 insert(const transfer::Record& record);

private:
    qint64 lastInsertedId();

    VaultConnection& m_db;
    VaultQuery& m_query;
};
