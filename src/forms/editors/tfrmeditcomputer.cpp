/*
 * Edits one computer together with its list of network addresses and its list of accounts.
 * FormShow empties the form and, for an edit or a copy, loads the record through fillFields;
 * record() later builds the same record back from the widgets. The two grids hold the lists while
 * the window is open: picking a row copies it into the entry fields above, and a Confirm button
 * writes those fields back into the grid. SavePCClick reads the grids and not the entry fields, so
 * a row reaches the store after it has been confirmed. A grid's selected row decides whether
 * Confirm overwrites or appends.
 */
#include "forms/editors/tfrmeditcomputer.h"

#include "ui_tfrmeditcomputer.h"

#include "common/apperror.h"
#include "common/textrules.h"
#include "forms/editors/editorwidgets.h"
#include "forms/editors/keyboardscroller.h"
#include "forms/editors/tfrmpasswordgenerator.h"
#include "forms/editors/typinghelp.h"
#include "platform/imagelist.h"
#include "platform/keys.h"
#include "platform/listitems.h"
#include "platform/messages.h"
#include "platform/windowplacement.h"
#include "records/editrules.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"

#include <QCloseEvent>
#include <QPointer>
#include <QShowEvent>

#include <algorithm>

namespace {

// A QTableWidget has no item for a cell that was never filled, as in a row just added with
// setRowCount, so a missing item reads as empty text.
QString cellText(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

// Reuses the cell's item when there is one; a new item passes to the grid, which deletes it. The
// row must already exist.
void setCell(QTableWidget* grid, int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = grid->item(row, column))
        item->setText(text);
    else
        grid->setItem(row, column, new QTableWidgetItem(text));
}

// The row a "Confirm" writes into: the current one, or a new last row when there is none.
int rowToWrite(QTableWidget* grid)
{
    // With three rows and none selected, currentRow gives -1, so the row becomes 3 and the grid
    // grows to four rows. With row 1 selected, the grid keeps its size and row 1 is overwritten.
    int row = TFrmEditComputer::currentRow(grid);
    if (row < 0) {
        row = grid->rowCount();
        grid->setRowCount(row + 1);
    }
    return row;
}

// The grid's columns are the child table's, in its order.
void fillGrid(QTableWidget* grid, const QList<QVariantMap>& rows, const QStringList& columns)
{
    // Sets the row count first, because setCell needs existing rows. This also drops surplus rows
    // left from an earlier fill.
    grid->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < grid->columnCount(); ++column)
            setCell(grid, row, column, rows.at(row).value(columns.value(column)).toString());
    }
}

// The reverse of fillGrid: one map per grid row, keyed by column name. The loop stops at the
// shorter of the grid's columns and `columns`, since at() must not go past the end of the list. An
// empty cell still gets its key, with empty text.
QList<QVariantMap> gridRows(const QTableWidget* grid, const QStringList& columns)
{
    QList<QVariantMap> rows;
    rows.reserve(grid->rowCount());
    for (int row = 0; row < grid->rowCount(); ++row) {
        QVariantMap cells;
        for (int column = 0; column < grid->columnCount() && column < columns.size(); ++column)
            cells.insert(columns.at(column), cellText(grid, row, column));
        rows.append(cells);
    }
    return rows;
}

} // namespace

