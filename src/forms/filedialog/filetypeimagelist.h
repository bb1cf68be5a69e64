#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The 65 type pictures of the file browser (`ImageListFileType`), 64 by 64, found by name with
// letter case ignored. All are painted here: a page in the colour of the type's family with the
// type's short name, a plain page for "file" and a folder for "folder".
class TFileTypeImageList
{
public:
    TFileTypeImageList();

    bool contains(const QString& name) const;
    QPixmap pixmap(const QString& name) const; // null when no picture has that name
    QIcon icon(const QString& name) const;     // null when no picture has that name
    int count() const { return static_cast<int>(m_pixmaps.size()); }

    static constexpr int PictureSize = 64;

private:
    QHash<QString, QPixmap> m_pixmaps; // lower-cased name -> picture
    QHash<QString, QIcon> m_icons;
};

// Paints one type picture; an unknown name gets a plain page.
QPixmap paintFileTypePicture(const QString& name);
