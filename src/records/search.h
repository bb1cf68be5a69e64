#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The text with every character replaced by its simple Unicode upper-case mapping: one character
// for one, so the length never changes (unlike QString::toUpper, which turns "ß" into "SS").
QString simpleUpper(const QString& text);

// Find-next over a list's item texts: the first item after `selectedIndex` (-1: none selected,
// start at the first item) whose text contains `searchText`, letter case ignored. -1 when no
// item up to the last one matches; the search never wraps, and an empty search text never matches.
int findNextMatch(const QStringList& texts, int selectedIndex, const QString& searchText);

// The same over `count` items whose texts are asked for one at a time, for a list that keeps no text of its
// own; the text answered need only last until the next call.
int findNextMatch(int count, int selectedIndex, const QString& searchText,
                  const std::function<const QString&(int index)>& textOf);
