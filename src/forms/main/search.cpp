/*
 * Finds the next text that contains the search words, ignoring case, by passing both sides through
 * simpleUpper. The search runs forward only and does not wrap around.
 */
#include "forms/main/search.h"

#include <QChar>

QString simpleUpper(const QString& text)
{
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        // A surrogate pair must be mapped as one code point; its halves have no upper case of
        // their own.
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(c, text.at(i + 1)));
            result.append(QChar::highSurrogate(upper));
            result.append(QChar::lowSurrogate(upper));
            ++i;
        } else {
            // QChar::toUpper is the simple mapping: one code point for one.
            result.append(c.toUpper());
        }
    }
    return result;
}

int findNextMatch(const QStringList& texts, int selectedIndex, const QString& searchText)
{
    if (searchText.isEmpty())
        return -1;
    const QString pattern = simpleUpper(searchText);
    // With row 2 selected the search starts at 3, with none (-1) at 0.
    const int start = selectedIndex < 0 ? 0 : selectedIndex + 1;
    for (int i = start; i < texts.size(); ++i) {
        if (simpleUpper(texts.at(i)).contains(pattern))
            return i;
    }
    return -1;
}
