#include "platform/imagelist.h"

#include "platform/pictures.h"

TImageList& TImageList::instance()
{
    static TImageList list;
    return list;
}

TImageList::TImageList()
{
    for (const auto& [name, size] : programPictureNames())
        add(name, paintProgramPicture(name, size));
}

bool TImageList::contains(const QString& name) const
{
    return m_pictures.contains(name.toLower());
}

QIcon TImageList::icon(const QString& name) const
{
    // The names are kept in lower case: a name already written so (as the lists ask, once per item) is found as it is.
    const auto it = m_icons.constFind(name);
    return it != m_icons.constEnd() ? it.value() : m_icons.value(name.toLower());
}

QPixmap TImageList::pixmap(const QString& name) const
{
    return m_pictures.value(name.toLower());
}

QStringList TImageList::names() const
{
    return m_names.values();
}

void TImageList::add(const QString& name, const QPixmap& picture)
{
    m_pictures.insert(name.toLower(), picture);
    m_icons.insert(name.toLower(), picture.isNull() ? QIcon() : QIcon(picture));
    m_names.insert(name.toLower(), name);
}
