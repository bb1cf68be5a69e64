#pragma once

#include <QMessageBox>
#include <QString>

#include <exception>
#include <functional>

class QWidget;

enum class MessageKind {
    Warning,
    Error,
    Information,
    Confirmation,
    None,
};

enum class MessageButtons {
    Ok,
    YesNo,
};

// Called once the box has closed, with the button that closed it (Yes, No or Ok;
// closing the box by its frame gives No for a question and Ok otherwise).
using MessageCallback = std::function<void(QMessageBox::StandardButton)>;

// The one routine that shows every message box of the program. The box is application-modal
// but does not block: the call returns at once and `onClose` runs after the box has closed,
// on the same thread. Exceptions thrown by `onClose` go to the default error display.
QMessageBox* showMessage(const QString& text, MessageKind kind, MessageButtons buttons = MessageButtons::Ok,
                         MessageCallback onClose = {});

// The synchronous form: shows the box with a single, default OK button and returns once it is closed.
int ShowDialogMessage(const QString& text, MessageKind kind);

// The application's default error display: shows a failure's text in an error box.
void showDefaultError(const QString& text);

// Runs a handler so that no exception leaves it: a failure reaches the default error display.
template <class Handler> void guarded(Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        showDefaultError(QString::fromUtf8(e.what()));
    } catch (...) {
        showDefaultError(QStringLiteral("Unexpected error."));
    }
}

// Connects a signal to a handler method so that the handler runs guarded. The handler takes the
// signal's first arguments, or none.
template <class Sender, class Signal, class Receiver, class... Args>
void connectGuarded(Sender* sender, Signal signal, Receiver* receiver, void (Receiver::*handler)(Args...))
{
    QObject::connect(sender, signal, receiver,
                     [receiver, handler](Args... args) { guarded([&] { (receiver->*handler)(args...); }); });
}
