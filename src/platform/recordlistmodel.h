#pragma once

#include "platform/listitems.h"
#include "records/recordlist.h"

#include <QAbstractListModel>
#include <QDate>
#include <QIcon>
#include <QSet>

class RecordStore;

// A kind's record list for a view: its rows as the store hands them (RecordList), the kind's picture and item
// height, and the marks (a web account's one-time code, a card that has expired or ends soon). A load is one
// reset of the model; the rows' texts, marks and the words a screen reader says are made as the view asks.
class RecordListModel : public QAbstractListModel
{
public:
    RecordListModel(RecordKind kind, QObject* parent);

    RecordKind kind() const { return m_rows.kind(); }
    const RecordList& rows() const { return m_rows; }

    // Reads the kind's list from the vault; a failure leaves it empty and throws.
    void load(RecordStore& store);
    // Forgets every row.
    void clear();

    ItemMark markAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    RecordList m_rows;
    QIcon m_picture;
    QSize m_itemSize;
    int m_expiryLine = -1;   // the list line of a card's validity, -1: the kind has none
    QSet<qint64> m_withCode; // the records that have a one-time code
    QDate m_today;           // the day the expiry marks are judged against, one for the whole list
};
