/*
 * Passes mail messages and web addresses to the desktop, or to a replacement opener when one is
 * set. Mail is composed into a mailto: text as given, while a web address must first pass
 * browsableAddress, which returns either an http(s) text with a host or nothing. On Linux, mail
 * with files tries xdg-email first and falls back to the plain mailto: route.
 */
#include "platform/shell.h"

#include "common/textrules.h"
#include "platform/messages.h"

#include <QDesktopServices>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The static is built on first call, so setShellOpener works however early it runs.
ShellOpener& customOpener()
{
    static ShellOpener opener;
    return opener;
}

bool handOver(const QString& text)
{
    if (customOpener())
        return customOpener()(text);
    return QDesktopServices::openUrl(QUrl(text));
}

bool isWebUrl(const QString& text)
{
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace

void setShellOpener(ShellOpener opener)
{
    customOpener() = std::move(opener);
}

QString composeMailTo(const QString& address, const QString& subject, const QString& body, const QString& attach)
{
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=") + subject + QStringLiteral("&body=") +
           body + QStringLiteral("&Attach=") + attach;
}

void SendEMail(const QString& address, const QString& subject, const QString& body, const QString& attach)
{
    if (!handOver(composeMailTo(address, subject, body, attach)))
        ShowDialogMessage(QStringLiteral("Няма програма за изпращане на e-mail."), MessageKind::None);
}

QString browsableAddress(const QString& address)
{
    const QString text = trimmedControl(address);
    if (text.isEmpty())
        return {};
    // A scheme is letters, digits, "+", "-" and "." before a colon; "host:8080/..." has none.
    static const QRegularExpression schemePrefix(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?!\\d)"));
    if (schemePrefix.match(text).hasMatch())
        return isWebUrl(text) ? text : QString();
    // Without a scheme only something that starts like a host name will do, never a path.
    static const QRegularExpression hostStart(QStringLiteral("^[\\p{L}\\p{N}]"));
    if (!hostStart.match(text).hasMatch())
        return {};
    const QString web = QStringLiteral("https://") + text;
    return isWebUrl(web) ? web : QString();
}

void OpenAddress(const QString& address)
{
    // Blank text is caught here because browsableAddress returns empty for it too, which would
    // otherwise bring up the refusal message.
    if (trimmedControl(address).isEmpty())
        return;
    const QString web = browsableAddress(address);
    if (web.isEmpty()) {
        showMessage(QStringLiteral("Only web addresses (http, https) are opened."), MessageKind::Information);
        return;
    }
    handOver(web);
}

QStringList xdgEmailArguments(const QString& mailTo, const QStringList& files)
{
    QStringList arguments;
    // Each file gets its own option, with the mailto: text last: files a and b give --attach a
    // --attach b mailto:...
    for (const QString& file : files)
        arguments << QStringLiteral("--attach") << file;
    arguments << mailTo;
    return arguments;
}

void SendEMailWithAttachments(const QString& address, const QString& subject, const QString& body,
                              const QString& attach, const QStringList& files)
{
#ifdef Q_OS_LINUX
    // A mailto: text cannot carry files; xdg-email attaches them for the mail clients it knows.
    if (!customOpener() && !files.isEmpty()) {
        const QString xdgEmail = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
        // Returns only if the process started; if the tool is absent or does not start, control
        // drops to SendEMail below, which is not given the files.
        if (!xdgEmail.isEmpty() &&
            QProcess::startDetached(xdgEmail, xdgEmailArguments(composeMailTo(address, subject, body, attach), files)))
            return;
    }
#else
    Q_UNUSED(files);
#endif
    SendEMail(address, subject, body, attach);
}
