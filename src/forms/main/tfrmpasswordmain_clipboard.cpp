// Copying a record's values from the lists, the clipboard that clears itself, and what the main
// window forgets when the vault locks.
#include "forms/main/tfrmpasswordmain.h"

#include "forms/main/tfrmpasswordhealth.h"

#include "ui_tfrmpasswordmain.h"

#include "common/apperror.h"
#include "common/settings.h"
#include "platform/messages.h"
#include "platform/recordlistmodel.h"
#include "platform/systemclipboard.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace {

// The key that copies, or nullopt for any other key.
std::optional<CopyKey> copyKeyOf(const QKeyEvent* event)
{
    // Asked first, because the platform may bind more than Ctrl+C to copying.
    if (event->matches(QKeySequence::Copy))
        return CopyKey::Main;
    // The keypad flag is ignored, but the rest must be Ctrl alone: Ctrl+Shift+B is no copy key.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        if (event->key() == Qt::Key_B)
            return CopyKey::User;
        if (event->key() == Qt::Key_U)
            return CopyKey::Address;
    }
    return std::nullopt;
}

// Shown in the menu only; key presses are matched by isOneTimeCodeKey, so the two must change
// together.
const QKeySequence OneTimeCodeKey(Qt::CTRL | Qt::Key_T);

bool isOneTimeCodeKey(const QKeyEvent* event)
{
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && event->key() == Qt::Key_T;
}

// The Menu key, and Shift+F10 where a keyboard has none.
bool isMenuKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
           (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

// The key shown beside a menu entry, which must agree with copyKeyOf. CopyKey::None gives an empty
// sequence, and the entry then shows no key.
QKeySequence sequenceOf(CopyKey key)
{
    switch (key) {
    case CopyKey::Main:
        return QKeySequence(Qt::CTRL | Qt::Key_C);
    case CopyKey::User:
        return QKeySequence(Qt::CTRL | Qt::Key_B);
    case CopyKey::Address:
        return QKeySequence(Qt::CTRL | Qt::Key_U);
    case CopyKey::None:
        break;
    }
    return {};
}

// The copy keys while a record list has the focus; everywhere else they keep their usual meaning.
class ListCopyKeys : public QObject
{
public:
    // Owned by the main window, so m_main stays valid as long as the filter exists.
    explicit ListCopyKeys(TFrmPasswordMain* main) : QObject(main), m_main(main) {}

protected:
    // Qt sends a ShortcutOverride before the KeyPress. Accepting the first claims the key for the
    // list, so no shortcut fires and the KeyPress follows; acting only on the second makes one
    // press copy once. Returning true keeps the list from handling the key itself.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (isMenuKey(keyEvent)) {
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                auto* list = qobject_cast<QListView*>(watched);
                guarded([this, list] { m_main->showCopyMenuAtSelection(list); });
            }
            return true;
        }
        if (isOneTimeCodeKey(keyEvent)) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                guarded([this] { m_main->copyOneTimeCodeOfSelected(); });
            return true;
        }
        const std::optional<CopyKey> key = copyKeyOf(keyEvent);
        if (!key)
            return QObject::eventFilter(watched, event);
        // The list copies, not a shortcut elsewhere and not the list's own copy of the item's text.
        event->accept();
        if (event->type() == QEvent::KeyPress)
            guarded([this, key] { m_main->copyFromSelected(*key); });
        return true;
    }

private:
    TFrmPasswordMain* m_main;
};

} // namespace

