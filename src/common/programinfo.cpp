/*
 * Builds the texts that answer --version and --help. windowProgramAnswer looks through the
 * arguments and returns a text for the first one it knows, calling versionText for the version
 * request. versionText asks the libraries for their versions at run time, for which SQLCipher
 * needs a short-lived database in memory.
 */
#include "common/programinfo.h"

#include <QtGlobal>

#include <sodium.h>
#include <sqlcipher/sqlite3.h>

namespace {

// SQLCipher tells its own version only through a pragma, so it is asked of a database in memory. "unknown"
// should the library not answer (a plain SQLite in its place would not).
QString sqlcipherVersion()
{
    QString version;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA cipher_version", -1, &statement, nullptr) == SQLITE_OK) {
            if (sqlite3_step(statement) == SQLITE_ROW) {
                // The text belongs to the statement, so it is copied into `version` before the
                // statement is finalized.
                if (const unsigned char* text = sqlite3_column_text(statement, 0))
                    version = QString::fromUtf8(reinterpret_cast<const char*>(text));
            }
        }
        // Finalizing comes before closing, as sqlite3_close refuses a connection with an open
        // statement. After a failed prepare the pointer is null, which sqlite3_finalize accepts.
        sqlite3_finalize(statement);
    }
    // Closed after a failed open too, since SQLite usually hands out a handle even then.
    sqlite3_close(db);
    if (version.isEmpty())
        version = QStringLiteral("unknown");
    return QStringLiteral("%1 (SQLite %2)").arg(version, QString::fromLatin1(sqlite3_libversion()));
}

} // namespace

QString versionText(const QString& program)
{
    // One arg() call fills all the places in a single pass, so a percent sign inside a value is
    // not taken for a place marker.
    return QStringLiteral("%1 %2\nSQLCipher %3\nQt %4\nlibsodium %5\n")
        .arg(program, QStringLiteral(LOCKETTE_VERSION), sqlcipherVersion(), QString::fromLatin1(qVersion()),
             QString::fromLatin1(sodium_version_string()));
}

std::optional<QString> windowProgramAnswer(const QStringList& arguments)
{
    // The first known argument decides: "--help --version" shows the help. Unknown arguments are
    // passed over, which lets Qt's own options through to a normal start.
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--version"))
            return versionText(QStringLiteral("lockette"));
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            return QStringLiteral(
                "Usage: lockette [--help | --version]\n"
                "Opens the vault LOCKETTE.DB3 beside the program behind its master password, in a window.\n"
                "The vault key and the settings are read from lockette.ini beside the program.\n"
                "\n"
                "  -h, --help     show this help and stop\n"
                "      --version  show the versions of Lockette, SQLCipher, Qt and libsodium and stop\n"
                "\n"
                "Qt's own options (-platform, -style and the like) are taken as well.\n"
                "lockette-cli reaches the same vault from a terminal; lockette-cli --help lists its commands.\n");
        }
    }
    return std::nullopt;
}
