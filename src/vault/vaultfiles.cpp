/*
 * Creates empty files through writeNewFile, reporting its AppError as false, and strips group and
 * other permission bits from existing regular files.
 */
#include "vault/vaultfiles.h"

#include "common/apperror.h"
#include "common/atomicfile.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

bool createOwnerOnlyFile(const QString& path)
{
    try {
        writeNewFile(path, QByteArray());
        return true;
    } catch (const AppError&) {
        return false;
    }
}

void restrictToOwner(const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    // Mode 0644 & 077 gives 044, so it becomes 0600; 0600 is left alone.
    if (::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
        ::chmod(name.constData(), info.st_mode & 0700);
#else
    Q_UNUSED(path);
#endif
}
