#pragma once

#include "forms/filedialog/core/filedialogtexts.h"
#include "forms/filedialog/core/tablefiles.h"
#include "forms/filedialog/filetypeimagelist.h"

#include <QAbstractItemView>
#include <QByteArray>
#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <memory>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class TListBoxItemExtend;

namespace Ui {
class TFrmDialog;
}

// The dialog's operations, the values of its DialogOperation field.
enum DialogOperationCode {
    OperationSaveFile = 1,
    OperationLoadFile = 2,
    OperationOpenDir = 3,
    OperationLoadFileToStream = 4,
    OperationShareFile = 5,
    OperationDeleteFiles = 6,
};

// What the dialog did, the values of its result field.
enum DialogResultCode {
    ResultNothing = 0,
    ResultDone = 1,
};

// The program's own file and folder browser. A caller creates one for one use, calls one of
// the six operations (which sets the mode and fills the first listing), shows it with open()
// and reads the result fields in its `finished` callback. The dialog deletes itself once the
// `finished` callbacks have run, so it must be reached through a QPointer afterwards.
class TFrmDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmDialog(QWidget* parent = nullptr);
    ~TFrmDialog() override;

    // The six operations (see DialogOperationCode). `Style` is a style sheet for the dialog (empty
    // for none); `Lang` a DialogLanguage.
    void SaveFile(const QString& InitialDir, const QString& InitialDirName, const QString& FileExt,
                  const QString& Filename, std::optional<QByteArray> FileStream, bool OnlyFolders, const QString& Style,
                  int Lang);
    void LoadFile(const QString& InitialDir, const QString& InitialDirName, const QString& FileExt,
                  const QString& SaveFilename, const QString& Style, int Lang);
    void OpenDir(const QString& InitialDir, const QString& InitialDirName, const QString& FileExt, bool OnlyFolders,
                 const QString& Style, int Lang, QAbstractItemView::SelectionMode MultiSel);
    void LoadFileToStream(const QString& InitialDir, const QString& InitialDirName, const QString& FileExt,
                          const QString& Style, int Lang);
    void ShareFile(const QString& InitialDir, const QString& InitialDirName, const QString& FileExt,
                   const QString& Style, int Lang, const QString& MSGSubject, const QString& MSGBody);
    void DeleteFiles(const QString& InitialDir, const QString& InitialDirName, const QString& FileExt, bool OnlyFolders,
                     const QString& Style, int Lang);

    // Listing and navigation.
    void TotalWork(const QString& path_tr, bool clear, QListWidget* ListBoxFL, QLabel* LabelPath, bool OnlyFolders);
    void AddListItemCLDS(QListWidget* ListBoxFL);
    void AddLBItem(const TFileTypeImageList& ImageList, const QString& BmpFileName, const QString& ItemText,
                   QListWidget* LBName, const QString& ItemDetail, const QString& StyleLookup, int FontSize, int Height,
                   const QPixmap& BmpFile, const QString& ItemFullPath, int TagID);
    void SortTableFiles();
    void AddChangePath(bool IsAdd);
    void BackDirClick();

    // Handlers.
    void FormShow();
    bool FormKeyUp(int key); // true when the key was consumed
    void PBPathChange();
    void ButtonBackClick();
    void LBDialogFilesDblClick();
    void LBDialogFilesItemClick(QListWidgetItem* item);
    bool LBDialogFilesKeyDown(const QString& typed); // true when the key was consumed
    void BNewFolderClick();
    void DialogEditChangeTracking();
    void SpeedButton6Click();
    void SpeedButton5Click();
    void BCancelClick();
    void BSaveClick();
    void EdFileNameChangeTracking();

    // What the operation left for the caller, read in its `finished` callback.
    // ResultDone when it did its work (a folder chosen, a file read into memory), else ResultNothing.
    int operationResult() const { return m_result; }
    // The folder chosen, with a trailing separator.
    const QString& chosenPath() const { return ReturnPathOrFileName; }
    // The file read into memory; the stream to save until it is written, then none.
    const std::optional<QByteArray>& fileStream() const { return FileStream; }

    // Mode 2: when set, the chosen file's content passes through `prepare` before it replaces SaveFileName. It
    // answers the bytes to write, or throws AppError to refuse the file. A file that needs a password of its own is
    // answered with FilePasswordNeeded: the dialog asks for the password with that text and passes the chosen file
    // through again with it as `password`.
    using PrepareLoadFunction = std::function<QByteArray(const QString& chosenPath, const QByteArray& content,
                                                         const std::optional<QString>& password)>;
    void setPrepareLoad(PrepareLoadFunction prepare) { PrepareLoad = std::move(prepare); }
    // Mode 2: when set, `store` puts the prepared bytes in SaveFileName's place instead of the plain atomic
    // replace, or throws AppError to leave SaveFileName as it was.
    using StoreLoadFunction = std::function<void(const QString& target, const QByteArray& content)>;
    void setStoreLoad(StoreLoadFunction store) { StoreLoad = std::move(store); }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Listing state.
    QString dlgpath;        // the folder shown, without a trailing separator except the root "/"
    QString dlgInitialpath; // the floor of Back
    QString InitialDir;
    QString InitialDirName;
    QString FileExt = QStringLiteral("*");
    bool OnlyFolders = false;
    int Lang = 0;
    TTableFiles TableFiles;
    TFileTypeImageList ImageListFileType;

    // Operation state and results.
    int DialogOperation = 0;
    QString SaveFileName;
    std::optional<QByteArray> FileStream; // empty optional: no stream
    QString MSGSubject;
    QString MSGBody;
    QString ReturnPathOrFileName;
    int m_result = ResultNothing;
    PrepareLoadFunction PrepareLoad;
    StoreLoadFunction StoreLoad;

    std::unique_ptr<Ui::TFrmDialog> ui;

    enum class ButtonSide { Left, Right };
    void startOperation(int mode, const QString& initialDir, const QString& initialDirName, const QString& fileExt,
                        const QString& style, int lang);
    void placeControls(QAbstractItemView::SelectionMode selection, bool fileNameShown, DialogText caption,
                       ButtonSide side, bool newFolderShown);
    void applyCaptions();
    void relist();
    void placeNewFolderBox();
    bool newFolderBoxShown() const;
    void pickCurrentByKeyboard();
    QStringList selectedFileNames() const;

    // What BSave does in each mode.
    void saveToChosenFile();
    void writeStream(const QString& path);
    void loadChosenFile();
    void readChosenFile(const QString& path, const std::optional<QString>& password = std::nullopt);
    void askChosenFilePassword(const QString& path, const QString& question);
    void chooseFolder();
    void shareSelectedFiles();
    void deleteSelectedFiles();
    void removeSelectedFiles();

    bool m_filling = false; // the list is being refilled: selection changes are not the user's
};
