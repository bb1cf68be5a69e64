#pragma once

#include <QListWidgetItem>
#include <QString>

// An entry of the file browser's list: a list item that also knows the entry's full path.
// Its tag string ("folder" or "file") and integer tag use the roles of platform/listitems.h.
class TListBoxItemExtend : public QListWidgetItem
{
public:
    explicit TListBoxItemExtend(QListWidget* list = nullptr);

    QString ItemFullPath() const { return FItemFullPath; }
    void setItemFullPath(const QString& path) { FItemFullPath = path; }

    QString TagString() const;
    void setTagString(const QString& tag);
    int Tag() const;
    void setTag(int tag);

    static constexpr int Type = QListWidgetItem::UserType + 1;

private:
    QString FItemFullPath;
};
