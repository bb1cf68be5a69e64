#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's named pictures, found by name without regard to letter case.
// Record pictures: "Web256", "creditcard256", "bankaccount256", "computer256".
// Button pictures: "Login", "settings", "edit", "masterpassword", "add", "Delete", "help", "about",
// "save", "Exit", "export", "Import", "share", "menu", "copy", "generate".
// Marks of list items: "expired", "expiresSoon", "oneTimeCode".
class TImageList
{
public:
    // The shared list of the main window, built on first use.
    static TImageList& instance();

    bool contains(const QString& name) const;
    QIcon icon(const QString& name) const;     // null icon when no picture has that name
    QPixmap pixmap(const QString& name) const; // at scale 1; null when missing
    QStringList names() const;

    void add(const QString& name, const QPixmap& picture);

private:
    TImageList();
    QHash<QString, QPixmap> m_pictures; // lower-cased name -> picture
    QHash<QString, QIcon> m_icons;      // made once: a list of thousands of items shares them
    QHash<QString, QString> m_names;    // lower-cased name -> name as given
};
