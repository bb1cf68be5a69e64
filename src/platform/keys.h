#pragma once

// The keyboard's ways to the buttons of a window, so that a key and its button run one handler.

#include <QKeySequence>
#include <QList>

class QAbstractButton;
class QShortcut;
class QWidget;

// Saves in every form that has a save button.
inline constexpr QKeyCombination SaveKey = Qt::CTRL | Qt::Key_S;

// Appends the keys to the widget's tooltip as the desktop writes them: "Edit record (Ctrl+E, F2)".
void addKeysToToolTip(QWidget* widget, const QList<QKeySequence>& keys);

// `key` anywhere in `window` presses `button`: the button's own handler runs as for a click, and
// nothing happens while the button is disabled. The key goes into the button's tooltip.
QShortcut* pressOnKey(QWidget* window, const QKeySequence& key, QAbstractButton* button);

// Escape closes `window` as its close box does.
QShortcut* closeOnEscape(QWidget* window);
