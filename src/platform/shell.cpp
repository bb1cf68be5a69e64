#include "platform/shell.h"

#include "platform/messages.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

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

} // namespace

void setShellOpener(ShellOpener opener)
{
    customOpener() = std::move(opener);
}

QString composeMailTo(const QString& address, const QString& subject, const QString& body, const QString& attach)
{
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=") + subject + QStringLiteral("&body=") + body
           + QStringLiteral("&Attach=") + attach;
}

void SendEMail(const QString& address, const QString& subject, const QString& body, const QString& attach)
{
    if (!handOver(composeMailTo(address, subject, body, attach)))
        showMessage(QStringLiteral("Няма програма за изпращане на e-mail."), MessageKind::None);
}

void OpenAddress(const QString& address)
{
    handOver(address);
}
