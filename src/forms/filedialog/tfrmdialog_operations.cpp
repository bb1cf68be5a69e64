// The file browser's six operations and what its main button does in each.
#include "forms/filedialog/tfrmdialog.h"

#include "ui_tfrmdialog.h"

#include "common/apperror.h"
#include "common/atomicfile.h"
#include "common/settings.h"
#include "forms/filedialog/core/filepaths.h"
#include "platform/listitems.h"
#include "platform/messages.h"
#include "platform/passwordprompt.h"
#include "platform/shell.h"
#include "vault/vaultrestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

// Stores what the six operations have in common. It must run before placeControls, which reads
// Lang for its captions, and before AddChangePath, so that the folder is shown with this
// operation's settings. DialogOperation later decides what BSaveClick does.
void TFrmDialog::startOperation(int mode, const QString& initialDir, const QString& initialDirName,
                                const QString& fileExt, const QString& style, int lang)
{
    InitialDir = initialDir;
    InitialDirName = initialDirName;
    FileExt = fileExt.toLower();
    // An empty style leaves the present style sheet alone instead of clearing it.
    if (!style.isEmpty())
        setStyleSheet(style);
    Lang = lang;
    DialogOperation = mode;
}

// Arranges the shared controls for one operation. The same dialog serves all six, so each property
// is set either way and nothing is left over from an earlier operation.
void TFrmDialog::placeControls(QAbstractItemView::SelectionMode selection, bool fileNameShown, DialogText caption,
                               ButtonSide side, bool newFolderShown)
{
    ui->LBDialogFiles->setSelectionMode(selection);
    ui->EdFileName->setVisible(fileNameShown);
    ui->BSave->setText(dialogText(caption, Lang));
    ui->BNewFolder->setVisible(newFolderShown);
    // The bar holds New Folder, a spacer, the main button and Cancel; on the left the main
    // button takes the place of the hidden New Folder.
    ui->ToolBar1Layout->removeWidget(ui->BSave);
    // The index counts the bar without the main button: New Folder 0, spacer 1, Cancel 2. Index 1
    // therefore puts the button before the spacer, and index 2 between the spacer and Cancel.
    ui->ToolBar1Layout->insertWidget(side == ButtonSide::Left ? 1 : 2, ui->BSave);
    applyCaptions();
}

// Prepares saving; the data is written only when the main button reaches writeStream. The
// parameters hide members of the same name, hence the explicit this-> on the assignments.
void TFrmDialog::SaveFile(const QString& InitialDir, const QString& InitialDirName, const QString& FileExt,
                          const QString& Filename, std::optional<QByteArray> FileStream, bool OnlyFolders,
                          const QString& Style, int Lang)
{
    startOperation(OperationSaveFile, InitialDir, InitialDirName, FileExt, Style, Lang);
    // Without a stream argument the member keeps the data it already holds.
    if (FileStream)
        this->FileStream = std::move(FileStream);
    this->OnlyFolders = OnlyFolders;
    placeControls(QAbstractItemView::SingleSelection, true, DialogText::Save, ButtonSide::Right, true);
    ui->EdFileName->setText(Filename);
    AddChangePath(true);
}

// SaveFilename is the target that receives the content, not the file to open. The name field is
// hidden here, yet loadChosenFile still takes the chosen file's name from it.
void TFrmDialog::LoadFile(const QString& InitialDir, const QString& InitialDirName, const QString& FileExt,
                          const QString& SaveFilename, const QString& Style, int Lang)
{
    startOperation(OperationLoadFile, InitialDir, InitialDirName, FileExt, Style, Lang);
    SaveFileName = SaveFilename;
    OnlyFolders = false;
    placeControls(QAbstractItemView::SingleSelection, false, DialogText::Open, ButtonSide::Left, false);
    AddChangePath(true);
}