// Needs m_kindLists filled, since the key filter and the context menu are attached to each list
// here.
void TFrmPasswordMain::setupCopyCommands()
{
    int seconds = 10;
    try {
        seconds = Settings::load().clipboardSeconds();
    } catch (const AppError&) {
        // An unreadable settings file stops start-up: no vault is opened, nothing can be copied.
    }
    // The port comes first because the SecretClipboard is built on it.
    m_clipboardPort = std::make_unique<SystemClipboard>();
    m_secretClipboard = std::make_unique<SecretClipboard>(*m_clipboardPort, seconds);
    // Every time given to the SecretClipboard, and the clear time it gives back, is counted in ms
    // from this start. Restarting the clock would shift a clearing that is still due.
    m_clock.start();
    m_clipboardTimer = new QTimer(this);
    m_clipboardTimer->setObjectName(QStringLiteral("ClipboardClearTimer"));
    m_clipboardTimer->setSingleShot(true);
    // A coarse timer may be off by 5 %, which is half a second on a 10 s delay.
    m_clipboardTimer->setTimerType(Qt::PreciseTimer);
    connectGuarded(m_clipboardTimer, &QTimer::timeout, this, &TFrmPasswordMain::clipboardTimeout);
    connectGuarded(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TFrmPasswordMain::clipboardChanged);

    auto* keys = new ListCopyKeys(this);
    for (const KindList& kindList : m_kindLists) {
        QListView* list = kindList.view;
        list->installEventFilter(keys);
        // Right-click and the Menu key.
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint& position) { guarded([&] { showCopyMenu(list, position); }); });
    }
}

// The menu belongs to parent; the caller decides when it is shown and deleted. Its entries act on
// the record selected when they are triggered, not when the menu was built.
QMenu* TFrmPasswordMain::buildCopyMenu(RecordKind kind, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("CopyMenu"));
    menu->setAccessibleName(QStringLiteral("Copy"));
    // 0 means the clipboard is not cleared, and the tips then name no delay.
    const int seconds = m_secretClipboard->clearSeconds();
    for (const CopyableColumn& column : recordKindInfo(kind).copyColumns) {
        // The text is what a screen reader says; the key shows beside it.
        QAction* action = menu->addAction(QStringLiteral("Copy ") + column.what);
        action->setObjectName(QStringLiteral("Copy") + column.column);
        action->setShortcut(sequenceOf(column.key));
        // Limits the key to the menu itself, so it does not compete with ListCopyKeys, which
        // handles the key in the lists.
        action->setShortcutContext(Qt::WidgetShortcut);
        // Some platforms hide shortcuts in context menus unless told otherwise.
        action->setShortcutVisibleInContextMenu(true);
        const QString tip = seconds > 0 ? QStringLiteral("Copies the %1; the clipboard clears after %2 s.")
                                              .arg(column.what.toLower())
                                              .arg(seconds)
                                        : QStringLiteral("Copies the %1.").arg(column.what.toLower());
        action->setToolTip(tip);
        action->setStatusTip(tip);
        // The entry fires long after this loop has ended, so it keeps its own copy of the column.
        const CopyableColumn copied = column;
        connect(action, &QAction::triggered, this, [this, copied] { guarded([&] { copyColumnOfSelected(copied); }); });
    }
    if (recordKindInfo(kind).oneTimeCodes) {
        QAction* action = menu->addAction(QStringLiteral("Copy One-time Code"));
        action->setObjectName(QStringLiteral("CopyOneTimeCode"));
        action->setShortcut(OneTimeCodeKey);
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setShortcutVisibleInContextMenu(true);
        const QString tip = seconds > 0 ? QStringLiteral("Copies the current one-time code; the clipboard clears "
                                                         "after %1 s.")
                                              .arg(seconds)
                                        : QStringLiteral("Copies the current one-time code.");
        action->setToolTip(tip);
        action->setStatusTip(tip);
        connect(action, &QAction::triggered, this, [this] { guarded([this] { copyOneTimeCodeOfSelected(); }); });
    }
    return menu;
}

void TFrmPasswordMain::showCopyMenu(QListView* list, const QPoint& position)
{
    QMenu* menu = buildCopyMenu(activeKind(), list);
    // popup returns at once, so the menu cannot be a local object; it deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(list->viewport()->mapToGlobal(position));
}

void TFrmPasswordMain::showCopyMenuAtSelection(QListView* list)
{
    // From the keyboard the menu opens at the selected row, or at the list's top corner.
    const QModelIndex current = list->currentIndex();
    // A current row need not be selected, so both are checked. The point is in viewport
    // coordinates, as showCopyMenu expects.
    const QPoint at = current.isValid() && list->selectionModel()->isSelected(current)
                          ? list->visualRect(current).center()
                          : QPoint(8, 8);
    showCopyMenu(list, at);
}

