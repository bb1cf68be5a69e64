// The main window's keys. Each one presses its button or does what a click on its control does, so
// the checks and messages are the button's own.
#include "forms/main/tfrmpasswordmain.h"

#include "ui_tfrmpasswordmain.h"

#include "platform/keys.h"
#include "platform/messages.h"

#include <QKeyEvent>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>

#include <utility>
#include <vector>

namespace {

using ButtonKeys = std::vector<std::pair<QKeySequence, QAbstractButton*>>;

// The keys for the selected record, taken while a record list has the focus. Elsewhere they keep
// their usual meaning: in a text field Delete deletes a character, Ctrl+K the rest of the line.
class ListRecordKeys : public QObject
{
public:
    ListRecordKeys(QObject* parent, ButtonKeys keys) : QObject(parent), m_keys(std::move(keys)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(
            QKeyCombination(keyEvent->modifiers() & ~Qt::KeypadModifier, Qt::Key(keyEvent->key())));
        for (const auto& [key, button] : m_keys) {
            if (pressed != key)
                continue;
            event->accept();
            if (event->type() == QEvent::KeyPress)
                button->click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ButtonKeys m_keys;
};

} // namespace

void TFrmPasswordMain::setupKeys()
{
    const QKeySequence deleteKey(Qt::Key_Delete);
    const QKeySequence editKey(Qt::CTRL | Qt::Key_E);
    const QKeySequence renameKey(Qt::Key_F2);
    const QKeySequence copyKey(Qt::CTRL | Qt::Key_K);
    auto* recordKeys = new ListRecordKeys(
        this, {{deleteKey, ui->SBDelete}, {editKey, ui->SBEdit}, {renameKey, ui->SBEdit}, {copyKey, ui->SBCopy}});
    for (const KindList& list : m_kindLists)
        list.view->installEventFilter(recordKeys);
    addKeysToToolTip(ui->SBDelete, {deleteKey});
    addKeysToToolTip(ui->SBEdit, {editKey, renameKey});
    addKeysToToolTip(ui->SBCopy, {copyKey});

    pressOnKey(this, QKeySequence(Qt::CTRL | Qt::Key_N), ui->SBAdd);
    pressOnKey(this, QKeySequence(Qt::Key_F3), ui->BSearch);

    const QKeySequence findKey(Qt::CTRL | Qt::Key_F);
    connect(new QShortcut(findKey, this), &QShortcut::activated, this, [this] {
        // Nothing while the about box holds the search bar disabled.
        ui->EFilter->setFocus(Qt::ShortcutFocusReason);
        if (ui->EFilter->hasFocus())
            ui->EFilter->selectAll();
    });
    addKeysToToolTip(ui->EFilter, {findKey});

    // Ctrl+1 to Ctrl+N (one for each kind's tab, up to nine) choose a tab as a click on it does, and put the
    // focus in its list.
    for (int index = 0; index < ui->TabControl1->count() && index < 9; ++index) {
        const QKeySequence tabKey(Qt::CTRL | Qt::Key(Qt::Key_1 + index));
        connect(new QShortcut(tabKey, this), &QShortcut::activated, this, [this, index] {
            if (!ui->TabControl1->isEnabled())
                return;
            ui->TabControl1->setCurrentIndex(index);
            listOf(m_kindLists[std::size_t(index)].kind)->setFocus(Qt::ShortcutFocusReason);
        });
        ui->TabControl1->setTabToolTip(index, QStringLiteral("%1 (%2)").arg(ui->TabControl1->tabText(index),
                                                                            tabKey.toString(QKeySequence::NativeText)));
    }

    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this, &QWidget::close);

    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this,
            [this] { guarded([this] { closeOverlay(); }); });
    SpeedButton2->setToolTip(QStringLiteral("Close"));
    addKeysToToolTip(SpeedButton2, {QKeySequence(Qt::Key_Escape)});
}

bool TFrmPasswordMain::closeOverlay()
{
    if (m_menu->isVisible()) {
        m_menu->hide();
        return true;
    }
    if (DialogAbout->isVisible()) {
        SpeedButton2Click();
        return true;
    }
    return false;
}
