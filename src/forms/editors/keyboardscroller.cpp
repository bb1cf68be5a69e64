#include "forms/editors/keyboardscroller.h"

#include "platform/messages.h"

#include <QApplication>
#include <QInputMethod>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

#include <cmath>

KeyboardScroller::KeyboardScroller(QWidget* form, QScrollArea* scrollBox, QWidget* content)
    : QObject(form), m_form(form), m_scrollBox(scrollBox), m_content(content)
{
    setObjectName(QStringLiteral("KeyboardScroller"));
    if (QWidget* content = holder())
        m_savedMinimumHeight = content->minimumHeight();

    QInputMethod* inputMethod = QGuiApplication::inputMethod();
    connect(inputMethod, &QInputMethod::keyboardRectangleChanged, this,
            [this] { guarded([this] { inputMethodChanged(); }); });
    connect(inputMethod, &QInputMethod::visibleChanged, this, [this] { guarded([this] { inputMethodChanged(); }); });

    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            // A hidden form has nothing to keep in view; this also keeps the handler away from a
            // form that is being destroyed (it hides itself before its children go).
            if (!m_form->isVisible())
                return;
            auto inForm = [this](QWidget* w) { return w && (w == m_form || m_form->isAncestorOf(w)); };
            if (inForm(old) || inForm(now))
                guarded([this] { FormFocusChanged(); });
        });
    }
}

bool KeyboardScroller::formIsFocusWindow() const
{
    const QWindow* window = m_form->window()->windowHandle();
    return m_form->isVisible() && window && window == QGuiApplication::focusWindow();
}

void KeyboardScroller::inputMethodChanged()
{
    const QInputMethod* inputMethod = QGuiApplication::inputMethod();
    if (!inputMethod->isVisible()) {
        if (m_form->isVisible() && (FNeedOffset || !FKBBounds.isNull()))
            FormVirtualKeyboardHidden(false, QRect());
        return;
    }
    if (!formIsFocusWindow())
        return;
    // Qt gives the rectangle in the focused item's coordinates; its transform leads back to the
    // window, and the window's position to the screen.
    const QRectF inWindow = inputMethod->inputItemTransform().mapRect(inputMethod->keyboardRectangle());
    if (inWindow.isEmpty())
        return; // the platform cannot tell where its keyboard is
    const QPoint windowOrigin = QGuiApplication::focusWindow()->mapToGlobal(QPoint(0, 0));
    FormVirtualKeyboardShown(true, inWindow.translated(windowOrigin).toAlignedRect());
}

void KeyboardScroller::FormVirtualKeyboardShown(bool keyboardVisible, const QRect& bounds)
{
    Q_UNUSED(keyboardVisible);
    // Right and bottom are the edges, one past the last pixel, as for the control rectangles below.
    const QPointF topLeft = m_form->mapFromGlobal(QPointF(bounds.x(), bounds.y()));
    const QPointF bottomRight =
        m_form->mapFromGlobal(QPointF(bounds.x() + bounds.width(), bounds.y() + bounds.height()));
    FKBBounds.setCoords(topLeft.x(), topLeft.y(), bottomRight.x(), bottomRight.y());
    ScrollFocusedIntoView();
}

void KeyboardScroller::FormVirtualKeyboardHidden(bool keyboardVisible, const QRect& bounds)
{
    Q_UNUSED(keyboardVisible);
    Q_UNUSED(bounds);
    FKBBounds = QRectF();
    FNeedOffset = false;
    ResetKeyboardOffset();
}

void KeyboardScroller::FormFocusChanged()
{
    ScrollFocusedIntoView();
}

