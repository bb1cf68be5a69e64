// Sharing by mail, the about box's links, backup and restore.
#include "forms/main/tfrmpasswordmain.h"

#include "ui_tfrmpasswordmain.h"

#include "common/apperror.h"
#include "common/settings.h"
#include "common/textrules.h"
#include "forms/filedialog/tfrmdialog.h"
#include "platform/messages.h"
#include "platform/shell.h"
#include "records/vaultmerge.h"
#include "vault/backupstamp.h"
#include "vault/vaultbackup.h"
#include "vault/vaultfiles.h"
#include "vault/vaultopen.h"
#include "vault/vaultrestore.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

// Serves as the subject of every mail sent from here, and in TextEmailClick() as the body too.
const QString Subject = QStringLiteral("Lockette");
const QString StartFolderName = QStringLiteral("Lockette path");

} // namespace

// Mails the selected record's text, in the form ReturnItemContent() makes for e-mail, to the
// recipient named in the settings.
void TFrmPasswordMain::LShareItemClick()
{
    if (!hasSelection()) {
        showMessage(QStringLiteral("Select item to share!"), MessageKind::Warning);
        return;
    }
    const QString text = ReturnItemContent(ui->TabControl1->currentWidget(), selectedRecordId(), true);
    // The text is empty when, for example, the current tab has no matching list; no mail is
    // started then.
    if (isBlank(text))
        return;
    SendEMail(Settings::load().mailRecipient(), Subject, text, QString());
}

// The dialog does the whole job itself, so no finished handler is connected here.
void TFrmPasswordMain::LShareClick()
{
    FrmDialog = new TFrmDialog(this);
    FrmDialog->ShareFile(BackupDir, StartFolderName, QStringLiteral("*"), qApp->styleSheet(), LangBulgarian, Subject,
                         QStringLiteral("Send from Lockette"));
    FrmDialog->open();
}

void TFrmPasswordMain::TextEmailClick()
{
    SendEMail(Settings::load().aboutEmail(), Subject, Subject, QString());
}

void TFrmPasswordMain::TextURLClick()
{
    OpenAddress(Settings::load().aboutUrl());
}

// Lets the user choose a folder, starting in BackupDir, and writes the backup only after the
// dialog has finished.
void TFrmPasswordMain::LExportClick()
{
    // mkpath() also succeeds when the folder already exists, so only a real failure stops the
    // backup.
    if (!QDir().mkpath(BackupDir))
        throw AppError(QStringLiteral("Cannot create the folder %1").arg(BackupDir));
    FrmDialog = new TFrmDialog(this);
    FrmDialog->OpenDir(BackupDir, StartFolderName, QStringLiteral("db3"), true, qApp->styleSheet(), LangEnglish,
                       QAbstractItemView::SingleSelection);
    // The handler keeps its own guarded pointer: FrmDialog is reassigned whenever another dialog
    // is made, and a destroyed dialog reads as null here.
    QPointer<TFrmDialog> dialog = FrmDialog;
    connect(FrmDialog, &QDialog::finished, this, [this, dialog] {
        guarded([&] {
            if (!dialog || dialog->operationResult() != ResultDone)
                return;
            // No separator is added between the two parts, so the chosen path has to end with one.
            // The name takes the time at which the dialog finished, not the time it was opened.
            const QString target = dialog->chosenPath() + backupFileName(QDateTime::currentDateTime());
            backupVault(DB, target, Settings::load().vaultKey());
            showMessage(QStringLiteral("Data exportet to:\n\r") + target, MessageKind::Information);
        });
    });
    FrmDialog->open();
}

// Replaces the vault with a chosen file. The dialog calls back twice: prepare() turns the chosen
// file into the content, and store() writes it to the target.
void TFrmPasswordMain::LImportClick()
{
    // A vault that could not be opened is never replaced: its file may hold records that a
    // corrected setting would open again.
    if (!DB.isConfigured()) {
        QString reason;
        try {
            // Tried again for the sake of its error message, which tells the user why the vault is
            // unusable.
            DB.open();
        } catch (const AppError& e) {
            reason = e.message();
        }
        throw AppError(QStringLiteral("The vault could not be opened, so it is not replaced: ") + reason);
    }
    // Read while the vault is still open: if loading the settings throws, the vault has not been
    // closed yet.
    const QString key = Settings::load().vaultKey();
    DB.close();
    FrmDialog = new TFrmDialog(this);
    FrmDialog->LoadFile(BackupDir, StartFolderName, QStringLiteral("db3"), m_vaultFile, qApp->styleSheet(),
                        LangEnglish);
    const QString workFolder = QFileInfo(m_vaultFile).absolutePath();
    // Shared by both callbacks, because store() has to work on the same object as prepare() and
    // both run after this method has returned.
    auto restore = std::make_shared<VaultRestore>(DB, workFolder, key);
    FrmDialog->setPrepareLoad(
        [restore](const QString& chosen, const QByteArray& content, const std::optional<QString>& password) {
            return restore->prepare(chosen, content, password);
        });
    FrmDialog->setStoreLoad(
        [restore](const QString& target, const QByteArray& content) { restore->store(target, content); });
    // finished is emitted for a cancelled dialog as well, so the lists are reloaded whether or not
    // a file was restored.
    connect(FrmDialog, &QDialog::finished, this, [this] {
        guarded([this] {
            // The file written in the vault's place may have come with wider rights.
            restrictToOwner(m_vaultFile);
            reloadAllLists();
        });
    });
    FrmDialog->open();
}

// Another copy of the vault chosen in the file browser is merged into this one; the file itself is never
// changed. A protected file's own password is asked by the browser, as a restore asks it.
void TFrmPasswordMain::LMergeClick()
{
    if (!DB.isConfigured())
        throw AppError(QStringLiteral("The vault is not open, so nothing can be merged into it."));
    const QString key = Settings::load().vaultKey();
    FrmDialog = new TFrmDialog(this);
    FrmDialog->LoadFile(BackupDir, StartFolderName, QStringLiteral("db3"), vaultPath(), qApp->styleSheet(),
                        LangEnglish);
    // Carries the result from the merge callback to the finished handler. It stays empty when the
    // dialog is cancelled or no merge succeeds, and the handler then does nothing.
    auto report = std::make_shared<QString>();
    FrmDialog->setPrepareLoad(
        [this, key, report](const QString& chosen, const QByteArray&, const std::optional<QString>& password) {
            // Counts password requests within one merge attempt. The first request gets the typed
            // password; a second means it did not fit, and ends the attempt. The count starts at 0
            // for each attempt, so a newly typed password gets its own try.
            int asked = 0;
            // The password function refers to locals of this callback, so it may be called only
            // while mergeVaultFile() runs.
            const VaultMergeSetup setup{key, BackupDir, [&password, &asked]() -> std::optional<QString> {
                                            if (!password)
                                                throw FilePasswordNeeded(QStringLiteral(
                                                    "This vault file is protected by a master password of its own."));
                                            if (asked++ > 0)
                                                throw AppError(QStringLiteral("Invalid password!"));
                                            return password;
                                        }};
            *report = mergeVaultFile(Records, chosen, setup).report();
            return QByteArray();
        });
    // The merge wrote into the vault itself: nothing is to replace it.
    FrmDialog->setStoreLoad([](const QString&, const QByteArray&) {});
    connect(FrmDialog, &QDialog::finished, this, [this, report] {
        guarded([this, report] {
            if (report->isEmpty())
                return;
            reloadAllLists();
            showMessage(*report, MessageKind::Information);
        });
    });
    FrmDialog->open();
}
