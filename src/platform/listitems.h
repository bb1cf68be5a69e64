#pragma once

#include <QPixmap>
#include <QString>

class QListWidget;
class TImageList;

// Where a list item keeps its record data.
inline constexpr int ItemTagRole = Qt::UserRole;           // the record's ID
inline constexpr int ItemTagStringRole = Qt::UserRole + 1; // the picture name

// Appends one item to a record list: the text, the picture (given, or looked up by name in the
// image list, letter case ignored), the font size, the height, the picture name as tag string
// and the record's ID as tag. The detail text and style name have no look of their own here.
void AddListBoxItem(const TImageList& images, const QString& pictureName, const QString& text, QListWidget* list,
                    const QString& detail, const QString& styleName, int fontSize, int height, const QPixmap& picture,
                    qint64 tag);

// The tag (record ID) of a list's selected item, or -1 when none is selected.
qint64 selectedTag(const QListWidget* list);
