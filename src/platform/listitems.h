#pragma once

#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>

// Where a record list's row answers its record data.
inline constexpr int ItemTagRole = Qt::UserRole;           // the record's ID
inline constexpr int ItemTagStringRole = Qt::UserRole + 1; // the picture name
inline constexpr int ItemMarkRole = Qt::UserRole + 2;      // an ItemMark, absent for none

// A small picture at the end of a list item that asks for attention, beside its lines.
enum class ItemMark {
    None,
    Expired,     // picture "expired", described as "expired"
    ExpiresSoon, // picture "expiresSoon", described as "expires soon"
    OneTimeCode, // picture "oneTimeCode", described as "has a one-time code"
};

// The words a screen reader and the tooltip give for a mark ("has a one-time code"); empty for none.
QString itemMarkDescription(ItemMark mark);

// The picture of a mark as a list draws it, for a screen of `devicePixelRatio`; null for none.
QPixmap itemMarkPicture(ItemMark mark, qreal devicePixelRatio = 1.0);

// Draws a list's rows as usual (the kind's picture, the lines), and a row's mark at its right end: on a plain disc, so
// that it shows on a selected row too, with the item's lines cut short before it.
class ItemMarkDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
