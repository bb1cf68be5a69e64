// Times the way from the login button to a usable main window on a vault of 10,000 records of each
// kind, with the program's own windows and style: from the start of the login handler until the main
// window is shown with its four lists filled and its first paint done. Then the same way in parts.
//
//   build/bench/bench_login [records-per-kind] [runs]     (defaults 10000 and 11; medians in ms)
//
// Wall-clock times on a shared machine are noisy: run it pinned to one processor (taskset -c 1) and
// compare before and after in one sitting. Under valgrind --tool=callgrind --instr-atstart=no only
// the logins are counted, which gives figures that do not depend on the load.
//
// With LOCKETTE_BENCH_PROTECTED=1 the vault is protected by its master password: the login then derives
// the file's page key from the password (one Argon2id) and opens the file with it.
#include "app/startup.h"
#include "app/tfrmlogin.h"
#include "common/apppaths.h"
#include "forms/main/tfrmpasswordmain.h"
#include "platform/imagelist.h"
#include "platform/listitems.h"
#include "records/recordkinds.h"
#include "vault/masterpassword.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultprotection.h"
#include "vault/vaultquery.h"

#include "ui_tfrmlogin.h"
#include "ui_tfrmpasswordmain.h"

#include "benchvault.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define COUNT_START() CALLGRIND_START_INSTRUMENTATION
#define COUNT_STOP() CALLGRIND_STOP_INSTRUMENTATION
#else
#define COUNT_START()
#define COUNT_STOP()
#endif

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

const QString Password = QStringLiteral("bench master password");

double medianOf(int runs, const std::function<void()>& work)
{
    return median(timed(runs, work));
}

// The moments of one login, in ms from the start of the click.
struct LoginTimes
{
    double shown = 0;      // the main window's show event: the check and the login window are behind
    double clickDone = 0;  // the click handler returned: the show event's own work is done
    double firstPaint = 0; // the main window's first paint has begun
    double painted = 0;    // ...and is done: the next turn of the event loop
    double cardTab = 0;    // afterwards, choosing the cards' tab until it is painted (not part of the way)
};

// Watches the main window for its show and its first paint; the paint is done when a zero-timer
// started at its beginning runs.
class LoginWatch : public QObject
{
public:
    LoginWatch(QWidget* window, const QElapsedTimer& clock, LoginTimes& times, QEventLoop& loop)
        : m_clock(clock), m_times(times), m_loop(loop)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        Q_UNUSED(watched)
        if (event->type() == QEvent::Show && m_times.shown == 0)
            m_times.shown = now();
        if (event->type() == QEvent::Paint && m_times.firstPaint == 0) {
            m_times.firstPaint = now();
            QTimer::singleShot(0, &m_loop, [this] {
                m_times.painted = now();
                m_loop.quit();
            });
        }
        return false;
    }

private:
    double now() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    const QElapsedTimer& m_clock;
    LoginTimes& m_times;
    QEventLoop& m_loop;
};

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Protects the vault at `path` with the master password; its backup goes into a folder that is then removed.
void protectBenchVault(const QString& path)
{
    VaultConnection db;
    VaultQuery query(db);
    if (openVault(db, query, path, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)) != QLatin1String("OK")) {
        std::fprintf(stderr, "cannot open the vault\n");
        std::exit(1);
    }
    QTemporaryDir backups;
    VaultProtection::protectVault(db, query, Password, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY), backups.path());
}

// One start of the program's windows and one login with the right password.
LoginTimes logInOnce()
{
    g_forms = createForms();
    loginWindow()->show();
    settle();
    loginWindow()->findChild<QLineEdit*>(QStringLiteral("EdPass"))->setText(Password);
    auto* login = loginWindow()->findChild<QToolButton*>(QStringLiteral("SBLogin"));
    auto* tabs = mainWindow()->findChild<QTabWidget*>(QStringLiteral("TabControl1"));

    LoginTimes times;
    QEventLoop loop;
    QElapsedTimer clock;
    LoginWatch watch(mainWindow(), clock, times, loop);
    COUNT_START();
    clock.start();
    login->click();
    times.clickDone = double(clock.nsecsElapsed()) / 1e6;
    if (times.firstPaint == 0 || times.painted == 0)
        loop.exec();
    COUNT_STOP();
    times.cardTab = elapsedMs([tabs] {
        tabs->setCurrentIndex(int(RecordKind::Card));
        QApplication::processEvents();
    });
    if (!mainWindow()->isVisible() ||
        mainWindow()->findChild<QAbstractItemView*>(QStringLiteral("ListBoxWEB"))->model()->rowCount() == 0 ||
        mainWindow()->findChild<QAbstractItemView*>(QStringLiteral("ListBoxCreditCard"))->model()->rowCount() == 0) {
        std::fprintf(stderr, "the login did not open a filled main window\n");
        std::exit(1);
    }
    g_forms.reset();
    return times;
}

