#pragma once

// Helpers of the file browser's window tests: a temporary folder of files, a dialog that is
// cleaned up, and an answerer for message boxes both blocking and not.
#include "common/testsupport.h"
#include "forms/filedialog/tfrmdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <functional>

// A temporary folder to browse; paths are written with "/" as the browser writes them here.
class BrowseFolder
{
public:
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    void makeFolder(const QString& name) const { QDir(m_dir.path()).mkpath(name); }
    void writeFile(const QString& name, const QByteArray& data = "data") const
    {
        QFile out(file(name));
        if (out.open(QIODevice::WriteOnly))
            out.write(data);
    }
    QByteArray read(const QString& name) const
    {
        QFile in(file(name));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
};

// A dialog made for one test, with what its `finished` callback saw.
class DialogUnderTest
{
public:
    DialogUnderTest() : dialog(new TFrmDialog())
    {
        QObject::connect(dialog, &QDialog::finished, dialog, [this](int code) {
            finished = true;
            result = code;
            dialogResult = dialog->operationResult();
            returned = dialog->chosenPath();
            stream = dialog->fileStream();
        });
    }
    ~DialogUnderTest() { delete dialog.data(); }
    TFrmDialog* operator->() const { return dialog; }
    // A control of the dialog by its object name.
    template <class T> T* control(const char* name) const { return ::control<T>(dialog.data(), name); }
    QListWidget* list() const { return control<QListWidget>("LBDialogFiles"); }
    // The folder listed, as the path label shows it.
    QString folder() const { return control<QLabel>("Label1")->text(); }
    QStringList itemTexts() const
    {
        QStringList texts;
        for (int row = 0; row < list()->count(); ++row)
            texts << list()->item(row)->text();
        return texts;
    }
    QListWidgetItem* item(const QString& text) const
    {
        const QList<QListWidgetItem*> found = list()->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    void select(const QStringList& texts) const
    {
        list()->clearSelection();
        for (const QString& text : texts)
            item(text)->setSelected(true);
    }

    QPointer<TFrmDialog> dialog;
    bool finished = false;
    int result = -1;
    int dialogResult = -1;
    QString returned;
    std::optional<QByteArray> stream;
};

// Answers message boxes as they open, in order, whether shown with exec() or open(); keeps
// each box's text and icon. Boxes beyond the given answers are left open.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(QList<QMessageBox::StandardButton> answers) : m_answers(std::move(answers))
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::answerOpenBox);
        m_timer.start(5);
    }
    // Runs before a box is answered, inside a blocking box's own event loop.
    void beforeAnswer(std::function<void()> action) { m_before = std::move(action); }

    QStringList texts;
    QList<QMessageBox::Icon> icons;
    int answered() const { return m_answered; } // boxes seen and clicked

private:
    void answerOpenBox()
    {
        if (m_answers.isEmpty())
            return;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || m_seen.contains(box))
                continue;
            m_seen << box;
            texts << box->text();
            icons << box->icon();
            if (m_before)
                std::exchange(m_before, nullptr)();
            // Clicked from a fresh event, so a box the answer opens can be answered in turn.
            QPointer<QAbstractButton> button = box->button(m_answers.takeFirst());
            QTimer::singleShot(0, this, [this, button] {
                if (button)
                    button->click();
                ++m_answered;
            });
            return;
        }
    }

    QTimer m_timer;
    QList<QMessageBox::StandardButton> m_answers;
    QList<QPointer<QMessageBox>> m_seen;
    std::function<void()> m_before;
    int m_answered = 0;
};
