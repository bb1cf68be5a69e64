#pragma once

#include <QPixmap>
#include <QString>

#include <utility>
#include <vector>

// The named pictures of the program with their sizes (record pictures 256, buttons 32).
const std::vector<std::pair<QString, int>>& programPictureNames();

// Draws one of the program's own pictures.
QPixmap paintProgramPicture(const QString& name, int size);
