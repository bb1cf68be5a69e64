/*
 * Feeds a Qt view with one kind's records, answering each role from the loaded rows when the view
 * asks. The constructor fixes what depends on the kind alone, while load and clear replace rows
 * and code marks inside a model reset. Marks are worked out per request from the row, the expiry
 * line and the day noted at load, so display needs no further store access.
 */
#include "platform/recordlistmodel.h"

#include "hints/cardhints.h"
#include "platform/imagelist.h"
#include "records/onetimecodestore.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"

RecordListModel::RecordListModel(RecordKind kind, QObject* parent) : QAbstractListModel(parent), m_rows(kind)
{
    const RecordKindInfo& info = recordKindInfo(kind);
    m_picture = TImageList::instance().icon(info.picture);
    // A list stretches its rows across its width; only the height counts.
    m_itemSize = QSize(0, info.itemHeight);
    // Finds which list line holds the expiry column, ignoring case. If it is listLines[1],
    // m_expiryLine becomes 1 and markAt reads value 1 of each row; without a match it stays -1 and
    // expiry is not checked.
    if (!info.listExpiryColumn.isEmpty()) {
        for (std::size_t line = 0; line < info.listLines.size(); ++line) {
            if (info.listLines[line].column.compare(info.listExpiryColumn, Qt::CaseInsensitive) == 0)
                m_expiryLine = int(line);
        }
    }
}

void RecordListModel::load(RecordStore& store)
{
    beginResetModel();
    try {
        // The whole list's set of accounts with a code, in one statement.
        m_withCode =
            recordKindInfo(kind()).oneTimeCodes ? OneTimeCodeStore(store.query()).webIdsWithCode() : QSet<qint64>();
        // Taken once per load, so a list kept open past midnight keeps judging by the earlier day
        // until it is loaded again.
        m_today = QDate::currentDate();
        m_rows.load(store);
    } catch (...) {
        // Rows and marks may be half filled here. Both are emptied and the reset is closed before
        // rethrowing, since a reset left open would leave attached views out of step with the
        // model.
        m_rows.clear();
        m_withCode.clear();
        endResetModel();
        throw;
    }
    endResetModel();
}

void RecordListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_withCode = QSet<qint64>();
    endResetModel();
}

ItemMark RecordListModel::markAt(int row) const
{
    // Expiry is tested first, so it wins over a one-time code when a row has both.
    if (m_expiryLine >= 0) {
        switch (hints::cardExpiry(QString::fromUtf8(m_rows.value(row, m_expiryLine)), m_today)) {
        case hints::CardExpiry::Expired:
            return ItemMark::Expired;
        case hints::CardExpiry::ExpiresSoon:
            return ItemMark::ExpiresSoon;
        case hints::CardExpiry::Unknown:
        case hints::CardExpiry::Valid:
            break;
        }
    }
    if (!m_withCode.isEmpty() && m_withCode.contains(m_rows.id(row)))
        return ItemMark::OneTimeCode;
    return ItemMark::None;
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return m_rows.text(row);
    case Qt::DecorationRole:
        return m_picture;
    case Qt::SizeHintRole:
        return m_itemSize;
    case ItemTagRole:
        return m_rows.id(row);
    case ItemTagStringRole:
        return recordKindInfo(kind()).picture;
    case ItemMarkRole:
        // No mark gives an invalid QVariant, not the number of ItemMark::None.
        if (const ItemMark mark = markAt(row); mark != ItemMark::None)
            return int(mark);
        return {};
    case Qt::AccessibleDescriptionRole:
        if (const ItemMark mark = markAt(row); mark != ItemMark::None)
            return itemMarkDescription(mark);
        return {};
    case Qt::ToolTipRole:
        if (const ItemMark mark = markAt(row); mark != ItemMark::None) {
            QString tip = itemMarkDescription(mark);
            tip[0] = tip[0].toUpper();
            return tip;
        }
        return {};
    default:
        return {};
    }
}