// Reads a kind's list rows and forms their texts as the list load does, without making items.
void readListRows(VaultQuery& query, RecordKind kind)
{
    const RecordKindInfo& info = recordKindInfo(kind);
    const StatementCloser closer(query);
    query.close();
    query.setSql(info.listStatement);
    query.open();
    std::vector<int> columns;
    for (const LabelledColumn& line : info.listLines)
        columns.push_back(query.fieldIndex(line.column));
    const int idColumn = query.fieldIndex(QStringLiteral("ID"));
    QString text;
    qint64 ids = 0;
    while (!query.eof()) {
        text.clear();
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                text += QLatin1Char('\n');
            text += info.listLines[i].label;
            text += query.fieldTextAt(columns[i]);
        }
        ids += query.fieldIntAt(idColumn);
        query.next();
    }
}

void report(const char* what, double ms)
{
    std::printf("  %-52s %8.1f ms\n", what, ms);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    applyLocketteStyle();
    const int perKind = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;

    QTemporaryDir dir;
    setExecutableFolder(dir.path());
    // The browsers' socket of the run goes there too, never into the user's runtime folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    fillBenchVault(vaultPath(), perKind, perKind, Password);
    const bool isProtected = qEnvironmentVariable("LOCKETTE_BENCH_PROTECTED") == QLatin1String("1");
    if (isProtected)
        protectBenchVault(vaultPath());
    std::printf("%s vault with %d records of each kind; medians of %d runs\n",
                isProtected ? "Protected" : "Unprotected", perKind, runs);

    // The pictures are painted once a run, before the login window; they are not part of the way.
    TImageList::instance();
    logInOnce();
    std::vector<LoginTimes> all;
    for (int i = 0; i < runs; ++i)
        all.push_back(logInOnce());
    auto medianOfField = [&all](double LoginTimes::*field, double LoginTimes::*from) {
        std::vector<double> values;
        for (const LoginTimes& times : all)
            values.push_back(times.*field - (from ? times.*from : 0));
        return median(values);
    };
    std::printf("From the login click to the main window painted:\n");
    report("whole way", medianOfField(&LoginTimes::painted, nullptr));
    report("click until the main window's show event", medianOfField(&LoginTimes::shown, nullptr));
    report("show event until the click handler returns", medianOfField(&LoginTimes::clickDone, &LoginTimes::shown));
    report("click handler returned until the first paint begins",
           medianOfField(&LoginTimes::firstPaint, &LoginTimes::clickDone));
    report("first paint", medianOfField(&LoginTimes::painted, &LoginTimes::firstPaint));
    report("then choosing the cards' tab until it is painted", medianOfField(&LoginTimes::cardTab, nullptr));

    std::printf("Its parts, one at a time:\n");
    g_forms = createForms();
    if (isProtected) {
        // Only the password opens a protected file: the parts are timed on a logged-in window.
        loginWindow()->findChild<QLineEdit*>(QStringLiteral("EdPass"))->setText(Password);
        loginWindow()->findChild<QToolButton*>(QStringLiteral("SBLogin"))->click();
        settle();
    }
    QString stored;
    {
        VaultQuery& query = mainWindow()->records().query();
        stored = storedMasterPassword(query);
    }
    report("master password check (Argon2id)", medianOf(runs, [&stored] { VerifyMasterPassword(Password, stored); }));
    for (RecordKind kind : AllRecordKinds) {
        const double load = medianOf(runs, [kind] { mainWindow()->reloadList(kind); });
        const double read = medianOf(runs, [kind] { readListRows(mainWindow()->records().query(), kind); });
        const QString name = recordKindInfo(kind).table;
        report(qPrintable(QStringLiteral("list load %1").arg(name)), load);
        report(qPrintable(QStringLiteral("  of it reading the rows and their texts")), read);
        report(qPrintable(QStringLiteral("  of it the items")), load - read);
    }
    g_forms.reset();
    setExecutableFolder(QString());
    return 0;
}
