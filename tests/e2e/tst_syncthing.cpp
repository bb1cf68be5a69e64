// Two computers on this machine, each with its own Syncthing device (127.0.0.1 only: no discovery, relays, NAT
// traversal, usage reports or upgrades) and its own copy of lockette-cli, keep one vault in a synced folder
// named by Path= in each program's lockette.ini. Both change the vault while they are apart; when they meet,
// Syncthing keeps one version and sets the other beside it as a conflict copy. Lockette merges the copy,
// Syncthing carries the result to the other computer, and both end with the same records, every change kept
// as current or in history.
//
// The steps run in order and share the two devices. Every wait is on a condition (Syncthing's REST answers,
// the files in the folders) with a generous limit, never a fixed time. The program exits with 77 (skipped)
// when syncthing is not installed.
#include "common/coretestsupport.h"
#include "records/editrules.h"
#include "records/recordhistory.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"
#include "vault/vaultconnection.h"
#include "vault/vaultopen.h"
#include "vault/vaultquery.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sodium.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QString MasterPassword = QStringLiteral("correct horse");
const QString FolderId = QStringLiteral("lockette-vault");
const QString VaultName = QStringLiteral("LOCKETTE.DB3");
// Syncthing names a conflict copy NAME.sync-conflict-YYYYMMDD-HHMMSS-DEVICE.EXT.
const QRegularExpression ConflictCopyName(QStringLiteral("^LOCKETTE\\.sync-conflict-\\d{8}-\\d{6}-[A-Z0-9]{7}\\.DB3$"));
// Limits for what a loaded machine may take; the waits end as soon as their condition holds.
constexpr int StartSeconds = 120;
constexpr int SyncSeconds = 240;

QString syncthingProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("syncthing"));
}

// Waits until `condition` holds, running the event loop between looks; false when the time ran out.
bool waitUntil(const std::function<bool()>& condition, int seconds)
{
    QDeadlineTimer deadline(qint64(seconds) * 1000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(250);
    }
    return true;
}

// Ports nobody listens on now, all different.
QList<quint16> freePorts(int count)
{
    std::vector<std::unique_ptr<QTcpServer>> servers;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        servers.push_back(std::make_unique<QTcpServer>());
        if (!servers.back()->listen(QHostAddress::LocalHost, 0))
            qFatal("no free port on 127.0.0.1");
        ports << servers.back()->serverPort();
    }
    return ports;
}

QString randomApiKey()
{
    std::array<unsigned char, 24> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())).toHex());
}

// The files of a synced folder (Syncthing's own marker and temporary files left out), each with the SHA-256 of
// its bytes, by path inside the folder.
QMap<QString, QByteArray> folderContents(const QString& folder)
{
    QMap<QString, QByteArray> contents;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (relative.startsWith(QLatin1String(".stfolder")) || relative.startsWith(QLatin1String(".stversions")) ||
            QFileInfo(path).fileName().startsWith(QLatin1String(".syncthing.")))
            continue;
        contents.insert(relative, QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256));
    }
    return contents;
}

// The names of the web records in a copy of a vault file, read without logging in and without touching the file.
QStringList webNamesInCopyOf(const QString& file)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(VaultName);
    if (!QFile::copy(file, copy))
        return {QStringLiteral("(cannot copy %1)").arg(file)};
    VaultConnection db;
    VaultQuery query(db);
    RecordStore store(db, query);
    if (openVault(db, query, copy, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)) != QLatin1String("OK"))
        return {QStringLiteral("(cannot open %1)").arg(file)};
    QStringList names;
    for (const RecordListEntry& entry : store.list(RecordKind::Web))
        names << store.columnText(RecordKind::Web, entry.id, QStringLiteral("NAME"));
    db.close();
    names.sort();
    return names;
}

// The conflict copies of the vault beside it.
QStringList conflictCopies(const QString& folder)
{
    QStringList copies;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (ConflictCopyName.match(name).hasMatch())
            copies << name;
    }
    return copies;
}

struct CliResult
{
    int status = -1;
    QString out;
    QString err;
};

