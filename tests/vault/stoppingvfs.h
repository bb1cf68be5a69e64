#pragma once

// For the crash tests' child processes: makes the default file system of SQLite stop the process at a known
// point of a write. After `writes` writes into a main database file (not its journal) have gone through,
// the next one prints "pending" on standard output and waits, before it writes, for the test to kill the
// process. The first call must come before the connection is opened; 0 turns the count off.
void stopAfterVaultWrites(int writes);
