#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>

class QScrollArea;
class QWidget;

// Keeps a form's focused field above an on-screen keyboard. Each editor form owns one, made in
// its FormCreate with the form, its scroll box VertScrollBox1 and the content widget MainLayout1.
//
// Normal state: the content fills the scroll box (alignment Client) at vertical position 0.
// Shifted state: the content keeps its own height and top (alignment Horizontal), the scrollable
// area is extended below it by ExtendContentBounds, and the box is scrolled so that the focused
// control's bottom edge sits on the keyboard's top edge.
//
// It listens to Qt's input method (keyboard rectangle and visibility) and to focus changes; the
// handlers are public so that a form or a test can drive it with a keyboard rectangle of its own.
class KeyboardScroller : public QObject
{
    Q_OBJECT

public:
    enum class Alignment {
        Client,
        Horizontal,
    };

    KeyboardScroller(QWidget* form, QScrollArea* scrollBox, QWidget* content);

    // The keyboard's area in the form's client coordinates (left, top, right, bottom); all zero
    // while no keyboard is shown.
    QRectF FKBBounds;
    // True while the content is shifted for the keyboard.
    bool FNeedOffset = false;

    // The keyboard was shown or changed its area; `bounds` is in screen coordinates.
    void FormVirtualKeyboardShown(bool keyboardVisible, const QRect& bounds);
    void FormVirtualKeyboardHidden(bool keyboardVisible, const QRect& bounds);
    void FormFocusChanged();

    void ScrollFocusedIntoView();
    void ResetKeyboardOffset();
    // Decides the scrollable area: called with the content's own bounds whenever the content is realigned.
    void ExtendContentBounds(QRectF& contentBounds) const;

    Alignment alignment() const { return m_alignment; }

private:
    // The widget the scroll box scrolls: MainLayout1, or the widget that holds it.
    QWidget* holder() const;
    void setAlignment(Alignment alignment);
    void realign();
    void inputMethodChanged();
    bool formIsFocusWindow() const;

    QWidget* m_form;
    QPointer<QScrollArea> m_scrollBox;
    QPointer<QWidget> m_content;
    Alignment m_alignment = Alignment::Client;
    int m_ownHeight = 0;          // the content's height when it left the Client alignment
    int m_savedMinimumHeight = 0; // the content's minimum height in the Client alignment
    int m_savedBottomMargin = 0;  // its layout's bottom margin in the Client alignment
};
