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
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

const QString MasterPassword = QStringLiteral("Master pass 1");
// The period is 60 s, not the usual 30 s, so a code worked out without reading the address's
// period would not match.
const QString Uri = QStringLiteral("otpauth://totp/Mail:ada?secret=JBFHX9CSUMMI2IFV&issuer=Mail&period=60");

QClipboard* clipboard()
{
    return QGuiApplication::clipboard();
}

// The code now, or the next one when the period turned while the test ran.
bool isCurrentCode(const QString& copied, qint64 before)
{
    // Read without checking for a missing key, which holds because Uri is a constant of this file
    // that parses; a changed Uri has to stay readable.
    const OneTimeCodeKey key = *readOneTimeCodeKey(Uri).key;
    // The copying happens between the two times, so one of them falls in its period as long as the
    // test takes less than 60 s. With before = 119 and now = 120 the periods are 119 / 60 = 1 and
    // 120 / 60 = 2, and a code from either is accepted.
    return copied == oneTimeCode(key, before) || copied == oneTimeCode(key, QDateTime::currentSecsSinceEpoch());
}

} // namespace

// Every test starts with two web accounts, Mail with a code and Bank without, so that each effect
// can be checked next to its absence. The rows go in through SQL and the codes through
// OneTimeCodeStore, both past the window, which is why a reloadList has to follow before the list
// can show them.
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
    // The row of the record in the web list; fails the test when none shows it.
    int row(qint64 id) const;
    QString notice() const { return control<QLabel>(mainWindow(), "LabelTitle")->text(); }

    std::unique_ptr<FormsFixture> m_forms;
    qint64 m_mail = -1;
    qint64 m_bank = -1;
};

void TstOneTimeCodeList::init()
{
    // The clipboard outlives the fixture, so text left there by an earlier test could pass for a
    // copy made by this one.
    clipboard()->clear();
    m_forms = std::make_unique<FormsFixture>();
    m_mail = insertRow(QStringLiteral("insert into WEB (NAME, URL, EMAIL, USER, PASS, COMMENT) values "
                                      "('Mail', 'https://mail.example', '', 'ada', 'pw', '')"));
    m_bank = insertRow(QStringLiteral("insert into WEB (NAME, URL, EMAIL, USER, PASS, COMMENT) values "
                                      "('Bank', 'https://bank.example', '', 'ada', 'pw', '')"));
    // Needs the ID that insertRow gave for Mail, so it has to follow the insert.
    OneTimeCodeStore(vaultQuery()).setUri(m_mail, Uri);
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
    // The window did not make these changes itself, so without this filling the list would not be
    // sure to hold the new rows and the mark.
    mainWindow()->reloadList(RecordKind::Web);
}

void TstOneTimeCodeList::cleanup()
{
    // Boxes left by a failed test go first, while the window they belong to still exists; the
    // fixture goes after them.
    closeAllMessageBoxes();
    m_forms.reset();
    clipboard()->clear();
}

int TstOneTimeCodeList::row(qint64 id) const
{
    const int row = ShownList(RecordKind::Web).rowOf(id);
    // Ends the whole test program, not just the running test: the result is used directly as an
    // argument, and a row of -1 would otherwise go on into mark() and data().
    if (row < 0)
        qFatal("record %lld is not in the web list", id);
    return row;
}

void TstOneTimeCodeList::select(qint64 id)
{
    // The tabs stand in the order of RecordKind's values, so the kind serves as the tab's index; a
    // reordered enum or tab bar breaks this.
    control<QTabWidget>(mainWindow(), "TabControl1")->setCurrentIndex(int(RecordKind::Web));
    ShownList list(RecordKind::Web);
    list.view()->setFocus();
    list.select(id);
}

void TstOneTimeCodeList::marksTheAccountsThatHaveACode()
{
    const ShownList list(RecordKind::Web);
    QCOMPARE(list.mark(row(m_mail)), int(ItemMark::OneTimeCode));
    // The mark is also given in words through the accessible description, which is what a screen
    // reader can read out; an account without a code must have none.
    QCOMPARE(list.data(row(m_mail), Qt::AccessibleDescriptionRole).toString(), QStringLiteral("has a one-time code"));
    QCOMPARE(list.mark(row(m_bank)), int(ItemMark::None));
    QVERIFY(list.data(row(m_bank), Qt::AccessibleDescriptionRole).toString().isEmpty());
    // The item's own text is the list's as ever.
    QCOMPARE(list.text(row(m_mail)), QStringLiteral("Name: Mail\nUrl: https://mail.example\nEmail: "));

    // A code removed elsewhere loses its mark with the next filling of the list.
    OneTimeCodeStore(vaultQuery()).setUri(m_mail, QString());
    mainWindow()->reloadList(RecordKind::Web);
    QCOMPARE(ShownList(RecordKind::Web).mark(row(m_mail)), int(ItemMark::None));
}

void TstOneTimeCodeList::keyAndMenuCopyTheCurrentCodeAsASecret_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("Ctrl+T") << false;
    QTest::newRow("context menu") << true;
}

