// Measures opening the vault and loading the four record lists from a large vault, against a
// raw read of the same rows straight through SQLCipher.
//
//   build/bench/bench_vault [records-per-kind]     (default 10000; also runs 100000 web records)
//
// The web list is timed again after half the web records were given a one-time code: its items' marks are read
// with the list, by one statement for the whole list.
#include "app/startup.h"
#include "app/tfrmlogin.h"
#include "common/apppaths.h"
#include "forms/main/tfrmpasswordmain.h"
#include "records/onetimecodestore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include "benchvault.h"

#include <sqlcipher/sqlite3.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The program's windows while a run is timed.
std::unique_ptr<Forms> g_forms;

TFrmLogin* loginWindow()
{
    return &g_forms->login();
}

TFrmPasswordMain* mainWindow()
{
    return &g_forms->main();
}

// The best of a few runs, in milliseconds: the pages are cached after the first.
double bestOf(int runs, const std::function<void()>& work)
{
    double best = 1e12;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// Reads the same rows and columns as a list load, straight through SQLCipher, into strings.
double rawRead(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray key = BenchVaultKey.toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    const double ms = bestOf(5, [&] { readAllRows(db, sql); });
    sqlite3_close(db);
    return ms;
}

// Gives every other web record a one-time code key, as the editor would store it.
void giveHalfTheWebRecordsCodes(const QString& path)
{
    VaultConnection db;
    VaultQuery query(db);
    if (openVault(db, query, path, BenchVaultKey) != QLatin1String("OK")) {
        std::fprintf(stderr, "cannot open the vault\n");
        std::exit(1);
    }
    query.setSql(QStringLiteral("insert into ONETIMECODE (WEBID, URI) select ID, 'otpauth://totp/Site?secret="
                                "JBSWY3DPEHPK3PXP&issuer=Site' from WEB where ID % 2 = 0"));
    query.execute();
    query.close();
}

void report(const char* what, double ms, double raw = 0)
{
    if (raw > 0)
        std::printf("  %-34s %8.1f ms   raw read %6.1f ms   ratio %4.1fx\n", what, ms, raw, ms / raw);
    else
        std::printf("  %-34s %8.1f ms\n", what, ms);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int perKind = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;

    QTemporaryDir dir;
    setExecutableFolder(dir.path());
    // The browsers' socket of the run goes there too, never into the user's runtime folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    const QString path = vaultPath();
    QElapsedTimer fillTimer;
    fillTimer.start();
    fillBenchVault(path, perKind, perKind);
    std::printf("Vault with %d records of each kind (filled in %.1f s)\n", perKind, fillTimer.elapsed() / 1000.0);

    QElapsedTimer startTimer;
    startTimer.start();
    g_forms = createForms();
    loginWindow()->show();
    QApplication::processEvents();
    report("start-up until the login window", startTimer.nsecsElapsed() / 1e6);

    report("CONNSqlLiteDB", bestOf(5, [] { mainWindow()->CONNSqlLiteDB(); }));
    report("AddWeb", bestOf(5, [] { mainWindow()->reloadList(RecordKind::Web); }),
           rawRead(path, "select NAME, URL, EMAIL, ID from WEB order by NAME"));
    report("AddCreditcard", bestOf(5, [] { mainWindow()->reloadList(RecordKind::Card); }),
           rawRead(path, "select Name, CARDTYPE, CARDNUMBER, CARDVALID, ID from CREDITCARD order by NAME"));
    report("AddBankaccount", bestOf(5, [] { mainWindow()->reloadList(RecordKind::Bank); }),
           rawRead(path, "select NAME, IBAN, ID from BANKACCOUNT order by NAME"));
    report("AddPC", bestOf(5, [] { mainWindow()->reloadList(RecordKind::Computer); }),
           rawRead(path, "select NAME, HOST, OS, ID from PCOMPUTER order by NAME"));
    g_forms.reset();

    giveHalfTheWebRecordsCodes(path);
    g_forms = createForms();
    std::printf("The same vault, every other web record with a one-time code\n");
    mainWindow()->CONNSqlLiteDB();
    report("AddWeb", bestOf(5, [] { mainWindow()->reloadList(RecordKind::Web); }),
           rawRead(path, "select NAME, URL, EMAIL, ID from WEB order by NAME"));
    report("  of it: the IDs with a code",
           bestOf(5, [] { OneTimeCodeStore(mainWindow()->records().query()).webIdsWithCode(); }));
    g_forms.reset();

    if (argc <= 1) {
        QTemporaryDir bigDir;
        setExecutableFolder(bigDir.path());
        fillBenchVault(vaultPath(), 1, 100000);
        g_forms = createForms();
        std::printf("Vault with 100000 web records\n");
        report("AddWeb", bestOf(3, [] { mainWindow()->reloadList(RecordKind::Web); }),
               rawRead(vaultPath(), "select NAME, URL, EMAIL, ID from WEB order by NAME"));
        g_forms.reset();
    }
    setExecutableFolder(QString());
    return 0;
}
