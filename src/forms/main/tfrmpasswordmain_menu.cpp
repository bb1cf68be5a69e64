// The main window's title-bar menu, its about box and the back key.
#include "forms/main/tfrmpasswordmain.h"

#include "ui_tfrmpasswordmain.h"

#include "forms/browser/tfrmbrowserconnections.h"
#include "forms/main/tfrmbrowserintegration.h"

#include "common/settings.h"
#include "common/textrules.h"
#include "platform/imagelist.h"
#include "platform/messages.h"
#include "platform/passwordprompt.h"
#include "vault/masterpassword.h"
#include "vault/vaultkey.h"
#include "vault/vaultprotection.h"

#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One row of the menu table. name identifies the command and is what menuEntry() and
// menuEntryClick() compare, text is the UTF-8 caption the user sees, and picture is the name
// looked up in ImageList1. Captions may change freely; a changed name must be changed in those
// comparisons too.
struct MenuEntry
{
    const char* name;
    const char* text;
    const char* picture;
};

// The rows appear in the menu in this order. A new row also needs a branch in menuEntryClick(),
// otherwise choosing it just closes the menu.
constexpr MenuEntry MenuEntries[] = {
    {"LBrowse", "Browse", "Web256"},
    {"LShare", "Share Files", "share"},
    {"LExport", "Backup", "export"},
    {"LImport", "Restore", "Import"},
    {"LMerge", "Merge another vault\u2026", "Import"},
    {"LShareItem", "Share Item", "share"},
    {"LViewItem", "View Item", "help"},
    {"LAbout", "About", "about"},
    {"LProtect", "Protect vault with master password\u2026", "masterpassword"},
    {"LUnprotect", "Remove master password protection\u2026", "masterpassword"},
    {"LBrowserIntegration", "Browser integration\u2026", "Web256"},
    {"LBrowserConnections", "Browser connections\u2026", "Web256"},
};

// Holds the entry's name in the item's data. Roles from Qt::UserRole upwards are free for
// applications, so it cannot clash with the caption, icon or size hint kept in the same item.
constexpr int MenuNameRole = Qt::UserRole + 10;
// Used both for each item's size hint and for the menu's total height in
// updateProtectionEntries(), so the two stay in step.
constexpr int MenuEntryHeight = 40;

} // namespace

// Creates the menu hidden, with every table row in it. It must run before anything that touches
// m_menu, and the rows stay for good: later changes only hide or show them.
void TFrmPasswordMain::buildMenu()
{
    m_menu = new QListWidget(this);
    m_menu->setObjectName(QStringLiteral("CBIzbor"));
    m_menu->setAccessibleName(QStringLiteral("Menu"));
    // The height is provisional (7 * 40 + 4 = 284): SpeedButton1Click() has it recalculated from
    // the visible entries each time it opens the menu.
    m_menu->setGeometry(2, 44, 231, 284);
    m_menu->setIconSize(QSize(32, 32));
    m_menu->setUniformItemSizes(true);
    auto* shadow = new QGraphicsDropShadowEffect(m_menu);
    shadow->setBlurRadius(12);
    shadow->setOffset(2, 3);
    m_menu->setGraphicsEffect(shadow);
    for (const MenuEntry& entry : MenuEntries) {
        auto* item = new QListWidgetItem(ImageList1.icon(QLatin1String(entry.picture)), QString::fromUtf8(entry.text));
        item->setData(MenuNameRole, QLatin1String(entry.name));
        item->setSizeHint(QSize(0, MenuEntryHeight));
        m_menu->addItem(item);
    }
    m_menu->hide();
    // Lets eventFilter() see the menu lose the focus, which closes it.
    m_menu->installEventFilter(this);
    // itemClicked serves the mouse; itemActivated below adds the Enter key for a menu used from
    // the keyboard.
    connectGuarded(m_menu, &QListWidget::itemClicked, this, &TFrmPasswordMain::menuEntryClick);
    connectGuarded(m_menu, &QListWidget::itemActivated, this, &TFrmPasswordMain::menuEntryClick);
}

