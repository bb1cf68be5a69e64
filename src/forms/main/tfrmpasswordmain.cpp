#include "forms/main/tfrmpasswordmain.h"

#include "ui_tfrmpasswordmain.h"

#include "common/apperror.h"
#include "common/apppaths.h"
#include "common/settings.h"
#include "platform/imagelist.h"
#include "platform/listitems.h"
#include "platform/messages.h"
#include "platform/recordlistmodel.h"
#include "platform/windowplacement.h"
#include "records/recordkinds.h"
#include "vault/vaultopen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QListView>
#include <QListWidget>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>

#include <utility>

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

    // A tab with its list for each kind, in the order the kinds were registered. Made after the tool bar, they
    // are put back between the tabs and the tool bar in the order Tab walks through the window.
    QWidget* previous = ui->TabControl1->tabBar();
    for (RecordKind kind : recordKinds()) {
        const RecordKindInfo& info = recordKindInfo(kind);
        const KindTab& tab = info.tab;
        auto* page = new QWidget;
        page->setObjectName(tab.tabName);
        auto* layout = new QVBoxLayout(page);
        layout->setObjectName(tab.tabName + QStringLiteral("Layout"));
        layout->setContentsMargins(0, 0, 0, 0);
        auto* list = new QListView(page);
        list->setObjectName(tab.listName);
        list->setAccessibleName(tab.listAccessibleName);
        auto* model = new RecordListModel(kind, list);
        list->setModel(model);
        list->setUniformItemSizes(true);
        QFont itemFont = list->font();
        // Font sizes, like heights, are design units: pixels at 100 % scale, so the lines fit the row.
        itemFont.setPixelSize(12);
        list->setFont(itemFont);
        list->setIconSize(QSize(info.itemHeight - 8, info.itemHeight - 8));
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setFrameShape(QFrame::NoFrame);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setItemDelegate(new ItemMarkDelegate(list));
        // A double-click (or a double tap, which arrives as one) and Enter both activate a row.
        connectGuarded(list, &QListView::activated, this, &TFrmPasswordMain::LViewItemClick);
        layout->addWidget(list);
        ui->TabControl1->addTab(page, tab.title);
        m_kindLists.push_back({kind, list, model});
        QWidget::setTabOrder(previous, list);
        previous = list;
    }

    buildMenu();
    buildAboutBox();
    setupCopyCommands();
    setupKeys();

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
}

void TFrmPasswordMain::FormCreate()
{
    resize(800, 600);
    if (const QScreen* desktop = QGuiApplication::primaryScreen())
        CentreWindow(this, desktop->availableGeometry());
    const QString result = CONNSqlLiteDB();
    if (result != QLatin1String("OK")) {
        showMessage(result, MessageKind::Warning);
        return;
    }
    // A mistyped time is told once; its default keeps the vault usable.
    const QStringList warnings = Settings::load().warnings();
    if (!warnings.isEmpty())
        showMessage(warnings.join(QLatin1Char('\n')), MessageKind::Warning);
}

QString TFrmPasswordMain::CONNSqlLiteDB()
{
    QString key;
    m_vaultFile = executableFolder() + QLatin1String(VaultFileName);
    try {
        const Settings settings = Settings::load();
        key = settings.vaultKey();
        m_vaultFile = settings.vaultFile();
        Records.setHistoryDepth(settings.historyDepth());
        Records.setRemovedDays(settings.removedDays());
    } catch (const AppError& e) {
        DB.clearSettings(e.message());
        return e.message();
    }
    return openVault(DB, Query, m_vaultFile, key);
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
    m_menu->hide();
    BackupDir = vaultBackupFolder(m_vaultFile);
    ui->LabelTitle->clear();
    QFont tabFont = ui->TabControl1->tabBar()->font();
    tabFont.setPointSize(16);
    ui->TabControl1->tabBar()->setFont(tabFont);
    for (int i = 0; i < ui->TabControl1->count(); ++i)
        ui->TabControl1->setTabIcon(i, QIcon());
    ui->StatusBar->layout()->setContentsMargins(2, 3, 2, 0);
    reloadAllLists();
}

void TFrmPasswordMain::closeEvent(QCloseEvent* event)
{
    event->accept();
    QApplication::quit();
}

RecordKind TFrmPasswordMain::activeKind() const
{
    const int index = ui->TabControl1->currentIndex();
    return index >= 0 && index < int(m_kindLists.size()) ? m_kindLists[std::size_t(index)].kind
                                                         : m_kindLists.front().kind;
}

TFrmPasswordMain::KindList& TFrmPasswordMain::kindList(RecordKind kind)
{
    return const_cast<KindList&>(std::as_const(*this).kindList(kind));
}

const TFrmPasswordMain::KindList& TFrmPasswordMain::kindList(RecordKind kind) const
{
    for (const KindList& list : m_kindLists) {
        if (list.kind == kind)
            return list;
    }
    throw AppError(QStringLiteral("There is no list of this kind of record."));
}

QListView* TFrmPasswordMain::listOf(RecordKind kind)
{
    // Filled on first use, the list leaves the focus where the user put it (on the tabs, say).
    if (!kindList(kind).filled)
        loadList(kind, false);
    return listView(kind);
}

bool TFrmPasswordMain::hasSelection() const
{
    for (const KindList& list : m_kindLists) {
        if (list.view->selectionModel()->hasSelection())
            return true;
    }
    return false;
}

qint64 TFrmPasswordMain::selectedRecordId() const
{
    // The active tab's list is filled whenever the window is shown.
    const KindList& list = kindList(activeKind());
    const QModelIndexList selected = list.view->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : list.model->rows().id(selected.first().row());
}

void TFrmPasswordMain::loadList(RecordKind kind, bool takeFocus)
{
    KindList& list = kindList(kind);
    list.filled = false;
    // One reset of the model: the view forgets its selection and current row with the rows.
    list.model->load(Records);
    list.filled = true;
    if (takeFocus && isVisible())
        list.view->setFocus();
}

void TFrmPasswordMain::reloadList(RecordKind kind)
{
    loadList(kind);
}

void TFrmPasswordMain::reloadAllLists()
{
    // Thousands of rows for tabs the user cannot see yet would hold up the window; they are read on first use.
    loadList(activeKind());
    leaveHiddenListsUnfilled();
}

void TFrmPasswordMain::leaveHiddenListsUnfilled()
{
    const RecordKind active = activeKind();
    for (KindList& list : m_kindLists) {
        if (list.kind == active)
            continue;
        list.model->clear();
        list.filled = false;
    }
}

void TFrmPasswordMain::TabControl1Change()
{
    for (const KindList& list : m_kindLists) {
        list.view->clearSelection();
        list.view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
    // Before the tab is painted.
    listOf(activeKind());
}

void TFrmPasswordMain::SBMasterPassClick()
{
    emit masterPasswordRequested();
}
