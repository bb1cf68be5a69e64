#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

// The file browser's path rules, in one place for both path forms: "/" with the root "/" on
// Linux, "\" with drive roots written "C:" on Windows. The browser keeps a folder without its
// trailing separator ("C:" for the root of drive C); a root folder is never emptied.

// The separator of this system: "/" or "\".
QChar pathSeparator();

// `folder` and `name` joined by one separator; a folder that already ends with one ("/", "C:\")
// is not given a second.
QString joinPath(const QString& folder, const QString& name, QChar sep = pathSeparator());

// The path without one trailing separator; a path of one character ("/") stays as it is.
QString stripTrailingSeparator(const QString& path, QChar sep = pathSeparator());

// The folder above `path`, in the browser's form: "C:\Data" gives "C:", "/home" gives "/".
// A root ("/", "C:") is its own parent.
QString parentFolder(const QString& path, QChar sep = pathSeparator());

// The folder ending with exactly one separator: "C:" gives "C:\", "/" stays "/".
QString folderWithSeparator(const QString& folder, QChar sep = pathSeparator());

// The last part of a path: the entry's name without its folder.
QString fileNameOf(const QString& path, QChar sep = pathSeparator());

// The drives the path popup offers: on Linux the mounted, ready volumes with "/" first;
// on Windows the drive roots as "C:", "D:" ..., in the order the system reports them.
QStringList logicalDrives();

// True for a mount that holds no user files (proc, sysfs, cgroup ...), or lies in the system's
// own trees (/proc, /sys, /dev, /run).
bool isPseudoFileSystem(const QByteArray& type, const QString& mountPoint);
