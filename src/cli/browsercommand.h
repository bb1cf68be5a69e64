#pragma once

#include "cli/cli.h"

namespace cli {

// lockette-cli browser enable|disable|status [--browser NAME] [--yes]: the browsers' host manifests for
// lockette-proxy. It needs no vault.
int browserCommand(const QStringList& arguments, Console& console);
// What `lockette-cli browser --help` prints.
QString browserHelp();

} // namespace cli