// One computer: a Syncthing device with its home folder, the folder it syncs, and a program folder outside it
// holding a copy of lockette-cli whose lockette.ini names the vault in the synced folder.
class Computer
{
public:
    Computer(const QString& name, const QString& top) : m_name(name), m_top(top)
    {
        for (const QString& sub : {QStringLiteral("home"), QStringLiteral("syncthing"), QStringLiteral("Sync"),
                                   QStringLiteral("Sync/.stfolder"), QStringLiteral("program")})
            QDir().mkpath(path(sub));
        // SQLite's journal exists only during a save, or after a crash; played onto another computer's vault it
        // would damage it, so it stays on the computer that wrote it.
        writeFileBytes(syncFolder() + QStringLiteral("/.stignore"), "LOCKETTE.DB3-journal\n");
        m_network.setProxy(QNetworkProxy::NoProxy);
    }
    ~Computer() { stop(); }
    Computer(const Computer&) = delete;
    Computer& operator=(const Computer&) = delete;

    QString name() const { return m_name; }
    QString path(const QString& sub) const { return m_top + QLatin1Char('/') + sub; }
    QString syncFolder() const { return path(QStringLiteral("Sync")); }
    QString vault() const { return syncFolder() + QLatin1Char('/') + VaultName; }
    QString id() const { return m_id; }
    // What to look at when a step fails: the end of Syncthing's log, its view of the folder, and the files.
    QString describe()
    {
        const QList<QByteArray> lines = fileBytes(path(QStringLiteral("syncthing.log"))).split('\n');
        return QString::fromUtf8(lines.mid(qMax(0, lines.size() - 30)).join('\n')) +
               QStringLiteral("\nfolder status: ") +
               QString::fromUtf8(QJsonDocument(get(QStringLiteral("/rest/db/status?folder=") + FolderId))
                                     .toJson(QJsonDocument::Compact)) +
               QStringLiteral("\nfiles: ") + folderContents(syncFolder()).keys().join(QLatin1String(", "));
    }

    // Copies the command line into the program folder, with a lockette.ini that names the vault.
    void installProgram(const QString& cli)
    {
        const QString copy = path(QStringLiteral("program/lockette-cli"));
        QVERIFY(QFile::copy(cli, copy));
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        writeFileBytes(path(QStringLiteral("program/lockette.ini")),
                       QStringLiteral("[Vault]\nPath=%1\n").arg(vault()).toUtf8());
    }

