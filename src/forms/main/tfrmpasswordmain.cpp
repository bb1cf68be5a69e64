#include "forms/main/tfrmpasswordmain.h"

#include "ui_tfrmpasswordmain.h"

#include "common/apperror.h"
#include "common/apppaths.h"
#include "common/settings.h"
#include "hints/cardhints.h"
#include "platform/imagelist.h"
#include "platform/listitems.h"
#include "platform/messages.h"
#include "platform/windowplacement.h"
#include "records/onetimecodestore.h"
#include "records/recordkinds.h"
#include "vault/vaultopen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QListWidget>
#include <QScreen>
#include <QSet>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

#include <vector>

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

    // A tab with its list for each kind, in the order of the kinds. Made after the tool bar, they are put
    // back between the tabs and the tool bar in the order Tab walks through the window.
    QWidget* previous = ui->TabControl1->tabBar();
    for (RecordKind kind : AllRecordKinds) {
        const KindTab& tab = recordKindInfo(kind).tab;
        auto* page = new QWidget;
        page->setObjectName(tab.tabName);
        auto* layout = new QVBoxLayout(page);
        layout->setObjectName(tab.tabName + QStringLiteral("Layout"));
        layout->setContentsMargins(0, 0, 0, 0);
        auto* list = new QListWidget(page);
        list->setObjectName(tab.listName);
        list->setAccessibleName(tab.listAccessibleName);
        layout->addWidget(list);
        ui->TabControl1->addTab(page, tab.title);
        m_lists[std::size_t(kind)] = list;
        QWidget::setTabOrder(previous, list);
        previous = list;
    }
    m_listFilled.fill(true);

    for (RecordKind kind : AllRecordKinds) {
        QListWidget* list = listWidget(kind);
        const int height = recordKindInfo(kind).itemHeight;
        list->setUniformItemSizes(true);
        QFont itemFont = list->font();
        itemFont.setPixelSize(12); // the items' size, so they need no font of their own
        list->setFont(itemFont);
        list->setIconSize(QSize(height - 8, height - 8));
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setFrameShape(QFrame::NoFrame);
        if (recordKindInfo(kind).listHasMarks())
            list->setItemDelegate(new ItemMarkDelegate(list));
        // A double-click (or a double tap, which arrives as one) and Enter both activate an item.
        connectGuarded(list, &QListWidget::itemActivated, this, &TFrmPasswordMain::LViewItemClick);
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
    return index >= 0 && index < int(AllRecordKinds.size()) ? AllRecordKinds[std::size_t(index)] : RecordKind::Web;
}

QListWidget* TFrmPasswordMain::listOf(RecordKind kind)
{
    // Filled on first use, the list leaves the focus where the user put it (on the tabs, say).
    if (!m_listFilled[std::size_t(kind)])
        loadList(kind, false);
    return listWidget(kind);
}

QListWidget* TFrmPasswordMain::listWidget(RecordKind kind) const
{
    return m_lists[std::size_t(kind)];
}

bool TFrmPasswordMain::hasSelection() const
{
    for (RecordKind kind : AllRecordKinds) {
        if (!listWidget(kind)->selectedItems().isEmpty())
            return true;
    }
    return false;
}

qint64 TFrmPasswordMain::selectedRecordId() const
{
    // The active tab's list is filled whenever the window is shown.
    return selectedTag(listWidget(activeKind()));
}

