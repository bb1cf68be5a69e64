// Web accounts' one-time codes in the main window: the list's mark, Ctrl+T and the context menu's entry, and a
// vault or backup from before codes existed, driven on the real windows in a temporary vault.
#include "common/apperror.h"
#include "forms/main/tfrmpasswordmain.h"
#include "platform/listitems.h"
#include "platform/systemclipboard.h"
#include "records/onetimecode.h"
#include "records/onetimecodestore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultrestore.h"

#include "ui_tfrmpasswordmain.h"

#include "common/testsupport.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

const QString MasterPassword = QStringLiteral("Master pass 1");
const QString Uri = QStringLiteral("otpauth://totp/Mail:ada?secret=JBSWY3DPEHPK3PXP&issuer=Mail&period=60");

QClipboard* clipboard()
{
    return QGuiApplication::clipboard();
}

// The code now, or the next one when the period turned while the test ran.
bool isCurrentCode(const QString& copied, qint64 before)
{
    const OneTimeCodeKey key = *readOneTimeCodeKey(Uri).key;
    return copied == oneTimeCode(key, before) || copied == oneTimeCode(key, QDateTime::currentSecsSinceEpoch());
}

} // namespace

class TstOneTimeCodeList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void marksTheAccountsThatHaveACode();
    void keyAndMenuCopyTheCurrentCodeAsASecret_data();
    void keyAndMenuCopyTheCurrentCodeAsASecret();
    void accountWithoutACodeSaysSoAndCopiesNothing();
    void vaultFromBeforeCodesStartsAndThenTakesCodes();
    void backupFromBeforeCodesRestoresAndThenTakesCodes();

private:
    void select(qint64 id);
    QListWidgetItem* item(qint64 id) const;
    QString notice() const { return control<QLabel>(mainWindow(), "LabelTitle")->text(); }

    std::unique_ptr<FormsFixture> m_forms;
    qint64 m_mail = -1;
    qint64 m_bank = -1;
};

void TstOneTimeCodeList::init()
{
    clipboard()->clear();
    m_forms = std::make_unique<FormsFixture>();
    m_mail = insertRow(QStringLiteral("insert into WEB (NAME, URL, EMAIL, USER, PASS, COMMENT) values "
                                      "('Mail', 'https://mail.example', '', 'ada', 'pw', '')"));
    m_bank = insertRow(QStringLiteral("insert into WEB (NAME, URL, EMAIL, USER, PASS, COMMENT) values "
                                      "('Bank', 'https://bank.example', '', 'ada', 'pw', '')"));
    OneTimeCodeStore(vaultQuery()).setUri(m_mail, Uri);
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
    mainWindow()->reloadList(RecordKind::Web);
}

void TstOneTimeCodeList::cleanup()
{
    closeAllMessageBoxes();
    m_forms.reset();
    clipboard()->clear();
}

QListWidgetItem* TstOneTimeCodeList::item(qint64 id) const
{
    QListWidget* list = mainWindow()->listOf(RecordKind::Web);
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(ItemTagRole).toLongLong() == id)
            return list->item(i);
    }
    return nullptr;
}

void TstOneTimeCodeList::select(qint64 id)
{
    control<QTabWidget>(mainWindow(), "TabControl1")->setCurrentIndex(int(RecordKind::Web));
    QListWidget* list = mainWindow()->listOf(RecordKind::Web);
    list->setFocus();
    list->setCurrentItem(item(id));
}

void TstOneTimeCodeList::marksTheAccountsThatHaveACode()
{
    QVERIFY(item(m_mail) && item(m_bank));
    QCOMPARE(itemMark(item(m_mail)), ItemMark::OneTimeCode);
    QCOMPARE(item(m_mail)->data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("has a one-time code"));
    QCOMPARE(itemMark(item(m_bank)), ItemMark::None);
    QVERIFY(item(m_bank)->data(Qt::AccessibleDescriptionRole).toString().isEmpty());
    // The item's own text is the list's as ever.
    QCOMPARE(item(m_mail)->text(), QStringLiteral("Name: Mail\nUrl: https://mail.example\nEmail: "));

    // A code removed elsewhere loses its mark with the next filling of the list.
    OneTimeCodeStore(vaultQuery()).setUri(m_mail, QString());
    mainWindow()->reloadList(RecordKind::Web);
    QCOMPARE(itemMark(item(m_mail)), ItemMark::None);
}

void TstOneTimeCodeList::keyAndMenuCopyTheCurrentCodeAsASecret_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("Ctrl+T") << false;
    QTest::newRow("context menu") << true;
}

