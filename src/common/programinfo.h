#pragma once

// What both programs answer on their command line without opening a vault or a window: the versions of
// Lockette and of the libraries it is built on, and the window program's help.

#include <QString>
#include <QStringList>

#include <optional>

// "<program> <version>", then a line each for SQLCipher, Qt and libsodium as they run (not as built).
QString versionText(const QString& program);

// The window program's answer to --help or --version among its arguments (without the program's name), or
// nothing when it is to start as usual. Asked before the application object exists, so it needs no display.
std::optional<QString> windowProgramAnswer(const QStringList& arguments);
