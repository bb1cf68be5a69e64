#pragma once

// CSV text as rows of fields, read and written through libcsv.
//
// Reading takes UTF-8 with or without a byte order mark, rows ended by CR LF or LF, fields quoted by the rules of
// RFC 4180 (`""` for a quote, line breaks and commas inside quotes). Nothing is trimmed: blanks around an unquoted
// field belong to it. A field that is empty and unquoted reads as no value (std::nullopt), a quoted empty field
// as empty text: the export of this program tells NULL from empty text that way.
// Writing quotes every field that has a value, leaves a field without value unquoted and empty, and ends each
// row with CR LF.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace transfer {

using CsvField = std::optional<QString>;
using CsvRow = QList<CsvField>;

// Throws TransferError naming the line of an unterminated quote, a stray quote, or bytes that are not UTF-8.
// Rows without any field (blank lines) are left out.
QList<CsvRow> readCsv(const QByteArray& data);

// Reads CSV text fed in pieces of any size, by the rules of readCsv, handing each row over as soon as it ends.
// A piece may end anywhere, inside a field or a UTF-8 character too. Feeding throws TransferError at a stray
// quote (its line counted from the first byte fed); finishing throws for a quote left open, or for bytes that
// were not UTF-8 anywhere in the text, after every row was handed over. A byte order mark is the caller's.
class CsvReader
{
public:
    using RowHandler = std::function<void(CsvRow&& row)>;
    struct State;

    explicit CsvReader(RowHandler onRow);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    void feed(QByteArrayView bytes);
    void finish();

private:
    std::unique_ptr<State> m_state;
};

QByteArray writeCsvRow(const CsvRow& row);

// The field's text, empty when it has none.
inline QString fieldText(const CsvField& field)
{
    return field.value_or(QString());
}

} // namespace transfer
