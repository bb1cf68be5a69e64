#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Hands work to the system: a new message in the user's mail client, a web address in the browser.

// The mailto: text: "mailto:" + address + "?subject=" + subject + "&body=" + body + "&Attach=" + attach,
// each piece inserted unchanged (a body arrives already percent-encoded).
QString composeMailTo(const QString& address, const QString& subject, const QString& body, const QString& attach);

// Opens a new message in the mail client. When no program takes it, says so in a plain box and
// returns once the box is closed.
void SendEMail(const QString& address, const QString& subject, const QString& body, const QString& attach);

// Opens a web address in the browser. The address is stored data (it may come from a restored vault),
// so only web addresses are handed over: http and https, and an address without a scheme
// ("www.example.com") as https. Anything else is refused in an information box; a blank address opens
// nothing. A browser that does not start is not reported.
void OpenAddress(const QString& address);

// The text OpenAddress hands over for `address`, or an empty text when it hands over nothing.
QString browsableAddress(const QString& address);

// As SendEMail, and the files are handed over too so the mail client really attaches them where
// it can: on Linux through `xdg-email --attach`. The mailto: text stays as composed.
void SendEMailWithAttachments(const QString& address, const QString& subject, const QString& body,
                              const QString& attach, const QStringList& files);

// The arguments of xdg-email for a message with these files attached.
QStringList xdgEmailArguments(const QString& mailTo, const QStringList& files);

// The hand-over to the system, replaceable so tests see exactly what would be opened.
// Answers whether the system took the text.
using ShellOpener = std::function<bool(const QString& text)>;
void setShellOpener(ShellOpener opener); // an empty opener restores the system's
