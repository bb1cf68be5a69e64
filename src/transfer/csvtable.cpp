/*
 * Reads and writes CSV through libcsv. feed() hands bytes to the parser, which calls onField and
 * onRowEnd with the State as their data; the current row grows there until it is moved to the row
 * handler. Errors are thrown after libcsv has returned: a stray quote by feed(), an open quote or
 * bad UTF-8 by finish(). readCsv runs both over a whole buffer.
 */
#include "transfer/csvtable.h"

#include "transfer/transferrecord.h"

#include <QStringDecoder>
#include <csv.h>
#include <exception>
#include <memory>
#include <utility>

namespace transfer {

namespace {

// Only a quote still open at the end of the data fails when the parser is finished.
const QString UnterminatedQuote =
    QStringLiteral("The CSV file ends inside a quoted field: a closing quote is missing.");

// No character counts as padding: a blank at either end of an unquoted field is part of the value.
int noSpace(unsigned char)
{
    return 0;
}

} // namespace

struct CsvReader::State
{
    csv_parser parser;
    bool started = false;
    RowHandler onRow;
    CsvRow current;
    bool badText = false;
    qsizetype lineBreaksBefore = 0; // in the pieces fed before the current one
    // What the row handler threw: kept until libcsv returns, since an exception must not unwind through C.
    std::exception_ptr failure;

    // Swaps the kept exception for null before throwing it, so a later call does not throw it
    // again.
    void rethrow()
    {
        if (failure)
            std::rethrow_exception(std::exchange(failure, nullptr));
    }
};

namespace {

void onField(void* bytes, size_t length, void* data)
{
    auto* state = static_cast<CsvReader::State*>(data);
    // libcsv goes on to the end of the piece after a handler has failed, so both callbacks do
    // nothing until it returns.
    if (state->failure)
        return;
    // CSV_EMPTY_IS_NULL passes a null pointer for an empty unquoted field; a quoted empty one
    // comes as a pointer with length 0.
    if (!bytes) {
        state->current.append(std::nullopt);
        return;
    }
    // libcsv gathers a field across pieces, so a character split between two feeds is whole again
    // here and each field can be decoded by itself.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArrayView(static_cast<const char*>(bytes), qsizetype(length)));
    if (decoder.hasError())
        state->badText = true;
    state->current.append(std::move(text));
}

void onRowEnd(int, void* data)
{
    auto* state = static_cast<CsvReader::State*>(data);
    if (state->failure)
        return;
    CsvRow row = std::move(state->current);
    state->current = CsvRow();
    try {
        state->onRow(std::move(row));
    } catch (...) {
        state->failure = std::current_exception();
    }
}

} // namespace

CsvReader::CsvReader(RowHandler onRow) : m_state(std::make_unique<State>())
{
    m_state->onRow = std::move(onRow);
    // CSV_STRICT makes a stray quote an error, and CSV_STRICT_FINI does the same for a quote still
    // open at the end.
    if (csv_init(&m_state->parser, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL) != 0)
        throw TransferError(QStringLiteral("The CSV reader could not start."));
    m_state->started = true;
    csv_set_space_func(&m_state->parser, noSpace);
}

CsvReader::~CsvReader()
{
    if (m_state->started)
        csv_free(&m_state->parser);
}

void CsvReader::feed(QByteArrayView bytes)
{
    csv_parser* parser = &m_state->parser;
    const size_t parsed = csv_parse(parser, bytes.data(), size_t(bytes.size()), onField, onRowEnd, m_state.get());
    m_state->rethrow();
    if (parsed != size_t(bytes.size())) {
        if (csv_error(parser) == CSV_EPARSE) {
            // `parsed` counts the bytes before the bad one. With 10 line breaks in earlier pieces
            // and 2 before it in this one, the line is 13.
            const qsizetype line = m_state->lineBreaksBefore + bytes.first(qsizetype(parsed)).count('\n') + 1;
            throw TransferError(QStringLiteral("The CSV file is malformed at line %1: a quote stands where it may "
                                               "not (a quote inside a field must be doubled, and a quoted field "
                                               "must end at a comma or a line break).")
                                    .arg(line));
        }
        throw TransferError(QStringLiteral("The CSV file could not be read: %1.")
                                .arg(QString::fromUtf8(csv_strerror(csv_error(parser)))));
    }
    m_state->lineBreaksBefore += bytes.count('\n');
}

void CsvReader::finish()
{
    csv_parser* parser = &m_state->parser;
    // A last row without a line break is handed over here, so the row handler can still run and
    // fail.
    const bool ended = csv_fini(parser, onField, onRowEnd, m_state.get()) == 0;
    m_state->rethrow();
    if (!ended || csv_error(parser) == CSV_EPARSE)
        throw TransferError(UnterminatedQuote);
    if (m_state->badText)
        throw TransferError(QStringLiteral("The CSV file is not UTF-8 text."));
}

QList<CsvRow> readCsv(const QByteArray& input)
{
    QByteArrayView data(input);
    // Left in, the mark would become part of the first field.
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    QList<CsvRow> rows;
    CsvReader reader([&rows](CsvRow&& row) { rows.append(std::move(row)); });
    reader.feed(data);
    reader.finish();
    return rows;
}

QByteArray writeCsvRow(const CsvRow& row)
{
    QByteArray out;
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (i > 0)
            out += ',';
        if (!row.at(i))
            continue;
        const QByteArray text = row.at(i)->toUtf8();
        // Without a buffer csv_write answers the length it needs, outer and doubled quotes
        // included: a"b takes 6 bytes.
        const size_t needed = csv_write(nullptr, 0, text.constData(), size_t(text.size()));
        QByteArray quoted(qsizetype(needed), Qt::Uninitialized);
        csv_write(quoted.data(), needed, text.constData(), size_t(text.size()));
        out += quoted;
    }
    out += "\r\n";
    return out;
}

} // namespace transfer
