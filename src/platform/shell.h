#pragma once

#include <QString>

#include <functional>

// Hands work to the system: a new message in the user's mail client, a web address in the browser.

// The mailto: text: "mailto:" + address + "?subject=" + subject + "&body=" + body + "&Attach=" + attach,
// each piece inserted unchanged.
QString composeMailTo(const QString& address, const QString& subject, const QString& body, const QString& attach);

// Opens a new message in the mail client; when no program takes it, says so in a plain box.
void SendEMail(const QString& address, const QString& subject, const QString& body, const QString& attach);

// Opens a web address in the browser. Only web addresses are handed over; failures are silent.
void OpenAddress(const QString& address);

// The hand-over to the system, replaceable so tests see exactly what would be opened.
// Answers whether the system took the text.
using ShellOpener = std::function<bool(const QString& text)>;
void setShellOpener(ShellOpener opener); // an empty opener restores the system's