    // Makes the device's key and certificate and learns its ID.
    void generate()
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(syncthingProgram(), {QStringLiteral("generate"), QStringLiteral("--home=") + path("syncthing"),
                                           QStringLiteral("--no-default-folder")});
        QVERIFY(process.waitForFinished(StartSeconds * 1000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        process.start(syncthingProgram(),
                      {QStringLiteral("--home=") + path(QStringLiteral("syncthing")), QStringLiteral("--device-id")});
        QVERIFY(process.waitForFinished(StartSeconds * 1000));
        m_id = QString::fromLatin1(process.readAllStandardOutput()).trimmed();
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z0-9]{7}(-[A-Z0-9]{7}){7}$")).match(m_id).hasMatch(),
                 qPrintable(m_id));
    }

    // Writes the device's whole configuration: reachable only on its own ports of 127.0.0.1, nothing announced
    // or reported, and the one folder shared with `peer`, rescanned often and watched.
    void configure(const Computer& peer, quint16 guiPort, quint16 listenPort, quint16 peerListenPort)
    {
        m_guiPort = guiPort;
        m_apiKey = randomApiKey();
        const QString device =
            QStringLiteral("    <device id=\"%1\" name=\"%2\" compression=\"metadata\" introducer=\"false\">\n"
                           "        <address>tcp://127.0.0.1:%3</address>\n"
                           "        <paused>false</paused>\n"
                           "        <autoAcceptFolders>false</autoAcceptFolders>\n"
                           "    </device>\n");
        const QString config = QStringLiteral("<configuration version=\"36\">\n"
                                              "    <folder id=\"%1\" label=\"Vault\" path=\"%2\" type=\"sendreceive\" "
                                              "rescanIntervalS=\"1\" fsWatcherEnabled=\"true\" fsWatcherDelayS=\"1\" "
                                              "ignorePerms=\"false\" autoNormalize=\"true\">\n"
                                              "        <device id=\"%3\"></device>\n"
                                              "        <device id=\"%4\"></device>\n"
                                              "        <filesystemType>basic</filesystemType>\n"
                                              "        <minDiskFree unit=\"%\">1</minDiskFree>\n"
                                              "        <order>random</order>\n"
                                              "        <maxConflicts>10</maxConflicts>\n"
                                              "        <weakHashThresholdPct>25</weakHashThresholdPct>\n"
                                              "        <markerName>.stfolder</markerName>\n"
                                              "        <maxConcurrentWrites>2</maxConcurrentWrites>\n"
                                              "        <blockPullOrder>standard</blockPullOrder>\n"
                                              "        <copyRangeMethod>standard</copyRangeMethod>\n"
                                              "    </folder>\n")
                                   .arg(FolderId, syncFolder().toHtmlEscaped(), m_id, peer.m_id) +
                               device.arg(m_id, m_name).arg(listenPort) +
                               device.arg(peer.m_id, peer.m_name).arg(peerListenPort) +
                               QStringLiteral("    <gui enabled=\"true\" tls=\"false\" debugging=\"false\">\n"
                                              "        <address>127.0.0.1:%1</address>\n"
                                              "        <apikey>%2</apikey>\n"
                                              "    </gui>\n"
                                              "    <options>\n"
                                              "        <listenAddress>tcp://127.0.0.1:%3</listenAddress>\n"
                                              "        <globalAnnounceEnabled>false</globalAnnounceEnabled>\n"
                                              "        <localAnnounceEnabled>false</localAnnounceEnabled>\n"
                                              "        <relaysEnabled>false</relaysEnabled>\n"
                                              "        <natEnabled>false</natEnabled>\n"
                                              "        <stunKeepaliveStartS>0</stunKeepaliveStartS>\n"
                                              "        <urAccepted>-1</urAccepted>\n"
                                              "        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>\n"
                                              "        <crashReportingEnabled>false</crashReportingEnabled>\n"
                                              "        <startBrowser>false</startBrowser>\n"
                                              "        <reconnectionIntervalS>1</reconnectionIntervalS>\n"
                                              "        <announceLANAddresses>false</announceLANAddresses>\n"
                                              "    </options>\n"
                                              "</configuration>\n")
                                   .arg(guiPort)
                                   .arg(m_apiKey)
                                   .arg(listenPort);
        writeFileBytes(path(QStringLiteral("syncthing/config.xml")), config.toUtf8());
    }

    void start()
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(environment());
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->setStandardOutputFile(path(QStringLiteral("syncthing.log")));
        m_process->start(syncthingProgram(),
                         {QStringLiteral("serve"), QStringLiteral("--home=") + path(QStringLiteral("syncthing")),
                          QStringLiteral("--no-browser"), QStringLiteral("--no-restart"),
                          QStringLiteral("--no-default-folder"), QStringLiteral("--no-upgrade")});
        QVERIFY2(m_process->waitForStarted(StartSeconds * 1000), qPrintable(m_process->errorString()));
        QVERIFY2(waitUntil([this] { return get(QStringLiteral("/rest/system/ping")).value("ping") == "pong"; },
                           StartSeconds),
                 qPrintable(m_name + QStringLiteral(": Syncthing's REST never answered")));
    }

    void stop()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(30000)) {
            m_process->kill();
            m_process->waitForFinished(30000);
        }
    }

    // A REST call answering its JSON object; empty when there was no answer or it was not a JSON object.
    QJsonObject rest(const QByteArray& verb, const QString& path)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_guiPort).arg(path)));
        request.setRawHeader("X-API-Key", m_apiKey.toLatin1());
        request.setTransferTimeout(60000);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = verb == "POST" ? m_network.post(request, QByteArray()) : m_network.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        const QByteArray body = reply->readAll();
        const bool ok = reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        if (!ok)
            return {};
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        // A POST that answers nothing still succeeded.
        return object.isEmpty() && verb == "POST" ? QJsonObject{{QStringLiteral("ok"), true}} : object;
    }
    QJsonObject get(const QString& path) { return rest("GET", path); }
    bool post(const QString& path) { return !rest("POST", path).isEmpty(); }

    bool connectedTo(const Computer& peer)
    {
        return get(QStringLiteral("/rest/system/connections"))
            .value(QStringLiteral("connections"))
            .toObject()
            .value(peer.m_id)
            .toObject()
            .value(QStringLiteral("connected"))
            .toBool();
    }

    // The folder scanned, nothing left to pull, and everything here known to be on the peer.
    bool settled(const Computer& peer)
    {
        const QJsonObject status = get(QStringLiteral("/rest/db/status?folder=") + FolderId);
        if (status.value(QStringLiteral("state")).toString() != QLatin1String("idle") ||
            status.value(QStringLiteral("needTotalItems")).toInt(-1) != 0)
            return false;
        const QJsonObject completion =
            get(QStringLiteral("/rest/db/completion?folder=%1&device=%2").arg(FolderId, peer.m_id));
        return completion.value(QStringLiteral("completion")).toDouble() == 100.0 &&
               completion.value(QStringLiteral("needItems")).toInt(-1) == 0;
    }

    // Scans the folder now and answers once the scan is done.
    bool scan() { return post(QStringLiteral("/rest/db/scan?folder=") + FolderId); }

    // Runs this computer's lockette-cli, logging in with the master password first.
    CliResult cli(const QStringList& arguments, const QStringList& moreInput = {})
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(path(QStringLiteral("program/lockette-cli")), arguments);
        process.write((QStringList{MasterPassword} + moreInput).join(QLatin1Char('\n')).toUtf8() + '\n');
        process.closeWriteChannel();
        CliResult result;
        if (!process.waitForFinished(StartSeconds * 1000)) {
            process.kill();
            process.waitForFinished();
            result.err = QStringLiteral("lockette-cli did not finish");
            return result;
        }
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // The ID of the web record of that name on this computer; -1 when there is none.
    qint64 webId(const QString& recordName)
    {
        const CliResult listed = cli({QStringLiteral("ls"), QStringLiteral("web")});
        for (const QString& line : listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.size() >= 3 && fields.at(2) == recordName)
                return fields.at(1).toLongLong();
        }
        return -1;
    }

    // The names of the web records, as this computer lists them.
    QStringList webNames()
    {
        QStringList names;
        const CliResult listed = cli({QStringLiteral("ls"), QStringLiteral("web")});
        for (const QString& line : listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names << line.section(QLatin1Char('\t'), 2, 2);
        names.sort();
        return names;
    }

private:
    // Syncthing's and the command line's: a home of this computer's own.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("home/.config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("home/.local/share")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("STNOUPGRADE"), QStringLiteral("1"));
        env.insert(QStringLiteral("STNODEFAULTFOLDER"), QStringLiteral("1"));
        env.insert(QStringLiteral("STNORESTART"), QStringLiteral("1"));
        env.remove(QStringLiteral("STGUIADDRESS"));
        env.remove(QStringLiteral("STGUIAPIKEY"));
        env.remove(QStringLiteral("http_proxy"));
        env.remove(QStringLiteral("https_proxy"));
        env.remove(QStringLiteral("all_proxy"));
        return env;
    }

    QString m_name;
    QString m_top;
    QString m_id;
    QString m_apiKey;
    quint16 m_guiPort = 0;
    std::unique_ptr<QProcess> m_process;
    QNetworkAccessManager m_network;
};

} // namespace

