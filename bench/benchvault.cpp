/*
 * Fills a vault with made-up records through the program's own vault classes, and holds the timing
 * and raw reading that the benchmarks share. Filling opens the vault, writes the master password
 * row if one is asked for, then inserts the four kinds of record in one transaction. The timing
 * helpers build on each other: a list of runs comes from repeated single timings, and the caller
 * reduces it to a median. The raw read takes an sqlite3 handle the caller has already opened and
 * keyed, so none of the vault classes add to its time.
 */
#include "benchvault.h"

#include "vault/masterpassword.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <sqlcipher/sqlite3.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

void fillBenchVault(const QString& path, int perKind, int webRecords, const QString& masterPassword)
{
    VaultConnection db;
    VaultQuery query(db);
    if (openVault(db, query, path, BenchVaultKey) != QLatin1String("OK")) {
        std::fprintf(stderr, "cannot create the vault\n");
        std::exit(1);
    }
    if (!masterPassword.isEmpty()) {
        query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
        query.setText(QStringLiteral("pass"), HashMasterPassword(masterPassword));
        query.execute();
        query.close();
    }
    // One transaction around all the inserts: outside it SQLite would commit each row by itself,
    // which makes a large fill far slower.
    VaultTransaction transaction(db);
    // The SQL is set once for each table; each pass then only binds new values and executes again.
    auto insertMany = [&query](const char* sql, int count, const std::function<void(int)>& bind) {
        query.setSql(QLatin1String(sql));
        for (int i = 0; i < count; ++i) {
            bind(i);
            query.execute();
        }
    };
    insertMany("insert into WEB (NAME, URL, EMAIL, USER, PASS, COMMENT) values (:n, :u, :e, :us, :p, :c)", webRecords,
               [&query](int i) {
                   // 100003 is prime, so names stay distinct for up to 100003 records while their
                   // order jumps: i = 1 gives 7919, i = 12 gives 95028, i = 13 gives 2944.
                   query.setText(QStringLiteral("n"), QStringLiteral("Site %1").arg(i * 7919 % 100003));
                   query.setText(QStringLiteral("u"), QStringLiteral("https://site%1.example.com/login").arg(i));
                   query.setText(QStringLiteral("e"), QStringLiteral("user%1@example.com").arg(i));
                   query.setText(QStringLiteral("us"), QStringLiteral("user%1").arg(i));
                   query.setText(QStringLiteral("p"), QStringLiteral("secret-%1").arg(i));
                   query.setText(QStringLiteral("c"), QStringLiteral("note"));
               });
    insertMany("insert into CREDITCARD (Name, CARDTYPE, CARDNUMBER, CARDVALID) values (:n, :t, :num, :v)", perKind,
               [&query](int i) {
                   query.setText(QStringLiteral("n"), QStringLiteral("Card %1").arg(i * 7919 % 100003));
                   query.setText(QStringLiteral("t"), QStringLiteral("Visa"));
                   // Padded to 16 digits: i = 42 gives 4000000000000042.
                   query.setText(QStringLiteral("num"), QStringLiteral("4%1").arg(i, 15, 10, QLatin1Char('0')));
                   query.setText(QStringLiteral("v"), QStringLiteral("12/29"));
               });
    insertMany("insert into BANKACCOUNT (NAME, IBAN, AMOUNT) values (:n, :i, :a)", perKind, [&query](int i) {
        query.setText(QStringLiteral("n"), QStringLiteral("Account %1").arg(i * 7919 % 100003));
        query.setText(QStringLiteral("i"), QStringLiteral("BG80BNBG%1").arg(i, 14, 10, QLatin1Char('0')));
        query.setDouble(QStringLiteral("a"), i * 1.25);
    });
    insertMany("insert into PCOMPUTER (NAME, HOST, OS) values (:n, :h, :o)", perKind, [&query](int i) {
        query.setText(QStringLiteral("n"), QStringLiteral("PC %1").arg(i * 7919 % 100003));
        query.setText(QStringLiteral("h"), QStringLiteral("host%1.lan").arg(i));
        query.setText(QStringLiteral("o"), QStringLiteral("Debian 12"));
    });
    transaction.commit();
}

// Sorts its own copy, so the caller's list keeps its run order. The list must not be empty; with
// an even count the upper of the two middle values is taken, so 1, 2, 3, 4 gives 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double elapsedMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

std::vector<double> timed(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(elapsedMs(work));
    return times;
}

std::size_t readAllRows(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    std::vector<QString> rows;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QString text;
        // A NULL column has no text and a length of 0, so it adds nothing to the row.
        for (int c = 0; c < columns; ++c)
            text += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                      sqlite3_column_bytes(stmt, c));
        rows.push_back(text);
    }
    sqlite3_finalize(stmt);
    return rows.size();
}
