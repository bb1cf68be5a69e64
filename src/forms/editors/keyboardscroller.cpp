#include "forms/editors/keyboardscroller.h"

#include <QScrollArea>
#include <QWidget>

KeyboardScroller::KeyboardScroller(QWidget* form, QScrollArea* scrollBox, QWidget* content)
    : QObject(form), m_form(form), m_scrollBox(scrollBox), m_content(content)
{
}
