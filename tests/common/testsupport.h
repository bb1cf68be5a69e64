#pragma once

#include "common/coretestsupport.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A temporary folder that stands in for the executable's folder: the vault, lockette.ini and
// the backup folder of a test all live in it. The real folder is restored when it goes.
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
};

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

// The message box now open, or nullptr. Waits up to `timeoutMs` for one to appear.
QMessageBox* findMessageBox(int timeoutMs = 2000);

// Presses `button` on the open message box and answers its text; fails the test when none is open.
QString answerMessageBox(QMessageBox::StandardButton button = QMessageBox::Ok, int timeoutMs = 2000);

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
