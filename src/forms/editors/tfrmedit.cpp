#include "forms/editors/tfrmedit.h"

#include "ui_tfrmedit.h"

#include "common/apperror.h"
#include "forms/editors/editorwidgets.h"
#include "forms/editors/keyboardscroller.h"
#include "forms/editors/linefilter.h"
#include "platform/imagelist.h"
#include "platform/messages.h"
#include "platform/windowplacement.h"
#include "records/editinghost.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"

#include <QCloseEvent>
#include <QLocale>
#include <QPointer>
#include <QShowEvent>

TFrmEdit* FrmEdit = nullptr;

namespace {

QString decimalPoint()
{
    return QLocale::system().decimalPoint();
}

constexpr EditField LineFields[] = {EditField::Name, EditField::URL,  EditField::Email,
                                    EditField::User, EditField::Pass, EditField::ConfirmPass};

} // namespace

TFrmEdit::TFrmEdit(QWidget* parent) : QWidget(parent), ui(new Ui::TFrmEdit)
{
    ui->setupUi(this);
    ui->SpeedButton1->setIcon(TImageList::instance().icon(QStringLiteral("save")));
    ui->Panel1->layout()->setAlignment(ui->SpeedButton1, Qt::AlignHCenter);
    ui->TcheckLayout->setRowStretch(6, 1);
    setFontPixelSize(ui->LabelTitle, 20);
    for (QLabel* label : ui->Tcheck->findChildren<QLabel*>())
        setFontPixelSize(label, 16);
    for (EditField field : LineFields)
        m_filters[int(field)] = new LineFilter(lineEdit(field));
    setWindowModality(Qt::ApplicationModal);
    connectGuarded(ui->SpeedButton1, &QToolButton::clicked, this, &TFrmEdit::SpeedButton1Click);
    FormCreate();
}

TFrmEdit::~TFrmEdit() = default;

void TFrmEdit::FormCreate()
{
    SetupDesktopForm(ui->StatusBar, true);
    m_scroller = new KeyboardScroller(this, ui->VertScrollBox1, ui->MainLayout1);
}

QLineEdit* TFrmEdit::lineEdit(EditField field) const
{
    switch (field) {
    case EditField::Name:
        return ui->EdName;
    case EditField::URL:
        return ui->EdURL;
    case EditField::Email:
        return ui->EdEmail;
    case EditField::User:
        return ui->EdUser;
    case EditField::Pass:
        return ui->EdPass;
    case EditField::ConfirmPass:
        return ui->EdConfirmPass;
    case EditField::Notes:
        break;
    }
    return nullptr;
}

QWidget* TFrmEdit::fieldWidget(EditField field) const
{
    if (field == EditField::Notes)
        return ui->EdNotes;
    return lineEdit(field);
}

EditValues TFrmEdit::values() const
{
    EditValues result;
    for (EditField field : LineFields)
        at(result, field) = lineEdit(field)->text();
    at(result, EditField::Notes) = memoText(ui->EdNotes);
    return result;
}

void TFrmEdit::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (m_host && !m_host->hostFrame().isEmpty())
        CentreWindow(this, m_host->hostFrame());
    guarded([this] { FormShow(); });
}

void TFrmEdit::FormShow()
{
    // Every opening starts from cleared rows, whatever the previous kind left.
    for (EditField field : LineFields) {
        m_filters[int(field)]->setRule(QString(), 0);
        lineEdit(field)->clear();
    }
    setMemoText(ui->EdNotes, QString());
    for (QWidget* row : {static_cast<QWidget*>(ui->LConfirmPas), static_cast<QWidget*>(ui->EdConfirmPass),
                         static_cast<QWidget*>(ui->LNotes), static_cast<QWidget*>(ui->EdNotes)})
        row->setVisible(true);
    ui->EdName->setFocus();

    const RecordKind kind = host().editedKind();
    const int whatAction = host().editAction();
    setWindowTitle(editCaption(kind, ActionAdd));
    const auto setup = editFieldSetup(kind, decimalPoint());
    QLabel* const labels[] = {ui->LName, ui->LURL, ui->LEmail, ui->LUser, ui->LPass, ui->LConfirmPas, ui->LNotes};
    for (int i = 0; i < EditFieldCount; ++i) {
        labels[i]->setText(setup[i].label);
        if (LineFilter* filter = m_filters[i])
            filter->setRule(setup[i].allowed, setup[i].maxLength);
    }
    // An amount starts at nought.
    const std::vector<EditorRow>& rows = recordKindInfo(kind).editorRows;
    for (int i = 0; i < EditFieldCount && i < int(rows.size()); ++i) {
        if (rows[std::size_t(i)].value == EditorValue::Amount)
            lineEdit(EditField(i))->setText(QStringLiteral("0"));
    }

    if (whatAction == ActionEdit || whatAction == ActionCopy) {
        setWindowTitle(editCaption(kind, whatAction));
        if (!loadSelectedRecord(kind)) {
            // Nothing to load: say so and leave, instead of saving over a record nobody chose.
            showMessage(whatAction == ActionEdit ? QStringLiteral("Select item to edit!")
                                                 : QStringLiteral("Select item to copy!"),
                        MessageKind::Warning);
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
    }
}

bool TFrmEdit::loadSelectedRecord(RecordKind kind)
{
    const qint64 id = host().editedRecordId();
    if (id < 0)
        return false;
    const EditValues loaded = host().recordStore().loadEditValues(kind, id, decimalPoint());
    // Stored values are shown whole, even one longer than its row's limit or holding characters
    // outside its filter: cutting them would lose data on save. What the user adds is filtered.
    for (EditField field : LineFields)
        m_filters[int(field)]->load(at(loaded, field));
    setMemoText(ui->EdNotes, at(loaded, EditField::Notes));
    return true;
}

void TFrmEdit::SpeedButton1Click()
{
    const RecordKind kind = host().editedKind();
    const int whatAction = host().editAction();
    const EditValues typed = values();
    if (const auto failure = checkEditValues(kind, typed)) {
        QPointer<QWidget> focus = fieldWidget(failure->focus);
        showMessage(failure->message, MessageKind::Error, MessageButtons::Ok, [focus](QMessageBox::StandardButton) {
            if (focus)
                focus->setFocus();
        });
        return;
    }
    try {
        const qint64 id = whatAction == ActionEdit ? host().editedRecordId() : -1;
        host().recordStore().storeEditValues(kind, whatAction, id, typed, decimalPoint());
    } catch (const std::exception& e) {
        // The editor stays open with everything typed, so the user can correct it and save again.
        showMessage(saveFailureMessage(QString::fromUtf8(e.what())), MessageKind::Error);
        return;
    }
    close();
}

void TFrmEdit::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    guarded([this] { FormClose(); });
}

void TFrmEdit::FormClose()
{
    if (m_host)
        m_host->recordsChanged(m_host->editedKind());
}

void TFrmEdit::setHost(EditingHost* host)
{
    m_host = host;
}

EditingHost& TFrmEdit::host() const
{
    if (!m_host)
        throw AppError(QStringLiteral("The editor is not connected to a vault."));
    return *m_host;
}