class TstSyncthing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void bothComputersGetTheVault();
    void bothComputersChangeTheVaultWhileApart();
    void meetingLeavesAConflictCopyBesideTheVault();
    void locketteMergesTheCopyAndSyncthingCarriesTheResult();

private:
    // Waits until both devices have settled on the same files.
    void waitInSync(const QString& what);
    // Changes a web record's password and notes through the record store, as an edit in the window saves it.
    void editWeb(Computer& computer, const QString& recordName, const QString& password, const QString& notes);
    void addWeb(Computer& computer, const QString& recordName, const QString& password);
    void removeWeb(Computer& computer, const QString& recordName);
    void checkHistory(Computer& computer);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Computer> m_one;
    std::unique_ptr<Computer> m_two;
};

void TstSyncthing::initTestCase()
{
    QVERIFY(sodium_init() >= 0);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_one = std::make_unique<Computer>(QStringLiteral("one"), m_dir->filePath(QStringLiteral("one")));
    m_two = std::make_unique<Computer>(QStringLiteral("two"), m_dir->filePath(QStringLiteral("two")));
    for (Computer* computer : {m_one.get(), m_two.get()}) {
        computer->installProgram(QStringLiteral(LOCKETTE_CLI_PROGRAM));
        computer->generate();
        if (QTest::currentTestFailed())
            return;
    }

    // The vault as the first computer has it before the second joins: three web records and a fourth
    // that stays as it is.
    {
        VaultConnection db;
        VaultQuery query(db);
        RecordStore store(db, query);
        QCOMPARE(openVault(db, query, m_one->vault(), QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)),
                 QStringLiteral("OK"));
        query.close();
        query.setSql(QStringLiteral("insert into MASTERPASSWORD (pass) values (:pass)"));
        query.setText(QStringLiteral("pass"), cheapHashOfExactText(MasterPassword));
        query.execute();
        query.close();
        for (const QString& name :
             {QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"), QStringLiteral("Foxtrot")}) {
            const QString password = name.toLower() + QStringLiteral("-first");
            store.store(ActionAdd, -1,
                        recordFromRows(RecordKind::Web, {name, QStringLiteral("https://%1.example").arg(name.toLower()),
                                                         QString(), name.toLower(), password, password, QString()}));
        }
        db.close();
    }

    const QList<quint16> ports = freePorts(4);
    m_one->configure(*m_two, ports.at(0), ports.at(1), ports.at(3));
    m_two->configure(*m_one, ports.at(2), ports.at(3), ports.at(1));
    m_one->start();
    m_two->start();
}

