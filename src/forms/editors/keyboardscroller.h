#pragma once

#include <QObject>
#include <QRectF>

class QScrollArea;
class QWidget;

// Keeps a form's focused field above an on-screen keyboard. Each editor form owns one, made in
// its FormCreate with the form, its scroll box VertScrollBox1 and the content widget MainLayout1.
class KeyboardScroller : public QObject
{
    Q_OBJECT

public:
    KeyboardScroller(QWidget* form, QScrollArea* scrollBox, QWidget* content);

private:
    QWidget* m_form;
    QScrollArea* m_scrollBox;
    QWidget* m_content;
};
