/*
 * Wraps SQLite's default file system in a second one that passes file calls on to it but can
 * freeze the process inside a write to a main database file. stopAfterVaultWrites registers the
 * wrapper as the default, so a connection opened afterwards gets its files through xOpen here,
 * which puts the real file's data behind a File and gives SQLite this method table. The methods
 * then forward to the real file; xWrite also counts down writesLeft, which all open files share.
 */
#include "stoppingvfs.h"

#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <unistd.h>

namespace {

sqlite3_vfs* real = nullptr;
// Has static lifetime because SQLite keeps the registered pointer, not a copy.
sqlite3_vfs stopping{};
int writesLeft = 0;

// SQLite allocates szOsFile bytes and uses them as a sqlite3_file, so base must stay the first
// member. The real file system's data starts right behind this struct.
struct File
{
    sqlite3_file base;
    bool mainDb;
    sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* file(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f);
}

int xClose(sqlite3_file* f)
{
    return file(f)->inner()->pMethods->xClose(file(f)->inner());
}
int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    return file(f)->inner()->pMethods->xRead(file(f)->inner(), buffer, amount, offset);
}
int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    // The count drops before the write: with 3, two writes go through and the third is held here,
    // with none of it in the file. At 0 the count is off.
    if (file(f)->mainDb && writesLeft > 0 && --writesLeft == 0) {
        std::printf("pending\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    return file(f)->inner()->pMethods->xWrite(file(f)->inner(), buffer, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    return file(f)->inner()->pMethods->xTruncate(file(f)->inner(), size);
}
int xSync(sqlite3_file* f, int flags)
{
    return file(f)->inner()->pMethods->xSync(file(f)->inner(), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return file(f)->inner()->pMethods->xFileSize(file(f)->inner(), size);
}
int xLock(sqlite3_file* f, int level)
{
    return file(f)->inner()->pMethods->xLock(file(f)->inner(), level);
}
int xUnlock(sqlite3_file* f, int level)
{
    return file(f)->inner()->pMethods->xUnlock(file(f)->inner(), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out)
{
    return file(f)->inner()->pMethods->xCheckReservedLock(file(f)->inner(), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg)
{
    return file(f)->inner()->pMethods->xFileControl(file(f)->inner(), op, arg);
}
int xSectorSize(sqlite3_file* f)
{
    return file(f)->inner()->pMethods->xSectorSize(file(f)->inner());
}
int xDeviceCharacteristics(sqlite3_file* f)
{
    return file(f)->inner()->pMethods->xDeviceCharacteristics(file(f)->inner());
}

// Version 1 of the file methods: no shared memory, no memory mapping, as a rollback journal needs none.
const sqlite3_io_methods methods = {1,
                                    xClose,
                                    xRead,
                                    xWrite,
                                    xTruncate,
                                    xSync,
                                    xFileSize,
                                    xLock,
                                    xUnlock,
                                    xCheckReservedLock,
                                    xFileControl,
                                    xSectorSize,
                                    xDeviceCharacteristics,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    File* wrapped = file(f);
    // SQLite calls xClose even after a failed open if pMethods is set, so it stays null until the
    // real open has succeeded.
    wrapped->base.pMethods = nullptr;
    wrapped->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int rc = real->xOpen(real, name, wrapped->inner(), flags, outFlags);
    if (rc == SQLITE_OK)
        wrapped->base.pMethods = &methods;
    return rc;
}

} // namespace

void stopAfterVaultWrites(int writes)
{
    // Once registered, the wrapper is itself the default; looking it up again would make xOpen
    // call itself without end. Later calls only set a new count.
    if (!real) {
        real = sqlite3_vfs_find(nullptr);
        stopping = *real;
        stopping.zName = "stopping";
        // Room for the wrapper and, behind it, what the real file system needs for its own file.
        stopping.szOsFile = int(sizeof(File)) + real->szOsFile;
        stopping.xOpen = xOpen;
        sqlite3_vfs_register(&stopping, 1);
    }
    writesLeft = writes;
}
