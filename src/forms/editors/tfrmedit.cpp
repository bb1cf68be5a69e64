/*
 * Runs one form for records of several kinds: the kind's editorRows decide which of the fixed
 * fields show, with their labels, limits and hints. The constructor adds a filter and help widgets
 * for each single-line field and a one-time code row to the designed grid. On opening, FormShow()
 * clears the fields, applies the kind's rules and then loads the record for an edit or a copy; the
 * rules come first, since loading may raise a limit. Saving gathers the rows into a Record, checks
 * them, converts the numbers, stores the result, reports it and closes.
 */
#include "forms/editors/tfrmedit.h"

#include "ui_tfrmedit.h"

#include "common/apperror.h"
#include "forms/editors/editorwidgets.h"
#include "forms/editors/keyboardscroller.h"
#include "forms/editors/linefilter.h"
#include "forms/editors/onetimecoderow.h"
#include "forms/editors/tfrmpasswordgenerator.h"
#include "forms/editors/typinghelp.h"
#include "hints/cardhints.h"
#include "hints/ibanhints.h"
#include "platform/imagelist.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/windowplacement.h"
#include "records/onetimecodestore.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QLocale>
#include <QPointer>
#include <QShowEvent>
#include <QToolButton>

namespace {

QString decimalPoint()
{
    return QLocale::system().decimalPoint();
}

// The fields that have a line edit, and so a filter and row help. Notes is left out because
// lineEdit() gives null for it, so loops over this list may use the result unchecked.
constexpr EditField LineFields[] = {EditField::Name, EditField::UrlCardTypeOrIban, EditField::Email, EditField::User,
                                    EditField::Pass, EditField::ConfirmPass};

} // namespace

TFrmEdit::TFrmEdit(QWidget* parent) : RecordEditor(parent), ui(new Ui::TFrmEdit)
{
    ui->setupUi(this);
    ui->SpeedButton1->setIcon(TImageList::instance().icon(QStringLiteral("save")));
    ui->Panel1->layout()->setAlignment(ui->SpeedButton1, Qt::AlignHCenter);
    // Comes before the font loop so that the labels of the code row are among those it finds; the
    // widgets made by addRowHelp() come later and are not touched by it.
    addOneTimeCodeRow();
    setFontPixelSize(ui->LabelTitle, 20);
    for (QLabel* label : ui->Tcheck->findChildren<QLabel*>())
        setFontPixelSize(label, 16);
    for (EditField field : LineFields) {
        m_filters[int(field)] = new LineFilter(lineEdit(field));
        addRowHelp(field);
    }
    addHistoryButton(ui->Panel1Layout, 1, ui->SpeedButton1);
    setWindowModality(Qt::ApplicationModal);
    connectGuarded(ui->SpeedButton1, &QToolButton::clicked, this, &TFrmEdit::SpeedButton1Click);
    pressOnKey(this, SaveKey, ui->SpeedButton1);
    closeOnEscape(this);
    FormCreate();
}

TFrmEdit::~TFrmEdit() = default;

void TFrmEdit::FormCreate()
{
    SetupDesktopForm(ui->StatusBar, true);
    m_scroller = new KeyboardScroller(this, ui->VertScrollBox1, ui->MainLayout1);
}

