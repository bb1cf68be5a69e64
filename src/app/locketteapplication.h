#pragma once

#include <QApplication>

// The application object. Any exception that escapes an event handler ends here and is shown
// by the default error display; the program then goes on with the next event.
class LocketteApplication : public QApplication
{
public:
    LocketteApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
