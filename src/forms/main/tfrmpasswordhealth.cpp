/*
 * Checks the vault's passwords on a worker thread and lists the findings for the user to open.
 * check reads the records and settings on the window's thread, then hands them to the worker
 * through a shared Run, which carries progress and the stop request as atomics and the result
 * under a mutex. A timer calls poll, which moves the progress bar until the run is finished, then
 * joins the worker and passes the report to showReport. Each new check, a hide during a check,
 * forget and the destructor go through stop, so at most one worker exists and it never outlives
 * the window.
 */
#include "forms/main/tfrmpasswordhealth.h"

#include "ui_tfrmpasswordhealth.h"

#include "common/settings.h"
#include "platform/messages.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"

#include <QDateTime>
#include <QDir>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidgetItem>

#include <atomic>
#include <mutex>

namespace {

constexpr int KindRole = Qt::UserRole;
constexpr int IdRole = Qt::UserRole + 1;
constexpr int PollMs = 50;

} // namespace

// One check on the worker thread: what it tells the window, read by the window's polls.
struct TFrmPasswordHealth::Run
{
    // Set by the window in stop and read by the worker at its next progress call.
    std::atomic<bool> stop{false};
    // Set last by the worker, so a poll that sees it true finds report and failure already
    // written.
    std::atomic<bool> finished{false};
    // done and total are separate atomics: a poll may pair a new done with the previous total,
    // which affects only the progress bar.
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    // Filled before the thread starts and not changed afterwards, so both threads read it without
    // the mutex.
    health::HealthOptions options;
    std::mutex mutex; // over report and failure, written once before finished is set
    health::HealthReport report;
    QString failure;
};

TFrmPasswordHealth::TFrmPasswordHealth(RecordStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window), ui(new Ui::TFrmPasswordHealth), m_store(store),
      m_check([](const health::HealthInput& input, const health::HealthOptions& options,
                 const health::HealthProgress& progress) { return health::checkHealth(input, options, progress); })
{
    ui->setupUi(this);
    ui->ProgressHealth->hide();
    ui->ListHealth->setColumnWidth(0, 130);
    ui->ListHealth->setColumnWidth(1, 170);
    ui->ListHealth->setColumnWidth(2, 90);
    m_poll = new QTimer(this);
    m_poll->setInterval(PollMs);
    connectGuarded(m_poll, &QTimer::timeout, this, &TFrmPasswordHealth::poll);
    connectGuarded(ui->BRecheck, &QPushButton::clicked, this, &TFrmPasswordHealth::check);
    connectGuarded(ui->BOpenRecord, &QPushButton::clicked, this, &TFrmPasswordHealth::openSelected);
    QObject::connect(ui->BClose, &QPushButton::clicked, this, [this] { close(); });
    connectGuarded(ui->ListHealth, &QTreeWidget::itemActivated, this, &TFrmPasswordHealth::openSelected);
    connectGuarded(ui->ListHealth, &QTreeWidget::currentItemChanged, this, &TFrmPasswordHealth::updateButtons);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    QObject::connect(escape, &QShortcut::activated, this, [this] { close(); });
    updateButtons();
}

// The join must come before the members go: destroying a std::thread that is still joinable ends
// the program.
TFrmPasswordHealth::~TFrmPasswordHealth()
{
    stop();
}

void TFrmPasswordHealth::hideEvent(QHideEvent* event)
{
    // A check nobody sees is stopped; showing the window again checks anew.
    if (isChecking()) {
        stop();
        ui->LHealthSummary->clear();
    }
    QWidget::hideEvent(event);
}

void TFrmPasswordHealth::showAndCheck()
{
    show();
    raise();
    activateWindow();
    check();
}

bool TFrmPasswordHealth::isChecking() const
{
    return m_run != nullptr;
}

// Blocks until the worker has returned. With no check running it does nothing harmful, so callers
// need not ask first. Resetting m_run is what makes isChecking false.
void TFrmPasswordHealth::stop()
{
    m_poll->stop();
    if (m_run)
        m_run->stop = true;
    // The check looks at its stop at every password: the wait is short.
    if (m_worker.joinable())
        m_worker.join();
    m_run.reset();
    ui->ProgressHealth->hide();
}

void TFrmPasswordHealth::forget()
{
    // First, so that no later poll can fill the list again after it is cleared; hideEvent then
    // finds no check to stop.
    stop();
    ui->ListHealth->clear();
    ui->LHealthSummary->clear();
    updateButtons();
    hide();
}

