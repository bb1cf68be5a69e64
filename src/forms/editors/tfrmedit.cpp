#include "forms/editors/tfrmedit.h"

#include "ui_tfrmedit.h"

#include "forms/editors/keyboardscroller.h"
#include "forms/main/tfrmpasswordmain.h"
#include "platform/imagelist.h"
#include "platform/messages.h"

#include <QCloseEvent>
#include <QLocale>
#include <QPointer>
#include <QRegularExpressionValidator>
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
    setWindowModality(Qt::ApplicationModal);
    connectGuarded(ui->SpeedButton1, &QToolButton::clicked, this, &TFrmEdit::SpeedButton1Click);
    FormCreate();
}

TFrmEdit::~TFrmEdit()
{
    delete ui;
}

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
    at(result, EditField::Notes) = ui->EdNotes->toPlainText();
    return result;
}

void TFrmEdit::setFilter(EditField field, const QString& allowed)
{
    QLineEdit* edit = lineEdit(field);
    if (allowed.isEmpty()) {
        edit->setValidator(nullptr);
        return;
    }
    QRegularExpressionValidator*& filter = m_filters[int(field)];
    if (!filter)
        filter = new QRegularExpressionValidator(edit);
    filter->setRegularExpression(
        QRegularExpression(QLatin1Char('[') + QRegularExpression::escape(allowed) + QStringLiteral("]*")));
    edit->setValidator(filter);
}

void TFrmEdit::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TFrmEdit::FormShow()
{
    // Every opening starts from cleared rows, whatever the previous kind left.
    for (EditField field : LineFields)
        lineEdit(field)->clear();
    ui->EdNotes->clear();
    for (QWidget* row : {static_cast<QWidget*>(ui->LConfirmPas), static_cast<QWidget*>(ui->EdConfirmPass),
                         static_cast<QWidget*>(ui->LNotes), static_cast<QWidget*>(ui->EdNotes)})
        row->setVisible(true);
    for (EditField field : {EditField::Email, EditField::Pass, EditField::ConfirmPass})
        setFilter(field, QString());
    ui->EdName->setFocus();

    const RecordKind kind = FrmPasswordMain->activeKind();
    const int whatAction = FrmPasswordMain->WhatAction;
    setWindowTitle(editCaption(kind, ActionAdd));
    const auto setup = editFieldSetup(kind, decimalPoint());
    QLabel* const labels[] = {ui->LName, ui->LURL, ui->LEmail, ui->LUser, ui->LPass, ui->LConfirmPas, ui->LNotes};
    for (int i = 0; i < EditFieldCount; ++i) {
        labels[i]->setText(setup[i].label);
        if (QLineEdit* edit = lineEdit(EditField(i))) {
            edit->setMaxLength(setup[i].maxLength > 0 ? setup[i].maxLength : 32767);
            setFilter(EditField(i), setup[i].allowed);
        }
    }
    if (kind == RecordKind::Bank)
        ui->EdPass->setText(QStringLiteral("0"));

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
    const qint64 id = FrmPasswordMain->selectedRecordId();
    if (id < 0)
        return false;
    const EditValues loaded = loadEditValues(FrmPasswordMain->Query, kind, id, decimalPoint());
    for (EditField field : LineFields) {
        QLineEdit* edit = lineEdit(field);
        const QString& text = at(loaded, field);
        // A stored value longer than the row's limit is shown whole: cutting it would lose data on save.
        if (text.size() > edit->maxLength())
            edit->setMaxLength(int(text.size()));
        edit->setText(text);
    }
    ui->EdNotes->setPlainText(at(loaded, EditField::Notes));
    return true;
}

void TFrmEdit::SpeedButton1Click()
{
    const RecordKind kind = FrmPasswordMain->activeKind();
    const int whatAction = FrmPasswordMain->WhatAction;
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
        const qint64 id = whatAction == ActionEdit ? FrmPasswordMain->selectedRecordId() : -1;
        storeEditValues(FrmPasswordMain->Query, kind, whatAction, id, typed, decimalPoint());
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
    const RecordKind kind = FrmPasswordMain->activeKind();
    if (kind != RecordKind::Computer)
        FrmPasswordMain->reloadList(kind);
}