// Both ways must end in the same state, so everything after the branch is shared: no box, a
// current code, the secret hint and the notice.
void TstOneTimeCodeList::keyAndMenuCopyTheCurrentCodeAsASecret()
{
    QFETCH(bool, fromMenu);
    select(m_mail);
    // Taken before the copy is triggered, as isCurrentCode needs a time from before it; taken
    // afterwards, a code from a period that had just ended would be refused.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    if (fromMenu) {
        QMenu* menu = mainWindow()->buildCopyMenu(RecordKind::Web, mainWindow());
        // A failing QVERIFY returns from the test at once, so the guard deletes the menu on that
        // path as well as at the end of the block.
        const auto menuGone = qScopeGuard([menu] { delete menu; });
        QAction* action = menu->findChild<QAction*>(QStringLiteral("CopyOneTimeCode"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Copy One-time Code"));
        action->trigger();
    } else {
        QTest::keyClick(mainWindow()->listOf(RecordKind::Web), Qt::Key_T, Qt::ControlModifier);
    }
    // Copying succeeds without a box; the notice in the title label is what tells the user.
    QVERIFY(!findMessageBox(100));
    const QString copied = clipboard()->text();
    QVERIFY2(isCurrentCode(copied, before), qPrintable(copied));
    const QMimeData* data = clipboard()->mimeData();
    // data() gives an empty array for a format that is absent, so a copy made as plain text
    // without the hint fails here too.
    QVERIFY(data && data->data(QLatin1String(SystemClipboard::SecretHintType)) == "secret");
    QCOMPARE(notice(), QStringLiteral("One-time code copied; the clipboard clears in 10 s."));
    // The notice stays on the screen, so it must not show the code that the clipboard treats as a
    // secret.
    QVERIFY(!notice().contains(copied));
}

void TstOneTimeCodeList::accountWithoutACodeSaysSoAndCopiesNothing()
{
    // A known text tells an untouched clipboard from an emptied one: both a copied empty string
    // and a clearing would lose "mine".
    clipboard()->setText(QStringLiteral("mine"));
    select(m_bank);
    QTest::keyClick(mainWindow()->listOf(RecordKind::Web), Qt::Key_T, Qt::ControlModifier);
    QVERIFY(!findMessageBox(100));
    QCOMPARE(notice(), QStringLiteral("This account has no one-time code."));
    QCOMPARE(clipboard()->text(), QStringLiteral("mine"));

    // No selection: the copy keys' message.
    ShownList(RecordKind::Web).clearSelection();
    QTest::keyClick(mainWindow()->listOf(RecordKind::Web), Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(answerMessageBox(), QStringLiteral("Select item to copy!"));
    QCOMPARE(clipboard()->text(), QStringLiteral("mine"));
}

// Today's vaults have no table for codes: the next start opens and lists them as before, and they take codes.
void TstOneTimeCodeList::vaultFromBeforeCodesStartsAndThenTakesCodes()
{
    // Dropped before the restart, so that the next opening of the vault is the one that meets the
    // missing table. Mail's code goes with it, which is why Mail shows no mark below.
    runSql(QStringLiteral("DROP TABLE ONETIMECODE"));
    setMasterPassword(MasterPassword);
    restartAndLogIn(MasterPassword);
    mainWindow()->reloadList(RecordKind::Web);
    QCOMPARE(ShownList(RecordKind::Web).count(), 2);
    QCOMPARE(ShownList(RecordKind::Web).mark(row(m_mail)), int(ItemMark::None));

    // Storing a code works again after the restart, although the table was dropped. Bank is used
    // because it had no code before, so its mark can only come from this call.
    OneTimeCodeStore(vaultQuery()).setUri(m_bank, Uri);
    mainWindow()->reloadList(RecordKind::Web);
    QCOMPARE(ShownList(RecordKind::Web).mark(row(m_bank)), int(ItemMark::OneTimeCode));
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
    // Closed around the copy, so that the file is copied while this connection is not using it; it
    // is opened again for the steps that follow.
    vaultConnection().close();
    QVERIFY(QFile::copy(vault, backup));
    vaultConnection().open();

    QFile file(backup);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // The backup's bytes go through prepareRestoredVault with the key that opens the file, and
    // only the content it gives back is handed to replaceVault.
    const QByteArray prepared = prepareRestoredVault(backup, content, m_forms->folder().path(),
                                                     ChosenFileKeys{QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY), {}, {}})
                                    .content;
    // The vault's file is about to be replaced, so the connection must not still be working on the
    // old one; the restart below opens the new one.
    vaultConnection().close();
    replaceVault(vault, prepared, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY));
    restartAndLogIn(MasterPassword);
    mainWindow()->reloadList(RecordKind::Web);
    QCOMPARE(ShownList(RecordKind::Web).count(), 2);
    // Checked before the code is stored, so that the mark found at the end is known to come from
    // the restored vault taking it.
    QCOMPARE(ShownList(RecordKind::Web).mark(row(m_bank)), int(ItemMark::None));
    OneTimeCodeStore(vaultQuery()).setUri(m_bank, Uri);
    mainWindow()->reloadList(RecordKind::Web);
    QCOMPARE(ShownList(RecordKind::Web).mark(row(m_bank)), int(ItemMark::OneTimeCode));
}

QTEST_MAIN(TstOneTimeCodeList)
#include "tst_onetimecodelist.moc"
