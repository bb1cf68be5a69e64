/*
 * Loads and saves one computer: its PCOMPUTER row plus the COMPUTERIP and COMPUTERPASSWORD rows
 * that point to it through RID. The name tables tie a position in a text list to a column or
 * parameter, so their order must match the lists in ComputerRecord. Saving writes the main row
 * first, because the other rows need its ID, then deletes the old address and account rows and
 * inserts the given ones. One query object runs all the statements in turn.
 */
#include "forms/editors/computerrecord.h"

#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"

namespace {

// Entry i belongs to fields[i] and serves both as column name on loading and as parameter name on
// saving. Reordering it alone would move texts into other fields of the editor.
const char* const FieldParameters[ComputerFieldCount] = {"NAME", "HOST", "MB",  "CPU", "RAM",    "VGA",
                                                         "VGA2", "SSD",  "HDD", "OS",  "COMMENT"};
// The column and parameter tables of one kind run in parallel: cell 1 of an address is read from
// IP and written to IP.
const char* const AddressColumns[AddressCellCount] = {"Name", "IP", "MAC", "COMMENT"};
const char* const AddressParameters[AddressCellCount] = {"NAME", "IP", "MAC", "COMMENT"};
const char* const AccountColumns[AccountCellCount] = {"Name", "URL", "User", "Pass", "COMMENT"};
const char* const AccountParameters[AccountCellCount] = {"NAME", "URL", "USER", "PASS", "COMMENT"};

const QStringList InsertComputer = {"Insert into PCOMPUTER (",
                                    "NAME,",
                                    "HOST,",
                                    "MB,",
                                    "CPU,",
                                    "RAM,",
                                    "VGA,",
                                    "VGA2,",
                                    "SSD,",
                                    "HDD,",
                                    "OS,",
                                    "COMMENT )",
                                    "Values (",
                                    ":NAME,",
                                    ":HOST,",
                                    ":MB,",
                                    ":CPU,",
                                    ":RAM,",
                                    ":VGA,",
                                    ":VGA2,",
                                    ":SSD,",
                                    ":HDD,",
                                    ":OS,",
                                    ":COMMENT )"};
// Takes the same eleven parameters as the insert plus ID, so one loop in saveComputer() binds
// either statement.
const QStringList UpdateComputer = {"update PCOMPUTER set", "NAME = :NAME,", "HOST = :HOST,", "MB = :MB,",
                                    "CPU = :CPU,",          "RAM = :RAM,",   "VGA = :VGA,",   "VGA2 = :VGA2,",
                                    "SSD = :SSD,",          "HDD = :HDD,",   "OS = :OS, ",    "COMMENT = :COMMENT ",
                                    "where ID = :ID"};
const QStringList InsertAddress = {"Insert into COMPUTERIP (",
                                   "RID,",
                                   "NAME,",
                                   "IP,",
                                   "MAC,",
                                   "COMMENT )",
                                   "Values (",
                                   ":RID,",
                                   ":NAME,",
                                   ":IP,",
                                   ":MAC,",
                                   ":COMMENT )"};
const QStringList InsertAccount = {"Insert into COMPUTERPASSWORD (",
                                   "RID,",
                                   "NAME,",
                                   "URL,",
                                   "user,",
                                   "pass,",
                                   "COMMENT )",
                                   "Values (",
                                   ":RID,",
                                   ":NAME,",
                                   ":URL,",
                                   ":user,",
                                   ":pass,",
                                   ":COMMENT )"};

// Runs a select with a single ID parameter and turns each result row into N texts in the order of
// `columns`. N is deduced from the array, so the loop always fits the table it is given.
template <std::size_t N>
QList<QStringList> loadRows(VaultQuery& query, const char* statement, qint64 id, const char* const (&columns)[N])
{
    QList<QStringList> rows;
    query.close();
    query.setSql(QLatin1String(statement));
    query.setInt(QStringLiteral("ID"), id);
    query.open();
    while (!query.eof()) {
        QStringList row;
        for (const char* column : columns)
            row.append(query.fieldText(QLatin1String(column)));
        rows.append(row);
        query.next();
    }
    query.close();
    return rows;
}

// Sets the statement once and executes it for each row with new parameters. All rows get the same
// RID, and an empty list inserts nothing.
template <std::size_t N>
void insertRows(VaultQuery& query, const QStringList& statement, qint64 rid, const QList<QStringList>& rows,
                const char* const (&parameters)[N])
{
    query.close();
    query.setSql(statement);
    for (const QStringList& row : rows) {
        query.close();
        query.setInt(QStringLiteral("RID"), rid);
        // value() gives an empty text for a cell the row lacks: a row of just a name and an IP
        // binds empty texts for MAC and COMMENT.
        for (std::size_t i = 0; i < N; ++i)
            query.setText(QLatin1String(parameters[i]), row.value(qsizetype(i)));
        query.execute();
    }
}

} // namespace

ComputerRecord loadComputer(VaultQuery& query, qint64 id)
{
    ComputerRecord record;
    query.close();
    query.setSql(QStringLiteral("select * from PCOMPUTER where ID = :ID"));
    query.setInt(QStringLiteral("ID"), id);
    query.open();
    for (const char* field : FieldParameters)
        record.fields.append(query.fieldText(QLatin1String(field)));
    query.close();
    record.addresses = loadRows(query, "select * from COMPUTERIP where RID = :ID", id, AddressColumns);
    record.accounts = loadRows(query, "select * from COMPUTERPASSWORD where RID = :ID", id, AccountColumns);
    return record;
}

qint64 saveComputer(VaultConnection& db, VaultQuery& query, int whatAction, qint64 id, const ComputerRecord& record)
{
    // One transaction: a failure part-way (a full disk, an I/O error) must not leave the
    // computer without the addresses and accounts it had.
    query.close();
    VaultTransaction transaction(db);
    // Any action other than 2 inserts. The same test decides below whether an ID is bound and
    // whether a new one is fetched.
    query.setSql(whatAction == 2 ? UpdateComputer : InsertComputer);
    for (int i = 0; i < ComputerFieldCount; ++i)
        query.setText(QLatin1String(FieldParameters[i]), record.fields.value(i));
    if (whatAction == 2)
        query.setInt(QStringLiteral("ID"), id);
    query.execute();
    // For an insert the `id` passed in is replaced by the highest ID in the table, taken as that
    // of the row just added. The address and account rows and the return value use it.
    if (whatAction != 2) {
        query.close();
        query.setSql(QStringLiteral("Select max(ID) as ID from PCOMPUTER"));
        query.open();
        id = query.fieldInt(QStringLiteral("ID"));
        query.close();
    }

    query.close();
    // The rows are replaced, not compared: a computer stored with three addresses and saved with
    // two ends up with those two.
    query.setSql(QStringLiteral("Delete from COMPUTERIP where RID = :RID"));
    query.setInt(QStringLiteral("RID"), id);
    query.execute();
    query.setSql(QStringLiteral("Delete from COMPUTERPASSWORD where RID = :RID"));
    query.setInt(QStringLiteral("RID"), id);
    query.execute();

    insertRows(query, InsertAddress, id, record.addresses, AddressParameters);
    insertRows(query, InsertAccount, id, record.accounts, AccountParameters);
    query.close();
    transaction.commit();
    return id;
}

QString saveFailureText(const QString& message)
{
    // SQLite words a duplicate as "UNIQUE constraint failed: table.column"; the message is put in
    // upper case so that the match ignores case.
    if (message.toUpper().contains(QLatin1String("UNIQUE CONSTRAINT FAILED:")))
        return QStringLiteral("Record already exists!");
    return message;
}
