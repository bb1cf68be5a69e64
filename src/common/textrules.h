#pragma once

#include <QString>

// A text is blank when nothing is left once the characters at or below U+0020 are removed from
// both ends. Every emptiness test of the program uses this; stored values are never trimmed.
bool isBlank(const QString& text);

// The text without its leading and trailing characters at or below U+0020.
QString trimmedControl(const QString& text);
