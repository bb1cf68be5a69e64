#pragma once

// Small helpers the record editors share for their widgets.

#include <QString>

class QPlainTextEdit;
class QWidget;

// A notes memo that gives back a stored value exactly. The memo shows line breaks of every kind alike
// and reads no-break spaces back as spaces, so reading its text would rewrite a value the user never
// touched. setMemoText() remembers the value with what the memo shows for it; memoText() answers that
// value while the memo still shows exactly that, and otherwise what it shows: line breaks as line
// feeds, no-break spaces kept.
void setMemoText(QPlainTextEdit* memo, const QString& value);
QString memoText(const QPlainTextEdit* memo);

// A widget's font at a size in pixels, the unit the forms are laid out in.
void setFontPixelSize(QWidget* widget, int pixels);
