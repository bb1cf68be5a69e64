/*
 * Cuts and joins paths as plain text and lists the drives to offer. The path functions never touch
 * the disk and take the separator as an argument, so either path form can be handled on either
 * system. Only logicalDrives() asks the system, and outside Windows it uses isPseudoFileSystem()
 * to drop mounts.
 */
#include "forms/filedialog/core/filepaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

QChar pathSeparator()
{
    return QDir::separator();
}

QString joinPath(const QString& folder, const QString& name, QChar sep)
{
    if (folder.endsWith(sep))
        return folder + name;
    // An empty folder also gets the separator, so "" and "x" give "/x", a path from the root.
    return folder + sep + name;
}

QString stripTrailingSeparator(const QString& path, QChar sep)
{
    if (path.size() > 1 && path.endsWith(sep))
        return path.left(path.size() - 1);
    return path;
}

QString parentFolder(const QString& path, QChar sep)
{
    // Without this step the last separator of "/home/u/" would be the trailing one and the result
    // "/home/u" instead of "/home".
    const QString folder = stripTrailingSeparator(path, sep);
    const qsizetype last = folder.lastIndexOf(sep);
    if (last < 0)
        return folder; // a drive root such as "C:"
    if (last == 0)
        return QString(sep);  // the root "/"
    return folder.left(last); // "C:\Data" gives "C:", never "C:\"
}

QString folderWithSeparator(const QString& folder, QChar sep)
{
    if (folder.endsWith(sep))
        return folder;
    return folder + sep;
}

QString fileNameOf(const QString& path, QChar sep)
{
    // Without a separator lastIndexOf() gives -1, so the whole text is returned. A path that ends
    // with one gives an empty name.
    return path.mid(path.lastIndexOf(sep) + 1);
}

bool isPseudoFileSystem(const QByteArray& type, const QString& mountPoint)
{
    static const QList<QByteArray> pseudoTypes = {
        "proc",      "sysfs",      "devpts",  "devtmpfs",    "tmpfs",    "ramfs",           "cgroup",
        "cgroup2",   "securityfs", "debugfs", "tracefs",     "configfs", "fusectl",         "mqueue",
        "hugetlbfs", "pstore",     "bpf",     "binfmt_misc", "autofs",   "efivarfs",        "rpc_pipefs",
        "nsfs",      "selinuxfs",  "rootfs",  "squashfs",    "nfsd",     "fuse.gvfsd-fuse", "fuse.portal",
    };
    // The type is tested first and counts wherever the mount lies; the loop then refuses any type
    // inside the three trees.
    if (pseudoTypes.contains(type))
        return true;
    for (const char* tree : {"/proc", "/sys", "/dev"}) {
        const QString root = QLatin1String(tree);
        // The added slash keeps a mount such as "/devices" from being taken for part of "/dev".
        if (mountPoint == root || mountPoint.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

QStringList logicalDrives()
{
    QStringList drives;
#ifdef Q_OS_WIN
    // "C:/" becomes "C:\" and is cut to "C:", the form without a separator.
    for (const QFileInfo& drive : QDir::drives())
        drives << QDir::toNativeSeparators(drive.absoluteFilePath()).left(2);
#else
    // Put in by hand so that it comes first, hence skipped in the loop.
    drives << QStringLiteral("/");
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        // isDir() drops mounts laid over a single file, and contains() lists a folder once even
        // when several mounts share it.
        if (root == QLatin1String("/") || !volume.isValid() || !volume.isReady() ||
            isPseudoFileSystem(volume.fileSystemType(), root) || !QFileInfo(root).isDir() || drives.contains(root))
            continue;
        drives << root;
    }
#endif
    return drives;
}
