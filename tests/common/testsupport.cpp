/*
 * Drives the program's real windows from a test: it starts the forms, reads and selects list rows,
 * answers message boxes, and reaches the open vault through the main window. Everything depends on
 * the one set of forms in s_forms, which startForms() makes and endForms() destroys. Outside that
 * span the window getters return null, and the list and vault helpers that go through mainWindow()
 * must not be called. A TempProgramFolder has to exist before the forms start, so that they find
 * its folder and not the real one.
 */
#include "common/testsupport.h"

#include "app/startup.h"
#include "app/tfrmlogin.h"
#include "common/apppaths.h"
#include "forms/filedialog/tfrmdialog.h"
#include "forms/main/tfrmpasswordmain.h"
#include "platform/listitems.h"
#include "vault/masterpassword.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QTest>
#include <QToolButton>

// The user's XDG_RUNTIME_DIR is saved in the initialiser list, before the body replaces it, so
// that the destructor can put it back.
TempProgramFolder::TempProgramFolder() : m_runtimeFolder(qgetenv("XDG_RUNTIME_DIR"))
{
    setExecutableFolder(m_dir.path());
    // The browsers' socket of the forms started here lives beside it, never in the user's runtime folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

TempProgramFolder::~TempProgramFolder()
{
    // qgetenv reads an unset variable and an empty one alike, so both end up unset.
    if (m_runtimeFolder.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", m_runtimeFolder);
    setExecutableFolder(QString());
}

QString TempProgramFolder::path() const
{
    // The trailing separator is part of the result; vaultPath() and writeIni() append file names
    // directly to it.
    return QDir::toNativeSeparators(m_dir.path()) + QDir::separator();
}

QString TempProgramFolder::vaultPath() const
{
    return path() + QStringLiteral("LOCKETTE.DB3");
}

void TempProgramFolder::writeIni(const QString& text) const
{
    QFile file(path() + QStringLiteral("lockette.ini"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

namespace {
// Not destroyed at exit: windows left by a failed test must not outlive the application object's end.
Forms* s_forms = nullptr;
} // namespace

void startForms()
{
    // The old set goes first, so that two sets never exist side by side. release() then passes
    // ownership of the new one to s_forms, and endForms() deletes it.
    endForms();
    s_forms = createForms().release();
}

void endForms()
{
    delete s_forms;
    s_forms = nullptr;
}

TFrmLogin* loginWindow()
{
    return s_forms ? &s_forms->login() : nullptr;
}

TFrmPasswordMain* mainWindow()
{
    return s_forms ? &s_forms->main() : nullptr;
}

TFrmMasterPassword* masterPasswordForm()
{
    return s_forms ? &s_forms->masterPassword() : nullptr;
}

TFrmEdit* recordEditor()
{
    return s_forms ? &s_forms->recordEditor() : nullptr;
}

TFrmEditComputer* computerEditor()
{
    return s_forms ? &s_forms->computerEditor() : nullptr;
}

TFrmView* viewWindow()
{
    return s_forms ? &s_forms->view() : nullptr;
}

SessionLock* sessionLock()
{
    return s_forms ? &s_forms->lock() : nullptr;
}

FormsFixture::FormsFixture()
{
    startForms();
}

FormsFixture::~FormsFixture()
{
    // Boxes a failed test left open are dismissed while the forms they may belong to still exist.
    closeAllMessageBoxes();
    endForms();
}

ShownList::ShownList(QAbstractItemView* view) : m_view(view)
{
    if (!m_view)
        qFatal("ShownList: no view");
}

// mainWindow() is used without a null check here, so the forms must have been started before a
// list is named by kind or by object name.
ShownList::ShownList(RecordKind kind) : ShownList(mainWindow()->listOf(kind)) {}

ShownList::ShownList(const char* objectName) : ShownList(control<QAbstractItemView>(mainWindow(), objectName)) {}

int ShownList::count() const
{
    return m_view->model()->rowCount();
}

QString ShownList::text(int row) const
{
    return data(row, Qt::DisplayRole).toString();
}

QStringList ShownList::texts() const
{
    QStringList result;
    for (int row = 0; row < count(); ++row)
        result << text(row);
    return result;
}

qint64 ShownList::id(int row) const
{
    // A row's id is the number kept under ItemTagRole; a row without one reads as 0.
    return data(row, ItemTagRole).toLongLong();
}

int ShownList::rowOf(qint64 id) const
{
    for (int row = 0; row < count(); ++row) {
        if (this->id(row) == id)
            return row;
    }
    return -1;
}

int ShownList::rowStartingWith(const QString& start) const
{
    for (int row = 0; row < count(); ++row) {
        if (text(row).startsWith(start))
            return row;
    }
    return -1;
}

int ShownList::mark(int row) const
{
    const QVariant mark = data(row, ItemMarkRole);
    // A row with no stored mark counts as ItemMark::None, so a test can compare the result without
    // handling a missing value.
    return mark.isValid() ? mark.toInt() : int(ItemMark::None);
}

QVariant ShownList::data(int row, int role) const
{
    const QModelIndex index = m_view->model()->index(row, 0);
    // text(), id() and mark() all read through here, so a row out of range, such as the -1 of a
    // failed rowOf(), ends the test program with that number instead of passing as an empty value.
    if (!index.isValid())
        qFatal("ShownList: no row %d", row);
    return index.data(role);
}

QRect ShownList::rect(int row) const
{
    // The rectangle is in the coordinates of the view's viewport, so a mouse event aimed with it
    // has to go to the viewport.
    return m_view->visualRect(m_view->model()->index(row, 0));
}

bool ShownList::select(qint64 id)
{
    const int row = rowOf(id);
    // An unknown id leaves the present selection as it was.
    if (row < 0)
        return false;
    selectRow(row);
    return true;
}

void ShownList::selectRow(int row)
{
    m_view->setCurrentIndex(m_view->model()->index(row, 0));
}

void ShownList::clearSelection()
{
    m_view->clearSelection();
}

int ShownList::selectedRow() const
{
    // The selected indexes are asked, not the current one, because clearSelection() leaves the
    // current index in place.
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

QString ShownList::selectedText() const
{
    const int row = selectedRow();
    return row < 0 ? QString() : text(row);
}

namespace {
QMessageBox* openBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A box that has been closed can still exist as a hidden widget, so only visible ones
        // count.
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}
} // namespace

QMessageBox* findMessageBox(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QMessageBox* box = openBox();
    // qWait runs the event loop, which gives a pending box the chance to open. A box that is
    // already open is returned without waiting, and a timeout of 0 looks just once.
    while (!box && timer.elapsed() < timeoutMs) {
        QTest::qWait(10);
        box = openBox();
    }
    return box;
}

QString answerMessageBox(QMessageBox::StandardButton button, int timeoutMs)
{
    QMessageBox* box = findMessageBox(timeoutMs);
    if (!box) {
        QTest::qFail("No message box is open", __FILE__, __LINE__);
        return {};
    }
    // The text is taken before the click, since closing the box may destroy it.
    const QString text = box->text();
    QAbstractButton* pressed = box->button(button);
    if (!pressed) {
        // qFail marks the test as failed but does not leave the function, so the return must
        // follow. The box stays open in this case.
        QTest::qFail("The message box has no such button", __FILE__, __LINE__);
        return text;
    }
    QTest::mouseClick(pressed, Qt::LeftButton);
    QApplication::processEvents();
    return text;
}

void closeAllMessageBoxes()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            box->reject();
    }
    QApplication::processEvents();
}

bool expectMessage(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButton button, int timeoutMs)
{
    QMessageBox* box = findMessageBox(timeoutMs);
    if (!box) {
        QTest::qFail(qPrintable(QStringLiteral("No message box opened; expected: ") + text), __FILE__, __LINE__);
        return false;
    }
    // On a wrong text or icon the box is not answered and stays open; FormsFixture's destructor
    // and restartAndLogIn() clear such leftovers away.
    if (!QTest::qCompare(box->text(), text, "box->text()", "text", __FILE__, __LINE__))
        return false;
    if (!QTest::qCompare(box->icon(), icon, "box->icon()", "icon", __FILE__, __LINE__))
        return false;
    answerMessageBox(button, timeoutMs);
    return true;
}

RecordStore& recordStore()
{
    return mainWindow()->records();
}

VaultConnection& vaultConnection()
{
    return recordStore().connection();
}

VaultQuery& vaultQuery()
{
    return recordStore().query();
}

TFrmDialog* fileDialog()
{
    // Only a direct child of the main window is found; without one the result is null.
    return mainWindow()->findChild<TFrmDialog*>(QString(), Qt::FindDirectChildrenOnly);
}

qint64 insertRow(const QString& sql)
{
    VaultQuery& query = vaultQuery();
    // The query is shared with the program's own code and may still be open from earlier use, so
    // it is closed before its SQL is replaced.
    query.close();
    query.setSql(sql);
    query.execute();
    // SQLite keeps the last row id per connection, so it has to be read over the connection that
    // made the insert, before another insert changes it.
    query.setSql(QStringLiteral("select last_insert_rowid() as ID"));
    query.open();
    const qint64 id = query.fieldInt(QStringLiteral("ID"));
    query.close();
    return id;
}

void runSql(const QString& sql)
{
    VaultQuery& query = vaultQuery();
    query.close();
    query.setSql(sql);
    query.execute();
}

void setMasterPassword(const QString& masterPassword)
{
    // The old rows go first, so that the new hash is the only one in the table.
    runSql(QStringLiteral("delete from MASTERPASSWORD"));
    VaultQuery& query = vaultQuery();
    query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
    query.setText(QStringLiteral("pass"), HashMasterPassword(masterPassword));
    query.execute();
    query.close();
}

void restartAndLogIn(const QString& masterPassword)
{
    closeAllMessageBoxes();
    endForms();
    startForms();
    // Success means that no box appears, so this wait and the one after the login each take their
    // full 300 ms on a good run.
    if (QMessageBox* box = findMessageBox(300)) {
        QTest::qFail(qPrintable(QStringLiteral("Start-up warned: ") + box->text()), __FILE__, __LINE__);
        return;
    }
    loginWindow()->show();
    control<QLineEdit>(loginWindow(), "EdPass")->setText(masterPassword);
    QTest::mouseClick(control<QToolButton>(loginWindow(), "SBLogin"), Qt::LeftButton);
    if (QMessageBox* box = findMessageBox(300)) {
        QTest::qFail(qPrintable(QStringLiteral("The login answered: ") + box->text()), __FILE__, __LINE__);
        return;
    }
    if (!mainWindow()->isVisible())
        QTest::qFail("The login did not open the main window", __FILE__, __LINE__);
}

void typeAtEnd(QPlainTextEdit* memo, const QString& keys)
{
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    // A '<' in the keys stands for Backspace: "ab<c" adds "ac" to the memo. A literal '<'
    // therefore cannot be typed this way.
    for (const QChar key : keys) {
        if (key == QLatin1Char('<'))
            QTest::keyClick(memo, Qt::Key_Backspace);
        else
            QTest::keyClicks(memo, QString(key));
    }
}

bool removeWithCommandLine(const QString& vaultPath, const QString& kind, qint64 id, const QString& masterPassword)
{
    QProcess cli;
    cli.start(QStringLiteral(LOCKETTE_CLI_PROGRAM), {QStringLiteral("--vault"), vaultPath, QStringLiteral("rm"), kind,
                                                     QString::number(id), QStringLiteral("--yes")});
    // The master password goes in as one line on standard input, and closing the channel
    // afterwards gives the program an end of input, so a further question cannot keep it waiting.
    cli.write(masterPassword.toUtf8() + '\n');
    cli.closeWriteChannel();
    const bool finished = cli.waitForFinished(120000);
    // The exit code means something only after a normal exit, so a timeout and a crash are ruled
    // out first. Any other outcome prints the program's output as a warning, to show why the
    // removal failed.
    if (finished && cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0)
        return true;
    qWarning("lockette-cli rm: %s%s", cli.readAllStandardOutput().constData(), cli.readAllStandardError().constData());
    return false;
}
