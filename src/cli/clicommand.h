#pragma once

// One command of lockette-cli: its name, help, options and what it runs. Each group of commands lives in a
// file of its own and hands its commands to the list `run` reads.

#include "cli/cliarguments.h"
#include "cli/clisession.h"

#include <QString>

#include <functional>
#include <vector>

namespace cli {

struct Command
{
    QString name;
    QString help;
    std::vector<OptionRule> options;
    int minPositional;
    int maxPositional;
    std::function<int(Session&, const Parsed&)> run;
    // Checks of the arguments that need no vault, run before the master password is asked for.
    std::function<void(const Parsed&)> checkArguments = {};
    // False for a command that only examines the file: it gets the session unopened.
    bool logsIn = true;
};

// A command's name and its --help, the browser command included, for what reads every command's usage lines.
struct CommandHelp
{
    QString name;
    QString help;
    bool takesVault = true; // --vault after the command's name too
};

// The words that may stand where a command line is being typed, for the shell's completion: `words` are the
// arguments typed so far, the last one the word being completed (empty when none is begun). Each answer is a
// word, or "<file>" or "<dir>" where a file or a folder is asked for. Read from the commands' usage lines.
QStringList completionWords(const std::vector<CommandHelp>& commands, QStringList words);

// In the order the general help lists them.
std::vector<Command> recordCommands();   // ls, show, search
std::vector<Command> editCommands();     // add, edit, rm
std::vector<Command> transferCommands(); // export, import
std::vector<Command> vaultCommands();    // backup, protect, unprotect, passwd, check
std::vector<Command> healthCommands();   // health
std::vector<Command> historyCommands();  // history, bring-back

} // namespace cli
