// The file browser: the window, listing, navigation, typed-letter search and the new-folder box.
#include "forms/filedialog/tfrmdialog.h"

#include "ui_tfrmdialog.h"

#include "common/apperror.h"
#include "common/textrules.h"
#include "forms/filedialog/core/filepaths.h"
#include "forms/filedialog/core/filetypes.h"
#include "forms/filedialog/tlistboxitemextend.h"
#include "platform/listitems.h"
#include "platform/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QSignalBlocker>

namespace {

// These must equal the strings itemTagString() returns, since the handlers tell folders from files
// by comparing tags.
const QString FolderTag = QStringLiteral("folder");
const QString FileTag = QStringLiteral("file");

// A null item gives an empty tag, which is neither folder nor file, so callers may pass
// currentItem() unchecked.
QString tagStringOf(const QListWidgetItem* item)
{
    return item ? item->data(ItemTagStringRole).toString() : QString();
}

} // namespace

TFrmDialog::TFrmDialog(QWidget* parent) : QDialog(parent), ui(new Ui::TFrmDialog)
{
    ui->setupUi(this);
    resize(800, 600);
    setWindowModality(Qt::ApplicationModal);
    // Done before the first listing, so that each readFolder() leaves its rows sorted.
    SortTableFiles();
    ui->DialogFon->hide();
    ui->Dialog->hide();
    ui->BSave->setText(QStringLiteral("Save"));
    ui->EdFileName->hide();
    // Tool buttons take focus from Tab only by default; these also take it from a click.
    // keyPressEvent() relies on the focus to tell which answer Enter gives.
    ui->ButtonBack->setFocusPolicy(Qt::StrongFocus);
    ui->SpeedButton5->setFocusPolicy(Qt::StrongFocus);
    ui->SpeedButton6->setFocusPolicy(Qt::StrongFocus);
    applyCaptions();

    connectGuarded(ui->ButtonBack, &QToolButton::clicked, this, &TFrmDialog::ButtonBackClick);
    connectGuarded(ui->PBPath, &QComboBox::currentIndexChanged, this, &TFrmDialog::PBPathChange);
    connectGuarded(ui->LBDialogFiles, &QListWidget::itemDoubleClicked, this, &TFrmDialog::LBDialogFilesDblClick);
    // This handler needs the clicked item from the signal, so the guard is wrapped around the call
    // by hand.
    connect(ui->LBDialogFiles, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { guarded([&] { LBDialogFilesItemClick(item); }); });
    connectGuarded(ui->LBDialogFiles, &QListWidget::currentItemChanged, this, &TFrmDialog::pickCurrentByKeyboard);
    connectGuarded(ui->BNewFolder, &QPushButton::clicked, this, &TFrmDialog::BNewFolderClick);
    connectGuarded(ui->DialogEdit, &QLineEdit::textChanged, this, &TFrmDialog::DialogEditChangeTracking);
    connectGuarded(ui->SpeedButton6, &QToolButton::clicked, this, &TFrmDialog::SpeedButton6Click);
    connectGuarded(ui->SpeedButton5, &QToolButton::clicked, this, &TFrmDialog::SpeedButton5Click);
    connectGuarded(ui->BCancel, &QPushButton::clicked, this, &TFrmDialog::BCancelClick);
    connectGuarded(ui->BSave, &QPushButton::clicked, this, &TFrmDialog::BSaveClick);
    connectGuarded(ui->EdFileName, &QLineEdit::textChanged, this, &TFrmDialog::EdFileNameChangeTracking);
    // The filter sees the list's key presses before the list does, which lets letters and Enter
    // get their own meaning here.
    ui->LBDialogFiles->installEventFilter(this);

    // One dialog serves one use: it goes once the callers' `finished` handlers have read it.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
}

// Defined here because the unique_ptr needs the complete Ui::TFrmDialog to delete it, and the
// header only declares that type.
TFrmDialog::~TFrmDialog() = default;