void TstSyncthing::cleanup()
{
    if (QTest::currentTestFailed()) {
        for (Computer* computer : {m_one.get(), m_two.get()}) {
            if (computer)
                qWarning("computer %s:\n%s", qPrintable(computer->name()), qPrintable(computer->describe()));
        }
    }
}

void TstSyncthing::cleanupTestCase()
{
    m_one.reset();
    m_two.reset();
}

void TstSyncthing::waitInSync(const QString& what)
{
    const bool inSync = waitUntil(
        [this] {
            return m_one->connectedTo(*m_two) && m_one->settled(*m_two) && m_two->settled(*m_one) &&
                   folderContents(m_one->syncFolder()) == folderContents(m_two->syncFolder());
        },
        SyncSeconds);
    QVERIFY2(inSync, qPrintable(what + QStringLiteral(": the two folders never settled on the same files; one has ") +
                                folderContents(m_one->syncFolder()).keys().join(QLatin1String(", ")) +
                                QStringLiteral("; two has ") +
                                folderContents(m_two->syncFolder()).keys().join(QLatin1String(", "))));
}

void TstSyncthing::addWeb(Computer& computer, const QString& recordName, const QString& password)
{
    const CliResult added =
        computer.cli({QStringLiteral("add"), QStringLiteral("web"), QStringLiteral("--name"), recordName}, {password});
    QVERIFY2(added.status == 0, qPrintable(added.err));
}

void TstSyncthing::removeWeb(Computer& computer, const QString& recordName)
{
    const qint64 id = computer.webId(recordName);
    QVERIFY2(id > 0, qPrintable(recordName));
    const CliResult removed =
        computer.cli({QStringLiteral("rm"), QStringLiteral("web"), QString::number(id), QStringLiteral("--yes")});
    QVERIFY2(removed.status == 0, qPrintable(removed.err));
}

