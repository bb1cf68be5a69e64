#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

// The names and texts of one small dialog that asks for a master password.
struct PasswordPrompt
{
    QString dialogName; // the dialog's object name
    QString title;      // its window title and accessible name
    QString fieldName;  // the password field's object name
    // A line above the field saying why the password is asked for, and that line's object name; an empty
    // question shows none.
    QString question;
    QString questionName;
};

// Opens a window-modal dialog over `parent` asking for a master password: the question (if any), the field
// "Master password:" (hidden as typed) and OK and Cancel. Enter is OK and Escape is Cancel. OK closes it
// and runs `onPassword` with the text typed, guarded; Cancel runs nothing. The field is emptied before
// `onPassword` runs, and the dialog deletes itself once closed.
QDialog* askForPassword(QWidget* parent, const PasswordPrompt& prompt, std::function<void(const QString&)> onPassword);