// Runs in the constructor with the default language and again from FormShow(), when the operation
// has had its chance to set Lang and DialogOperation.
void TFrmDialog::applyCaptions()
{
    setWindowTitle(dialogText(DialogText::Caption, Lang));
    ui->BNewFolder->setText(dialogText(DialogText::NewFolder, Lang));
    ui->BCancel->setText(
        dialogText(DialogOperation == OperationShareFile ? DialogText::Exit : DialogText::Cancel, Lang));
    ui->SpeedButton6->setText(dialogText(DialogText::Yes, Lang));
    ui->SpeedButton5->setText(dialogText(DialogText::No, Lang));
    const QString back = dialogText(DialogText::Back, Lang);
    ui->ButtonBack->setToolTip(back);
    ui->ButtonBack->setAccessibleName(back);
    ui->PBPath->setAccessibleName(dialogText(DialogText::PathChoice, Lang));
    ui->PBPath->setToolTip(dialogText(DialogText::PathChoice, Lang));
    ui->EdFileName->setAccessibleName(dialogText(DialogText::FileName, Lang));
    ui->EdFileName->setPlaceholderText(dialogText(DialogText::FileName, Lang));
}

void TFrmDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    guarded([this] { FormShow(); });
}

void TFrmDialog::FormShow()
{
    applyCaptions();
    placeNewFolderBox();
}

void TFrmDialog::SortTableFiles()
{
    TableFiles.buildIndex();
}

// Reads the folder into TableFiles and adds its rows to the list. With `clear` false the rows are
// added behind those already there, so the caller must have emptied the list. The extension filter
// comes from the FileExt field, while the folders-only choice is the parameter.
void TFrmDialog::TotalWork(const QString& path_tr, bool clear, QListWidget* ListBoxFL, QLabel* LabelPath,
                           bool OnlyFolders)
{
    if (LabelPath)
        LabelPath->setText(path_tr);
    if (clear) {
        // Clearing moves the current item, and the flag keeps pickCurrentByKeyboard() from taking
        // that for a choice. The rollback restores the former value even when an exception leaves
        // the block.
        const QScopedValueRollback filling(m_filling, true);
        ListBoxFL->clear();
    }
    TableFiles.readFolder(path_tr, FileExt, OnlyFolders);
    AddListItemCLDS(ListBoxFL);
}

void TFrmDialog::AddListItemCLDS(QListWidget* ListBoxFL)
{
    const QScopedValueRollback filling(m_filling, true);
    // Fetched once for all folder rows, which then skip the search by name in AddLBItem().
    const QPixmap folderPicture = ImageListFileType.pixmap(FolderTag);
    // Without this the list could repaint while it is still being filled.
    ListBoxFL->setUpdatesEnabled(false);
    for (const TableFileRow& row : TableFiles.rows()) {
        const QString name = fileNameOf(row.PATH);
        // A file passes a null picture and is looked up by name: "photo.JPEG" asks for "jpgfile",
        // and "a.xyz" asks for "xyzfile", which ends at the plain "file" picture.
        if (row.TYPE == 1)
            AddLBItem(ImageListFileType, FolderTag, name, ListBoxFL, QString(), QString(), 12, 30, folderPicture,
                      row.PATH, 1);
        else
            AddLBItem(ImageListFileType, GetFileIconName(name), name, ListBoxFL, QString(), QString(), 12, 30,
                      QPixmap(), row.PATH, 1);
    }
    ListBoxFL->setUpdatesEnabled(true);
}