void TstSyncthing::editWeb(Computer& computer, const QString& recordName, const QString& password, const QString& notes)
{
    const qint64 id = computer.webId(recordName);
    QVERIFY2(id > 0, qPrintable(recordName));
    VaultConnection db;
    VaultQuery query(db);
    RecordStore store(db, query);
    QCOMPARE(openVault(db, query, computer.vault(), QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)), QStringLiteral("OK"));
    Record record = store.load(RecordKind::Web, id);
    record.values.insert(QStringLiteral("PASS"), password);
    record.values.insert(QStringLiteral("COMMENT"), notes);
    store.store(ActionEdit, id, record);
    db.close();
}

void TstSyncthing::checkHistory(Computer& computer)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(VaultName);
    QVERIFY(QFile::copy(computer.vault(), copy));
    VaultConnection db;
    VaultQuery query(db);
    RecordStore store(db, query);
    QCOMPARE(openVault(db, query, copy, QStringLiteral(LOCKETTE_DEFAULT_VAULT_KEY)), QStringLiteral("OK"));
    QStringList kept;
    for (const RecordVersion& version : allRecordVersions(query)) {
        kept << version.record.values.value(QStringLiteral("NAME")).toString() + QLatin1Char(' ') +
                    version.record.values.value(QStringLiteral("PASS")).toString();
    }
    db.close();
    for (const QString& change : {QStringLiteral("Alpha alpha-one"), QStringLiteral("Charlie charlie-one")})
        QVERIFY2(kept.contains(change), qPrintable(change + QStringLiteral(" is not in history: ") + kept.join(", ")));
}

void TstSyncthing::bothComputersGetTheVault()
{
    QVERIFY2(waitUntil([this] { return m_one->connectedTo(*m_two) && m_two->connectedTo(*m_one); }, SyncSeconds),
             "the two devices never connected");
    waitInSync(QStringLiteral("the first sync"));
    const QStringList expected{"Alpha", "Bravo", "Charlie", "Foxtrot"};
    QCOMPARE(m_one->webNames(), expected);
    QCOMPARE(m_two->webNames(), expected);
    QCOMPARE(fileMode(m_two->vault()), 0600);
}

// Offline on both: each adds a record, both change Alpha (the second later), the first removes Bravo and the
// second changes it afterwards, the first changes Charlie and the second removes it afterwards.
void TstSyncthing::bothComputersChangeTheVaultWhileApart()
{
    for (Computer* computer : {m_one.get(), m_two.get()})
        QVERIFY(computer->post(QStringLiteral("/rest/system/pause")));
    QVERIFY2(waitUntil([this] { return !m_one->connectedTo(*m_two) && !m_two->connectedTo(*m_one); }, SyncSeconds),
             "the devices stayed connected after the pause");

    addWeb(*m_one, QStringLiteral("Delta"), QStringLiteral("delta-one"));
    editWeb(*m_one, QStringLiteral("Alpha"), QStringLiteral("alpha-one"), QStringLiteral("changed on one"));
    removeWeb(*m_one, QStringLiteral("Bravo"));
    editWeb(*m_one, QStringLiteral("Charlie"), QStringLiteral("charlie-one"), QStringLiteral("changed on one"));
    QVERIFY(m_one->scan());

    addWeb(*m_two, QStringLiteral("Echo"), QStringLiteral("echo-two"));
    editWeb(*m_two, QStringLiteral("Alpha"), QStringLiteral("alpha-two"), QStringLiteral("changed on two"));
    editWeb(*m_two, QStringLiteral("Bravo"), QStringLiteral("bravo-two"), QStringLiteral("changed on two"));
    removeWeb(*m_two, QStringLiteral("Charlie"));
    QVERIFY(m_two->scan());

    QCOMPARE(m_one->webNames(), (QStringList{"Alpha", "Charlie", "Delta", "Foxtrot"}));
    QCOMPARE(m_two->webNames(), (QStringList{"Alpha", "Bravo", "Echo", "Foxtrot"}));
}

