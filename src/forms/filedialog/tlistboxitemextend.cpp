/*
 * Keeps an entry's tags in the item's data under the shared roles, so code that holds only a plain
 * QListWidgetItem can read them.
 */
#include "forms/filedialog/tlistboxitemextend.h"

#include "platform/listitems.h"

TListBoxItemExtend::TListBoxItemExtend(QListWidget* list) : QListWidgetItem(list, Type) {}

QString TListBoxItemExtend::TagString() const
{
    return data(ItemTagStringRole).toString();
}

void TListBoxItemExtend::setTagString(const QString& tag)
{
    setData(ItemTagStringRole, tag);
}

int TListBoxItemExtend::Tag() const
{
    return data(ItemTagRole).toInt();
}

void TListBoxItemExtend::setTag(int tag)
{
    setData(ItemTagRole, tag);
}