// Builds one list entry. A given picture wins; otherwise the name is resolved against ImageList,
// and when nothing is found the entry has no icon.
void TFrmDialog::AddLBItem(const TFileTypeImageList& ImageList, const QString& BmpFileName, const QString& ItemText,
                           QListWidget* LBName, const QString& ItemDetail, const QString& StyleLookup, int FontSize,
                           int Height, const QPixmap& BmpFile, const QString& ItemFullPath, int TagID)
{
    Q_UNUSED(StyleLookup); // every item takes the list's own look
    QIcon picture;
    if (!BmpFile.isNull()) {
        picture = QIcon(BmpFile);
    } else {
        const QString found =
            resolvePictureName(BmpFileName, [&ImageList](const QString& name) { return ImageList.contains(name); });
        if (!found.isEmpty())
            picture = ImageList.icon(found);
    }
    auto* item = new TListBoxItemExtend();
    item->setIcon(picture);
    item->setText(ItemText);
    if (!ItemDetail.isEmpty())
        item->setToolTip(ItemDetail);
    item->setItemFullPath(ItemFullPath);
    // Font sizes, like heights, are design units: pixels at 100 % scale.
    QFont font = LBName->font();
    font.setPixelSize(FontSize);
    item->setFont(font);
    item->setSizeHint(QSize(0, Height));
    // The tag comes from the name asked for, not from the picture found, so "xyzfile" is tagged
    // "file" as well and can be picked.
    item->setTagString(itemTagString(BmpFileName));
    item->setTag(TagID);
    // From here the list owns the item and deletes it when it is cleared.
    LBName->addItem(item);
}

// Lists the folder of the selected path entry. With IsAdd the entries are rebuilt first, the
// drives and then the start folder if there is one; without it only the selection has changed.
void TFrmDialog::AddChangePath(bool IsAdd)
{
    if (IsAdd) {
        // Filling the box and choosing an entry would fire currentIndexChanged, and PBPathChange()
        // would list folders in between.
        const QSignalBlocker quiet(ui->PBPath);
        ui->PBPath->clear();
        for (const QString& drive : logicalDrives())
            ui->PBPath->addItem(drive, drive);
        if (!isBlank(InitialDir)) {
            ui->PBPath->addItem(InitialDirName, QDir::toNativeSeparators(InitialDir));
            // The start folder was added last, so the last index selects it. Without one the first
            // drive is chosen.
            ui->PBPath->setCurrentIndex(ui->PBPath->count() - 1);
        } else {
            ui->PBPath->setCurrentIndex(0);
        }
    }
    {
        const QScopedValueRollback filling(m_filling, true);
        ui->LBDialogFiles->clear();
    }
    // Each entry carries its folder, so a drive whose name matches the start folder's stays a drive.
    const QString folder = stripTrailingSeparator(ui->PBPath->currentData().toString());
    dlgpath = folder;
    // Both paths are set together: the chosen entry becomes the floor, and Back cannot climb above
    // it until another entry is picked.
    dlgInitialpath = folder;
    TotalWork(dlgpath, false, ui->LBDialogFiles, ui->Label1, OnlyFolders);
}

void TFrmDialog::PBPathChange()
{
    AddChangePath(false);
}

void TFrmDialog::ButtonBackClick()
{
    BackDirClick();
}

// Goes up one folder and stops at the floor. With "/data" chosen and "/data/a/b" shown, two steps
// lead back to "/data" and a third does nothing.
void TFrmDialog::BackDirClick()
{
    if (dlgpath == dlgInitialpath)
        return;
    dlgpath = parentFolder(dlgpath);
    relist();
}

void TFrmDialog::relist()
{
    TotalWork(dlgpath, true, ui->LBDialogFiles, ui->Label1, OnlyFolders);
}

// Opens the current item if it is a folder and ignores files. It reads the list rather than an
// argument, so eventFilter() can call it for Enter too.
void TFrmDialog::LBDialogFilesDblClick()
{
    auto* item = dynamic_cast<TListBoxItemExtend*>(ui->LBDialogFiles->currentItem());
    if (!item || item->TagString() != FolderTag)
        return;
    // A name picked in the folder being left must not carry over to the next one.
    ui->EdFileName->clear();
    // Copied because relist() deletes the item.
    const QString folder = item->ItemFullPath();
    if (QFileInfo(folder).isDir()) {
        dlgpath = folder;
        relist();
        return;
    }
    // The folder vanished since it was listed: the browser stays where it is.
    {
        const QScopedValueRollback filling(m_filling, true);
        // Deleting an item takes it out of its list, which may move the current item; the flag
        // keeps that from picking a file.
        delete item;
    }
    showMessage(dialogText(DialogText::FolderNotFound, Lang), MessageKind::None);
}

