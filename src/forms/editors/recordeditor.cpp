/*
 * Keeps an editor's mode, record ID and vault pointer and brings its window up. open() stores the
 * mode before show(), because showEvent() then calls the derived form's FormShow(), which reads
 * it; showAfterLock() raises m_returning to skip that step.
 */
#include "forms/editors/recordeditor.h"

#include "common/apperror.h"
#include "platform/messages.h"
#include "platform/windowplacement.h"
#include "records/editrules.h"

#include <QShowEvent>

RecordEditor::RecordEditor(QWidget* parent) : QWidget(parent) {}

void RecordEditor::setVault(RecordStore* store, const QWidget* owner)
{
    m_store = store;
    m_owner = owner;
}

void RecordEditor::open(RecordKind kind, int action, qint64 id)
{
    m_kind = kind;
    m_action = action;
    m_recordId = id;
    setWindowModality(Qt::ApplicationModal);
    show();
    activateWindow();
}

void RecordEditor::followRecord(std::optional<qint64> id)
{
    if (id) {
        m_recordId = *id;
        return;
    }
    if (m_action == ActionEdit)
        m_action = ActionAdd;
    m_recordId = -1;
}

void RecordEditor::showAfterLock()
{
    m_returning = true;
    show();
    m_returning = false;
    raise();
    activateWindow();
}

void RecordEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored;
    // filling the form again then would discard what was typed.
    if (event->spontaneous() || m_returning)
        return;
    if (m_owner && m_owner->isVisible())
        CentreWindow(this, m_owner->frameGeometry());
    guarded([this] { FormShow(); });
}

RecordStore& RecordEditor::store() const
{
    if (!m_store)
        throw AppError(QStringLiteral("The editor is not connected to a vault."));
    return *m_store;
}