void TFrmPasswordMain::copyFromSelected(CopyKey key)
{
    const CopyableColumn* column = copyColumnFor(activeKind(), key);
    if (!column)
        return; // this kind has no value on that key
    copyColumnOfSelected(*column);
}

// Both the keys and the menu end here. The value is read from the record store rather than taken
// from the list's row.
void TFrmPasswordMain::copyColumnOfSelected(const CopyableColumn& column)
{
    const qint64 id = selectedRecordId();
    if (id < 0) {
        showMessage(QStringLiteral("Select item to copy!"), MessageKind::Warning);
        return;
    }
    const QString value = Records.columnText(activeKind(), id, column.column);
    // Marks the notice as the clipboard's, so clipboardChanged may remove it later.
    m_noticeIsClipboards = true;
    // An empty value leaves the clipboard alone: a secret copied earlier stays there and its timer
    // keeps running.
    if (value.isEmpty()) {
        ui->LabelTitle->setText(QStringLiteral("The %1 is empty: nothing copied.").arg(column.what));
        return;
    }
    m_secretClipboard->copy(value, m_clock.elapsed());
    const int seconds = m_secretClipboard->clearSeconds();
    ui->LabelTitle->setText(
        seconds > 0 ? QStringLiteral("%1 copied; the clipboard clears in %2 s.").arg(column.what).arg(seconds)
                    : QStringLiteral("%1 copied.").arg(column.what));
    // Restarts the timer, so a second copy replaces the first one's deadline.
    scheduleClipboardClear();
}

void TFrmPasswordMain::scheduleClipboardClear()
{
    // With a clear time of 14000 and the clock at 4200, the timer runs for 9800 ms. A time already
    // past gives 0 instead of a negative interval and fires as soon as the event loop runs.
    if (const std::optional<qint64> at = m_secretClipboard->clearAtMs())
        m_clipboardTimer->start(int(std::max<qint64>(0, *at - m_clock.elapsed())));
    else
        m_clipboardTimer->stop();
}

void TFrmPasswordMain::clipboardTimeout()
{
    // When tick reports nothing cleared, the timer is set again for the time that remains, or
    // stopped if no clearing is due.
    if (m_secretClipboard->tick(m_clock.elapsed())) {
        m_noticeIsClipboards = true;
        ui->LabelTitle->setText(QStringLiteral("Clipboard cleared."));
        return;
    }
    scheduleClipboardClear();
}

// Runs for our own copies too; the holdsOurs test is what tells them from somebody else's.
void TFrmPasswordMain::clipboardChanged()
{
    // Something else was copied: ours is gone, and so is what the notice says about it.
    if (m_secretClipboard->clearAtMs() && !m_secretClipboard->holdsOurs()) {
        m_secretClipboard->tick(m_clock.elapsed());
        m_clipboardTimer->stop();
        // The label also carries other notices, which must stay.
        if (m_noticeIsClipboards)
            ui->LabelTitle->clear();
    }
}

// The timer stops whatever the answer, so no timed clearing follows.
bool TFrmPasswordMain::clearClipboardIfOurs()
{
    m_clipboardTimer->stop();
    return m_secretClipboard->clearIfOurs();
}

void TFrmPasswordMain::lockAway()
{
    clearClipboardIfOurs();
    // Empty is what they hold until the next login shows the window.
    for (KindList& list : m_kindLists) {
        list.model->clear();
        // Marking the empty list as filled keeps listOf from reading the vault again while it is
        // locked. Showing the window reloads the active list through FormShow.
        list.filled = true;
    }
    ui->EFilter->setText(QString());
    ui->LabelTitle->clear();
    m_noticeIsClipboards = false;
    m_menu->hide();
    DialogAbout->hide();
    // Null until the menu has opened that window once.
    if (m_health)
        m_health->forget();
    // Hidden, not closed, because closeEvent quits the application.
    hide();
}
