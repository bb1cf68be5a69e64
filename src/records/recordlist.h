#pragma once

#include "records/recordkind.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

class RecordStore;

// A kind's record list as the store hands it: each record's ID and the values of its list lines, in the list's
// order. The values stay UTF-8 as the vault holds them, all in one block; the text a row shows ("Name: x\nUrl:
// y") is made when it is asked for, so a long list costs little more than its values.
class RecordList
{
public:
    explicit RecordList(RecordKind kind);

    RecordKind kind() const { return m_kind; }

    // Reads the list anew from the vault. A failure leaves it empty and throws.
    void load(RecordStore& store);
    // Forgets every row and gives back the memory they held.
    void clear();

    int size() const { return int(m_ids.size()); }
    qint64 id(int row) const { return m_ids[std::size_t(row)]; }
    // The row of the record, or -1.
    int rowOf(qint64 id) const;
    // A list line's value, UTF-8 as stored (a NULL is empty).
    QByteArrayView value(int row, int line) const;
    int lineCount() const { return m_lineCount; }

    // The row's text: each line's label and value, the lines joined by a line feed.
    QString text(int row) const;
    // The same into `text`, whose memory is reused.
    void textInto(int row, QString& text) const;

    // The first row after `selectedRow` (-1: start at the first) whose text holds `searchText`, letter case
    // ignored, as findNextMatch finds it; -1 when none. No row's text is kept.
    int findNext(int selectedRow, const QString& searchText) const;

    // The bytes the rows take in memory.
    std::size_t bytes() const;

private:
    RecordKind m_kind;
    int m_lineCount;
    std::vector<qint64> m_ids;
    std::vector<std::uint32_t> m_ends; // where each value ends in m_values: row * m_lineCount + line
    QByteArray m_values;
};
