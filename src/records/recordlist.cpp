/*
 * Holds a record list compactly: load() appends every value to one block of UTF-8 bytes and notes
 * where each ends, and value() cuts a view out of that block. Row text is put together from the
 * labels and these views on demand, also while searching. Views point into the block, so they are
 * good only until the next load() or clear().
 */
#include "records/recordlist.h"

#include "common/apperror.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "records/search.h"

#include <algorithm>
#include <limits>

RecordList::RecordList(RecordKind kind) : m_kind(kind), m_lineCount(int(recordKindInfo(kind).listLines.size())) {}

void RecordList::load(RecordStore& store)
{
    clear();
    try {
        store.visitList(m_kind, [this](qint64 id, std::span<const QByteArrayView> lines) {
            m_ids.push_back(id);
            for (QByteArrayView line : lines) {
                m_values.append(line);
                // Checked before the end is narrowed to 32 bits, where a larger offset would wrap
                // round.
                if (m_values.size() > qsizetype(std::numeric_limits<std::uint32_t>::max()))
                    throw AppError(QStringLiteral("The list is too long to show."));
                m_ends.push_back(std::uint32_t(m_values.size()));
            }
        });
    } catch (...) {
        // Never a half-read list that looks whole.
        clear();
        throw;
    }
    // A list is read far more often than it grows: keep no room for rows that never come.
    m_ids.shrink_to_fit();
    m_ends.shrink_to_fit();
    m_values.squeeze();
}

void RecordList::clear()
{
    // Swapping with an empty vector frees the memory, which clear() on the vector would keep.
    std::vector<qint64>().swap(m_ids);
    std::vector<std::uint32_t>().swap(m_ends);
    m_values = QByteArray();
}

int RecordList::rowOf(qint64 id) const
{
    const auto found = std::find(m_ids.begin(), m_ids.end(), id);
    return found == m_ids.end() ? -1 : int(found - m_ids.begin());
}

QByteArrayView RecordList::value(int row, int line) const
{
    const std::size_t at = std::size_t(row) * std::size_t(m_lineCount) + std::size_t(line);
    const std::uint32_t begin = at == 0 ? 0 : m_ends[at - 1];
    return QByteArrayView(m_values.constData() + begin, qsizetype(m_ends[at] - begin));
}

namespace {

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

} // namespace

void RecordList::textInto(int row, QString& text) const
{
    const std::vector<LabelledColumn>& lines = recordKindInfo(m_kind).listLines;
    text.clear();
    for (int line = 0; line < m_lineCount; ++line) {
        if (line > 0)
            text += QLatin1Char('\n');
        text += lines[std::size_t(line)].label;
        // Values are nearly always ASCII, the same in UTF-8 and Latin-1, and widened straight into the text.
        const QByteArrayView bytes = value(row, line);
        if (isAscii(bytes))
            text += QLatin1StringView(bytes.data(), bytes.size());
        else
            text += QString::fromUtf8(bytes);
    }
}

QString RecordList::text(int row) const
{
    QString text;
    textInto(row, text);
    return text;
}

int RecordList::findNext(int selectedRow, const QString& searchText) const
{
    QString buffer; // one row's text at a time, its memory reused
    return findNextMatch(size(), selectedRow, searchText, [this, &buffer](int row) -> const QString& {
        // Each call overwrites the text handed out before.
        textInto(row, buffer);
        return buffer;
    });
}

std::size_t RecordList::bytes() const
{
    return sizeof(*this) + m_ids.capacity() * sizeof(qint64) + m_ends.capacity() * sizeof(std::uint32_t) +
           std::size_t(m_values.capacity());
}
