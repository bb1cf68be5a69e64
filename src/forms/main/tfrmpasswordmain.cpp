#include "forms/main/tfrmpasswordmain.h"

#include "ui_tfrmpasswordmain.h"

#include "app/apperror.h"
#include "app/apppaths.h"
#include "app/settings.h"
#include "forms/editors/tfrmmasterpassword.h"
#include "platform/imagelist.h"
#include "platform/listitems.h"
#include "platform/messages.h"
#include "vault/vaultopen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <vector>

TFrmPasswordMain* FrmPasswordMain = nullptr;

namespace {

struct ListLine
{
    const char* label;
    const char* field;
};

struct ListKind
{
    const char* statement;
    const char* picture;
    int height;
    std::vector<ListLine> lines;
};

const ListKind& listKind(RecordKind kind)
{
    static const ListKind web{"select * from WEB order by NAME", "web256", 60,
                              {{"Name: ", "NAME"}, {"Url: ", "URL"}, {"Email: ", "EMAIL"}}};
    static const ListKind card{"select * from CREDITCARD order by NAME", "creditcard256", 80,
                               {{"Name: ", "Name"}, {"Cardtype: ", "CARDTYPE"}, {"Cardnumber: ", "CARDNUMBER"},
                                {"Cardvalid: ", "CARDVALID"}}};
    static const ListKind bank{"select * from BANKACCOUNT order by NAME", "bankaccount256", 40,
                               {{"Name: ", "NAME"}, {"IBAN: ", "IBAN"}}};
    static const ListKind computer{"select * from PCOMPUTER order by NAME", "computer256", 54,
                                   {{"Name: ", "NAME"}, {"Host: ", "HOST"}, {"OS: ", "OS"}}};
    switch (kind) {
    case RecordKind::Web:
        return web;
    case RecordKind::Card:
        return card;
    case RecordKind::Bank:
        return bank;
    case RecordKind::Computer:
        break;
    }
    return computer;
}

struct MenuEntry
{
    const char* name;
    const char* text;
    const char* picture;
};

constexpr MenuEntry MenuEntries[] = {
    {"LBrowse", "Browse", "Web256"},     {"LShare", "Share Files", "share"},      {"LExport", "Backup", "export"},
    {"LImport", "Restore", "Import"},    {"LShareItem", "Share Item", "share"}, {"LViewItem", "View Item", "help"},
    {"LAbout", "About", "about"},
};

constexpr int MenuNameRole = Qt::UserRole + 10;

} // namespace

void SetupDesktopForm(QWidget* statusBar, bool resize)
{
    statusBar->hide();
    if (resize)
        statusBar->window()->resize(800, 600);
}

TFrmPasswordMain::TFrmPasswordMain(QWidget* parent)
    : QWidget(parent), ImageList1(TImageList::instance()), ui(new Ui::TFrmPasswordMain)
{
    ui->setupUi(this);
    ui->SpeedButton1->setIcon(ImageList1.icon(QStringLiteral("menu")));
    ui->SBMasterPass->setIcon(ImageList1.icon(QStringLiteral("masterpassword")));
    ui->SBCopy->setIcon(ImageList1.icon(QStringLiteral("copy")));
    ui->SBAdd->setIcon(ImageList1.icon(QStringLiteral("add")));
    ui->SBEdit->setIcon(ImageList1.icon(QStringLiteral("edit")));
    ui->SBDelete->setIcon(ImageList1.icon(QStringLiteral("Delete")));

    const QList<std::pair<QListWidget*, int>> lists = {{ui->ListBoxWEB, 60},
                                                       {ui->ListBoxCreditCard, 80},
                                                       {ui->ListBoxBankAccount, 40},
                                                       {ui->ListBoxComputer, 54}};
    for (const auto& [list, height] : lists) {
        list->setUniformItemSizes(true);
        QFont itemFont = list->font();
        itemFont.setPixelSize(12); // the items' size, so they need no font of their own
        list->setFont(itemFont);
        list->setIconSize(QSize(height - 8, height - 8));
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setFrameShape(QFrame::NoFrame);
        // A double-click (or a double tap, which arrives as one) and Enter both activate an item.
        connectGuarded(list, &QListWidget::itemActivated, this, &TFrmPasswordMain::LViewItemClick);
    }

    buildMenu();
    buildAboutBox();

    connectGuarded(ui->SpeedButton1, &QToolButton::clicked, this, &TFrmPasswordMain::SpeedButton1Click);
    connectGuarded(ui->BSearch, &QPushButton::clicked, this, &TFrmPasswordMain::BSearchClick);
    connectGuarded(ui->EFilter, &QLineEdit::returnPressed, this, &TFrmPasswordMain::BSearchClick);
    connectGuarded(ui->SBMasterPass, &QToolButton::clicked, this, &TFrmPasswordMain::SBMasterPassClick);
    connectGuarded(ui->SBCopy, &QToolButton::clicked, this, &TFrmPasswordMain::SBCopyClick);
    connectGuarded(ui->SBAdd, &QToolButton::clicked, this, &TFrmPasswordMain::SBAddClick);
    connectGuarded(ui->SBEdit, &QToolButton::clicked, this, &TFrmPasswordMain::SBEditClick);
    connectGuarded(ui->SBDelete, &QToolButton::clicked, this, &TFrmPasswordMain::SBDeleteClick);
    connectGuarded(ui->TabControl1, &QTabWidget::currentChanged, this, &TFrmPasswordMain::TabControl1Change);

    for (QWidget* hider : {static_cast<QWidget*>(ui->Panel1), static_cast<QWidget*>(ui->StatusBar),
                           static_cast<QWidget*>(ui->LabelTitle), static_cast<QWidget*>(ui->TabControl1)})
        hider->installEventFilter(this);

    FormCreate();
}