// Prepares choosing a folder. The caller sets the selection mode, but chooseFolder returns the
// folder being shown, whatever rows are selected.
void TFrmDialog::OpenDir(const QString& InitialDir, const QString& InitialDirName, const QString& FileExt,
                         bool OnlyFolders, const QString& Style, int Lang, QAbstractItemView::SelectionMode MultiSel)
{
    startOperation(OperationOpenDir, InitialDir, InitialDirName, FileExt, Style, Lang);
    this->OnlyFolders = OnlyFolders;
    placeControls(MultiSel, false, DialogText::Ok, ButtonSide::Right, true);
    AddChangePath(true);
}

// Like LoadFile, but the content ends up in FileStream, so there is no target name, and
// readChosenFile skips the PrepareLoad and StoreLoad steps.
void TFrmDialog::LoadFileToStream(const QString& InitialDir, const QString& InitialDirName, const QString& FileExt,
                                  const QString& Style, int Lang)
{
    startOperation(OperationLoadFileToStream, InitialDir, InitialDirName, FileExt, Style, Lang);
    OnlyFolders = false;
    placeControls(QAbstractItemView::SingleSelection, false, DialogText::Open, ButtonSide::Left, false);
    AddChangePath(true);
}

// Subject and body are kept until the main button is clicked, when shareSelectedFiles passes them
// on with the selected files.
void TFrmDialog::ShareFile(const QString& InitialDir, const QString& InitialDirName, const QString& FileExt,
                           const QString& Style, int Lang, const QString& MSGSubject, const QString& MSGBody)
{
    startOperation(OperationShareFile, InitialDir, InitialDirName, FileExt, Style, Lang);
    this->MSGSubject = MSGSubject;
    this->MSGBody = MSGBody;
    OnlyFolders = false;
    placeControls(QAbstractItemView::ExtendedSelection, false, DialogText::Share, ButtonSide::Left, false);
    AddChangePath(true);
}

// Several rows may be selected, but only those tagged as files are deleted; selectedFileNames
// leaves folders out.
void TFrmDialog::DeleteFiles(const QString& InitialDir, const QString& InitialDirName, const QString& FileExt,
                             bool OnlyFolders, const QString& Style, int Lang)
{
    startOperation(OperationDeleteFiles, InitialDir, InitialDirName, FileExt, Style, Lang);
    this->OnlyFolders = OnlyFolders;
    placeControls(QAbstractItemView::ExtendedSelection, false, DialogText::Delete, ButtonSide::Right, false);
    AddChangePath(true);
}

// Only warns while the name is being edited and leaves the text as typed. The binding check is
// made by checkFileName when the main button is clicked.
void TFrmDialog::EdFileNameChangeTracking()
{
    if (HasForbiddenChars(ui->EdFileName->text()))
        ShowDialogMessage(unallowableWarning(Lang), MessageKind::Information);
}

void TFrmDialog::BSaveClick()
{
    switch (DialogOperation) {
    case OperationSaveFile:
        saveToChosenFile();
        break;
    case OperationLoadFile:
    // Both loads share the name check and the confirmation; they part in readChosenFile.
    case OperationLoadFileToStream:
        loadChosenFile();
        break;
    case OperationOpenDir:
        chooseFolder();
        break;
    case OperationShareFile:
        shareSelectedFiles();
        break;
    case OperationDeleteFiles:
        deleteSelectedFiles();
        break;
    default:
        break;
    }
}

// Checks the name, asks before replacing a file and leaves the writing to writeStream. Each early
// return keeps the dialog open with the stream untouched.
void TFrmDialog::saveToChosenFile()
{
    const QString name = ui->EdFileName->text();
    switch (checkFileName(name)) {
    case FileNameCheck::Blank:
        ShowDialogMessage(dialogText(DialogText::InvalidFileName, Lang), MessageKind::Information);
        ui->EdFileName->setFocus();
        return;
    case FileNameCheck::Forbidden:
        ShowDialogMessage(fileNameMessage(Lang), MessageKind::Information);
        ui->EdFileName->setFocus();
        return;
    case FileNameCheck::Usable:
        break;
    }
    const QString path = joinPath(dlgpath, name);
    const QFileInfo target(path);
    if (target.exists() && !target.isDir()) {
        // The answer arrives in a callback, and the dialog may have been destroyed by then.
        // QPointer turns null in that case, while path is captured by value and outlives this
        // call.
        QPointer<TFrmDialog> self(this);
        showMessage(replaceQuestion(name, Lang), MessageKind::Information, MessageButtons::YesNo,
                    [self, path](QMessageBox::StandardButton answer) {
                        if (self && answer == QMessageBox::Yes)
                            self->writeStream(path);
                    });
        return;
    }
    writeStream(path);
}

