#include "platform/listitems.h"

#include "common/textrules.h"
#include "platform/imagelist.h"

#include <QListWidget>
#include <QPainter>

void AddListBoxItem(const TImageList& images, const QString& pictureName, const QString& text, QListWidget* list,
                    const QString& detail, const QString& styleName, int fontSize, int height, const QPixmap& picture,
                    qint64 tag, ItemMark mark)
{
    Q_UNUSED(styleName);
    auto* item = new QListWidgetItem(text);
    if (!picture.isNull())
        item->setIcon(QIcon(picture));
    else if (!isBlank(pictureName))
        item->setIcon(images.icon(pictureName));
    if (!detail.isEmpty())
        item->setToolTip(detail);
    // Font sizes, like heights, are design units: pixels at 100 % scale, so the lines fit the item.
    // A list already drawn in that size needs no font on each item.
    if (list->font().pixelSize() != fontSize) {
        QFont font = list->font();
        font.setPixelSize(fontSize);
        item->setFont(font);
    }
    // A list stretches its items across its width; only the height counts here.
    item->setSizeHint(QSize(0, height));
    item->setData(ItemTagStringRole, pictureName);
    item->setData(ItemTagRole, tag);
    if (mark != ItemMark::None)
        setItemMark(item, mark);
    list->addItem(item);
}

qint64 selectedTag(const QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return -1;
    return selected.first()->data(ItemTagRole).toLongLong();
}

namespace {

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

QString markDescription(ItemMark mark)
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

constexpr int MarkSize = 20;
constexpr int MarkMargin = 8;

} // namespace

void setItemMark(QListWidgetItem* item, ItemMark mark)
{
    if (mark == ItemMark::None) {
        item->setData(ItemMarkRole, QVariant());
        item->setData(Qt::AccessibleDescriptionRole, QVariant());
        item->setToolTip(QString());
        return;
    }
    item->setData(ItemMarkRole, int(mark));
    item->setData(Qt::AccessibleDescriptionRole, markDescription(mark));
    QString tip = markDescription(mark);
    tip[0] = tip[0].toUpper();
    item->setToolTip(tip);
}

ItemMark itemMark(const QListWidgetItem* item)
{
    const QVariant mark = item->data(ItemMarkRole);
    return mark.isValid() ? ItemMark(mark.toInt()) : ItemMark::None;
}

void ItemMarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QVariant mark = index.data(ItemMarkRole);
    if (!mark.isValid())
        return;
    const QIcon picture = TImageList::instance().icon(markPicture(ItemMark(mark.toInt())));
    const QRect area(option.rect.right() - MarkMargin - MarkSize, option.rect.center().y() - MarkSize / 2, MarkSize,
                     MarkSize);
    picture.paint(painter, area);
}