TFrmEditComputer::TFrmEditComputer(QWidget* parent) : RecordEditor(parent), ui(new Ui::TFrmEditComputer)
{
    // Creates the widgets, so it has to come before any other use of a ui member, FormCreate
    // included.
    ui->setupUi(this);
    m_kind = RecordKind::Computer;
    setWindowModality(Qt::ApplicationModal);

    const TImageList& images = TImageList::instance();
    ui->SBDelete->setIcon(images.icon(QStringLiteral("Delete")));
    ui->SBDeleteWeb->setIcon(images.icon(QStringLiteral("Delete")));
    ui->SavePC->setIcon(images.icon(QStringLiteral("save")));
    setFontPixelSize(ui->LabelTitle, 20);
    // The search also finds the labels inside the strength meter, which sit within the tabs; the
    // parent test gives those the smaller size.
    for (QLabel* label : ui->TabControlPC->findChildren<QLabel*>())
        setFontPixelSize(label, label->parentWidget() == ui->PassStrength ? 12 : 16);
    setUpGeneratorButton(ui->GeneratePass);
    ui->PassStrength->watch(ui->EdPass);
    for (QWidget* button : {ui->PCNext, ui->IPNext, ui->ConfPCIP, ui->ConfPCWeb})
        setFontPixelSize(button, 20);
    ui->TabPCRows->setRowStretch(10, 1);
    for (QTableWidget* grid : {ui->GridIP, ui->GridWeb}) {
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        // Wide enough for the headers; the user's widths are kept from then on.
        grid->resizeColumnsToContents();
        // Headers may measure narrower than is handy for typing, so 110 is the least width: a
        // column measured at 64 becomes 110, one at 150 stays 150.
        for (int column = 0; column < grid->columnCount(); ++column)
            grid->setColumnWidth(column, std::max(grid->columnWidth(column), 110));
    }

    connectGuarded(ui->PCNext, &QPushButton::clicked, this, &TFrmEditComputer::PCNextClick);
    connectGuarded(ui->IPNext, &QPushButton::clicked, this, &TFrmEditComputer::IPNextClick);
    connectGuarded(ui->TabControlPC, &QTabWidget::currentChanged, this, &TFrmEditComputer::TabControlPCChange);
    connectGuarded(ui->ConfPCIP, &QPushButton::clicked, this, &TFrmEditComputer::ConfPCIPClick);
    connectGuarded(ui->ConfPCWeb, &QPushButton::clicked, this, &TFrmEditComputer::ConfPCWebClick);
    connectGuarded(ui->SBDelete, &QToolButton::clicked, this, &TFrmEditComputer::SBDeleteClick);
    connectGuarded(ui->SBDeleteWeb, &QToolButton::clicked, this, &TFrmEditComputer::SBDeleteWebClick);
    connectGuarded(ui->SavePC, &QToolButton::clicked, this, &TFrmEditComputer::SavePCClick);
    connectGuarded(ui->GeneratePass, &QToolButton::clicked, this, &TFrmEditComputer::GeneratePassClick);
    // The signal passes row then column, while the handler takes column then row, so the lambda
    // swaps them. A click on the row already selected changes no selection, and this connection is
    // what refills the fields then.
    connect(ui->GridIP, &QTableWidget::cellClicked, this,
            [this](int row, int column) { guarded([&] { GridIPCellClick(column, row); }); });
    connect(ui->GridWeb, &QTableWidget::cellClicked, this,
            [this](int row, int column) { guarded([&] { GridWebCellClick(column, row); }); });
    // A row picked with the keyboard fills the fields just as a click does.
    connect(ui->GridIP, &QTableWidget::itemSelectionChanged, this, [this] {
        // Clearing the selection fires this signal too; the row is then -1 and the entry fields
        // are left alone.
        if (const int row = currentRow(ui->GridIP); row >= 0)
            guarded([&] { GridIPCellClick(0, row); });
    });
    connect(ui->GridWeb, &QTableWidget::itemSelectionChanged, this, [this] {
        if (const int row = currentRow(ui->GridWeb); row >= 0)
            guarded([&] { GridWebCellClick(0, row); });
    });
    pressOnKey(this, SaveKey, ui->SavePC);
    closeOnEscape(this);

    FormCreate();
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header has just
// a forward declaration.
TFrmEditComputer::~TFrmEditComputer() = default;

void TFrmEditComputer::FormCreate()
{
    SetupDesktopForm(ui->StatusBar, true);
    m_scroller = new KeyboardScroller(this, ui->VertScrollBox1, ui->MainLayout1);
}

void TFrmEditComputer::closeEvent(QCloseEvent* event)
{
    guarded([this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TFrmEditComputer::FormShow()
{
    // The window is reused, so whatever an earlier opening left, account passwords included, is
    // emptied on all tabs before anything is loaded.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->clear();
    for (QPlainTextEdit* memo : {ui->EdNotes, ui->EdNotesIP, ui->EdNotesWeb})
        setMemoText(memo, QString());
    ui->EdName->setFocus();
    ui->GridIP->setRowCount(0);
    ui->GridWeb->setRowCount(0);

    setWindowTitle(editCaption(RecordKind::Computer, m_action));
    // For an add both steps are skipped, and the form stays as emptied above.
    if (m_action == ActionEdit || m_action == ActionCopy) {
        // The openers only come here with a selected computer; without one there is nothing to load.
        if (m_recordId >= 0)
            fillFields(store().load(RecordKind::Computer, m_recordId));
    }
    // Leaves no row current after the fill, so the first Confirm appends a row instead of
    // overwriting a loaded one.
    clearCurrentRow(ui->GridIP);
    clearCurrentRow(ui->GridWeb);
}

// The computer's own columns are the fields of the PC tab, top to bottom, the notes last; its first rows the
// address grid's, the second the account grid's.
void TFrmEditComputer::fillFields(const Record& record)
{
    const RecordKindInfo& info = recordKindInfo(RecordKind::Computer);
    QLineEdit* const edits[] = {ui->EdName, ui->EdHost, ui->EdMB,  ui->EdCPU, ui->EdRAM,
                                ui->EdVGA,  ui->EdVGA2, ui->EdSSD, ui->EdHDD, ui->EdOS};
    // Pairs field and column by position: edits[0] takes the column of editorRows[0], and so on.
    // The shorter of the two lists ends the loop.
    for (std::size_t i = 0; i < std::size(edits) && i < info.editorRows.size(); ++i)
        edits[i]->setText(record.values.value(info.editorRows[i].column).toString());
    setMemoText(ui->EdNotes, record.values.value(info.editorRows.back().column).toString());
    fillGrid(ui->GridIP, record.addresses, info.children.at(0).columns);
    fillGrid(ui->GridWeb, record.accounts, info.children.at(1).columns);
}

// Mirrors fillFields and must keep the same field order; a change to one array alone would load a
// column into one field and save it from another. The record's id is not part of the result,
// SavePCClick passes it separately.
Record TFrmEditComputer::record() const
{
    const RecordKindInfo& info = recordKindInfo(RecordKind::Computer);
    Record result;
    result.kind = info.word;
    const QLineEdit* const edits[] = {ui->EdName, ui->EdHost, ui->EdMB,  ui->EdCPU, ui->EdRAM,
                                      ui->EdVGA,  ui->EdVGA2, ui->EdSSD, ui->EdHDD, ui->EdOS};
    for (std::size_t i = 0; i < std::size(edits) && i < info.editorRows.size(); ++i)
        result.values.insert(info.editorRows[i].column, edits[i]->text());
    result.values.insert(info.editorRows.back().column, memoText(ui->EdNotes));
    result.addresses = gridRows(ui->GridIP, info.children.at(0).columns);
    result.accounts = gridRows(ui->GridWeb, info.children.at(1).columns);
    return result;
}

void TFrmEditComputer::FormClose()
{
    reportClosed();
}

void TFrmEditComputer::PCNextClick()
{
    ui->TabControlPC->setCurrentWidget(ui->TabPCIP);
}

void TFrmEditComputer::IPNextClick()
{
    ui->TabControlPC->setCurrentWidget(ui->TabPCWeb);
}

void TFrmEditComputer::TabControlPCChange() {}

int TFrmEditComputer::currentRow(const QTableWidget* grid)
{
    // Counts rows selected in full; a cell that merely has the keyboard focus does not make its
    // row current.
    const QModelIndexList rows = grid->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TFrmEditComputer::clearCurrentRow(QTableWidget* grid)
{
    // Selection and current cell are separate in Qt: clearing the selection alone would leave the
    // old cell as the starting point for the arrow keys.
    grid->clearSelection();
    grid->setCurrentCell(-1, -1);
}

void TFrmEditComputer::GridIPCellClick(int column, int row)
{
    Q_UNUSED(column);
    if (row < 0 || row >= ui->GridIP->rowCount())
        return;
    ui->EdNameIP->setText(cellText(ui->GridIP, row, ColumnName));
    ui->EdIP->setText(cellText(ui->GridIP, row, ColumnIP));
    ui->EdMAC->setText(cellText(ui->GridIP, row, ColumnMAC));
    setMemoText(ui->EdNotesIP, cellText(ui->GridIP, row, ColumnNotesIP));
    // selectRow fires the selection signal, which calls this method again; by then the row is
    // current, so the test ends the recursion.
    if (currentRow(ui->GridIP) != row)
        ui->GridIP->selectRow(row);
}

void TFrmEditComputer::GridWebCellClick(int column, int row)
{
    Q_UNUSED(column);
    if (row < 0 || row >= ui->GridWeb->rowCount())
        return;
    ui->EdNamePCWEB->setText(cellText(ui->GridWeb, row, ColumnName1));
    ui->EDURLPC->setText(cellText(ui->GridWeb, row, ColumnURL));
    ui->EdUser->setText(cellText(ui->GridWeb, row, ColumnUser));
    ui->EdPass->setText(cellText(ui->GridWeb, row, ColumnPassword));
    // The stored password fills both fields, so an account confirmed without touching them passes
    // the comparison in ConfPCWebClick.
    ui->EdConfirmPass->setText(cellText(ui->GridWeb, row, ColumnPassword));
    setMemoText(ui->EdNotesWeb, cellText(ui->GridWeb, row, ColumnNotesWeb));
    if (currentRow(ui->GridWeb) != row)
        ui->GridWeb->selectRow(row);
}

void TFrmEditComputer::ConfPCIPClick()
{
    QTableWidget* grid = ui->GridIP;
    // Fixed once before the cells are written, so all four go to the same row, whether it is the
    // selected one or newly added.
    const int row = rowToWrite(grid);
    setCell(grid, row, ColumnName, ui->EdNameIP->text());
    setCell(grid, row, ColumnIP, ui->EdIP->text());
    setCell(grid, row, ColumnMAC, ui->EdMAC->text());
    setCell(grid, row, ColumnNotesIP, memoText(ui->EdNotesIP));
    // With nothing selected, the next Confirm starts a new row rather than replacing this one.
    clearCurrentRow(grid);
    ui->EdNameIP->clear();
    ui->EdIP->clear();
    ui->EdMAC->clear();
    setMemoText(ui->EdNotesIP, QString());
    ui->EdNameIP->setFocus();
}

void TFrmEditComputer::ConfPCWebClick()
{
    // Checked before rowToWrite, so a mismatch adds no row and keeps everything typed.
    if (passwordsDiffer(ui->EdPass->text(), ui->EdConfirmPass->text())) {
        showMessage(passwordsDifferMessage(), MessageKind::Error);
        ui->EdConfirmPass->setFocus();
        return;
    }
    QTableWidget* grid = ui->GridWeb;
    const int row = rowToWrite(grid);
    setCell(grid, row, ColumnName1, ui->EdNamePCWEB->text());
    setCell(grid, row, ColumnURL, ui->EDURLPC->text());
    setCell(grid, row, ColumnUser, ui->EdUser->text());
    // The confirmation is not stored; it has served its purpose in the check above.
    setCell(grid, row, ColumnPassword, ui->EdPass->text());
    setCell(grid, row, ColumnNotesWeb, memoText(ui->EdNotesWeb));
    clearCurrentRow(grid);
    for (QLineEdit* edit : {ui->EdNamePCWEB, ui->EDURLPC, ui->EdUser, ui->EdPass, ui->EdConfirmPass})
        edit->clear();
    setMemoText(ui->EdNotesWeb, QString());
    ui->EdNamePCWEB->setFocus();
}

void TFrmEditComputer::GeneratePassClick()
{
    // "Use" fills the account's password and its confirmation.
    QPointer<QLineEdit> password = ui->EdPass;
    // The callback can run after this method has returned, so guarded pointers are captured: they
    // turn null if the fields are destroyed first.
    QPointer<QLineEdit> confirmation = ui->EdConfirmPass;
    TFrmPasswordGenerator::open(this, ui->EdPass->maxLength(), [password, confirmation](const QString& chosen) {
        if (password)
            password->setText(chosen);
        if (confirmation)
            confirmation->setText(chosen);
    });
}

void TFrmEditComputer::SBDeleteClick()
{
    DeleteRow(ui->GridIP, currentRow(ui->GridIP));
}

void TFrmEditComputer::SBDeleteWebClick()
{
    DeleteRow(ui->GridWeb, currentRow(ui->GridWeb));
}

void TFrmEditComputer::DeleteRow(QTableWidget* grid, int index)
{
    // currentRow reports -1 when nothing is selected, so a delete without a selection ends here.
    if (index < 0) {
        showMessage(QStringLiteral("Select item to delete!"), MessageKind::Warning);
        return;
    }
    // The answer arrives through a callback, so the grid is held by a guarded pointer and the row
    // count is checked again before removal.
    QPointer<QTableWidget> target(grid);
    showMessage(QStringLiteral("Are you sure?"), MessageKind::Information, MessageButtons::YesNo,
                [target, index](QMessageBox::StandardButton answer) {
                    // Removing the row moves the rows after it up by one.
                    if (answer == QMessageBox::Yes && target && index < target->rowCount())
                        target->removeRow(index);
                });
    // Runs whatever the answer is. The callback has its own copy of the index, so dropping the
    // selection does not change which row it removes.
    clearCurrentRow(grid);
}

void TFrmEditComputer::SavePCClick()
{
    // Joining the ten fields lets one test cover them: the text is blank when none of them has
    // content. Notes and grid rows do not count as content here.
    QString joined;
    for (const QLineEdit* edit : {ui->EdName, ui->EdHost, ui->EdMB, ui->EdCPU, ui->EdRAM, ui->EdVGA, ui->EdVGA2,
                                  ui->EdSSD, ui->EdHDD, ui->EdOS})
        joined += edit->text();
    if (isBlank(joined)) {
        showMessage(nothingEnteredMessage(), MessageKind::Error);
        ui->TabControlPC->setCurrentWidget(ui->TabPC);
        ui->EdName->setFocus();
        return;
    }

    beforeSave();
    const int whatAction = m_action;
    if (whatAction == ActionAdd || whatAction == ActionEdit || whatAction == ActionCopy) {
        qint64 saved = -1;
        try {
            saved = store().store(whatAction, m_recordId, record());
        } catch (const std::exception& e) {
            // Nothing of the save stays written; the editor keeps everything as it was.
            showMessage(saveFailureMessage(QString::fromUtf8(e.what())), MessageKind::Error);
            // Leaves before the signal and close(), so the user can correct the entry and save
            // again.
            return;
        }
        // Sent after the store has succeeded and before close(), so listeners hear of the saved
        // record before closeEvent reports the window closed.
        emit recordSaved(RecordKind::Computer, saved);
    }
    close();
}