void TstSyncthing::meetingLeavesAConflictCopyBesideTheVault()
{
    for (Computer* computer : {m_one.get(), m_two.get()})
        QVERIFY(computer->post(QStringLiteral("/rest/system/resume")));
    QVERIFY2(waitUntil(
                 [this] {
                     return !conflictCopies(m_one->syncFolder()).isEmpty() ||
                            !conflictCopies(m_two->syncFolder()).isEmpty();
                 },
                 SyncSeconds),
             "no conflict copy appeared when the devices met");
    waitInSync(QStringLiteral("the meeting"));
    // The later version won on both computers; the first computer's version, with Delta, sits beside it.
    const QStringList copies = conflictCopies(m_one->syncFolder());
    QCOMPARE(copies.size(), 1);
    QCOMPARE(webNamesInCopyOf(m_one->vault()), (QStringList{"Alpha", "Bravo", "Echo", "Foxtrot"}));
    QCOMPARE(webNamesInCopyOf(m_one->syncFolder() + QLatin1Char('/') + copies.first()),
             (QStringList{"Alpha", "Charlie", "Delta", "Foxtrot"}));
}

// The first computer's next login merges the copy into the vault and moves it into the backup folder beside the
// vault; Syncthing carries both to the second computer.
void TstSyncthing::locketteMergesTheCopyAndSyncthingCarriesTheResult()
{
    const QString copy = conflictCopies(m_one->syncFolder()).value(0);
    QVERIFY(!copy.isEmpty());
    const CliResult login = m_one->cli({QStringLiteral("ls"), QStringLiteral("web")});
    QVERIFY2(login.status == 0, qPrintable(login.err));
    QVERIFY2(login.err.contains(QStringLiteral("Merged %1: ").arg(copy)), qPrintable(login.err));

    QVERIFY2(waitUntil(
                 [this] {
                     return conflictCopies(m_one->syncFolder()).isEmpty() &&
                            conflictCopies(m_two->syncFolder()).isEmpty();
                 },
                 SyncSeconds),
             "the conflict copy stayed beside the vault");
    waitInSync(QStringLiteral("the merge"));
    for (Computer* computer : {m_one.get(), m_two.get()}) {
        QVERIFY2(QFileInfo::exists(computer->syncFolder() + QStringLiteral("/Lockette/") + copy),
                 qPrintable(computer->name() + QStringLiteral(" has no copy in the backup folder")));
        QCOMPARE(conflictCopies(computer->syncFolder()), QStringList());
    }

    // Both computers list the same records, every field alike.
    const CliResult exportOne =
        m_one->cli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")});
    const CliResult exportTwo =
        m_two->cli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")});
    QVERIFY2(exportOne.status == 0, qPrintable(exportOne.err));
    QVERIFY2(exportTwo.status == 0, qPrintable(exportTwo.err));
    QCOMPARE(exportOne.out, exportTwo.out);
    QCOMPARE(m_two->webNames(), (QStringList{"Alpha", "Bravo", "Delta", "Echo", "Foxtrot"}));

    // Each change is current where it won: Alpha and Bravo as the second computer changed them last, Delta and
    // Echo as added; Charlie stays removed, since its removal came after the first computer's change.
    const QList<std::pair<QString, QString>> passwords{{"Alpha", "alpha-two"},
                                                       {"Bravo", "bravo-two"},
                                                       {"Delta", "delta-one"},
                                                       {"Echo", "echo-two"},
                                                       {"Foxtrot", "foxtrot-first"}};
    for (const auto& [name, password] : passwords) {
        const CliResult shown = m_two->cli(
            {QStringLiteral("show"), QStringLiteral("web"), QString::number(m_two->webId(name)), QStringLiteral("-s")});
        QVERIFY2(shown.out.contains(password), qPrintable(name + QStringLiteral(": ") + shown.out));
    }
    // And what lost is in history: the first computer's Alpha, and its Charlie as the removed record's last version.
    checkHistory(*m_two);
}

// Exits with 77, which CTest counts as skipped, when Syncthing is not installed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (syncthingProgram().isEmpty()) {
        std::printf("e2e_syncthing: skipped, missing: syncthing (scripts/setup.sh installs it)\n");
        return 77;
    }
    TstSyncthing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_syncthing.moc"
