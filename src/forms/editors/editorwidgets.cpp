/*
 * Lets a memo return its stored value unchanged until its text is edited. setMemoText() keeps the
 * value and the shown text as widget properties; memoText() compares the latter with the current
 * text to choose between the stored value and a converted copy.
 */
#include "forms/editors/editorwidgets.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace {

const char* const LoadedValue = "lockette.loadedValue";
const char* const LoadedShown = "lockette.loadedShown";

// The document's text as the memo holds it, paragraph and line separators included.
QString shownText(const QPlainTextEdit* memo)
{
    return memo->document()->toRawText();
}

} // namespace

void setMemoText(QPlainTextEdit* memo, const QString& value)
{
    memo->setPlainText(value);
    memo->setProperty(LoadedValue, value);
    // Read back after setPlainText() because the document's form differs from the value: a line
    // feed becomes a paragraph separator.
    memo->setProperty(LoadedShown, shownText(memo));
}

QString memoText(const QPlainTextEdit* memo)
{
    QString shown = shownText(memo);
    const QVariant loadedShown = memo->property(LoadedShown);
    if (loadedShown.isValid() && loadedShown.toString() == shown)
        return memo->property(LoadedValue).toString();
    for (QChar& c : shown) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xFDD0: // the document's frame marks
        case 0xFDD1:
            c = QLatin1Char('\n');
            break;
        default:
            break;
        }
    }
    return shown;
}

void setFontPixelSize(QWidget* widget, int pixels)
{
    // Starting from the current font keeps its family and style.
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}
