/*
 * Works out where each browser looks for its host manifest, and switches that file between ours,
 * another program's and none. No state is held in memory: manifestStatus reads the situation from
 * the disk each time, and enableManifest and disableManifest decide by it. Another program's
 * manifest is moved to a second name beside the first, and the presence of that kept file is what
 * tells disableManifest to put it back. Failures to create, move or remove are thrown as AppError.
 */
#include "browser/browsermanifests.h"

#include "common/apperror.h"
#include "common/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <optional>

namespace browser {

namespace {

// The extension as each family of browsers knows it: Firefox by its add-on id, the Chromium family by the id
// its packaged key gives it.
const QString FirefoxExtension = QStringLiteral("keepassxc-browser@keepassxc.org");
// The scheme and the closing slash are part of the origin as the browser compares it.
const QString ChromiumExtensionOrigin = QStringLiteral("chrome-extension://oboonakemofpalcgghocfoadofidjkkk/");

// The settings folder of each browser, relative to the home folder (Firefox) or the configuration folder.
QString settingsFolder(const BrowserHome& where, const Browser& browser)
{
    if (browser.name == QLatin1String("firefox"))
        return where.home + QStringLiteral("/.mozilla");
    if (browser.name == QLatin1String("chromium"))
        return where.config + QStringLiteral("/chromium");
    if (browser.name == QLatin1String("chrome"))
        return where.config + QStringLiteral("/google-chrome");
    if (browser.name == QLatin1String("brave"))
        return where.config + QStringLiteral("/BraveSoftware/Brave-Browser");
    return where.config + QStringLiteral("/vivaldi");
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The program a manifest names, or nothing when it is not a manifest we can read.
std::optional<QString> namedProgram(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(1024 * 1024));
    const QJsonValue program = document.object().value(QLatin1String("path"));
    if (!document.isObject() || !program.isString())
        return std::nullopt;
    return program.toString();
}

// Only the file name counts, not the folder: a manifest naming lockette-proxy in an earlier
// install folder is still ours, and enableManifest rewrites it without asking.
bool isOurs(const QString& program)
{
    return QFileInfo(program).fileName() == QLatin1String(ProxyProgramName);
}

void moveFile(const QString& from, const QString& to)
{
    // std::rename replaces `to`, which QFile::rename will not.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw AppError(QStringLiteral("Cannot move %1 to %2.").arg(shown(from), shown(to)));
}

} // namespace

// The two flags are chromiumFamily and offeredWhenAbsent, in that order. The list is built on
// first use and lives until the program ends, so the pointers findBrowser gives out stay valid.
const QList<Browser>& browsers()
{
    static const QList<Browser> list = {
        {QStringLiteral("firefox"), QStringLiteral("Firefox"), false, true},
        {QStringLiteral("chromium"), QStringLiteral("Chromium"), true, true},
        {QStringLiteral("chrome"), QStringLiteral("Chrome"), true, true},
        {QStringLiteral("brave"), QStringLiteral("Brave"), true, false},
        {QStringLiteral("vivaldi"), QStringLiteral("Vivaldi"), true, false},
    };
    return list;
}

const Browser* findBrowser(const QString& name)
{
    for (const Browser& browser : browsers()) {
        if (browser.name.compare(name, Qt::CaseInsensitive) == 0)
            return &browser;
    }
    return nullptr;
}

// Only the configuration folder follows the variable. With XDG_CONFIG_HOME=/data/cfg, Chromium is
// looked for in /data/cfg/chromium, while Firefox stays under the home folder.
BrowserHome BrowserHome::fromEnvironment()
{
    BrowserHome where = inFolder(QDir::homePath());
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rule: a relative value is ignored.
    if (!config.isEmpty() && QDir::isAbsolutePath(config))
        where.config = QDir::cleanPath(config);
    return where;
}

// Cleaning drops a closing slash, so "/home/u/" gives "/home/u" and "/home/u/.config", and the
// paths built by appending hold no double slash.
BrowserHome BrowserHome::inFolder(const QString& home)
{
    const QString clean = QDir::cleanPath(home);
    return {clean, clean + QStringLiteral("/.config")};
}

// The two families use different folder names for the same purpose, and the spelling and case must
// match what the browser looks for.
QString manifestFolder(const BrowserHome& where, const Browser& browser)
{
    if (!browser.chromiumFamily)
        return settingsFolder(where, browser) + QStringLiteral("/native-messaging-hosts");
    return settingsFolder(where, browser) + QStringLiteral("/NativeMessagingHosts");
}

QString manifestPath(const BrowserHome& where, const Browser& browser)
{
    return manifestFolder(where, browser) + QLatin1Char('/') + QLatin1String(HostName) + QStringLiteral(".json");
}

// The suffix comes after ".json", so a browser looking for the manifest by its name does not find
// the kept one. It lies in the same folder, which keeps the rename within one file system.
QString keptManifestPath(const BrowserHome& where, const Browser& browser)
{
    return manifestPath(where, browser) + QStringLiteral(".lockette-saved");
}

bool isInstalled(const BrowserHome& where, const Browser& browser)
{
    return QFileInfo(settingsFolder(where, browser)).isDir();
}

// Keeps the order of browsers().
QList<Browser> offeredBrowsers(const BrowserHome& where)
{
    QList<Browser> offered;
    for (const Browser& browser : browsers()) {
        if (browser.offeredWhenAbsent || isInstalled(where, browser))
            offered.append(browser);
    }
    return offered;
}

QByteArray manifestText(const Browser& browser, const QString& proxyPath)
{
    QJsonObject manifest{
        {QStringLiteral("name"), QLatin1String(HostName)},
        {QStringLiteral("description"), QStringLiteral("Lockette's link to the KeePassXC-Browser extension")},
        {QStringLiteral("path"), proxyPath},
        {QStringLiteral("type"), QStringLiteral("stdio")},
    };
    // Each family reads its own key for who may start the program: Chromium a list of origins,
    // Firefox a list of add-on ids.
    if (browser.chromiumFamily)
        manifest.insert(QStringLiteral("allowed_origins"), QJsonArray{ChromiumExtensionOrigin});
    else
        manifest.insert(QStringLiteral("allowed_extensions"), QJsonArray{FirefoxExtension});
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

// `keptForeign` is set apart from `state`: a kept manifest may wait while the main one is ours or
// missing, so it is looked up before the early return.
ManifestStatus manifestStatus(const BrowserHome& where, const Browser& browser)
{
    ManifestStatus status;
    const QString path = manifestPath(where, browser);
    status.keptForeign = QFileInfo::exists(keptManifestPath(where, browser));
    if (!QFileInfo::exists(path))
        return status;
    const std::optional<QString> program = namedProgram(path);
    status.program = program.value_or(QString());
    // A file that exists but names no readable program counts as Foreign, with `program` empty, so
    // it is not overwritten without consent.
    status.state = program && isOurs(*program) ? ManifestStatus::State::On : ManifestStatus::State::Foreign;
    return status;
}

// The checks that change nothing come first: a relative path throws, and a foreign manifest
// without consent returns. From Off or On the file is simply written, so enabling twice refreshes
// the path.
EnableOutcome enableManifest(const BrowserHome& where, const Browser& browser, const QString& proxyPath,
                             bool replaceForeign)
{
    if (!QDir::isAbsolutePath(proxyPath))
        throw AppError(QStringLiteral("The browser must be given the full path of %1.").arg(shown(proxyPath)));
    const QString path = manifestPath(where, browser);
    if (manifestStatus(where, browser).state == ManifestStatus::State::Foreign) {
        if (!replaceForeign)
            return EnableOutcome::NeedsConsent;
        // The newest of another program's manifests is the one to put back.
        moveFile(path, keptManifestPath(where, browser));
    }
    const QString folder = manifestFolder(where, browser);
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Cannot create the folder %1.").arg(shown(folder)));
    writeFileAtomically(path, manifestText(browser, proxyPath));
    return EnableOutcome::Written;
}

// The result follows from state and kept file: ours alone is removed, ours with a kept one is
// replaced by it, and a kept one alone is moved back; all three answer true. With neither there
// the answer is false.
bool disableManifest(const BrowserHome& where, const Browser& browser)
{
    const QString path = manifestPath(where, browser);
    const QString kept = keptManifestPath(where, browser);
    const ManifestStatus status = manifestStatus(where, browser);
    // A foreign manifest in place wins over a kept one, which the move below would put over it.
    if (status.state == ManifestStatus::State::Foreign)
        return false;
    // With a kept manifest there is no separate removal: the rename replaces ours in one step, so
    // the browser is not left without a manifest in between.
    if (status.state == ManifestStatus::State::On && !status.keptForeign && !QFile::remove(path))
        throw AppError(QStringLiteral("Cannot remove %1.").arg(shown(path)));
    if (status.keptForeign) {
        moveFile(kept, path);
        return true;
    }
    return status.state == ManifestStatus::State::On;
}

} // namespace browser
