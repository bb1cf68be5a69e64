#pragma once

// The browsers' host manifests: the small JSON file by which a browser finds the program to start for the
// KeePassXC-Browser extension. Turning a browser on writes ours, naming lockette-proxy; turning it off removes it.
// KeePassXC writes a manifest of the same name for its own proxy: that one is replaced only with the user's
// consent, kept beside ours meanwhile, and put back when the browser is turned off.

#include <QByteArray>
#include <QList>
#include <QString>

namespace browser {

// The name the extension asks its browser for.
inline constexpr const char* HostName = "org.keepassxc.keepassxc_browser";
inline constexpr const char* ProxyProgramName = "lockette-proxy";

struct Browser
{
    QString name;  // as the command line takes it: "firefox"
    QString title; // as the user knows it: "Firefox"
    bool chromiumFamily = false;
    // Brave and Vivaldi are offered only where their settings folder exists.
    bool offeredWhenAbsent = true;
};

// Firefox, Chromium, Chrome, Brave, Vivaldi; nullptr for a name not among them.
const QList<Browser>& browsers();
const Browser* findBrowser(const QString& name);

// Where the browsers keep their settings: the home folder, and the configuration folder ($XDG_CONFIG_HOME,
// otherwise .config in the home folder). Tests name temporary folders.
struct BrowserHome
{
    QString home;
    QString config;

    static BrowserHome fromEnvironment();
    static BrowserHome inFolder(const QString& home);
};

QString manifestFolder(const BrowserHome& where, const Browser& browser);
QString manifestPath(const BrowserHome& where, const Browser& browser);
// Another program's manifest while ours stands in its place.
QString keptManifestPath(const BrowserHome& where, const Browser& browser);
// The browser's settings folder exists: it has run for this user.
bool isInstalled(const BrowserHome& where, const Browser& browser);
// The browsers to list: those offered even when absent, and the others where installed.
QList<Browser> offeredBrowsers(const BrowserHome& where);

QByteArray manifestText(const Browser& browser, const QString& proxyPath);

struct ManifestStatus
{
    enum class State {
        Off,     // no manifest of that name
        On,      // ours
        Foreign, // another program's (KeePassXC's, or anything we cannot read as ours)
    };
    State state = State::Off;
    QString program;          // the program the manifest names, when it names one
    bool keptForeign = false; // another program's manifest waits to be put back
};
ManifestStatus manifestStatus(const BrowserHome& where, const Browser& browser);

enum class EnableOutcome {
    Written,
    NeedsConsent, // another program's manifest is there and `replaceForeign` was false: nothing changed
};
// Writes our manifest naming `proxyPath` (absolute); another program's is kept beside it first, and replaced only
// when `replaceForeign`. Throws AppError.
EnableOutcome enableManifest(const BrowserHome& where, const Browser& browser, const QString& proxyPath,
                             bool replaceForeign);

// Removes our manifest and puts back the one it replaced; another program's manifest is left alone. Answers whether
// anything changed. Throws AppError.
bool disableManifest(const BrowserHome& where, const Browser& browser);

} // namespace browser