// Builds the box once and leaves it hidden; LAboutClick() and SpeedButton2Click() then only show
// and hide it. The link texts are those of the settings at this moment, while a click on a link
// reads the settings again.
void TFrmPasswordMain::buildAboutBox()
{
    const Settings settings = Settings::load();
    DialogAbout = new QFrame(this);
    DialogAbout->setObjectName(QStringLiteral("DialogAbout"));
    DialogAbout->setFixedSize(325, 213);
    auto* shadow = new QGraphicsDropShadowEffect(DialogAbout);
    shadow->setBlurRadius(16);
    shadow->setOffset(2, 3);
    DialogAbout->setGraphicsEffect(shadow);

    auto* layout = new QVBoxLayout(DialogAbout);
    layout->setContentsMargins(0, 0, 0, 8);
    // Font sizes in pixels, the box's own unit: its lines fit its fixed width.
    auto label = [this, layout](const char* name, const QString& text, int pixelSize) {
        auto* l = new QLabel(text, DialogAbout);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignCenter);
        QFont font = l->font();
        font.setPixelSize(pixelSize);
        l->setFont(font);
        layout->addWidget(l);
        return l;
    };
    LabelAbout = label("LabelAbout", QStringLiteral("About Lockette"), 20);
    LVersion = label("LVersion", QStringLiteral("Version 1.0"), 16);
    LNotice = label("LNotice", QStringLiteral("Made by the Lockette developers"), 16);
    // An unreadable settings file stops start-up with its own message; the box then shows no links.
    const bool readable = settings.problem().isEmpty();
    const QString email = readable ? settings.aboutEmail() : QString();
    const QString url = readable ? settings.aboutUrl() : QString();
    TextEmail = label("TextEmail", QString(), 16);
    TextEmail->setTextFormat(Qt::RichText);
    // The href is a mere placeholder that makes the label emit linkActivated; TextEmailClick()
    // takes the real address from the settings. The address is escaped because the label reads
    // rich text, where a character such as < would start a tag.
    TextEmail->setText(QStringLiteral("<a href=\"#\">E-mail: %1</a>").arg(email.toHtmlEscaped()));
    // The label's own text is markup, so assistive tools are given the plain address instead.
    TextEmail->setAccessibleName(QStringLiteral("E-mail: ") + email);
    TextURL = label("TextURL", QString(), 16);
    TextURL->setTextFormat(Qt::RichText);
    TextURL->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(url.toHtmlEscaped()));
    TextURL->setAccessibleName(url);
    for (QLabel* link : {TextEmail, TextURL}) {
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        link->setCursor(Qt::PointingHandCursor);
    }
    connectGuarded(TextEmail, &QLabel::linkActivated, this, &TFrmPasswordMain::TextEmailClick);
    connectGuarded(TextURL, &QLabel::linkActivated, this, &TFrmPasswordMain::TextURLClick);

    SpeedButton2 = new QPushButton(QStringLiteral("OK"), DialogAbout);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setFixedSize(145, 48);
    QFont okFont = SpeedButton2->font();
    okFont.setPixelSize(18);
    SpeedButton2->setFont(okFont);
    layout->addWidget(SpeedButton2, 0, Qt::AlignHCenter);
    connectGuarded(SpeedButton2, &QPushButton::clicked, this, &TFrmPasswordMain::SpeedButton2Click);
    // Without this the box, being a child widget, would appear together with the window.
    DialogAbout->hide();
}

// Searches by the entry's name, not its caption, and returns nullptr when there is none.
// updateProtectionEntries() uses the result unchecked, so LProtect and LUnprotect must stay in the
// table.
QListWidgetItem* TFrmPasswordMain::menuEntry(const QString& name) const
{
    for (int i = 0; i < m_menu->count(); ++i) {
        if (m_menu->item(i)->data(MenuNameRole).toString() == name)
            return m_menu->item(i);
    }
    return nullptr;
}

