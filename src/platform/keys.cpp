/*
 * Ties keyboard shortcuts to a window's buttons and to closing it. Each shortcut is a child of its
 * window and is deleted with it.
 */
#include "platform/keys.h"

#include <QAbstractButton>
#include <QShortcut>
#include <QStringList>
#include <QWidget>

void addKeysToToolTip(QWidget* widget, const QList<QKeySequence>& keys)
{
    QStringList names;
    for (const QKeySequence& key : keys)
        names.append(key.toString(QKeySequence::NativeText));
    // Both texts go in with one arg() call, so a "%2" inside the old tooltip stays as it is.
    // Calling this twice appends the keys twice.
    widget->setToolTip(QStringLiteral("%1 (%2)").arg(widget->toolTip(), names.join(QStringLiteral(", "))));
}

QShortcut* pressOnKey(QWidget* window, const QKeySequence& key, QAbstractButton* button)
{
    auto* shortcut = new QShortcut(key, window);
    // click() does nothing for a disabled button and emits clicked(), which the handler is connected to.
    QObject::connect(shortcut, &QShortcut::activated, button, [button] { button->click(); });
    addKeysToToolTip(button, {key});
    return shortcut;
}

QShortcut* closeOnEscape(QWidget* window)
{
    auto* shortcut = new QShortcut(QKeySequence::Cancel, window);
    QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    return shortcut;
}
