#pragma once

#include <QString>

struct sqlite3;

// Compares every table and index this version makes with the one of the same name in the database open on
// `db`, once makeMissingSchema() has made what it lacked: each table's columns (declared type and its affinity,
// NOT NULL, default, key, collation, CHECK, UNIQUE and every other constraint), its table constraints, and each
// index's table, columns, order, collations, uniqueness and condition. A column the table has and this version
// does not make counts as a difference too. Answers the first difference in the user's words ("the table WEB of
// this file declares PASS as INTEGER; Lockette makes it text"), or an empty text when the definitions agree.
// Throws VaultError when the database cannot be read.
QString schemaDifference(sqlite3* db);