namespace {

// The mark of a card that has expired or ends soon; a card still valid, or with a validity that is
// not a month and year, stays unmarked.
ItemMark expiryMark(QByteArrayView validity, const QDate& today)
{
    switch (hints::cardExpiry(QString::fromUtf8(validity), today)) {
    case hints::CardExpiry::Expired:
        return ItemMark::Expired;
    case hints::CardExpiry::ExpiresSoon:
        return ItemMark::ExpiresSoon;
    case hints::CardExpiry::Unknown:
    case hints::CardExpiry::Valid:
        break;
    }
    return ItemMark::None;
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// An item's text: the labelled lines joined by a line feed, made in one piece. Values are nearly
// always ASCII, which is the same in UTF-8 and Latin-1 and is widened straight into the text.
QString listItemText(const std::vector<LabelledColumn>& lines, std::span<const QByteArrayView> values)
{
    qsizetype size = qsizetype(values.size()) - 1;
    for (std::size_t i = 0; i < values.size(); ++i)
        size += lines[i].label.size() + values[i].size();
    QString text;
    text.reserve(size);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += lines[i].label;
        if (isAscii(values[i]))
            text += QLatin1StringView(values[i].data(), values[i].size());
        else
            text += QString::fromUtf8(values[i]);
    }
    return text;
}

} // namespace

void TFrmPasswordMain::loadList(RecordKind kind, bool takeFocus)
{
    const RecordKindInfo& info = recordKindInfo(kind);
    QListWidget* list = listWidget(kind);
    m_listFilled[std::size_t(kind)] = false;
    list->setUpdatesEnabled(false);
    list->clear();
    try {
        // Web accounts with a one-time code are marked: the whole list's set in one statement first.
        const QSet<qint64> withCode = info.oneTimeCodes ? OneTimeCodeStore(Query).webIdsWithCode() : QSet<qint64>();
        // Cards that have expired or end soon are marked, judged against one day for the whole list.
        const auto expiryLine =
            std::find_if(info.listLines.begin(), info.listLines.end(), [&info](const LabelledColumn& line) {
                return !info.listExpiryColumn.isEmpty() &&
                       line.column.compare(info.listExpiryColumn, Qt::CaseInsensitive) == 0;
            });
        const std::ptrdiff_t expiryIndex =
            expiryLine == info.listLines.end() ? -1 : std::distance(info.listLines.begin(), expiryLine);
        const QDate today = QDate::currentDate();
        const QString noText;
        const QPixmap noPicture;
        Records.visitList(kind, [&](qint64 id, std::span<const QByteArrayView> lines) {
            // The mark is given with the item, so the list is not told of each of its parts afterwards.
            ItemMark mark = withCode.contains(id) ? ItemMark::OneTimeCode : ItemMark::None;
            if (expiryIndex >= 0) {
                if (const ItemMark expiry = expiryMark(lines[std::size_t(expiryIndex)], today);
                    expiry != ItemMark::None)
                    mark = expiry;
            }
            AddListBoxItem(ImageList1, info.picture, listItemText(info.listLines, lines), list, noText, noText, 12,
                           info.itemHeight, noPicture, id, mark);
        });
    } catch (...) {
        // Never leave a half-filled list that looks whole.
        list->clear();
        list->setUpdatesEnabled(true);
        throw;
    }
    list->setUpdatesEnabled(true);
    m_listFilled[std::size_t(kind)] = true;
    list->setCurrentRow(-1, QItemSelectionModel::Clear);
    list->clearSelection();
    if (takeFocus && isVisible())
        list->setFocus();
}

void TFrmPasswordMain::reloadList(RecordKind kind)
{
    loadList(kind);
}

void TFrmPasswordMain::reloadAllLists()
{
    // Thousands of items for tabs the user cannot see yet would hold up the window; they are made on first use.
    loadList(activeKind());
    leaveHiddenListsUnfilled();
}

void TFrmPasswordMain::leaveHiddenListsUnfilled()
{
    for (RecordKind kind : AllRecordKinds) {
        if (kind == activeKind())
            continue;
        listWidget(kind)->clear();
        m_listFilled[std::size_t(kind)] = false;
    }
}

void TFrmPasswordMain::TabControl1Change()
{
    for (RecordKind kind : AllRecordKinds) {
        QListWidget* list = listWidget(kind);
        list->clearSelection();
        list->setCurrentRow(-1, QItemSelectionModel::Clear);
    }
    // Before the tab is painted.
    listOf(activeKind());
}

void TFrmPasswordMain::SBMasterPassClick()
{
    emit masterPasswordRequested();
}