TFrmPasswordMain::~TFrmPasswordMain()
{
    Query.close();
    DB.close();
    delete ui;
}

void TFrmPasswordMain::buildMenu()
{
    CBIzbor = new QListWidget(this);
    CBIzbor->setObjectName(QStringLiteral("CBIzbor"));
    CBIzbor->setAccessibleName(QStringLiteral("Menu"));
    CBIzbor->setGeometry(2, 44, 231, 284);
    CBIzbor->setIconSize(QSize(32, 32));
    CBIzbor->setUniformItemSizes(true);
    auto* shadow = new QGraphicsDropShadowEffect(CBIzbor);
    shadow->setBlurRadius(12);
    shadow->setOffset(2, 3);
    CBIzbor->setGraphicsEffect(shadow);
    for (const MenuEntry& entry : MenuEntries) {
        auto* item = new QListWidgetItem(ImageList1.icon(QLatin1String(entry.picture)), QLatin1String(entry.text));
        item->setData(MenuNameRole, QLatin1String(entry.name));
        item->setSizeHint(QSize(0, 40));
        CBIzbor->addItem(item);
    }
    CBIzbor->hide();
    CBIzbor->installEventFilter(this);
    QObject::connect(CBIzbor, &QListWidget::itemClicked, this,
                     [this](QListWidgetItem* item) { guarded([&] { CBIzborItemClick(item); }); });
    QObject::connect(CBIzbor, &QListWidget::itemActivated, this,
                     [this](QListWidgetItem* item) { guarded([&] { CBIzborItemClick(item); }); });
}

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
    auto label = [this, layout](const char* name, const QString& text, int pointSize) {
        auto* l = new QLabel(text, DialogAbout);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignCenter);
        QFont font = l->font();
        font.setPointSize(pointSize);
        l->setFont(font);
        layout->addWidget(l);
        return l;
    };
    LabelAbout = label("LabelAbout", QStringLiteral("About Lockette"), 20);
    LVersion = label("LVersion", QStringLiteral("Version 1.0"), 16);
    LNotice = label("LNotice", QStringLiteral("Made by the Lockette developers"), 12);
    const QString email = settings.aboutEmail();
    const QString url = settings.aboutUrl();
    TextEmail = label("TextEmail", QString(), 12);
    TextEmail->setTextFormat(Qt::RichText);
    TextEmail->setText(QStringLiteral("<a href=\"#\">E-mail: %1</a>").arg(email.toHtmlEscaped()));
    TextEmail->setAccessibleName(QStringLiteral("E-mail: ") + email);
    TextURL = label("TextURL", QString(), 12);
    TextURL->setTextFormat(Qt::RichText);
    TextURL->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(url.toHtmlEscaped()));
    TextURL->setAccessibleName(url);
    for (QLabel* link : {TextEmail, TextURL}) {
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        link->setCursor(Qt::PointingHandCursor);
    }
    QObject::connect(TextEmail, &QLabel::linkActivated, this, [this] { guarded([&] { TextEmailClick(); }); });
    QObject::connect(TextURL, &QLabel::linkActivated, this, [this] { guarded([&] { TextURLClick(); }); });

    SpeedButton2 = new QPushButton(QStringLiteral("OK"), DialogAbout);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setFixedSize(145, 48);
    QFont okFont = SpeedButton2->font();
    okFont.setPointSize(18);
    SpeedButton2->setFont(okFont);
    layout->addWidget(SpeedButton2, 0, Qt::AlignHCenter);
    connectGuarded(SpeedButton2, &QPushButton::clicked, this, &TFrmPasswordMain::SpeedButton2Click);
    DialogAbout->hide();
}

