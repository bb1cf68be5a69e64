// Measures one click of the search bar over 10,000 web items whose only match is the last one,
// and the save of a computer with 50 addresses and 50 accounts. Goals: 10 ms and 100 ms.
//
//   build/bench/bench_computer_search [runs]     (default 20)
#include "app/startup.h"
#include "common/apppaths.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "forms/main/tfrmpasswordmain.h"
#include "vault/vaultconnection.h"
#include "vault/vaultquery.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The program's windows while a run is timed.
std::unique_ptr<Forms> g_forms;

// Usable only between createForms() and the reset at the end of main, as is computerEditor().
TFrmPasswordMain* mainWindow()
{
    return &g_forms->main();
}

TFrmEditComputer* computerEditor()
{
    return &g_forms->computerEditor();
}

constexpr int WebItems = 10000;
constexpr int GridRows = 50;

struct Figures
{
    double best;
    double median;
    double worst;
};

// Sorts its own copy of the times, which must not be empty. For an even number of runs the median
// is the upper of the middle two: with 20 runs, the eleventh fastest.
Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms.back()};
}

// The verdict goes by the median, so a single slow run does not miss the goal. It is only printed
// and does not change the exit code.
void report(const char* what, const Figures& f, double goal)
{
    std::printf("  %-46s best %7.2f ms   median %7.2f ms   worst %7.2f ms   goal %5.0f ms  %s\n", what, f.best,
                f.median, f.worst, goal, f.median <= goal ? "met" : "MISSED");
}

// Writes straight into the table through the main window's own connection and query, so the list
// on screen knows nothing of the rows until it is reloaded.
void fillWeb()
{
    VaultQuery& query = mainWindow()->records().query();
    VaultTransaction transaction(mainWindow()->records().connection());
    query.close();
    query.setSql(QStringLiteral("insert into WEB (NAME, URL, EMAIL, USER, PASS, COMMENT) values "
                                "(:n, :u, :e, 'user', 'secret', '')"));
    for (int i = 0; i < WebItems; ++i) {
        // Listed by name, the one holding the search text comes last.
        const bool last = i == WebItems / 2;
        // The match is inserted in the middle, as row 5,000 counted from 0, and reaches the end
        // only by sorting. The zero padding keeps the others in number order: 7 becomes Site
        // 00007.
        query.setText(QStringLiteral("n"),
                      last ? QStringLiteral("Zz Needle") : QStringLiteral("Site %1").arg(i, 5, 10, QLatin1Char('0')));
        query.setText(QStringLiteral("u"), QStringLiteral("https://site%1.example.com/login").arg(i));
        query.setText(QStringLiteral("e"), QStringLiteral("user%1@example.com").arg(i));
        query.execute();
    }
    // Ends the last insert statement before the transaction is committed.
    query.close();
    transaction.commit();
}

Figures searchClick(int runs)
{
    // Brings the rows added by fillWeb into the list, outside the timing.
    mainWindow()->reloadList(RecordKind::Web);
    QAbstractItemView* list = mainWindow()->listOf(RecordKind::Web);
    // Written in another case than the stored Zz Needle, so the search has to ignore case to find
    // it.
    mainWindow()->findChild<QLineEdit*>(QStringLiteral("EFilter"))->setText(QStringLiteral("nEEDLE"));
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        list->clearSelection();
        QElapsedTimer timer;
        timer.start();
        mainWindow()->BSearchClick();
        ms.push_back(timer.nsecsElapsed() / 1e6);
        // Rows count from 0, so the last of 10,000 is 9999. A search that stopped elsewhere would
        // give a meaningless time, so the benchmark ends.
        if (list->currentIndex().row() != WebItems - 1) {
            std::fprintf(stderr, "the search did not find the last item\n");
            std::exit(1);
        }
    }
    return figures(ms);
}

// Looks the control up by object name and type on each call. The result is null when either does
// not fit, and the callers use it unchecked, so a renamed control has to be renamed here too.
template <class T> T* control(const char* name)
{
    return computerEditor()->findChild<T*>(QLatin1String(name));
}

Figures computerSave(int runs)
{
    // The kind's number serves as the tab index, so the order of the tabs must follow RecordKind.
    mainWindow()->findChild<QTabWidget*>(QStringLiteral("TabControl1"))->setCurrentIndex(int(RecordKind::Computer));
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        computerEditor()->open(RecordKind::Computer, ActionAdd, -1);
        // Lets the events that opening the editor has queued run now, so that they do not fall
        // into the timed save.
        QApplication::processEvents();
        control<QLineEdit>("EdName")->setText(QStringLiteral("Workstation %1").arg(run));
        control<QLineEdit>("EdHost")->setText(QStringLiteral("ws%1.lan").arg(run));
        control<QLineEdit>("EdOS")->setText(QStringLiteral("Debian 12"));
        control<QPlainTextEdit>("EdNotes")->setPlainText(QStringLiteral("Under the desk"));
        // Each round fills the entry fields and confirms them, once for an address and once for an
        // account. The fields are reused, so each confirmation must come before the next round
        // overwrites them.
        for (int i = 0; i < GridRows; ++i) {
            control<QLineEdit>("EdNameIP")->setText(QStringLiteral("port %1").arg(i));
            control<QLineEdit>("EdIP")->setText(QStringLiteral("10.0.%1.%2").arg(run).arg(i));
            // The last part is two hexadecimal digits: 9 gives 09 and 49 gives 31, so the 50
            // addresses of a computer differ.
            control<QLineEdit>("EdMAC")->setText(QStringLiteral("00:11:22:33:44:%1").arg(i, 2, 16, QLatin1Char('0')));
            computerEditor()->ConfPCIPClick();
            control<QLineEdit>("EdNamePCWEB")->setText(QStringLiteral("account %1").arg(i));
            control<QLineEdit>("EDURLPC")->setText(QStringLiteral("ssh://ws%1.lan").arg(run));
            control<QLineEdit>("EdUser")->setText(QStringLiteral("user%1").arg(i));
            control<QLineEdit>("EdPass")->setText(QStringLiteral("secret-%1").arg(i));
            control<QLineEdit>("EdConfirmPass")->setText(QStringLiteral("secret-%1").arg(i));
            computerEditor()->ConfPCWebClick();
        }
        // Only the save is timed; opening the editor and filling the 50 rounds are left out.
        QElapsedTimer timer;
        timer.start();
        computerEditor()->SavePCClick();
        ms.push_back(timer.nsecsElapsed() / 1e6);
        // The editor closes after a successful save. If it is still open the save was refused, and
        // its short time must not count.
        if (computerEditor()->isVisible()) {
            std::fprintf(stderr, "the computer was not saved\n");
            std::exit(1);
        }
    }
    return figures(ms);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which picks the platform then. A platform
    // chosen by the caller is kept; otherwise no display is needed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // At least one run, because figures() reads the first and last of the times.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    QTemporaryDir dir;
    // Set before the forms are created, so that they start with the temporary folder.
    setExecutableFolder(dir.path());
    // The browsers' socket of the run goes there too, never into the user's runtime folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    g_forms = createForms();
    fillWeb();
    std::printf("%d runs each\n", runs);
    report("search click, 10000 web items, match last", searchClick(runs), 10);
    report("computer save, 50 addresses and 50 accounts", computerSave(runs), 100);
    std::printf("  (the save includes closing the editor and reloading the computer list)\n");
    // The windows must go while QApplication still exists. Left to the global's own destructor,
    // they would outlive it.
    g_forms.reset();
    setExecutableFolder(QString());
    return 0;
}
