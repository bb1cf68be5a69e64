/*
 * Gives the program's folder, or a replacement set at run time, in native form.
 */
#include "common/apppaths.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString& overriddenFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString executableFolder()
{
    QString folder = overriddenFolder().isEmpty() ? QCoreApplication::applicationDirPath() : overriddenFolder();
    folder = QDir::toNativeSeparators(QDir::cleanPath(folder));
    // cleanPath drops a trailing separator except at the root, which must not get a second one.
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}

void setExecutableFolder(const QString& folder)
{
    overriddenFolder() = folder;
}