// Gives null for Notes, which is a memo; a caller that may pass Notes has to test the result or
// use fieldWidget().
QLineEdit* TFrmEdit::lineEdit(EditField field) const
{
    switch (field) {
    case EditField::Name:
        return ui->EdName;
    case EditField::UrlCardTypeOrIban:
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

QToolButton* TFrmEdit::generatorButton(EditField field) const
{
    return m_help[int(field)].generate;
}

StrengthMeter* TFrmEdit::strengthMeter(EditField field) const
{
    return m_help[int(field)].meter;
}

HintLabel* TFrmEdit::hintLabel(EditField field) const
{
    return m_help[int(field)].label;
}

void TFrmEdit::addRowHelp(EditField field)
{
    // The field moves into a row of its own with the generator's button beside it; the meter and
    // the hint go on the grid row under it. All stay hidden until a kind asks for them.
    QLineEdit* edit = lineEdit(field);
    QGridLayout* grid = ui->TcheckLayout;
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    // The cell is read before the edit is taken out, since indexOf() no longer finds it
    // afterwards. The new line goes into the same cell.
    grid->getItemPosition(grid->indexOf(edit), &row, &column, &rowSpan, &columnSpan);
    grid->removeWidget(edit);
    RowHelp& help = m_help[int(field)];
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    line->addWidget(edit, 1);
    help.generate = new QToolButton(ui->Tcheck);
    help.generate->setObjectName(edit->objectName() + QStringLiteral("Generate"));
    setUpGeneratorButton(help.generate);
    help.generate->setVisible(false);
    line->addWidget(help.generate);
    grid->addLayout(line, row, column);

    auto* under = new QVBoxLayout;
    under->setContentsMargins(0, 0, 0, 0);
    under->setSpacing(2);
    help.meter = new StrengthMeter(ui->Tcheck);
    help.meter->setObjectName(edit->objectName() + QStringLiteral("Strength"));
    help.label = new HintLabel(ui->Tcheck);
    help.label->setObjectName(edit->objectName() + QStringLiteral("Hint"));
    help.label->setField(edit);
    under->addWidget(help.meter);
    under->addWidget(help.label);
    // Each single-line field thus takes a pair of grid rows, its own and the next one for its
    // help. addOneTimeCodeRow() counts on this spacing.
    grid->addLayout(under, row + 1, column);

    connect(edit, &QLineEdit::textChanged, this, [this, field] { guarded([&] { updateRowHelp(field); }); });
    connect(help.generate, &QToolButton::clicked, this, [this, field] { guarded([&] { openGenerator(field); }); });
}

void TFrmEdit::addOneTimeCodeRow()
{
    // Its grid row goes between the confirmation's help and the notes, which move down one pair of rows.
    QGridLayout* grid = ui->TcheckLayout;
    // Twice the field's number, as each field before Notes takes two grid rows. Notes is number 6,
    // its place in the label list of FormShow(), so the code row is 12 and the notes go to 14.
    const int codeRow = 2 * int(EditField::Notes);
    grid->removeWidget(ui->LNotes);
    grid->removeWidget(ui->EdNotes);
    grid->addWidget(ui->LNotes, codeRow + 2, 0);
    grid->addWidget(ui->EdNotes, codeRow + 2, 1);
    grid->setRowStretch(codeRow + 2, 1);
    m_codeLabel = new QLabel(QStringLiteral("One-time code:"), ui->Tcheck);
    m_codeLabel->setObjectName(QStringLiteral("LOneTimeCode"));
    m_codeLabel->setMinimumWidth(ui->LNotes->minimumWidth());
    m_codeRow = new OneTimeCodeRow(ui->Tcheck);
    m_codeRow->setObjectName(QStringLiteral("OneTimeCodeRow"));
    m_codeLabel->setBuddy(m_codeRow->keyEdit());
    grid->addWidget(m_codeLabel, codeRow, 0, Qt::AlignTop);
    grid->addWidget(m_codeRow, codeRow, 1);
    // Widgets made in code would otherwise come after the designed ones in the tab order; the
    // chain keeps Tab going down the form as it is seen.
    setTabOrder(ui->EdConfirmPass, m_codeRow->keyEdit());
    setTabOrder(m_codeRow->keyEdit(), m_codeRow->qrButton());
    setTabOrder(m_codeRow->qrButton(), ui->EdNotes);
}

void TFrmEdit::setUpRowHelp(RecordKind kind)
{
    const std::vector<EditorRow>& rows = recordKindInfo(kind).editorRows;
    for (EditField field : LineFields) {
        RowHelp& help = m_help[int(field)];
        // Negative for a field the kind does not use, which then gets no hint, no generator button
        // and no name from a row.
        const int index = editRowOfField(kind, field);
        help.hint = index >= 0 ? rows[std::size_t(index)].hint : EditorHint::None;
        help.generate->setVisible(help.hint == EditorHint::Password);
        QString name = index >= 0 ? rows[std::size_t(index)].label : QString();
        name.remove(QLatin1Char(':'));
        help.label->setAccessibleName(name.trimmed() + QStringLiteral(" hint"));
    }
    // A second pass, because the card number and card type rows look each other up by hint: within
    // the first loop they could still meet a hint left by the previous kind.
    for (EditField field : LineFields)
        updateRowHelp(field);
}

void TFrmEdit::updateRowHelp(EditField field)
{
    RowHelp& help = m_help[int(field)];
    const QString text = lineEdit(field)->text();
    switch (help.hint) {
    case EditorHint::Password:
        help.meter->setPassword(text);
        help.label->setHint(QString());
        return;
    case EditorHint::CardNumber: {
        QString cardType;
        // The card type row is found by its hint, not by a fixed field. If the kind has none,
        // cardType stays empty.
        for (EditField other : LineFields)
            if (m_help[int(other)].hint == EditorHint::CardType)
                cardType = lineEdit(other)->text();
        help.meter->clear();
        help.label->setHint(hints::cardNumberHint(text, cardType));
        return;
    }
    case EditorHint::CardValidity:
        help.meter->clear();
        help.label->setHint(hints::cardValidityHint(text, QDate::currentDate()));
        return;
    case EditorHint::Iban:
        help.meter->clear();
        help.label->setHint(hints::ibanHint(text));
        return;
    case EditorHint::CardType:
        // The card number's hint names the brand only when this text does not.
        for (EditField other : LineFields)
            if (m_help[int(other)].hint == EditorHint::CardNumber)
                updateRowHelp(other);
        // The type row shows no help of its own and falls to the clearing below. The nested call
        // cannot come back here, since the card number's branch only reads the type's text.
        break;
    case EditorHint::None:
        break;
    }
    help.meter->clear();
    help.label->setHint(QString());
}

void TFrmEdit::openGenerator(EditField field)
{
    const std::vector<EditorRow>& rows = recordKindInfo(m_kind).editorRows;
    const int index = editRowOfField(m_kind, field);
    const int maximumLength = index >= 0 ? rows[std::size_t(index)].maxLength : 0;
    // "Use" fills the password and the confirmation row after it.
    QLineEdit* confirmation = nullptr;
    // Only the row directly after the password counts as its confirmation. If the password row is
    // the last or another value follows, the pointer stays null and the password alone is filled.
    if (index >= 0 && std::size_t(index) + 1 < rows.size() &&
        rows[std::size_t(index) + 1].value == EditorValue::Confirmation)
        confirmation = lineEdit(editFieldOfRow(m_kind, index + 1));
    // Guarded pointers, so that the callback skips an edit that was destroyed before the user
    // chose a password.
    QPointer<QLineEdit> password = lineEdit(field);
    QPointer<QLineEdit> confirm = confirmation;
    TFrmPasswordGenerator::open(this, maximumLength, [password, confirm](const QString& chosen) {
        if (password)
            password->setText(chosen);
        if (confirm)
            confirm->setText(chosen);
    });
}

QString TFrmEdit::rowText(EditField field) const
{
    return field == EditField::Notes ? memoText(ui->EdNotes) : lineEdit(field)->text();
}

// The record as typed: each of the kind's columns holds its row's text; the confirmation row's goes apart.
Record TFrmEdit::typedRecord(RecordKind kind, QString* confirmation) const
{
    const RecordKindInfo& info = recordKindInfo(kind);
    Record record;
    record.kind = info.word;
    for (int i = 0; i < RowCount && i < int(info.editorRows.size()); ++i) {
        const EditorRow& row = info.editorRows[std::size_t(i)];
        // The confirmation has no column to be stored in; the caller compares it and drops it. For
        // a kind without such a row, *confirmation is left as the caller set it.
        if (row.value == EditorValue::Confirmation)
            *confirmation = rowText(editFieldOfRow(kind, i));
        else
            record.values.insert(row.column, rowText(editFieldOfRow(kind, i)));
    }
    return record;
}

void TFrmEdit::FormShow()
{
    // Every opening starts from cleared rows, whatever the previous kind left.
    for (EditField field : LineFields) {
        // Setting the rule also drops a limit that an earlier load() raised for a long value.
        m_filters[int(field)]->setRule(QString(), 0);
        lineEdit(field)->clear();
    }
    setMemoText(ui->EdNotes, QString());
    m_codeRow->setKeyText(QString());
    ui->EdName->setFocus();

    const RecordKind kind = m_kind;
    const int whatAction = m_action;
    setWindowTitle(editCaption(kind, ActionAdd));
    const auto setup = editFieldSetup(kind, decimalPoint());
    // The kind's own rows, and no others: a field the kind does not use is not on the form.
    QLabel* const labels[] = {ui->LName, ui->LURL, ui->LEmail, ui->LUser, ui->LPass, ui->LConfirmPas, ui->LNotes};
    // Walks the form's fields rather than the kind's rows, so that a field without a row is
    // reached too: its index is negative, it gets an empty setup and is hidden with its label.
    for (int i = 0; i < RowCount; ++i) {
        const int index = editRowOfField(kind, EditField(i));
        const EditFieldSetup row = index >= 0 ? setup[std::size_t(index)] : EditFieldSetup{{}, 0, {}};
        labels[i]->setText(row.label);
        labels[i]->setVisible(index >= 0);
        fieldWidget(EditField(i))->setVisible(index >= 0);
        // Notes has no line filter, so its slot is passed over.
        if (LineFilter* filter = m_filters[i])
            filter->setRule(row.allowed, row.maxLength);
    }
    // Runs before any value is put in, so that the textChanged signals of the values below meet
    // this kind's hints and not the previous kind's.
    setUpRowHelp(kind);
    const bool carriesCode = recordKindInfo(kind).oneTimeCodes;
    m_codeLabel->setVisible(carriesCode);
    m_codeRow->setVisible(carriesCode);
    // An amount starts at nought.
    const std::vector<EditorRow>& rows = recordKindInfo(kind).editorRows;
    for (int i = 0; i < RowCount && i < int(rows.size()); ++i) {
        // lineEdit() is null when the row lies in the notes, hence the test on the pointer.
        if (QLineEdit* edit = lineEdit(editFieldOfRow(kind, i));
            edit && rows[std::size_t(i)].value == EditorValue::Number)
            edit->setText(QStringLiteral("0"));
    }

    if (whatAction == ActionEdit || whatAction == ActionCopy) {
        setWindowTitle(editCaption(kind, whatAction));
        if (!loadSelectedRecord(kind)) {
            // Nothing to load: say so and leave, instead of saving over a record nobody chose.
            showMessage(whatAction == ActionEdit ? QStringLiteral("Select item to edit!")
                                                 : QStringLiteral("Select item to copy!"),
                        MessageKind::Warning);
            // This runs inside showEvent(), so the close is queued and takes place once the window
            // has finished showing.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
    }
}

// Puts the stored record into the rows and returns false, with the form untouched, when no record
// was chosen. Errors from the store are not caught here but go on to the caller.
bool TFrmEdit::loadSelectedRecord(RecordKind kind)
{
    if (m_recordId < 0)
        return false;
    const Record loaded = store().load(kind, m_recordId);
    const std::vector<EditorRow>& rows = recordKindInfo(kind).editorRows;
    // Stored values are shown whole, even one longer than its row's limit or holding characters
    // outside its filter: cutting them would lose data on save. What the user adds is filtered.
    QString previous;
    // previous holds the text of the row just handled, so a confirmation row has to follow
    // directly on the row it confirms. A password loaded as "abc" puts "abc" in both, and an edit
    // that leaves them alone does not fail for a mismatch.
    for (int i = 0; i < RowCount && i < int(rows.size()); ++i) {
        const EditorRow& row = rows[std::size_t(i)];
        // The confirmation starts equal to the row it confirms.
        const QString text = row.value == EditorValue::Confirmation
                                 ? previous
                                 : editorText(row, loaded.values.value(row.column), decimalPoint());
        const EditField field = editFieldOfRow(kind, i);
        if (field == EditField::Notes)
            setMemoText(ui->EdNotes, text);
        else
            m_filters[int(field)]->load(text);
        previous = text;
    }
    if (recordKindInfo(kind).oneTimeCodes)
        m_codeRow->setKeyText(loaded.oneTimeCode);
    return true;
}

// Replaces whatever is typed with the stored values, without resetting rules, labels or visible
// rows. With no record chosen it changes nothing.
void TFrmEdit::showStoredRecord()
{
    loadSelectedRecord(m_kind);
}

void TFrmEdit::SpeedButton1Click()
{
    // This check may call followRecord(), which changes the record's ID and can turn an edit into
    // an add, so m_action and m_recordId are read only after it.
    beforeSave();
    const RecordKind kind = m_kind;
    const int whatAction = m_action;
    QString confirmation;
    Record typed = typedRecord(kind, &confirmation);
    if (const auto failure = checkEditValues(kind, typed, confirmation)) {
        // The focus moves only when the message is answered, by which time the field may be gone;
        // the guarded pointer covers that.
        QPointer<QWidget> focus = fieldWidget(failure->focus);
        showMessage(failure->message, MessageKind::Error, MessageButtons::Ok, [focus](QMessageBox::StandardButton) {
            if (focus)
                focus->setFocus();
        });
        return;
    }
    // The check above sees numbers as they were typed; they are converted only once it has passed.
    readTypedNumbers(kind, typed, decimalPoint());
    qint64 saved = -1;
    try {
        // An add or a copy passes -1, so the ID of the copied record never reaches the store as
        // the target.
        const qint64 id = whatAction == ActionEdit ? m_recordId : -1;
        if (recordKindInfo(kind).oneTimeCodes) {
            // The account and its one-time code are saved together. A code row that holds no key leaves
            // the vault's key as it is.
            if (const std::optional<QString> uri = m_codeRow->uriToStore(rowText(EditField::Name)))
                typed.oneTimeCode = *uri;
            else if (whatAction == ActionEdit)
                typed.oneTimeCode = OneTimeCodeStore(store().query()).uri(id);
        }
        saved = store().store(whatAction, id, typed);
    } catch (const std::exception& e) {
        // The editor stays open with everything typed, so the user can correct it and save again.
        showMessage(saveFailureMessage(QString::fromUtf8(e.what())), MessageKind::Error);
        return;
    }
    // Reported before close(), so that listeners hear recordSaved ahead of closed.
    if (addsRecord(whatAction) || whatAction == ActionEdit)
        emit recordSaved(kind, saved);
    close();
}

// Saving, a failed load and the user's own closing all end here, so closed is reported on each of
// these ways out.
void TFrmEdit::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    guarded([this] { FormClose(); });
}

void TFrmEdit::FormClose()
{
    reportClosed();
}
