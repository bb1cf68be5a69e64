#pragma once

#include "common/coretestsupport.h"
#include "records/recordkind.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class QAbstractItemView;
class RecordStore;
class SessionLock;
class TFrmDialog;
class TFrmEdit;
class TFrmEditComputer;
class TFrmLogin;
class TFrmMasterPassword;
class TFrmPasswordMain;
class TFrmView;
class VaultConnection;
class VaultQuery;

// A temporary folder that stands in for the executable's folder: the vault, lockette.ini and
// the backup folder of a test all live in it. A second one beside it is the runtime folder of the browsers'
// socket. The real folders are restored when it goes.
class TempProgramFolder
{
public:
    TempProgramFolder();
    ~TempProgramFolder();
    QString path() const;      // with the trailing separator
    QString vaultPath() const; // path() + "LOCKETTE.DB3"
    void writeIni(const QString& text) const;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
    QByteArray m_runtimeFolder;
};

// Creates the program's six windows and its lock as start-up does, for the accessors below; endForms()
// destroys them. A test that needs its own start-up (a settings file, a vault made beforehand) calls them;
// the others use FormsFixture.
void startForms();
void endForms();

// The windows of the test program's run; nullptr when none are started.
TFrmLogin* loginWindow();
TFrmPasswordMain* mainWindow();
TFrmMasterPassword* masterPasswordForm();
TFrmEdit* recordEditor();
TFrmEditComputer* computerEditor();
TFrmView* viewWindow();
SessionLock* sessionLock();

// The six windows created for a test in a temporary program folder, destroyed afterwards.
class FormsFixture
{
public:
    FormsFixture();
    ~FormsFixture();
    const TempProgramFolder& folder() const { return m_folder; }

private:
    TempProgramFolder m_folder;
};

// The main window's vault: its record store, connection and shared statement, for setting up and checking
// what the window shows.
RecordStore& recordStore();
VaultConnection& vaultConnection();
VaultQuery& vaultQuery();

// The file browser the main window opened for a backup, a restore or sharing, until it is gone; nullptr when
// there is none.
TFrmDialog* fileDialog();

// A form's control by its object name (a list, a field, a button); stops the test program when the form has
// none of that name and type, since every check after it would be about something else.
template <class T> T* control(const QObject* form, const char* name)
{
    T* found = form->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("%s has no %s named %s", form->metaObject()->className(), T::staticMetaObject.className(), name);
    return found;
}

// A record list of the main window as a user meets it: how many rows it shows, the text of a row (what a
// screen reader reads), the record behind a row, its mark, and the selection, made as a click makes it. It
// reads the view through its model, so a test never depends on how the list keeps its rows.
class ShownList
{
public:
    explicit ShownList(QAbstractItemView* view);
    // The list of a kind in the main window, filled first when it is not yet.
    explicit ShownList(RecordKind kind);
    // The main window's list by its object name ("ListBoxWEB"), as it is.
    explicit ShownList(const char* objectName);

    QAbstractItemView* view() const { return m_view; }
    int count() const;
    QString text(int row) const;
    QStringList texts() const;
    qint64 id(int row) const;
    // The row that shows the record, or -1.
    int rowOf(qint64 id) const;
    // The first row whose text starts with `start`, or -1.
    int rowStartingWith(const QString& start) const;
    // The row's mark (an ItemMark as an int, 0 for none).
    int mark(int row) const;
    QVariant data(int row, int role) const;
    QRect rect(int row) const; // in the view's viewport

    // Makes the row current and selected, as a click on it does; answers false when no row shows the record.
    bool select(qint64 id);
    void selectRow(int row);
    void clearSelection();
    // The selected row, or -1.
    int selectedRow() const;
    bool hasSelection() const { return selectedRow() >= 0; }
    QString selectedText() const;

private:
    QAbstractItemView* m_view;
};

// The message box now open, or nullptr. Waits up to `timeoutMs` for one to appear.
QMessageBox* findMessageBox(int timeoutMs = 2000);

// Presses `button` on the open message box and answers its text; fails the test when none is open.
QString answerMessageBox(QMessageBox::StandardButton button = QMessageBox::Ok, int timeoutMs = 2000);

// Checks that a message box opens with `icon` and `text`, then answers it with `button`. Answers whether it
// did; a difference fails the test. Use as QVERIFY(expectMessage(...)) so the test stops there.
[[nodiscard]] bool expectMessage(QMessageBox::Icon icon, const QString& text,
                                 QMessageBox::StandardButton button = QMessageBox::Ok, int timeoutMs = 2000);

// Closes every message box still open (without running test checks).
void closeAllMessageBoxes();

// Runs one statement on the main window's shared statement and answers the new row's ID.
qint64 insertRow(const QString& sql);

// Runs one statement on the main window's shared statement.
void runSql(const QString& sql);

// Types `keys` at the end of a memo as a user would; each "<" is a press of Backspace.
void typeAtEnd(QPlainTextEdit* memo, const QString& keys);

// Stores `masterPassword`, hashed, as the open vault's only master password.
void setMasterPassword(const QString& masterPassword);

// Ends the six windows and starts them again as the user's next run of the program would, then
// logs in with `masterPassword`. Fails the test when start-up warns or the login does not lead
// to the main window.
void restartAndLogIn(const QString& masterPassword);

// Removes a record as another Lockette program would: `lockette-cli rm KIND ID --yes` on the vault at
// `vaultPath`, run as a process of its own that logs in with `masterPassword`. Answers whether the
// program removed it; warns with its output when not.
bool removeWithCommandLine(const QString& vaultPath, const QString& kind, qint64 id, const QString& masterPassword);
