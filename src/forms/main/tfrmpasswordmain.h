#pragma once

#include "records/recordkind.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "session/secretclipboard.h"
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QListView;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QTimer;
class QPushButton;
class TFrmDialog;
class TFrmPasswordHealth;
class TImageList;
class RecordListModel;

namespace Ui {
class TFrmPasswordMain;
}

// The window the user works in: a tabbed record list for each kind (a view over the kind's rows as the record
// store hands them), the search bar, the tool bar with
// the record commands, the drop-down menu and the about box. It owns the vault connection and the
// shared statement for the whole run; the editors, the view window and the master password form it
// asks for through its signals.
class TFrmPasswordMain : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmPasswordMain(QWidget* parent = nullptr);
    ~TFrmPasswordMain() override;

    // Creates, encrypts and opens the vault; "OK" or the first failure's text.
    QString CONNSqlLiteDB();

    // The vault's records, through which everything the window shows is read and written.
    RecordStore& records() { return Records; }

    // Where backups go and where backup, restore and sharing start: "Lockette" in the folder that holds the
    // vault file + separator, set each time the window is shown.
    const QString& backupFolder() const { return BackupDir; }
    // The vault file the window opened (`[Vault] Path`, a link followed); until then, the one beside the program.
    const QString& vaultFile() const { return m_vaultFile; }

    // The record kind of the active tab, and that kind's list. Only the active tab's list is filled when the
    // window is shown; a hidden tab's list is filled from the vault when it is first asked for here (a tab change,
    // a command, a search), so it is never read half-done.
    RecordKind activeKind() const;
    QListView* listOf(RecordKind kind);
    // True when one of the lists has a selected row. A list not filled yet has none.
    bool hasSelection() const;
    // The ID of the active list's selected record, or -1.
    qint64 selectedRecordId() const;

    // Rebuilds a kind's list from the vault.
    void reloadList(RecordKind kind);
    // Fills the active tab's list again and leaves the others to be filled when next asked for.
    void reloadAllLists();

    // Menu entries by name ("LBrowse", "LShare", "LExport", "LImport", "LShareItem", "LViewItem", "LAbout",
    // "LProtect", "LUnprotect"). Of the last two the menu shows the one that fits the vault as it opens.
    QListWidgetItem* menuEntry(const QString& name) const;
    // The "Password health" window once the menu opened it, else nullptr.
    TFrmPasswordHealth* passwordHealth() const { return m_health; }

    // Window handlers.
    void FormCreate();
    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void LAboutClick();
    // Protects the vault with its master password, or removes that protection: a question, the master
    // password again, a stamped backup into the backup folder, then the rekey.
    void LProtectClick(bool protect);
    // The drop-down menu (the list "CBIzbor"): an entry chosen, or the menu left.
    void menuEntryClick(QListWidgetItem* item);
    void hideMenu();
    void TabControl1Change();

    // Record commands.
    void SBAddClick();
    void SBCopyClick();
    void SBEditClick();
    void SBDeleteClick();
    void SBMasterPassClick();
    void LViewItemClick();
    void LBrowseClick();
    // A record as text: for the view window (IsToEmail false) or a mail body (true). Tab is one of the
    // four kind tabs; any other widget gives an empty text.
    QString ReturnItemContent(const QWidget* Tab, qint64 Tag, bool IsToEmail);

    // Search.
    void BSearchClick();

    // Sharing, links, backup and restore.
    void LShareItemClick();
    void LShareClick();
    void LExportClick();
    void LImportClick();
    void LMergeClick();
    void TextEmailClick();
    void TextURLClick();

    // Copying from the record lists (Ctrl+C, Ctrl+B, Ctrl+U and the lists' context menu), the clipboard
    // that clears itself, and the lock (tfrmpasswordmain_clipboard.cpp).
    void copyFromSelected(CopyKey key);
    void copyColumnOfSelected(const CopyableColumn& column);
    // Ctrl+T and the web list's "Copy One-time Code": the selected account's current code, by the same
    // clipboard rules (tfrmpasswordmain_onetimecode.cpp).
    void copyOneTimeCodeOfSelected();
    // The context menu of a kind's list: one action per value the kind offers, with its key.
    QMenu* buildCopyMenu(RecordKind kind, QWidget* parent);
    void showCopyMenu(QListView* list, const QPoint& position); // position in the list's viewport
    void showCopyMenuAtSelection(QListView* list);
    // Takes our secret off the clipboard if it is still there; answers whether it did.
    bool clearClipboardIfOurs();
    // Forgets what is shown: the clipboard's secret, the lists, the search text and notices; hides.
    void lockAway();

Q_SIGNALS:
    // The user asked for an editor: on a record of `kind` in `action` (ActionAdd, ActionEdit, ActionCopy),
    // the selected record `id` (-1: none).
    void editRequested(RecordKind kind, int action, qint64 id);
    // The user asked to view a record: its text.
    void viewRequested(const QString& text);
    // The user asked for the master password form.
    void masterPasswordRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString BackupDir;
    QString m_vaultFile;
    TImageList& ImageList1;
    QFrame* DialogAbout = nullptr; // the about box
    QLabel* LabelAbout = nullptr;
    QLabel* LVersion = nullptr;
    QLabel* LNotice = nullptr;
    QLabel* TextEmail = nullptr;
    QLabel* TextURL = nullptr;
    QPushButton* SpeedButton2 = nullptr;
    QPointer<TFrmDialog> FrmDialog;         // the file dialog of the current backup, restore or share
    TFrmPasswordHealth* m_health = nullptr; // made when first asked for
    void openPasswordHealth();

    VaultConnection DB;
    VaultQuery Query{DB};
    RecordStore Records{DB, Query};
    std::unique_ptr<Ui::TFrmPasswordMain> ui;
    QListWidget* m_menu = nullptr; // the drop-down menu

    void buildMenu();
    // Shows the protection entry that fits the vault (none without a master password) and sizes the menu.
    void updateProtectionEntries();
    void buildAboutBox();
    // The keys beside the buttons (tfrmpasswordmain_keys.cpp).
    void setupKeys();
    // Hides the menu, or else closes the about box as its OK does; answers whether one was shown.
    bool closeOverlay();
    // Fills a kind's list from the vault; on a shown window the list then takes the focus unless told not to.
    void loadList(RecordKind kind, bool takeFocus = true);
    // A kind's tab: its list view, the model the view shows, and whether it holds what the vault has. Until a
    // login shows the window, and after the lock, the empty lists are all there is to show.
    struct KindList
    {
        RecordKind kind;
        QListView* view;
        RecordListModel* model;
        bool filled = true;
    };
    std::vector<KindList> m_kindLists; // in the order of the tabs: the kinds as they were registered
    KindList& kindList(RecordKind kind);
    const KindList& kindList(RecordKind kind) const;
    // The list view of a kind as it is, filled or not: for setting it up and emptying it.
    QListView* listView(RecordKind kind) const { return kindList(kind).view; }
    // Empties the lists of the hidden tabs, to be filled when first asked for.
    void leaveHiddenListsUnfilled();
    void requestEditor(int action);
    bool m_menuButtonActive = true;

    void setupCopyCommands();
    void scheduleClipboardClear();
    void clipboardTimeout();
    void clipboardChanged();
    std::unique_ptr<ClipboardPort> m_clipboardPort;
    std::unique_ptr<SecretClipboard> m_secretClipboard; // after its port: it is gone first
    QTimer* m_clipboardTimer = nullptr;
    QElapsedTimer m_clock;
    bool m_noticeIsClipboards = false;
};
