#pragma once

#include <QString>

// The vault, its encrypted-in-place replacement and the copies prepared for a restore hold every
// secret: they are readable by their owner only, whatever the umask.

// Creates `path` as an empty file readable and writable by its owner only. Answers false when the
// name is taken or the folder does not allow it; SQLite then reports the reason when it opens it.
bool createOwnerOnlyFile(const QString& path);

// Takes the group's and others' rights from an existing file. A file system without Unix rights
// (FAT, exFAT) keeps what it has: that is no reason to refuse the vault.
void restrictToOwner(const QString& path);
