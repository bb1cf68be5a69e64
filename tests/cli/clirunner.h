#pragma once

// lockette-cli's commands run in the test's own process, with a console whose questions the test answers.
#include "cli/cli.h"

#include <QBuffer>
#include <QString>
#include <QStringList>

#include <optional>

struct CliOutcome
{
    int status = -1;
    QString out;
    QString err;
    int secretsAsked = 0;
    QStringList asked; // every prompt, secret or not, in order
};

// Runs one command line. Each question, secret or not, takes the next of `input`; when none is left it gets
// `always` when that is given, else the end of the input. `interactive`: the console is a terminal.
inline CliOutcome runCli(const QStringList& arguments, QStringList input = {}, bool interactive = false,
                         const std::optional<QString>& always = std::nullopt)
{
    CliOutcome outcome;
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    cli::Console console;
    console.interactive = interactive;
    console.readLine = [&](const QString& prompt) -> std::optional<QString> {
        outcome.asked.append(prompt);
        if (input.isEmpty())
            return always;
        return input.takeFirst();
    };
    console.readSecret = [&](const QString& prompt) -> std::optional<QString> {
        ++outcome.secretsAsked;
        return console.readLine(prompt);
    };
    console.out = &out;
    console.err = &err;
    outcome.status = cli::run(arguments, console);
    outcome.out = QString::fromUtf8(out.data());
    outcome.err = QString::fromUtf8(err.data());
    return outcome;
}
