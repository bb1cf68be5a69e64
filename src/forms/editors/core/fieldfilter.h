#pragma once

#include <QString>

// The rule of a single-line field: which characters it takes and how long it may grow. What the user
// brings in (typed, pasted or dropped) is filtered: characters outside the set are dropped, the rest
// kept, and then cut so the text stays within the limit. Text that was there before stays as it was.

struct FilteredEdit
{
    QString text;
    int cursor;
};

// The field's text after an edit turned `before` into `after`, with the cursor at `cursor` in `after`.
// `allowed` empty takes any character; `limit` 0 sets no limit. A text that already exceeds the limit
// keeps its length: only what the edit added is cut.
FilteredEdit filterFieldEdit(const QString& before, const QString& after, int cursor, const QString& allowed,
                             int limit);