void TFrmPasswordMain::FormCreate()
{
    resize(800, 600);
    const QString result = CONNSqlLiteDB();
    if (result != QLatin1String("OK"))
        showMessage(result, MessageKind::Warning);
}

QString TFrmPasswordMain::CONNSqlLiteDB()
{
    QString key;
    try {
        key = Settings::load().vaultKey();
    } catch (const AppError& e) {
        DB.clearSettings(e.message());
        return e.message();
    }
    return openVault(DB, Query, vaultPath(), key);
}

void TFrmPasswordMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TFrmPasswordMain::FormShow()
{
    DialogAbout->hide();
    CBIzbor->hide();
    BackupDir = executableFolder() + QStringLiteral("Lockette") + QDir::separator();
    ui->LabelTitle->clear();
    QFont tabFont = ui->TabControl1->tabBar()->font();
    tabFont.setPointSize(16);
    ui->TabControl1->tabBar()->setFont(tabFont);
    for (int i = 0; i < ui->TabControl1->count(); ++i)
        ui->TabControl1->setTabIcon(i, QIcon());
    ui->StatusBar->layout()->setContentsMargins(2, 3, 2, 0);
    AddWeb();
    AddCreditcard();
    AddBankaccount();
    AddPC();
}

void TFrmPasswordMain::closeEvent(QCloseEvent* event)
{
    event->accept();
    QApplication::quit();
}

RecordKind TFrmPasswordMain::activeKind() const
{
    const int index = ui->TabControl1->currentIndex();
    return index >= 0 && index <= 3 ? RecordKind(index) : RecordKind::Web;
}

QListWidget* TFrmPasswordMain::listOf(RecordKind kind) const
{
    switch (kind) {
    case RecordKind::Web:
        return ui->ListBoxWEB;
    case RecordKind::Card:
        return ui->ListBoxCreditCard;
    case RecordKind::Bank:
        return ui->ListBoxBankAccount;
    case RecordKind::Computer:
        break;
    }
    return ui->ListBoxComputer;
}

bool TFrmPasswordMain::hasSelection() const
{
    for (RecordKind kind : {RecordKind::Web, RecordKind::Card, RecordKind::Computer, RecordKind::Bank}) {
        if (!listOf(kind)->selectedItems().isEmpty())
            return true;
    }
    return false;
}

qint64 TFrmPasswordMain::selectedRecordId() const
{
    return selectedTag(listOf(activeKind()));
}

void TFrmPasswordMain::loadList(RecordKind kind)
{
    const ListKind& info = listKind(kind);
    QListWidget* list = listOf(kind);
    list->setUpdatesEnabled(false);
    list->clear();
    try {
        Query.close();
        Query.setSql(QLatin1String(info.statement));
        Query.open();
        // Column positions are looked up once; a list may hold many thousands of records.
        std::vector<std::pair<QString, int>> lines;
        for (const ListLine& line : info.lines)
            lines.emplace_back(QLatin1String(line.label), Query.fieldIndex(QLatin1String(line.field)));
        const int idColumn = Query.fieldIndex(QStringLiteral("ID"));
        const QString picture = QLatin1String(info.picture);
        QString text;
        while (!Query.eof()) {
            // The labelled lines, joined by a line feed.
            text.clear();
            for (size_t i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    text += QLatin1Char('\n');
                text += lines[i].first;
                text += Query.fieldTextAt(lines[i].second);
            }
            AddListBoxItem(ImageList1, picture, text, list, QString(), QString(), 12, info.height, QPixmap(),
                           Query.fieldIntAt(idColumn));
            Query.next();
        }
    } catch (...) {
        // Never leave a half-filled list that looks whole.
        list->clear();
        list->setUpdatesEnabled(true);
        Query.close();
        throw;
    }
    list->setUpdatesEnabled(true);
    list->setCurrentRow(-1, QItemSelectionModel::Clear);
    list->clearSelection();
    if (isVisible())
        list->setFocus();
    Query.close();
}