void KeyboardScroller::ScrollFocusedIntoView()
{
    if (!m_scrollBox)
        return;
    FNeedOffset = false;
    if (QWidget* focused = m_form->focusWidget()) {
        QRectF r(QPointF(focused->mapTo(m_form, QPoint(0, 0))), QSizeF(focused->size()));
        // Where the control lies with the content unscrolled, so the result does not depend on
        // how far the box was scrolled before.
        if (holder() && holder()->isAncestorOf(focused))
            r.translate(m_scrollBox->horizontalScrollBar()->value(), m_scrollBox->verticalScrollBar()->value());
        if (r.left() < FKBBounds.right() && r.right() > FKBBounds.left() && r.top() < FKBBounds.bottom() &&
            r.bottom() > FKBBounds.top()) {
            FNeedOffset = true;
            setAlignment(Alignment::Horizontal);
            realign();
            // Let the new content size reach the scroll bars before scrolling.
            QCoreApplication::processEvents();
            if (!m_scrollBox)
                return;
            m_scrollBox->verticalScrollBar()->setValue(int(std::lround(r.bottom() - FKBBounds.top())));
        }
    }
    if (!FNeedOffset)
        ResetKeyboardOffset();
}

void KeyboardScroller::ResetKeyboardOffset()
{
    if (!m_scrollBox)
        return;
    m_scrollBox->verticalScrollBar()->setValue(0);
    setAlignment(Alignment::Client);
    realign();
    // A window made smaller than its content scrolls even when nothing is shifted; keep the
    // focused field in sight there instead of leaving it above or below the view.
    QWidget* focused = m_form->focusWidget();
    if (focused && holder() && holder()->isAncestorOf(focused)) {
        const int top = focused->mapTo(holder(), QPoint(0, 0)).y();
        const int bottom = top + focused->height();
        const int viewHeight = m_scrollBox->viewport()->height();
        if (bottom > viewHeight)
            m_scrollBox->verticalScrollBar()->setValue(std::min(top, bottom - viewHeight));
    }
}

void KeyboardScroller::ExtendContentBounds(QRectF& contentBounds) const
{
    if (!FNeedOffset || FKBBounds.top() <= 0)
        return;
    // The client height plus the covered part: enough to scroll up by the keyboard's height.
    const double extended = 2.0 * m_form->height() - FKBBounds.top();
    if (extended > contentBounds.bottom())
        contentBounds.setBottom(extended);
}

QWidget* KeyboardScroller::holder() const
{
    QWidget* widget = m_scrollBox ? m_scrollBox->widget() : nullptr;
    return widget ? widget : m_content.data();
}

void KeyboardScroller::setAlignment(Alignment alignment)
{
    QWidget* content = holder();
    if (alignment == m_alignment || !content) {
        m_alignment = alignment;
        return;
    }
    QLayout* layout = content->layout();
    if (alignment == Alignment::Horizontal) {
        // Keep the height the content has now; the extension goes below it.
        m_ownHeight = content->height();
        if (layout)
            m_savedBottomMargin = layout->contentsMargins().bottom();
    } else {
        content->setMinimumHeight(m_savedMinimumHeight);
        if (layout) {
            QMargins margins = layout->contentsMargins();
            margins.setBottom(m_savedBottomMargin);
            layout->setContentsMargins(margins);
        }
    }
    m_alignment = alignment;
}

void KeyboardScroller::realign()
{
    QWidget* content = holder();
    if (!content || !m_scrollBox)
        return;
    if (m_alignment == Alignment::Horizontal) {
        QRectF bounds(0, 0, m_scrollBox->viewport()->width(), m_ownHeight);
        ExtendContentBounds(bounds);
        const int height = std::max(m_ownHeight, int(std::ceil(bounds.bottom())));
        // The extra height is empty space under the controls: a bottom margin keeps the layout
        // from stretching its controls into it, so they stay where they were measured.
        if (QLayout* layout = content->layout()) {
            QMargins margins = layout->contentsMargins();
            margins.setBottom(m_savedBottomMargin + height - m_ownHeight);
            layout->setContentsMargins(margins);
        }
        content->setMinimumHeight(height);
    } else {
        QRectF bounds(0, 0, m_scrollBox->viewport()->width(), m_scrollBox->viewport()->height());
        ExtendContentBounds(bounds);
        if (bounds.bottom() > m_scrollBox->viewport()->height())
            content->setMinimumHeight(int(std::ceil(bounds.bottom())));
    }
    // The scroll box resizes its content to fill its width and at least the minimum height.
    m_scrollBox->setWidgetResizable(true);
    if (QLayout* layout = content->layout())
        layout->activate();
}
