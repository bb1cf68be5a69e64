#include "records/search.h"

#include <QChar>

namespace {

// Writes the simple upper-case mapping of `text` into `out`, which has the same length.
void upperInto(QStringView text, char16_t* out)
{
    const qsizetype size = text.size();
    const char16_t* in = text.utf16();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            // Most of what a list shows is ASCII: keep the common case out of the Unicode tables.
            out[i] = c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(in[i + 1])) {
            const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(c, in[i + 1]));
            out[i] = QChar::highSurrogate(upper);
            out[++i] = QChar::lowSurrogate(upper);
        } else {
            // QChar::toUpper is the simple mapping: one code point for one.
            out[i] = char16_t(QChar::toUpper(char32_t(c)));
        }
    }
}

} // namespace

QString simpleUpper(const QString& text)
{
    QString result(text.size(), Qt::Uninitialized);
    upperInto(text, reinterpret_cast<char16_t*>(result.data()));
    return result;
}

int findNextMatch(const QStringList& texts, int selectedIndex, const QString& searchText)
{
    return findNextMatch(int(texts.size()), selectedIndex, searchText,
                         [&texts](int index) -> const QString& { return texts.at(index); });
}

int findNextMatch(int count, int selectedIndex, const QString& searchText,
                  const std::function<const QString&(int index)>& textOf)
{
    if (searchText.isEmpty())
        return -1;
    const QString pattern = simpleUpper(searchText);
    QString buffer; // reused for every item, so a long list costs no allocation per item
    const int start = selectedIndex < 0 ? 0 : selectedIndex + 1;
    for (int i = start; i < count; ++i) {
        const QString& text = textOf(i);
        if (text.size() < pattern.size())
            continue;
        buffer.resize(text.size());
        upperInto(text, reinterpret_cast<char16_t*>(buffer.data()));
        if (QStringView(buffer).contains(pattern))
            return i;
    }
    return -1;
}
