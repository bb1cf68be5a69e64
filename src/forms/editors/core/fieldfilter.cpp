/*
 * Compares the texts before and after an edit to find what was added, filters and cuts only that
 * stretch, and rebuilds the text around it.
 */
#include "forms/editors/core/fieldfilter.h"

#include <algorithm>

FilteredEdit filterFieldEdit(const QString& before, const QString& after, int cursor, const QString& allowed, int limit)
{
    // The edit replaced before[prefix, before.size() - suffix) with after[prefix, after.size() - suffix).
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // Stopping at shorter - prefix keeps the two matches from overlapping: when "aa" becomes
    // "aaa", the prefix is 2, the suffix 0 and the added part the last "a".
    while (suffix < shorter - prefix && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    const qsizetype addedEnd = after.size() - suffix;

    QString kept;
    kept.reserve(addedEnd - prefix);
    for (qsizetype i = prefix; i < addedEnd; ++i) {
        if (allowed.isEmpty() || allowed.contains(after.at(i)))
            kept += after.at(i);
    }
    if (limit > 0) {
        // With limit 5, "abcd" edited to "abXYZcd" has prefix 2 and suffix 2, so room is 1 and
        // only X stays. A cursor at 5, after Z, then moves to 5 - 3 + 1 = 3.
        const qsizetype room = std::max<qsizetype>(0, limit - prefix - suffix);
        if (kept.size() > room)
            kept.truncate(room);
    }
    if (kept.size() == addedEnd - prefix)
        return {after, cursor};

    // The cursor keeps its place relative to what stays: after the added text when it was there.
    int newCursor = cursor;
    if (cursor >= addedEnd)
        newCursor = int(cursor - (addedEnd - prefix) + kept.size());
    else if (cursor > prefix)
        newCursor = int(prefix + std::min<qsizetype>(cursor - prefix, kept.size()));
    return {after.left(prefix) + kept + after.right(suffix), newCursor};
}