void TFrmPasswordMain::AddWeb()
{
    loadList(RecordKind::Web);
}

void TFrmPasswordMain::AddCreditcard()
{
    loadList(RecordKind::Card);
}

void TFrmPasswordMain::AddBankaccount()
{
    loadList(RecordKind::Bank);
}

void TFrmPasswordMain::AddPC()
{
    loadList(RecordKind::Computer);
}

void TFrmPasswordMain::reloadList(RecordKind kind)
{
    loadList(kind);
}

void TFrmPasswordMain::reloadAllLists()
{
    AddWeb();
    AddCreditcard();
    AddBankaccount();
    AddPC();
}

QListWidgetItem* TFrmPasswordMain::menuEntry(const QString& name) const
{
    for (int i = 0; i < CBIzbor->count(); ++i) {
        if (CBIzbor->item(i)->data(MenuNameRole).toString() == name)
            return CBIzbor->item(i);
    }
    return nullptr;
}

void TFrmPasswordMain::SpeedButton1Click()
{
    if (!m_menuButtonActive)
        return;
    CBIzbor->setVisible(CBIzbor->isHidden());
    CBIzbor->raise();
    CBIzbor->setFocus();
}

void TFrmPasswordMain::CBIzborItemClick(QListWidgetItem* item)
{
    if (!item)
        return;
    const QString name = item->data(MenuNameRole).toString();
    CBIzbor->clearSelection();
    CBIzbor->setCurrentRow(-1, QItemSelectionModel::Clear);
    CBIzbor->hide();
    if (name == QLatin1String("LBrowse"))
        LBrowseClick();
    else if (name == QLatin1String("LShare"))
        LShareClick();
    else if (name == QLatin1String("LExport"))
        LExportClick();
    else if (name == QLatin1String("LImport"))
        LImportClick();
    else if (name == QLatin1String("LShareItem"))
        LShareItemClick();
    else if (name == QLatin1String("LViewItem"))
        LViewItemClick();
    else if (name == QLatin1String("LAbout"))
        LAboutClick();
}

void TFrmPasswordMain::CBIzborExit()
{
    CBIzbor->hide();
}

void TFrmPasswordMain::LAboutClick()
{
    ui->TabControl1->setEnabled(false);
    ui->Panel1->setEnabled(false);
    ui->Panel4->setEnabled(false);
    m_menuButtonActive = false;
    DialogAbout->move((width() - DialogAbout->width()) / 2, (height() - DialogAbout->height()) / 2);
    DialogAbout->show();
    DialogAbout->raise();
    SpeedButton2->setFocus();
}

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
    if (event->key() == Qt::Key_Back && CBIzbor->isVisible()) {
        CBIzbor->hide();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Back && DialogAbout->isVisible()) {
        guarded([this] { SpeedButton2Click(); });
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

bool TFrmPasswordMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CBIzbor && event->type() == QEvent::FocusOut)
        CBIzborExit();
    else if (watched != CBIzbor && event->type() == QEvent::MouseButtonPress)
        CBIzborExit();
    return QWidget::eventFilter(watched, event);
}

void TFrmPasswordMain::TabControl1Change()
{
    for (RecordKind kind : {RecordKind::Web, RecordKind::Card, RecordKind::Bank, RecordKind::Computer}) {
        QListWidget* list = listOf(kind);
        list->clearSelection();
        list->setCurrentRow(-1, QItemSelectionModel::Clear);
    }
}

void TFrmPasswordMain::SBMasterPassClick()
{
    FrmMasterPassword->setWindowModality(Qt::ApplicationModal);
    FrmMasterPassword->show();
}