// Writes the stream to path and closes the dialog on success. Any failure leaves the dialog open.
void TFrmDialog::writeStream(const QString& path)
{
    // This tests for a missing stream, not for an empty one: an empty QByteArray passes and is
    // written as an empty file.
    if (!FileStream) {
        showMessage(errorMessage(QStringLiteral("There is no data to save.")), MessageKind::None);
        return;
    }
    try {
        writeFileAtomically(path, *FileStream);
    } catch (const AppError& e) {
        showMessage(errorMessage(e.message()), MessageKind::None);
        return; // the stream stays for another try
    }
    // Dropped only after the write succeeded; a later call without a new stream gets the message
    // that there is no data.
    FileStream.reset();
    ShowDialogMessage(dialogText(DialogText::Success, Lang), MessageKind::Information);
    accept();
}

// Checks the name and asks for confirmation; the file is not opened before the user answers Yes.
void TFrmDialog::loadChosenFile()
{
    const QString name = ui->EdFileName->text();
    switch (checkFileName(name)) {
    case FileNameCheck::Blank:
        ShowDialogMessage(dialogText(DialogText::SelectFile, Lang), MessageKind::Information);
        return;
    case FileNameCheck::Forbidden:
        ShowDialogMessage(fileNameMessage(Lang), MessageKind::Information);
        return;
    case FileNameCheck::Usable:
        break;
    }
    const QString path = joinPath(dlgpath, name);
    QPointer<TFrmDialog> self(this);
    showMessage(dialogText(DialogText::AreYouSure, Lang), MessageKind::Information, MessageButtons::YesNo,
                [self, path](QMessageBox::StandardButton answer) {
                    if (self && answer == QMessageBox::Yes)
                        self->readChosenFile(path);
                });
}

