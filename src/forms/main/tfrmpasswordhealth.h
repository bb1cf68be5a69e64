#pragma once

#include "health/passwordhealth.h"
#include "records/recordkind.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <thread>

namespace Ui {
class TFrmPasswordHealth;
}
class QTimer;
class RecordStore;

// "Password health": the report of the passwords to change (health/passwordhealth.h), most severe first. The
// records are read on the window's thread and checked on a thread of their own, so the window stays usable;
// a progress bar shows once a check takes longer than half a second. Enter or a double click on a finding,
// or Open record, asks for the record's editor. The lock stops a check and forgets the findings.
class TFrmPasswordHealth : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmPasswordHealth(RecordStore& store, QWidget* parent = nullptr);
    ~TFrmPasswordHealth() override;

    // Shows the window and runs the check anew.
    void showAndCheck();
    // Reads the vault and starts the check, stopping one still running. Throws VaultError.
    void check();
    bool isChecking() const;
    // Stops a check still running, forgets every finding and hides the window.
    void forget();

    // The check run on the worker thread; tests put a slower one in its place.
    using Check = std::function<health::HealthReport(const health::HealthInput&, const health::HealthOptions&,
                                                     const health::HealthProgress&)>;
    void setCheck(Check check) { m_check = std::move(check); }
    // How long a check runs before the progress bar shows, in ms.
    static constexpr int ProgressDelayMs = 500;

Q_SIGNALS:
    // The user asked for the record of a finding.
    void openRecordRequested(RecordKind kind, qint64 id);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    struct Run;

    void stop();
    void poll();
    void showReport(const health::HealthReport& report, const health::HealthOptions& options);
    void openSelected();
    void updateButtons();

    std::unique_ptr<Ui::TFrmPasswordHealth> ui;
    RecordStore& m_store;
    Check m_check;
    std::shared_ptr<Run> m_run;
    std::thread m_worker;
    QTimer* m_poll = nullptr;
    QElapsedTimer m_elapsed;
};
