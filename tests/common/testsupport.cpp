#include "common/testsupport.h"

#include "app/startup.h"
#include "app/tfrmlogin.h"
#include "common/apppaths.h"
#include "forms/main/tfrmpasswordmain.h"
#include "ui_tfrmlogin.h"
#include "vault/masterpassword.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

TempProgramFolder::TempProgramFolder()
{
    setExecutableFolder(m_dir.path());
}

TempProgramFolder::~TempProgramFolder()
{
    setExecutableFolder(QString());
}

QString TempProgramFolder::path() const
{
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

FormsFixture::FormsFixture()
{
    createForms();
}

FormsFixture::~FormsFixture()
{
    closeAllMessageBoxes();
    destroyForms();
}

namespace {
QMessageBox* openBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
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
    const QString text = box->text();
    QAbstractButton* pressed = box->button(button);
    if (!pressed) {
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

qint64 insertRow(const QString& sql)
{
    VaultQuery& query = FrmPasswordMain->Query;
    query.close();
    query.setSql(sql);
    query.execute();
    query.setSql(QStringLiteral("select last_insert_rowid() as ID"));
    query.open();
    const qint64 id = query.fieldInt(QStringLiteral("ID"));
    query.close();
    return id;
}

void runSql(const QString& sql)
{
    VaultQuery& query = FrmPasswordMain->Query;
    query.close();
    query.setSql(sql);
    query.execute();
}

void setMasterPassword(const QString& masterPassword)
{
    runSql(QStringLiteral("delete from MASTERPASSWORD"));
    VaultQuery& query = FrmPasswordMain->Query;
    query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
    query.setText(QStringLiteral("pass"), HashMasterPassword(masterPassword));
    query.execute();
    query.close();
}

void restartAndLogIn(const QString& masterPassword)
{
    closeAllMessageBoxes();
    destroyForms();
    createForms();
    if (QMessageBox* box = findMessageBox(300)) {
        QTest::qFail(qPrintable(QStringLiteral("Start-up warned: ") + box->text()), __FILE__, __LINE__);
        return;
    }
    FrmLogin->show();
    FrmLogin->ui->EdPass->setText(masterPassword);
    QTest::mouseClick(FrmLogin->ui->SBLogin, Qt::LeftButton);
    if (QMessageBox* box = findMessageBox(300)) {
        QTest::qFail(qPrintable(QStringLiteral("The login answered: ") + box->text()), __FILE__, __LINE__);
        return;
    }
    if (!FrmPasswordMain->isVisible())
        QTest::qFail("The login did not open the main window", __FILE__, __LINE__);
}

void typeAtEnd(QPlainTextEdit* memo, const QString& keys)
{
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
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
    cli.write(masterPassword.toUtf8() + '\n');
    cli.closeWriteChannel();
    const bool finished = cli.waitForFinished(120000);
    if (finished && cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0)
        return true;
    qWarning("lockette-cli rm: %s%s", cli.readAllStandardOutput().constData(), cli.readAllStandardError().constData());
    return false;
}
