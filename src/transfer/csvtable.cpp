#include "transfer/csvtable.h"

#include "transfer/transferrecord.h"

#include <QStringDecoder>
#include <csv.h>
#include <memory>

namespace transfer {

namespace {

struct ParseState
{
    QList<CsvRow> rows;
    CsvRow current;
    bool badText = false;
};

void onField(void* bytes, size_t length, void* data)
{
    auto* state = static_cast<ParseState*>(data);
    if (!bytes) {
        state->current.append(std::nullopt);
        return;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArrayView(static_cast<const char*>(bytes), qsizetype(length)));
    if (decoder.hasError())
        state->badText = true;
    state->current.append(std::move(text));
}

void onRowEnd(int, void* data)
{
    auto* state = static_cast<ParseState*>(data);
    state->rows.append(std::move(state->current));
    state->current.clear();
}

// No character counts as padding: a blank at either end of an unquoted field is part of the value.
int noSpace(unsigned char)
{
    return 0;
}

struct ParserDeleter
{
    void operator()(csv_parser* parser) const
    {
        csv_free(parser);
        delete parser;
    }
};

int lineAt(const QByteArray& data, qsizetype offset)
{
    return int(data.left(offset).count('\n')) + 1;
}

} // namespace

QList<CsvRow> readCsv(const QByteArray& input)
{
    QByteArray data = input;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);

    auto* raw = new csv_parser;
    if (csv_init(raw, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL) != 0) {
        delete raw;
        throw TransferError(QStringLiteral("The CSV reader could not start."));
    }
    std::unique_ptr<csv_parser, ParserDeleter> parser(raw);
    csv_set_space_func(parser.get(), noSpace);

    ParseState state;
    const size_t parsed = csv_parse(parser.get(), data.constData(), size_t(data.size()), onField, onRowEnd, &state);
    if (parsed != size_t(data.size())) {
        if (csv_error(parser.get()) == CSV_EPARSE)
            throw TransferError(QStringLiteral("The CSV file is malformed at line %1: a quote stands where it may "
                                               "not (a quote inside a field must be doubled, and a quoted field "
                                               "must end at a comma or a line break).")
                                    .arg(lineAt(data, qsizetype(parsed))));
        throw TransferError(QStringLiteral("The CSV file could not be read: %1.")
                                .arg(QString::fromUtf8(csv_strerror(csv_error(parser.get())))));
    }
    if (csv_fini(parser.get(), onField, onRowEnd, &state) != 0 || csv_error(parser.get()) == CSV_EPARSE) {
        // Only a quote still open at the end of the data fails here.
        throw TransferError(QStringLiteral("The CSV file ends inside a quoted field: a closing quote is missing."));
    }
    if (state.badText)
        throw TransferError(QStringLiteral("The CSV file is not UTF-8 text."));
    return state.rows;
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
        const size_t needed = csv_write(nullptr, 0, text.constData(), size_t(text.size()));
        QByteArray quoted(qsizetype(needed), Qt::Uninitialized);
        csv_write(quoted.data(), needed, text.constData(), size_t(text.size()));
        out += quoted;
    }
    out += "\r\n";
    return out;
}

} // namespace transfer
