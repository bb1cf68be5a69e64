#include "common/testsupport.h"

#include "app/apppaths.h"
#include "app/startup.h"
#include "forms/main/tfrmpasswordmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFileBytes(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data);
}