// Toggles the menu. While the about box is open m_menuButtonActive is false and the click does
// nothing.
void TFrmPasswordMain::SpeedButton1Click()
{
    if (!m_menuButtonActive)
        return;
    // The vault's protection may have changed since the last opening, so the entries are brought
    // up to date just before the menu shows.
    if (m_menu->isHidden())
        updateProtectionEntries();
    m_menu->setVisible(m_menu->isHidden());
    m_menu->raise();
    // The menu needs the focus for the arrow keys and because losing it is what closes the menu
    // again.
    m_menu->setFocus();
}

// Runs the command whose name the item carries. Both click and keyboard activation end here.
void TFrmPasswordMain::menuEntryClick(QListWidgetItem* item)
{
    if (!item)
        return;
    const QString name = item->data(MenuNameRole).toString();
    // Selection and current row are both dropped, so the next opening does not highlight the
    // previous choice.
    m_menu->clearSelection();
    m_menu->setCurrentRow(-1, QItemSelectionModel::Clear);
    // Hidden before the command runs, so that the menu does not lie over the box or dialog the
    // command may open.
    m_menu->hide();
    if (name == QLatin1String("LBrowse"))
        LBrowseClick();
    else if (name == QLatin1String("LShare"))
        LShareClick();
    else if (name == QLatin1String("LExport"))
        LExportClick();
    else if (name == QLatin1String("LImport"))
        LImportClick();
    else if (name == QLatin1String("LMerge"))
        LMergeClick();
    else if (name == QLatin1String("LShareItem"))
        LShareItemClick();
    else if (name == QLatin1String("LViewItem"))
        LViewItemClick();
    else if (name == QLatin1String("LAbout"))
        LAboutClick();
    else if (name == QLatin1String("LProtect"))
        LProtectClick(true);
    else if (name == QLatin1String("LUnprotect"))
        LProtectClick(false);
    else if (name == QLatin1String("LBrowserIntegration"))
        openBrowserIntegration(this);
    else if (name == QLatin1String("LBrowserConnections"))
        openBrowserConnections(Records, this);
}

// Offers at most one of the two protection entries. Without a configured vault or a master
// password both are hidden; with a password, LProtect shows for an unprotected vault and
// LUnprotect for a protected one.
void TFrmPasswordMain::updateProtectionEntries()
{
    bool hasPassword = false;
    bool isProtected = false;
    if (DB.isConfigured()) {
        isProtected = VaultKey::isRawKeyData(DB.key());
        // Raw key data already implies a master password, so the stored one is looked up only for
        // an unprotected vault.
        hasPassword = isProtected || !isBlank(storedMasterPassword(Query));
    }
    menuEntry(QStringLiteral("LProtect"))->setHidden(!hasPassword || isProtected);
    menuEntry(QStringLiteral("LUnprotect"))->setHidden(!hasPassword || !isProtected);
    int shown = 0;
    for (int i = 0; i < m_menu->count(); ++i)
        shown += m_menu->item(i)->isHidden() ? 0 : 1;
    // Of the 12 entries, 11 show when there is a master password, giving 11 * 40 + 4 = 444 pixels;
    // without one 10 show, giving 404. The width is kept.
    m_menu->resize(m_menu->width(), shown * MenuEntryHeight + 4);
}

