#pragma once

// Keeps the program's memory out of crash dumps and away from debuggers of the same user: a
// dump would hold the master password, the vault key and every record the vault has loaded,
// viewed or not. The limit cannot be raised again for the rest of the run. Call it first in
// main(). Answers whether every step took effect.
bool disableCoreDumps();
