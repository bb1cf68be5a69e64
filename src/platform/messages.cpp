/*
 * Builds and shows the program's message boxes. Both ways of showing one start from buildBox;
 * showMessage then opens the box and reports the answer later through a callback, while
 * ShowDialogMessage waits in a nested event loop. A callback that throws ends in showDefaultError,
 * which opens a further box without a callback, so the chain stops there.
 */
#include "platform/messages.h"

#include <QApplication>
#include <QPointer>

namespace {

QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    case MessageKind::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox* buildBox(const QString& text, MessageKind kind, MessageButtons buttons)
{
    // activeWindow() is null when no window of the program has the focus; the box is then a
    // top-level window of its own.
    auto* box = new QMessageBox(QApplication::activeWindow());
    box->setObjectName(QStringLiteral("MessageBox"));
    box->setWindowTitle(QStringLiteral("Lockette"));
    box->setIcon(iconOf(kind));
    box->setText(text);
    // Keeps Qt from reading a text with something like "<b>" in it, a file name for instance, as
    // rich text.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::ApplicationModal);
    if (buttons == MessageButtons::YesNo) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // No is both the default and the escape button, so neither a hasty Enter nor closing the
        // box confirms anything.
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
    }
    return box;
}

} // namespace

QMessageBox* showMessage(const QString& text, MessageKind kind, MessageButtons buttons, MessageCallback onClose)
{
    QMessageBox* box = buildBox(text, kind, buttons);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QMessageBox::StandardButton fallback = buttons == MessageButtons::YesNo ? QMessageBox::No : QMessageBox::Ok;
    QObject::connect(box, &QDialog::finished, box, [box, fallback, onClose = std::move(onClose)]() {
        QAbstractButton* clicked = box->clickedButton();
        // No button is known when the box was closed by other means; the answer is then No for a
        // question and Ok otherwise.
        QMessageBox::StandardButton answer = clicked ? box->standardButton(clicked) : fallback;
        if (answer == QMessageBox::NoButton)
            answer = fallback;
        if (onClose)
            guarded([&] { onClose(answer); });
    });
    box->open();
    return box;
}

int ShowDialogMessage(const QString& text, MessageKind kind)
{
    QMessageBox* box = buildBox(text, kind, MessageButtons::Ok);
    // The box may be deleted along with its parent while exec() runs. The guard is null then, and
    // deleting null does nothing.
    QPointer<QMessageBox> guard(box);
    const int result = box->exec();
    delete guard.data();
    return result;
}

void showDefaultError(const QString& text)
{
    showMessage(text, MessageKind::Error);
}