// Puts a file's name into the name box. A folder or a null item leaves the box as it is.
void TFrmDialog::LBDialogFilesItemClick(QListWidgetItem* item)
{
    if (tagStringOf(item) == FileTag)
        ui->EdFileName->setText(item->text());
}

void TFrmDialog::pickCurrentByKeyboard()
{
    // Moving onto a file with the keys picks it as a click does; refilling the list does not.
    QListWidgetItem* item = ui->LBDialogFiles->currentItem();
    // The current item can move without being selected, as with Ctrl and the arrow keys; such a
    // move picks nothing.
    if (!m_filling && item && item->isSelected())
        LBDialogFilesItemClick(item);
}

// Selects the next item whose name starts with the typed letter, in either case. The search does
// not wrap: with "Alpha", "Beta", "Bravo", pressing B selects "Beta", then "Bravo", then nothing.
// That last press leaves no selection, so another B starts from the top and finds "Beta" again.
bool TFrmDialog::LBDialogFilesKeyDown(const QString& typed)
{
    QListWidget* list = ui->LBDialogFiles;
    QListWidgetItem* current = list->currentItem();
    const int start = current && current->isSelected() ? list->row(current) + 1 : 0;
    list->clearSelection();
    if (typed.isEmpty())
        return false;
    const QChar wanted = typed.at(0).toUpper();
    for (int row = start; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (!item->text().isEmpty() && item->text().at(0).toUpper() == wanted) {
            // Asked before setCurrentItem(), since afterwards the answer would be yes each time.
            const bool wasCurrent = item == list->currentItem();
            list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
            list->scrollToItem(item);
            // Landing on the item that was already current changes nothing the list reports: pick it here.
            if (wasCurrent)
                pickCurrentByKeyboard();
            break;
        }
    }
    // The key counts as used even without a match, otherwise the list would run its own search on
    // it.
    return true;
}

