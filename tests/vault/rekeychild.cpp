// A child process for the rekey tests: opens the vault file it is given with raw key data (64 hex digits)
// and rekeys it to other raw key data with a cache of a few pages, so that pages spill into the file
// before the rekey ends. With a count of writes it stops there (stoppingvfs.h) to be killed; without one
// it finishes and prints "done".
#include "stoppingvfs.h"

#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    stopAfterVaultWrites(std::atoi(argv[4]));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 3;
    const std::string oldKey = std::string("x'") + argv[2] + "'";
    if (sqlite3_key(db, oldKey.data(), int(oldKey.size())) != SQLITE_OK)
        return 4;
    if (sqlite3_exec(db, "PRAGMA cache_size = 4; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
        return 5;
    const std::string newKey = std::string("x'") + argv[3] + "'";
    if (sqlite3_rekey(db, newKey.data(), int(newKey.size())) != SQLITE_OK)
        return 6;
    sqlite3_close(db);
    std::printf("done\n");
    return 0;
}
