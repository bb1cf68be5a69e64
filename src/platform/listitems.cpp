/*
 * Draws the attention marks at the right end of list rows and gives their words and pictures. A
 * row's mark comes from the model under ItemMarkRole; the delegate turns it into a picture name,
 * fetches that from the shared TImageList and paints it over the row. Rows without a mark take the
 * standard delegate's path unchanged.
 */
#include "platform/listitems.h"

#include "platform/imagelist.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

// These names must be among those TImageList is filled with, letter case aside; otherwise the
// mark's icon is null and only the disc shows.
QString markPicture(ItemMark mark)
{
    switch (mark) {
    case ItemMark::Expired:
        return QStringLiteral("expired");
    case ItemMark::ExpiresSoon:
        return QStringLiteral("expiresSoon");
    case ItemMark::OneTimeCode:
        return QStringLiteral("oneTimeCode");
    case ItemMark::None:
        break;
    }
    return {};
}

} // namespace

QString itemMarkDescription(ItemMark mark)
{
    switch (mark) {
    case ItemMark::Expired:
        return QStringLiteral("expired");
    case ItemMark::ExpiresSoon:
        return QStringLiteral("expires soon");
    case ItemMark::OneTimeCode:
        return QStringLiteral("has a one-time code");
    case ItemMark::None:
        break;
    }
    return {};
}

namespace {

constexpr int MarkSize = 20;
// Used twice: between the mark and the row's right edge, and between the mark and the end of the
// lines.
constexpr int MarkMargin = 8;

} // namespace

QPixmap itemMarkPicture(ItemMark mark, qreal devicePixelRatio)
{
    if (mark == ItemMark::None)
        return {};
    // The size is in logical pixels: at a ratio of 2 the icon is asked for 40 by 40 device pixels.
    return TImageList::instance().icon(markPicture(mark)).pixmap(QSize(MarkSize, MarkSize), devicePixelRatio);
}

void ItemMarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant markData = index.data(ItemMarkRole);
    const ItemMark mark = markData.isValid() ? ItemMark(markData.toInt()) : ItemMark::None;
    if (mark == ItemMark::None) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // `option` is const and does not yet hold the row's text, picture and colours; initStyleOption
    // fills them into this copy from the index.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // right() is the last pixel inside the rectangle, hence the + 1. In a row from 0 to 199 the
    // mark starts at 172 and ends at 191, with 8 pixels free after it.
    const QRect area(option.rect.right() - MarkMargin - MarkSize + 1, option.rect.center().y() - MarkSize / 2, MarkSize,
                     MarkSize);

    // The row's background, a selection's colour included, runs under the mark; the picture and the lines
    // stop short of it, a long line cut with an ellipsis. The focus frame goes round the whole row.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);
    // A second copy, so that `item` keeps the whole row's rectangle and focus state for the frame
    // below. With the mark at 172 the lines end at 164.
    QStyleOptionViewItem lines = item;
    lines.rect.setRight(area.left() - MarkMargin);
    // Otherwise the style would draw its focus frame round the shortened rectangle.
    lines.state &= ~QStyle::State_HasFocus;
    style->drawControl(QStyle::CE_ItemViewItem, &lines, painter, widget);
    if (item.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies just the part both option types share, such as state and palette; the rectangle
        // and the background colour are set afterwards.
        focus.QStyleOption::operator=(item);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &item, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        const QPalette::ColorGroup group = item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        focus.backgroundColor =
            item.palette.color(group, item.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }

    // A selected row may be of the mark's own colour: a disc of the list's plain colour keeps it apart.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(item.palette.color(QPalette::Base));
    // 1.5 more on each side makes a disc 23 across, a thin rim round the 20 wide mark.
    painter->drawEllipse(QRectF(area).adjusted(-1.5, -1.5, 1.5, 1.5));
    painter->restore();
    painter->drawPixmap(area, itemMarkPicture(mark, painter->device()->devicePixelRatioF()));
}
