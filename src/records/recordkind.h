#pragma once

// The program's own kinds of records, in the order of the main window's tabs; a kind registered at run time
// (registerRecordKind) takes the next number.
enum class RecordKind {
    Web = 0,
    Card = 1,
    Bank = 2,
    Computer = 3,
};
