// lockette-cli: the vault from a terminal and from scripts.
#include "cli/cli.h"
#include "common/apperror.h"
#include "common/coredumps.h"
#include "vault/masterpassword.h"

#include <QCoreApplication>
#include <QFile>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

// One line of standard input without its end, as it came; nothing at the end of the input. The buffer is wiped.
std::optional<QByteArray> readInputBytes()
{
    std::array<char, 4096> buffer{};
    if (!std::fgets(buffer.data(), int(buffer.size()), stdin)) {
        sodium_memzero(buffer.data(), buffer.size());
        return std::nullopt;
    }
    std::size_t length = std::strlen(buffer.data());
    const bool complete = length > 0 && buffer[length - 1] == '\n';
    if (!complete) {
        // A line longer than the buffer: the rest is dropped, not taken for the next answer.
        for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin)) {
        }
    }
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r'))
        --length;
    QByteArray line(buffer.data(), qsizetype(length));
    sodium_memzero(buffer.data(), buffer.size());
    return line;
}

std::optional<QString> readInputLine()
{
    std::optional<QByteArray> bytes = readInputBytes();
    if (!bytes)
        return std::nullopt;
    QString line = QString::fromUtf8(*bytes);
    sodium_memzero(bytes->data(), std::size_t(bytes->size()));
    return line;
}

// A secret is taken only as valid UTF-8: bytes of another encoding are refused, never repaired into text
// that other bytes would give as well.
std::optional<QString> readSecretLine()
{
    std::optional<QByteArray> bytes = readInputBytes();
    if (!bytes)
        return std::nullopt;
    std::optional<QString> text = passwordFromUtf8(*bytes);
    sodium_memzero(bytes->data(), std::size_t(bytes->size()));
    if (!text)
        throw AppError(invalidPasswordTextMessage());
    return text;
}

void prompt(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// The terminal's settings while the echo is off, put back should the user break off the prompt.
termios savedTerminal{};

extern "C" void restoreTerminalAndStop(int signal)
{
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::optional<QString> readSecret(const QString& text)
{
    if (!::isatty(STDIN_FILENO))
        return readSecretLine();
    prompt(text);
    termios& saved = savedTerminal;
    const bool canHide = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    using Handler = void (*)(int);
    Handler oldInterrupt = SIG_DFL;
    Handler oldTerminate = SIG_DFL;
    Handler oldHangUp = SIG_DFL;
    if (canHide) {
        oldInterrupt = std::signal(SIGINT, restoreTerminalAndStop);
        oldTerminate = std::signal(SIGTERM, restoreTerminalAndStop);
        oldHangUp = std::signal(SIGHUP, restoreTerminalAndStop);
        termios hidden = saved;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        hidden.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    auto restore = [&] {
        if (canHide) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
            std::signal(SIGINT, oldInterrupt);
            std::signal(SIGTERM, oldTerminate);
            std::signal(SIGHUP, oldHangUp);
        }
    };
    std::optional<QString> line;
    try {
        line = readSecretLine();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return line;
}

std::optional<QString> readLine(const QString& text)
{
    prompt(text);
    return readInputLine();
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything secret is read or typed.
    disableCoreDumps();
    QCoreApplication app(argc, argv);
    QFile out;
    QFile err;
    // Unbuffered: a write that fails (a full disk under `> file`) fails in the command that made it.
    out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    cli::Console console;
    console.readSecret = readSecret;
    console.readLine = readLine;
    console.interactive = ::isatty(STDIN_FILENO);
    console.out = &out;
    console.err = &err;
    int status = cli::run(app.arguments().mid(1), console);
    // Some file systems (NFS among them) report a failed write only when the file is closed. A standard
    // output that was never open is no failure unless something was written to it.
    out.close();
    const int closed = ::close(STDOUT_FILENO);
    const int error = errno;
    if (closed != 0 && error != EBADF && status == cli::ExitOk) {
        err.write(
            QStringLiteral("Cannot write the output: %1\n").arg(QString::fromLocal8Bit(std::strerror(error))).toUtf8());
        status = cli::ExitError;
    }
    return status;
}
