/*
 * Builds the small dialog that asks for the master password and hands the typed text to a
 * callback. The function returns while the dialog is still open, so the answer arrives only
 * through that callback. The dialog owns its widgets and, through the connection, the callback
 * too.
 */
#include "platform/passwordprompt.h"

#include "platform/messages.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QDialog* askForPassword(QWidget* parent, const PasswordPrompt& prompt, std::function<void(const QString&)> onPassword)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(prompt.dialogName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(prompt.title);
    dialog->setAccessibleName(prompt.title);
    auto* form = new QFormLayout(dialog);
    if (!prompt.question.isEmpty()) {
        auto* question = new QLabel(prompt.question, dialog);
        question->setObjectName(prompt.questionName);
        question->setWordWrap(true);
        form->addRow(question);
    }
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(prompt.fieldName);
    edit->setEchoMode(QLineEdit::Password);
    edit->setAccessibleName(QStringLiteral("Master password"));
    // The ampersand makes M the label's access key; through the buddy set next, it moves the focus
    // to the field.
    auto* label = new QLabel(QStringLiteral("&Master password:"), dialog);
    label->setBuddy(edit);
    form->addRow(label, edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The lambda may hold `edit` as a bare pointer: the field is a child of the dialog, and the
    // connection ends with the dialog.
    QObject::connect(dialog, &QDialog::accepted, dialog, [edit, onPassword = std::move(onPassword)] {
        // Read first, since the next line empties the field. By the time the callback runs, or
        // throws, the field holds nothing.
        const QString password = edit->text();
        edit->clear();
        guarded([&] { onPassword(password); });
    });
    // open() makes the dialog modal to its parent window only and does not wait for it to close.
    dialog->open();
    edit->setFocus();
    return dialog;
}
