#pragma once

#include "records/recordkind.h"
#include "transfer/transferrecord.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// What one kind of record is, said once: its tables, how its list item and its text read, the
// editor's rows, the statements that load, store and delete it, and what makes it a duplicate.
// The list loaders, the record text, the editors, the record store and the command line all read
// it; a new kind is a new description here, its editor form and its test.

// A labelled value: "Name: " and the column it shows.
struct LabelledColumn
{
    QString label;
    QString column;
};

// How a column is stored, and how its editor row's text goes into it.
enum class EditorValue {
    Text,         // text, stored as typed (NULL is stored as empty text)
    TextOrNull,   // text, stored as typed, NULL when blank
    Number,       // a number, stored as REAL (a double); typed in the user's format and shown in the general
                  // number format in the editor; text that is no number is stored as 0
    Confirmation, // not stored: must equal the row before it
};

// The characters a row lets the user type.
enum class CharacterFilter {
    Any,
    Digits,
    Amount, // digits and the user's decimal separator
};

// The help an editor row gives while it is typed in. Hints never block a save.
enum class EditorHint {
    None,
    Password,     // a strength meter under it and a button beside it that generates a password
    CardType,     // shows nothing itself: the card number's brand is compared with its text
    CardNumber,   // the Luhn check digit, and the brand when the card type does not name it
    CardValidity, // "Expired" or "Expires in N days" for MM/YY or MM/YYYY
    Iban,         // the mod-97 check digits and the country's length
};

struct EditorRow
{
    QString label;
    QString column; // spelt as the kind's `columns` spell it; empty for the confirmation row
    int maxLength;  // 0: no limit
    CharacterFilter filter;
    EditorValue value;
    QString requiredMessage; // shown when the row is blank at save; empty: may stay blank (a
                             // confirmation row is checked by the "passwords differ" rule instead)
    EditorHint hint;
};

// A column of the kind's own table: its name as the vault and the export files spell it, and the option of
// `lockette-cli add` that fills it (empty: none; a secret is asked for instead, never taken from the command
// line). Its label, limit, filter and how it is stored are its editor row's; whether it is secret, the
// kind's secretColumns.
struct RecordColumn
{
    QString name;
    QString addOption = {};
};

// Rows that belong to a record (a computer's addresses and accounts), stored in a table of their own.
struct ChildTable
{
    QString table;
    QStringList columns; // in the editor's grid order, bound by name in the insert; the export's names
    QString selectStatement;
    QStringList insertStatement;
    QString deleteStatement; // all the rows of one record, :RID
    QString textTitle;       // the section's title in the record's text
    std::vector<LabelledColumn> textLines;
    QStringList secretColumns; // hidden unless asked for, like the record's own
};

// The window a kind is edited in.
enum class EditorForm {
    Record,   // the record editor: up to seven rows, the last in the notes memo
    Computer, // the computer editor with its addresses and accounts
};

// The key that copies a column's value from a record list: Ctrl+C the record's main value (a web
// account's password), Ctrl+B the user name, Ctrl+U the address; None: the context menu only.
enum class CopyKey {
    None,
    Main,
    User,
    Address,
};

// A value the record lists offer for copying: its column, what it is called ("Password": the menu
// says "Copy Password", the notice "Password copied") and its key.
struct CopyableColumn
{
    QString column;
    QString what;
    CopyKey key;
};

// The kind's tab in the main window: its title, and the names the tab and its list are known by.
struct KindTab
{
    QString title;
    QString tabName;
    QString listName;
    QString listAccessibleName;
};

struct RecordKindInfo
{
    RecordKind kind;
    QString table;
    QString noun; // "Web", "Credit Card", "Bank Account", "Computer": the editor's caption
    EditorForm editorForm;

    // The main window's list: its statement, picture, item height and labelled lines. The statement reads the
    // record's ID and the lines' columns (by name, in any order), not the whole row.
    QString listStatement;
    QString picture;
    int itemHeight;
    std::vector<LabelledColumn> listLines;
    // A card's validity (MM/YY): its list item is marked when the card has expired or ends soon.
    // Empty: the kind's items carry no such mark.
    QString listExpiryColumn;

    // The record as text: heading and labelled lines, the last one the notes.
    QString textStatement;
    QString textHeading;
    std::vector<LabelledColumn> textLines;

    // The editor's rows (in the record editor top to bottom, the last one in its notes memo;
    // computer: the columns of its first tab, whose labels and limits its own form holds).
    std::vector<EditorRow> editorRows;
    QString loadStatement;
    QStringList insertStatement;
    QStringList updateStatement;
    QStringList deleteStatements; // run in this order, in one transaction when there are several
    std::vector<ChildTable> children;

    // The unique index that makes a second record with the same values a duplicate (empty: none).
    QString duplicateIndex;
    QStringList duplicateColumns;

    // Columns whose values are secrets: hidden unless asked for, offered for copying.
    QStringList secretColumns;

    // What the record lists copy, in the context menu's order; at most one column per key.
    std::vector<CopyableColumn> copyColumns;

    // "web", "card", "bank", "computer": the kind's word on the command line and its name in export files.
    QString word;
    // The columns of its own table in the vault's order, without ID: what an export carries.
    std::vector<RecordColumn> columns;

    QStringList columnNames() const;
    // The columns stored as numbers (EditorValue::Number), not text.
    QStringList numberColumns() const;

    KindTab tab;

    // Web accounts: a record may have a one-time code key, kept in a table of its own by the record's ID,
    // and its list item is marked when it has one.
    bool oneTimeCodes = false;

    // Browse: the column that holds the address it opens, and the statement it reads the record with (:ID).
    // Empty: the kind has no address to browse.
    QString browseColumn = {};
    QString browseStatement = {};

    // Whether the browsers' extension is offered the kind's records to fill a login with.
    bool offeredToBrowser = false;

    // Whether the kind's list items can carry a mark (a one-time code, a card's expiry): the list draws it.
    bool listHasMarks() const { return oneTimeCodes || !listExpiryColumn.isEmpty(); }
};

// The kind whose records the browsers' extension is offered (web accounts).
RecordKind browserRecordKind();

// The kind's column copied by `key`, or nullptr when the kind has none.
const CopyableColumn* copyColumnFor(RecordKind kind, CopyKey key);

// The program's own four kinds, in the order of their tabs.
inline constexpr std::array<RecordKind, 4> AllRecordKinds = {RecordKind::Web, RecordKind::Card, RecordKind::Bank,
                                                             RecordKind::Computer};

// Every kind the program knows: the four, then any registered after them. The main window (a tab for each kind
// registered before it is made), the record store, the command line, the export and the import go through these.
const std::vector<RecordKind>& recordKinds();

// Adds a kind described at run time (its table must be in the vault) and answers it; `info.kind` is ignored.
RecordKind registerRecordKind(RecordKindInfo info);

const RecordKindInfo& recordKindInfo(RecordKind kind);

// The kind a command-line word names ("web", "card", "bank", "computer"), or false.
bool recordKindFromWord(const QString& word, RecordKind* kind);
QString recordKindWord(RecordKind kind);

// The layouts of every kind, as the export files carry them.
transfer::KindLayouts transferLayouts();
