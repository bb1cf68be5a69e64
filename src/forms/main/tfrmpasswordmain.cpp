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
#include <QListWidget>
#include <QScreen>
#include <QTabBar>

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
    static const ListKind web{
        "select * from WEB order by NAME", "web256", 60, {{"Name: ", "NAME"}, {"Url: ", "URL"}, {"Email: ", "EMAIL"}}};
    static const ListKind card{
        "select * from CREDITCARD order by NAME",
        "creditcard256",
        80,
        {{"Name: ", "Name"}, {"Cardtype: ", "CARDTYPE"}, {"Cardnumber: ", "CARDNUMBER"}, {"Cardvalid: ", "CARDVALID"}}};
    static const ListKind bank{
        "select * from BANKACCOUNT order by NAME", "bankaccount256", 40, {{"Name: ", "NAME"}, {"IBAN: ", "IBAN"}}};
    static const ListKind computer{"select * from PCOMPUTER order by NAME",
                                   "computer256",
                                   54,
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

} // namespace

void SetupDesktopForm(QWidget* statusBar, bool resize)
{
    statusBar->hide();
    if (resize)
        statusBar->window()->resize(800, 600);
}

void CentreWindow(QWidget* window, const QRect& area)
{
    // A window's position is that of its frame; before it is first shown it has none.
    window->move(window->pos() + area.center() - window->frameGeometry().center());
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

    const QList<std::pair<QListWidget*, int>> lists = {
        {ui->ListBoxWEB, 60}, {ui->ListBoxCreditCard, 80}, {ui->ListBoxBankAccount, 40}, {ui->ListBoxComputer, 54}};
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

    // A click or tap on these hides the menu. The tab headers are a widget of their own inside the tab
    // control, and a click on them takes no focus from the menu, so they are watched as well.
    for (QWidget* hider : {static_cast<QWidget*>(ui->Panel1), static_cast<QWidget*>(ui->StatusBar),
                           static_cast<QWidget*>(ui->LabelTitle), static_cast<QWidget*>(ui->TabControl1),
                           static_cast<QWidget*>(ui->TabControl1->tabBar())})
        hider->installEventFilter(this);

    FormCreate();
}

TFrmPasswordMain::~TFrmPasswordMain()
{
    Query.close();
    DB.close();
    delete ui;
}

void TFrmPasswordMain::FormCreate()
{
    resize(800, 600);
    if (const QScreen* desktop = QGuiApplication::primaryScreen())
        CentreWindow(this, desktop->availableGeometry());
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
