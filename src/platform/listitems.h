#pragma once

#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>

class QListWidget;
class QListWidgetItem;
class TImageList;

// Where a list item keeps its record data.
inline constexpr int ItemTagRole = Qt::UserRole;           // the record's ID
inline constexpr int ItemTagStringRole = Qt::UserRole + 1; // the picture name
inline constexpr int ItemMarkRole = Qt::UserRole + 2;      // an ItemMark, absent for none

// The tag (record ID) of a list's selected item, or -1 when none is selected.
qint64 selectedTag(const QListWidget* list);

// A small picture at the end of a list item that asks for attention, beside its lines.
enum class ItemMark {
    None,
    Expired,     // picture "expired", described as "expired"
    ExpiresSoon, // picture "expiresSoon", described as "expires soon"
    OneTimeCode, // picture "oneTimeCode", described as "has a one-time code"
};

// Appends one item to a record list: the text, the picture (given, or looked up by name in the
// image list, letter case ignored), the font size, the height, the picture name as tag string
// and the record's ID as tag. The detail text and style name have no look of their own here. A mark given here is
// set before the item joins the list, which spares the list a change for each of its parts.
void AddListBoxItem(const TImageList& images, const QString& pictureName, const QString& text, QListWidget* list,
                    const QString& detail, const QString& styleName, int fontSize, int height, const QPixmap& picture,
                    qint64 tag, ItemMark mark = ItemMark::None);

// Gives the item its mark: the picture the list's ItemMarkDelegate draws, and the words a screen
// reader and the tooltip give for it. The item's text stays as it is.
void setItemMark(QListWidgetItem* item, ItemMark mark);
ItemMark itemMark(const QListWidgetItem* item);

// The picture of a mark as a list draws it, for a screen of `devicePixelRatio`; null for none.
QPixmap itemMarkPicture(ItemMark mark, qreal devicePixelRatio = 1.0);

// Draws a list's items as usual, and an item's mark at its right end: on a plain disc, so that it shows on
// a selected row too, with the item's lines cut short before it.
class ItemMarkDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
