#pragma once

#include "forms/editors/recordeditor.h"

#include <memory>

class KeyboardScroller;
class QFrame;
class QTableWidget;
struct Record;

namespace Ui {
class TFrmEditComputer;
}

// The editor of computer records: the computer on the PC tab, its network addresses and its
// accounts on two more tabs, each list edited in a grid. Created once, hidden on close; it is opened on
// a mode (add, edit, copy) and a computer.
class TFrmEditComputer : public RecordEditor
{
    Q_OBJECT

public:
    explicit TFrmEditComputer(QWidget* parent = nullptr);
    ~TFrmEditComputer() override;

    // Columns of the two grids.
    enum IpColumn {
        ColumnName,
        ColumnIP,
        ColumnMAC,
        ColumnNotesIP,
    };
    enum WebColumn {
        ColumnName1,
        ColumnURL,
        ColumnUser,
        ColumnPassword,
        ColumnNotesWeb,
    };

    void FormCreate();
    void FormShow() override;
    void FormClose();

    void PCNextClick();
    void IPNextClick();
    void TabControlPCChange();
    void GridIPCellClick(int column, int row);
    void GridWebCellClick(int column, int row);
    void ConfPCIPClick();
    void ConfPCWebClick();
    void SBDeleteClick();
    void SBDeleteWebClick();
    void SavePCClick();
    // Opens the password generator for the account's password.
    void GeneratePassClick();

    // Asks, then removes row `index` of `grid`; -1 (no current row) only warns.
    void DeleteRow(QTableWidget* grid, int index);

    // A grid's current row: the selected row, or -1 for none.
    static int currentRow(const QTableWidget* grid);
    static void clearCurrentRow(QTableWidget* grid);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showStoredRecord() override;

private:
    void fillFields(const Record& record);
    Record record() const;

    std::unique_ptr<Ui::TFrmEditComputer> ui;
    KeyboardScroller* m_scroller = nullptr; // moves the view to the control that takes the focus
};
