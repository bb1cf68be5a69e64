#pragma once

#include "records/editinghost.h"
#include "records/recordkind.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TFrmDialog;
class TImageList;

namespace Ui {
class TFrmPasswordMain;
}

// The window the user works in: four tabbed record lists, the search bar, the tool bar with the
// record commands, the drop-down menu and the about box. It owns the vault connection and the
// shared statement for the whole run, and hosts the editors.
class TFrmPasswordMain : public QWidget, public EditingHost
{
    Q_OBJECT

public:
    explicit TFrmPasswordMain(QWidget* parent = nullptr);
    ~TFrmPasswordMain() override;

    // Creates, encrypts and opens the vault; "OK" or the first failure's text.
    QString CONNSqlLiteDB();

    VaultConnection DB;
    VaultQuery Query{DB};
    RecordStore Records{DB, Query};
    int WhatAction = 0; // editor mode: an EditAction (ActionAdd, ActionEdit, ActionCopy)
    QString BackupDir;  // executable folder + "Lockette" + separator
    TImageList& ImageList1;
    std::unique_ptr<Ui::TFrmPasswordMain> ui;
    QListWidget* CBIzbor = nullptr; // the drop-down menu
    QFrame* DialogAbout = nullptr;  // the about box
    QLabel* LabelAbout = nullptr;
    QLabel* LVersion = nullptr;
    QLabel* LNotice = nullptr;
    QLabel* TextEmail = nullptr;
    QLabel* TextURL = nullptr;
    QPushButton* SpeedButton2 = nullptr;
    QPointer<TFrmDialog> FrmDialog; // the file dialog of the current backup, restore or share

    // The record kind of the active tab, and that tab's list.
    RecordKind activeKind() const;
    QListWidget* listOf(RecordKind kind) const;
    // True when one of the four lists has a selected item (tested web, card, computer, bank).
    bool hasSelection() const;
    // The ID of the active list's selected record, or -1.
    qint64 selectedRecordId() const;

    // What the editors ask of their host.
    RecordKind editedKind() const override { return activeKind(); }
    int editAction() const override { return WhatAction; }
    qint64 editedRecordId() const override { return selectedRecordId(); }
    RecordStore& recordStore() override { return Records; }
    void recordsChanged(RecordKind kind) override { reloadList(kind); }
    QRect hostFrame() const override;

    // List loaders: each rebuilds one list from the vault.
    void AddWeb();
    void AddCreditcard();
    void AddBankaccount();
    void AddPC();
    void reloadList(RecordKind kind);
    void reloadAllLists();

    // Menu entries by name ("LBrowse", "LShare", "LExport", "LImport", "LShareItem", "LViewItem", "LAbout").
    QListWidgetItem* menuEntry(const QString& name) const;

    // Window handlers.
    void FormCreate();
    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void LAboutClick();
    void CBIzborItemClick(QListWidgetItem* item);
    void CBIzborExit();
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
    void TextEmailClick();
    void TextURLClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    void buildAboutBox();
    void loadList(RecordKind kind);
    void showEditor();
    bool m_menuButtonActive = true;
};

extern TFrmPasswordMain* FrmPasswordMain;