void TFrmPasswordHealth::check()
{
    // Joins the previous worker: assigning to a std::thread that is still joinable would end the
    // program.
    stop();
    ui->ListHealth->clear();
    updateButtons();
    const Settings settings = Settings::load();
    auto run = std::make_shared<Run>();
    run->options.passwordAgeDays = settings.passwordAgeDays();
    run->options.breachesFile = settings.breachesFile();
    run->options.now = QDateTime::currentMSecsSinceEpoch();
    run->options.today = QDate::currentDate();
    // Settings and records are read before m_run is set, so an exception here leaves no run behind
    // and isChecking stays false.
    health::HealthInput input = health::readHealthInput(m_store.query());
    ui->LHealthSummary->setText(QStringLiteral("Checking the passwords\u2026"));
    ui->ProgressHealth->setValue(0);
    m_run = run;
    m_elapsed.start();
    // The worker holds its own share of the run, its own input and a copy of m_check, so it uses
    // neither the window nor the store, and a later setCheck affects only the next run.
    m_worker = std::thread([run, input = std::move(input), check = m_check]() {
        health::HealthReport report;
        QString failure;
        try {
            report = check(input, run->options, [&run](int done, int total) {
                run->done = done;
                run->total = total;
                // False asks the check to end early.
                return !run->stop.load();
            });
        } catch (const std::exception& e) {
            // An exception must not leave the thread function, so its text travels to the window
            // as the failure.
            failure = QString::fromUtf8(e.what());
        }
        {
            const std::lock_guard<std::mutex> lock(run->mutex);
            run->report = std::move(report);
            run->failure = std::move(failure);
        }
        run->finished = true;
    });
    m_poll->start();
}

void TFrmPasswordHealth::poll()
{
    if (!m_run)
        return;
    if (!m_run->finished) {
        // With polls every 50 ms and a delay of 500 ms, the bar appears at about the tenth poll; a
        // quicker check never shows it.
        if (m_elapsed.elapsed() >= ProgressDelayMs && ui->ProgressHealth->isHidden())
            ui->ProgressHealth->show();
        // At least 1, because a range of 0 to 0 turns a QProgressBar into a busy indicator while
        // the total is still unknown.
        ui->ProgressHealth->setMaximum(std::max(1, m_run->total.load()));
        ui->ProgressHealth->setValue(m_run->done);
        return;
    }
    // Keeps the run alive past stop, which resets m_run. Stopping before the result is shown also
    // keeps the timer from polling while a message is open.
    const std::shared_ptr<Run> run = m_run;
    stop();
    health::HealthReport report;
    QString failure;
    {
        const std::lock_guard<std::mutex> lock(run->mutex);
        report = std::move(run->report);
        failure = run->failure;
    }
    if (!failure.isEmpty()) {
        ui->LHealthSummary->setText(failure);
        showMessage(failure, MessageKind::Error);
        return;
    }
    showReport(report, run->options);
}

void TFrmPasswordHealth::showReport(const health::HealthReport& report, const health::HealthOptions& options)
{
    ui->ListHealth->clear();
    QList<QTreeWidgetItem*> items;
    for (const health::Finding& finding : report.findings) {
        auto* item =
            new QTreeWidgetItem(QStringList{health::findingKindText(finding.kind), health::findingRecordText(finding),
                                            recordKindInfo(finding.recordKind).noun, finding.detail});
        // Kind and ID travel with the row's first column, where openSelected reads them back.
        item->setData(0, KindRole, int(finding.recordKind));
        item->setData(0, IdRole, finding.recordId);
        item->setToolTip(3, finding.detail);
        items << item;
    }
    ui->ListHealth->addTopLevelItems(items);
    QStringList lines;
    lines << QStringLiteral("%1 findings; %2 passwords in %3 records checked.")
                 .arg(report.findings.size())
                 .arg(report.passwordsChecked)
                 .arg(report.recordsChecked);
    // An age of 0 days leaves this line out.
    if (options.passwordAgeDays > 0)
        lines << QStringLiteral("Old: not changed for more than %1 days.").arg(options.passwordAgeDays);
    if (report.ageNotKnown > 0)
        lines << QStringLiteral("Age not known: %1 records, saved before Lockette kept the time of each change.")
                     .arg(report.ageNotKnown);
    // A problem with the breach file outranks the other two texts, so a failed lookup is not
    // reported as done.
    if (!report.breachProblem.isEmpty())
        lines << report.breachProblem;
    else if (report.breachesChecked)
        lines << QStringLiteral("Breached passwords looked up in %1.")
                     .arg(QDir::toNativeSeparators(options.breachesFile));
    else
        lines << QStringLiteral("No breach file is set: BreachesFile under [Security] in lockette.ini names one.");
    ui->LHealthSummary->setText(lines.join(QLatin1Char('\n')));
    if (!items.isEmpty())
        ui->ListHealth->setCurrentItem(items.first());
    updateButtons();
}

void TFrmPasswordHealth::openSelected()
{
    const QTreeWidgetItem* item = ui->ListHealth->currentItem();
    if (!item)
        return;
    Q_EMIT openRecordRequested(RecordKind(item->data(0, KindRole).toInt()), item->data(0, IdRole).toLongLong());
}

void TFrmPasswordHealth::updateButtons()
{
    ui->BOpenRecord->setEnabled(ui->ListHealth->currentItem() != nullptr);
}
