#pragma once

// The command line: every command as a function of its arguments and of where it reads and writes,
// so the tests run the same code in-process that `lockette-cli` runs. It reaches the vault only
// through the core (vault layer, record store, record text, search rule, transfer formats).

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace cli {

inline constexpr int ExitOk = 0;
inline constexpr int ExitError = 1;
inline constexpr int ExitUsage = 2;

// Where a command reads and writes. `readSecret` and `readLine` answer one line without its end, or
// nothing at the end of the input; `readSecret` shows no echo on a terminal, and throws AppError with
// invalidPasswordTextMessage() for a line that is not valid UTF-8 (every password and secret is read through
// it: the master password, a new one, a backup's, a record's). `interactive` is true when
// a person types at a terminal: a new password is then asked for twice.
struct Console
{
    std::function<std::optional<QString>(const QString& prompt)> readSecret;
    std::function<std::optional<QString>(const QString& prompt)> readLine;
    bool interactive = false;
    QIODevice* out = nullptr;
    QIODevice* err = nullptr;
};

// Runs one command line (without the program's name) and answers its exit status: ExitOk, ExitError
// (the reason written to `err`) or ExitUsage (the reason and the command's help written to `err`).
int run(const QStringList& arguments, Console& console);

} // namespace cli