// Protects the vault (true) or removes the protection (false) in three steps, each started by the
// answer to the one before: confirmation, master password, then the change itself. Nothing is
// touched before a Yes and a password.
void TFrmPasswordMain::LProtectClick(bool protect)
{
    const QString folder = QDir::toNativeSeparators(BackupDir);
    const QString question =
        protect ? QStringLiteral("Protect the vault with your master password?\n\n"
                                 "The vault file will then open only with your master password: a copy of the "
                                 "file is of no use to anyone who does not know it. If you lose the master "
                                 "password, the data in the vault is lost for good.\n\n"
                                 "Backups made from now on need the master password of the day they were made. "
                                 "A backup of the vault as it is now is written first into %1.")
                      .arg(folder)
                : QStringLiteral("Remove the master password protection?\n\n"
                                 "The vault file will then open without your master password, with the "
                                 "program's vault key alone, as before: anyone who has a copy of the file and "
                                 "this program can read it. The login still asks for the master password.\n\n"
                                 "Backups made from now on open without the master password. A backup of the "
                                 "vault as it is now, which needs the current master password, is written first "
                                 "into %1.")
                      .arg(folder);
    // The callbacks capture protect by value, since they must not depend on this call's locals
    // still existing.
    showMessage(
        question, MessageKind::Confirmation, MessageButtons::YesNo,
        [this, protect](QMessageBox::StandardButton answer) {
            if (answer != QMessageBox::Yes)
                return;
            const QString title = protect ? QStringLiteral("Protect vault with master password")
                                          : QStringLiteral("Remove master password protection");
            const PasswordPrompt prompt{QStringLiteral("DlgProtectPassword"), title, QStringLiteral("EdProtectPass")};
            askForPassword(this, prompt, [this, protect](const QString& password) {
                const QString vaultKey = Settings::load().vaultKey();
                // Both calls return the path of the backup they wrote, which the closing message
                // names. If either throws, the success message is never reached.
                const QString backup = protect
                                           ? VaultProtection::protectVault(DB, Query, password, vaultKey, BackupDir)
                                           : VaultProtection::unprotectVault(DB, Query, password, vaultKey, BackupDir);
                const QString done = protect ? QStringLiteral("The vault is now protected by its master password.")
                                             : QStringLiteral("The vault is no longer protected by its master "
                                                              "password.");
                // Both values go into one arg() call, so a %2 that happens to be in the path is
                // not taken for a placeholder.
                showMessage(QStringLiteral("Backup: %1\n%2").arg(QDir::toNativeSeparators(backup), done),
                            MessageKind::Information);
            });
        });
}

void TFrmPasswordMain::hideMenu()
{
    m_menu->hide();
}

// Shows the about box as if it were modal: the rest of the window is disabled by hand, and the
// menu button is switched off through its flag. SpeedButton2Click() must undo exactly these four
// changes.
void TFrmPasswordMain::LAboutClick()
{
    ui->TabControl1->setEnabled(false);
    ui->Panel1->setEnabled(false);
    ui->Panel4->setEnabled(false);
    m_menuButtonActive = false;
    // Centred for the window's present size: in a window 405 wide the box, 325 wide, starts at
    // (405 - 325) / 2 = 40.
    DialogAbout->move((width() - DialogAbout->width()) / 2, (height() - DialogAbout->height()) / 2);
    DialogAbout->show();
    DialogAbout->raise();
    SpeedButton2->setFocus();
}

// Reached from the OK button and from closeOverlay(), so Escape and the back key restore the
// window in the same way.
void TFrmPasswordMain::SpeedButton2Click()
{
    DialogAbout->hide();
    ui->TabControl1->setEnabled(true);
    ui->Panel1->setEnabled(true);
    ui->Panel4->setEnabled(true);
    m_menuButtonActive = true;
}

void TFrmPasswordMain::keyReleaseEvent(QKeyEvent* event)
{
    // The back key, like Escape: the menu first, then the about box; otherwise the key goes on.
    if (event->key() == Qt::Key_Back) {
        bool closed = false;
        // The lambda returns nothing, so the result comes out through closed; it stays false if
        // closeOverlay() does not finish, and the key is then passed on.
        guarded([this, &closed] { closed = closeOverlay(); });
        if (closed) {
            event->accept();
            return;
        }
    }
    QWidget::keyReleaseEvent(event);
}

// Closes the menu when it loses the focus, or when the mouse is pressed on another watched object.
// The event is not consumed here, so the press that closes the menu still reaches the control
// under it.
bool TFrmPasswordMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_menu && event->type() == QEvent::FocusOut)
        hideMenu();
    else if (watched != m_menu && event->type() == QEvent::MouseButtonPress)
        hideMenu();
    return QWidget::eventFilter(watched, event);
}