// Reads the whole file into memory, then either hands it over in FileStream or stores it under
// SaveFileName. Open and read errors are collected in failure because the two modes react to them
// differently. The first pass comes without a password; askChosenFilePassword calls again with
// one.
void TFrmDialog::readChosenFile(const QString& path, const std::optional<QString>& password)
{
    QString failure;
    QByteArray data;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failure = QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString());
    } else {
        data = file.readAll();
        // readAll returns the bytes it got even when reading broke off, so only the error state
        // tells a partial read from a complete one.
        if (file.error() != QFileDevice::NoError)
            failure =
                QStringLiteral("Cannot read file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString());
    }

    if (DialogOperation == OperationLoadFileToStream) {
        // Set to empty before the failure check, so that after an error the stream holds neither
        // older data nor part of the file, and m_result says ResultNothing.
        FileStream = QByteArray();
        if (!failure.isEmpty()) {
            m_result = ResultNothing;
            showMessage(errorMessage(failure), MessageKind::None);
            return;
        }
        FileStream = std::move(data);
        m_result = ResultDone;
    } else {
        // PrepareLoad is optional. What it returns replaces the bytes read, and so is what gets
        // stored.
        if (failure.isEmpty() && PrepareLoad) {
            try {
                data = PrepareLoad(path, data, password);
            } catch (const FilePasswordNeeded& e) {
                // Nothing has been stored yet, so returning here is harmless to the target. If the
                // password entered does not satisfy PrepareLoad and it throws the same exception,
                // the question comes up again.
                askChosenFilePassword(path, e.message());
                return;
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
        }
        // The target is replaced only once the whole content is written beside it.
        if (failure.isEmpty()) {
            try {
                // A StoreLoad that is set takes over the storing completely; the plain atomic
                // write is the fallback.
                if (StoreLoad)
                    StoreLoad(SaveFileName, data);
                else
                    writeFileAtomically(SaveFileName, data);
            } catch (const AppError& e) {
                failure = e.message();
            }
        }
        // Errors from opening, preparing and storing meet here. The dialog stays open, so another
        // file can be chosen.
        if (!failure.isEmpty()) {
            showMessage(errorMessage(failure), MessageKind::None);
            return;
        }
    }
    ShowDialogMessage(dialogText(DialogText::Success, Lang), MessageKind::Information);
    accept();
}

// Asks for the chosen file's own password; OK reads the file again with it, Cancel leaves the dialog as it was.
void TFrmDialog::askChosenFilePassword(const QString& path, const QString& question)
{
    const PasswordPrompt prompt{QStringLiteral("DlgLoadPassword"), QStringLiteral("Master password"),
                                QStringLiteral("EdLoadPass"), question, QStringLiteral("LLoadPassword")};
    askForPassword(this, prompt, [this, path](const QString& password) { readChosenFile(path, password); });
}

// The answer is the folder now shown, passed through folderWithSeparator. The result is set before
// accept so that it is in place when the dialog finishes.
void TFrmDialog::chooseFolder()
{
    ReturnPathOrFileName = folderWithSeparator(dlgpath);
    m_result = ResultDone;
    accept();
}

// Walks the rows from top to bottom, so the names come in list order and not in the order of
// selection. With folder "a" and files "b" and "c" selected, the result is "b", "c".
QStringList TFrmDialog::selectedFileNames() const
{
    QStringList names;
    for (int row = 0; row < ui->LBDialogFiles->count(); ++row) {
        const QListWidgetItem* item = ui->LBDialogFiles->item(row);
        if (item->isSelected() && item->data(ItemTagStringRole).toString() == QLatin1String("file"))
            names << item->text();
    }
    return names;
}

// Hands the selected files to the mail call. The dialog is not accepted afterwards, so it stays
// open for further sharing.
void TFrmDialog::shareSelectedFiles()
{
    const QStringList names = selectedFileNames();
    if (names.isEmpty()) {
        ShowDialogMessage(dialogText(DialogText::SelectFile, Lang), MessageKind::Information);
        return;
    }
    QStringList paths;
    // The list holds bare names, which belong to the folder now shown; the mail call needs full
    // paths.
    for (const QString& name : names)
        paths << joinPath(dlgpath, name);
    SendEMailWithAttachments(Settings::load().mailRecipient(), MSGSubject, MSGBody, attachmentList(paths), paths);
}

// Asks before deleting. The selection is only tested for being empty here; removeSelectedFiles
// reads it again after a Yes.
void TFrmDialog::deleteSelectedFiles()
{
    if (selectedFileNames().isEmpty()) {
        ShowDialogMessage(dialogText(DialogText::SelectFile, Lang), MessageKind::Information);
        return;
    }
    QPointer<TFrmDialog> self(this);
    showMessage(dialogText(DialogText::AreYouSure, Lang), MessageKind::Information, MessageButtons::YesNo,
                [self](QMessageBox::StandardButton answer) {
                    // The dialog may be gone when the answer comes, and both branches need it.
                    if (!self)
                        return;
                    if (answer == QMessageBox::Yes)
                        self->removeSelectedFiles();
                    else
                        self->relist();
                });
}

// Deletes file by file without undoing anything. If the second of three fails, the first is gone,
// the third is untouched and relist is not called.
void TFrmDialog::removeSelectedFiles()
{
    // The names are copied into a list before the loop starts, so the loop does not depend on the
    // list widget's rows.
    for (const QString& name : selectedFileNames()) {
        const QString path = joinPath(dlgpath, name);
        QFile file(path);
        if (!file.remove()) {
            // Stop at the first failure; the list still shows what was deleted before it.
            showMessage(deleteFailedMessage(path, file.errorString(), Lang), MessageKind::None);
            return;
        }
    }
    relist();
}