void TstOneTimeCodeList::keyAndMenuCopyTheCurrentCodeAsASecret()
{
    QFETCH(bool, fromMenu);
    select(m_mail);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    if (fromMenu) {
        QMenu* menu = mainWindow()->buildCopyMenu(RecordKind::Web, mainWindow());
        const auto menuGone = qScopeGuard([menu] { delete menu; });
        QAction* action = menu->findChild<QAction*>(QStringLiteral("CopyOneTimeCode"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Copy One-time Code"));
        action->trigger();
    } else {
        QTest::keyClick(mainWindow()->listOf(RecordKind::Web), Qt::Key_T, Qt::ControlModifier);
    }
    QVERIFY(!findMessageBox(100));
    const QString copied = clipboard()->text();
    QVERIFY2(isCurrentCode(copied, before), qPrintable(copied));
    const QMimeData* data = clipboard()->mimeData();
    QVERIFY(data && data->data(QLatin1String(SystemClipboard::SecretHintType)) == "secret");
    QCOMPARE(notice(), QStringLiteral("One-time code copied; the clipboard clears in 10 s."));
    QVERIFY(!notice().contains(copied));
}

void TstOneTimeCodeList::accountWithoutACodeSaysSoAndCopiesNothing()
{
    clipboard()->setText(QStringLiteral("mine"));
    select(m_bank);
    QTest::keyClick(mainWindow()->listOf(RecordKind::Web), Qt::Key_T, Qt::ControlModifier);
    QVERIFY(!findMessageBox(100));
    QCOMPARE(notice(), QStringLiteral("This account has no one-time code."));
    QCOMPARE(clipboard()->text(), QStringLiteral("mine"));

    // No selection: the copy keys' message.
    mainWindow()->listOf(RecordKind::Web)->clearSelection();
    QTest::keyClick(mainWindow()->listOf(RecordKind::Web), Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(answerMessageBox(), QStringLiteral("Select item to copy!"));
    QCOMPARE(clipboard()->text(), QStringLiteral("mine"));
}

// Today's vaults have no table for codes: the next start opens and lists them as before, and they take codes.
void TstOneTimeCodeList::vaultFromBeforeCodesStartsAndThenTakesCodes()
{
    runSql(QStringLiteral("DROP TABLE ONETIMECODE"));
    setMasterPassword(MasterPassword);
    restartAndLogIn(MasterPassword);
    mainWindow()->reloadList(RecordKind::Web);
    QCOMPARE(mainWindow()->listOf(RecordKind::Web)->count(), 2);
    QCOMPARE(itemMark(item(m_mail)), ItemMark::None);

    OneTimeCodeStore(vaultQuery()).setUri(m_bank, Uri);
    mainWindow()->reloadList(RecordKind::Web);
    QCOMPARE(itemMark(item(m_bank)), ItemMark::OneTimeCode);
    select(m_bank);
    QTest::keyClick(mainWindow()->listOf(RecordKind::Web), Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(notice(), QStringLiteral("One-time code copied; the clipboard clears in 10 s."));
}

void TstOneTimeCodeList::backupFromBeforeCodesRestoresAndThenTakesCodes()
{
    // The backup: this vault as the version before codes left it.
    runSql(QStringLiteral("DROP TABLE ONETIMECODE"));
    setMasterPassword(MasterPassword);
    const QString vault = m_forms->folder().vaultPath();
    const QString backup = m_forms->folder().path() + QStringLiteral("LOCKETTE_backup.DB3");
    vaultConnection().close();
    QVERIFY(QFile::copy(vault, backup));
    vaultConnection().open();

    QFile file(backup);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    const QByteArray prepared = prepareRestoredVault(backup, content, m_forms->folder().path(),
                                                     ChosenFileKeys{QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY), {}, {}})
                                    .content;
    vaultConnection().close();
    replaceVault(vault, prepared, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY));
    restartAndLogIn(MasterPassword);
    mainWindow()->reloadList(RecordKind::Web);
    QCOMPARE(mainWindow()->listOf(RecordKind::Web)->count(), 2);
    QCOMPARE(itemMark(item(m_bank)), ItemMark::None);
    OneTimeCodeStore(vaultQuery()).setUri(m_bank, Uri);
    mainWindow()->reloadList(RecordKind::Web);
    QCOMPARE(itemMark(item(m_bank)), ItemMark::OneTimeCode);
}

QTEST_MAIN(TstOneTimeCodeList)
#include "tst_onetimecodelist.moc"
