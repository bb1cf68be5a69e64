#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class VaultConnection;
class VaultQuery;

// One computer as the computer editor holds it: the eleven texts of its PCOMPUTER row and the
// texts of its address and account rows, in grid order.
struct ComputerRecord
{
    // NAME, HOST, MB, CPU, RAM, VGA, VGA2, SSD, HDD, OS, COMMENT
    QStringList fields;
    // Each row: NAME, IP, MAC, COMMENT
    QList<QStringList> addresses;
    // Each row: NAME, URL, user, pass, COMMENT
    QList<QStringList> accounts;
};

inline constexpr int ComputerFieldCount = 11;
inline constexpr int AddressCellCount = 4;
inline constexpr int AccountCellCount = 5;

// Reads a stored computer with its addresses and accounts (each list in the order stored).
ComputerRecord loadComputer(VaultQuery& query, qint64 id);

// Stores a computer and replaces its address and account rows, all in one transaction: a
// failure part-way leaves nothing of the save in the vault. `whatAction` 1 or 4 inserts a new
// computer, 2 updates the computer `id`. Answers the computer's identifier; throws VaultError.
qint64 saveComputer(VaultConnection& db, VaultQuery& query, int whatAction, qint64 id, const ComputerRecord& record);

// What the editor tells the user about a failed save: a duplicate, or the failure's own text.
QString saveFailureText(const QString& message);