bool TFrmDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->LBDialogFiles && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter does what a double-click does on a folder and a click on a file.
            QListWidgetItem* item = ui->LBDialogFiles->currentItem();
            if (tagStringOf(item) == FolderTag)
                guarded([this] { LBDialogFilesDblClick(); });
            else if (item)
                guarded([&] { LBDialogFilesItemClick(item); });
            // With an item, Enter ends here and does not go on to press a button of the dialog;
            // with an empty list it passes through.
            return item != nullptr;
        }
        // Letters search; keys with Ctrl or Alt, and Space, keep their list meaning (selection).
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        const QString text = key->text();
        if (modifiers == Qt::NoModifier && !text.isEmpty() && text.at(0).isPrint() && text.at(0) != QLatin1Char(' ')) {
            bool consumed = false;
            guarded([&] { consumed = LBDialogFilesKeyDown(text); });
            return consumed;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Handles the platform's Back key in steps: it closes the new-folder box if that is open, else
// goes up a folder, else returns false so that the key takes its default course.
bool TFrmDialog::FormKeyUp(int key)
{
    if (key != Qt::Key_Back)
        return false;
    if (newFolderBoxShown()) {
        ui->Dialog->hide();
        ui->DialogFon->hide();
        ui->Content->setEnabled(true);
        return true;
    }
    if (dlgpath != dlgInitialpath) {
        BackDirClick();
        return true;
    }
    return false;
}

void TFrmDialog::keyReleaseEvent(QKeyEvent* event)
{
    bool consumed = false;
    guarded([&] { consumed = FormKeyUp(event->key()); });
    if (consumed)
        event->accept();
    else
        QDialog::keyReleaseEvent(event);
}

void TFrmDialog::keyPressEvent(QKeyEvent* event)
{
    if (newFolderBoxShown()) {
        // The new-folder box answers Enter and Escape itself, so they never reach the dialog's buttons.
        if (event->key() == Qt::Key_Escape) {
            guarded([this] { SpeedButton5Click(); });
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter means No only while the No button has the focus; from the name field or
            // elsewhere it means Yes.
            if (focusWidget() == ui->SpeedButton5)
                guarded([this] { SpeedButton5Click(); });
            else
                guarded([this] { SpeedButton6Click(); });
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void TFrmDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeNewFolderBox();
}

// Lets the backdrop cover the whole dialog and centres the box near the top. At a width of 800 the
// box is 305 wide and starts at x 247; at 300 it shrinks to 280 and keeps 10 on each side.
void TFrmDialog::placeNewFolderBox()
{
    ui->DialogFon->setGeometry(rect());
    const int width = qMin(305, this->width() - 20);
    ui->Dialog->setGeometry((this->width() - width) / 2, 10, width, 180);
}

bool TFrmDialog::newFolderBoxShown() const
{
    // isHidden() tells the box's own state. isVisible() would also be false whenever the dialog
    // itself is not on screen.
    return !ui->Dialog->isHidden();
}

void TFrmDialog::BNewFolderClick()
{
    ui->DialogTitle->setText(dialogText(DialogText::FolderNameQuestion, Lang));
    placeNewFolderBox();
    // Keeps mouse and keyboard away from the listing while the box is open; each way of closing
    // the box must enable it again.
    ui->Content->setEnabled(false);
    ui->DialogFon->show();
    // The backdrop is raised first and the box after it, or the backdrop would cover the box.
    ui->DialogFon->raise();
    ui->Dialog->show();
    ui->Dialog->raise();
    ui->DialogEdit->setFocus();
}

void TFrmDialog::DialogEditChangeTracking()
{
    if (HasForbiddenChars(ui->DialogEdit->text()))
        ui->DialogError->setText(unallowableWarning(Lang));
    else
        ui->DialogError->clear();
}

// Creates the folder named in the box. Each refusal returns with the box still open, so the name
// can be changed; only success closes it and lists the folder again.
void TFrmDialog::SpeedButton6Click()
{
    const QString name = ui->DialogEdit->text();
    // A separator in the name would make folders outside the one listed: the warning already
    // shows, and the box stays open.
    if (HasForbiddenChars(name)) {
        DialogEditChangeTracking();
        ui->DialogEdit->setFocus();
        return;
    }
    const QString path = joinPath(dlgpath, name);
    const QFileInfo info(path);
    // Both checks must come before mkpath(), which reports success for a folder that already
    // exists.
    if (info.exists() && !info.isDir()) {
        showMessage(dialogText(DialogText::DirectoryIsFile, Lang), MessageKind::None);
        return;
    }
    if (info.isDir()) {
        showMessage(dialogText(DialogText::FolderExists, Lang), MessageKind::None);
        return;
    }
    // The exception leaves before the box is closed, so the typed name is kept.
    if (!QDir().mkpath(path))
        throw AppError(QStringLiteral("Cannot create the folder %1").arg(path));
    SpeedButton5Click();
    relist();
}

// Empties and closes the box. It serves the No button and Escape, and also ends a successful
// creation.
void TFrmDialog::SpeedButton5Click()
{
    ui->DialogEdit->clear();
    ui->DialogError->clear();
    ui->Dialog->hide();
    ui->DialogFon->hide();
    // Must come before setFocus(), as a disabled widget cannot take the focus.
    ui->Content->setEnabled(true);
    ui->LBDialogFiles->setFocus();
}

void TFrmDialog::BCancelClick()
{
    // This emits `finished`, so the callers' handlers run and the dialog is then deleted; the
    // result fields keep what they held.
    reject();
}
