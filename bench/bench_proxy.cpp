// Times lockette-proxy as a browser meets it: from starting the process to the first answer relayed from
// Lockette's socket, served here by the server Lockette runs, with a handler that answers at once. Also how
// long a running proxy takes to relay one more message and its answer.
//
//   build/bench/bench_proxy [runs]          (default 50; the goal is a start of at most 30 ms, median)
#include "browser/browsersocket.h"
#include "browser/browsersocketserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace browser;

namespace {

QByteArray requestFrame(int number)
{
    return frame(QJsonObject{{QStringLiteral("action"), QStringLiteral("get-databasehash")},
                             {QStringLiteral("nonce"), QStringLiteral("bm9uY2Ugbm9uY2Ugbm9uY2Ugbm9uY2Ug")},
                             {QStringLiteral("clientID"), QString::number(number)}});
}

// Reads one whole frame from the process's output; false when it ended first.
bool readAnswer(QProcess& process)
{
    FrameReader reader;
    QByteArray payload;
    for (;;) {
        reader.append(process.readAllStandardOutput());
        if (reader.next(payload) == FrameReader::Status::Frame)
            return true;
        if (!process.waitForReadyRead(5000))
            return false;
    }
}

struct Figures
{
    std::vector<double> start;
    std::vector<double> relay;
};

std::optional<Figures> measure(const QString& program, const QProcessEnvironment& environment, int runs)
{
    Figures figures;
    for (int run = -3; run < runs; ++run) { // three runs to warm the caches first
        QProcess process;
        const auto giveUp = [&process]() -> std::optional<Figures> {
            process.kill();
            process.waitForFinished(5000);
            return std::nullopt;
        };
        process.setProcessEnvironment(environment);
        QElapsedTimer timer;
        timer.start();
        process.start(program, {});
        if (!process.waitForStarted(5000))
            return giveUp();
        process.write(requestFrame(1));
        if (!readAnswer(process))
            return giveUp();
        const double start = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        process.write(requestFrame(2));
        if (!readAnswer(process))
            return giveUp();
        const double relay = double(timer.nsecsElapsed()) / 1e6;
        process.closeWriteChannel();
        process.waitForFinished(5000);
        if (run >= 0) {
            figures.start.push_back(start);
            figures.relay.push_back(relay);
        }
    }
    return figures;
}

void print(const char* what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("%-44s median %6.2f ms   min %6.2f   max %6.2f   (%zu runs)\n", what, values[values.size() / 2],
                values.front(), values.back(), values.size());
}

// The fake Lockette: our server in a thread of its own, so the timing thread can wait on the proxy.
class FakeLockette
{
public:
    explicit FakeLockette(const QString& path)
    {
        m_thread.start();
        m_server = new BrowserSocketServer([](auto, const QJsonObject& message) { return message; });
        m_server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_server,
            [this, path]() {
                try {
                    m_server->listen(path);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "cannot listen: %s\n", e.what());
                }
            },
            Qt::BlockingQueuedConnection);
    }
    ~FakeLockette()
    {
        QMetaObject::invokeMethod(
            m_server, [this]() { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool listening() const { return m_server->isListening(); }

private:
    QThread m_thread;
    BrowserSocketServer* m_server = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    int status = 0;
    {
        FakeLockette lockette(runtime.path() + QStringLiteral("/lockette/browser.sock"));
        if (!lockette.listening())
            return 1;
        const std::optional<Figures> figures = measure(QStringLiteral(LOCKETTE_PROXY_PROGRAM), environment, runs);
        if (!figures) {
            std::fprintf(stderr, "lockette-proxy did not answer\n");
            return 1;
        }
        print("lockette-proxy: start to first answer", figures->start);
        print("lockette-proxy: one more message and answer", figures->relay);
        std::vector<double> sorted = figures->start;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        std::printf("goal: start at most 30 ms (median): %s\n", median <= 30.0 ? "met" : "NOT MET");
        status = median <= 30.0 ? 0 : 2;
    }

    return status;
}
