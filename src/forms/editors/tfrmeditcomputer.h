#pragma once

#include <QWidget>
#include <memory>

class EditingHost;
class KeyboardScroller;
class QFrame;
class QTableWidget;
struct ComputerRecord;

namespace Ui {
class TFrmEditComputer;
}

// The editor of computer records: the computer on the PC tab, its network addresses and its
// accounts on two more tabs, each list edited in a grid. Created once, hidden on close; the mode
// (add, edit, copy) and the record come from its host, the main window, when it is shown.
class TFrmEditComputer : public QWidget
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

    std::unique_ptr<Ui::TFrmEditComputer> ui;
    QFrame* StatusBar = nullptr;
    KeyboardScroller* Scroller = nullptr;

    void FormCreate();
    void FormShow();
    void FormClose();
    // The window that opens the editor and keeps the records; set once at start-up.
    void setHost(EditingHost* host);
    // After the vault's lock hid it: shows the editor again as it was (fields, grids, tab), unsaved, in the
    // same mode on the same computer, without loading or clearing anything.
    void showAfterLock();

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
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fillFields(const ComputerRecord& record);
    ComputerRecord record() const;
    EditingHost& host() const;

    EditingHost* m_host = nullptr;
    // What this opening edits, read from the host when shown: a lock meanwhile empties the host's lists.
    int m_action = 0;
    qint64 m_recordId = -1;
    bool m_returning = false; // shown again after a lock: nothing is set up anew
};

extern TFrmEditComputer* FrmEditComputer;
