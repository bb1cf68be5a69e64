#pragma once

#include <QString>

// The folder that holds the running program, with its trailing separator. The vault,
// lockette.ini and the backup folder all live there. Tests point it at a temporary folder.
QString executableFolder();

// Replaces the answer of executableFolder(); an empty text restores the real folder.
void setExecutableFolder(const QString& folder);
