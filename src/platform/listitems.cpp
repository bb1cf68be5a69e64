#include "platform/listitems.h"

#include "common/textrules.h"
#include "platform/imagelist.h"

#include <QListWidget>

void AddListBoxItem(const TImageList& images, const QString& pictureName, const QString& text, QListWidget* list,
                    const QString& detail, const QString& styleName, int fontSize, int height, const QPixmap& picture,
                    qint64 tag)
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
    list->addItem(item);
}

qint64 selectedTag(const QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return -1;
    return selected.first()->data(ItemTagRole).toLongLong();
}
