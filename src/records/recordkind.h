#pragma once

// The four kinds of records, in the order of the main window's tabs.
enum class RecordKind {
    Web = 0,
    Card = 1,
    Bank = 2,
    Computer = 3,
};
