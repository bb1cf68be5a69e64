#include "forms/editors/recordeditor.h"

#include "common/apperror.h"
#include "forms/editors/tfrmrecordhistory.h"
#include "platform/messages.h"
#include "platform/windowplacement.h"
#include "records/editrules.h"

#include <QBoxLayout>
#include <QPointer>
#include <QPushButton>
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
    if (event->spontaneous() || m_returning)
        return;
    if (m_owner && m_owner->isVisible())
        CentreWindow(this, m_owner->frameGeometry());
    if (m_historyButton)
        m_historyButton->setVisible(m_action == ActionEdit && m_recordId >= 0);
    guarded([this] { FormShow(); });
}

RecordStore& RecordEditor::store() const
{
    if (!m_store)
        throw AppError(QStringLiteral("The editor is not connected to a vault."));
    return *m_store;
}

void RecordEditor::addHistoryButton(QBoxLayout* row, int index, QWidget* before)
{
    m_historyButton = new QPushButton(QStringLiteral("History\u2026"), this);
    m_historyButton->setObjectName(QStringLiteral("HistoryButton"));
    m_historyButton->setAccessibleName(QStringLiteral("History"));
    m_historyButton->setToolTip(QStringLiteral("Earlier versions of this record"));
    m_historyButton->setAutoDefault(false);
    m_historyButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_historyButton->setVisible(false);
    row->insertWidget(index, m_historyButton, 0, Qt::AlignVCenter);
    if (before)
        setTabOrder(before, m_historyButton);
    connectGuarded(m_historyButton, &QPushButton::clicked, this, &RecordEditor::openHistory);
}

void RecordEditor::openHistory()
{
    if (m_action != ActionEdit || m_recordId < 0)
        return;
    const RecordKind kind = m_kind;
    const qint64 id = m_recordId;
    QPointer<RecordEditor> self(this);
    openRecordHistory(
        store(), kind, id,
        [self, kind, id] {
            if (!self)
                return;
            self->showStoredRecord();
            emit self->recordSaved(kind, id);
        },
        this);
}
