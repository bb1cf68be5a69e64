#pragma once

// Helpers for tests that need no window: files, file rights, and a main that runs several test
// objects. The window tests' helpers (testsupport.h) build on these.
#include "common/record.h"
#include "records/recordkind.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>

#include <sys/stat.h>

// A whole file's bytes (empty when it cannot be read), and a file written with the given bytes.
QByteArray fileBytes(const QString& path);
void writeFileBytes(const QString& path, const QByteArray& data);

// A record as the record editor's rows hold it, top to bottom: each column gets its row's text (missing rows
// are empty), the confirmation row is left out, a number is read with a decimal point.
Record recordFromRows(RecordKind kind, const QStringList& rows);
// The record editor's rows for a stored record: the confirmation repeats the row before it, a number is in the
// general number format with a decimal point, NULL is empty.
QStringList rowsOfRecord(RecordKind kind, const Record& record);
// A computer from its fields in the order of its columns (missing ones empty) and its grids' rows in the order
// of their columns.
Record computerRecord(const QStringList& fields, const QList<QStringList>& addresses = {},
                      const QList<QStringList>& accounts = {});
// A computer's fields, and one of its grids, as texts in the order of their columns.
QStringList computerFields(const Record& computer);
QList<QStringList> addressRows(const Record& computer);
QList<QStringList> accountRows(const Record& computer);

// Runs SQL straight through SQLite, as another program would: on a plain file, or with `key` on an
// encrypted one. Fails the test with SQLite's message.
void runSqlOnFile(const QString& path, const QString& sql, const QByteArray& key = {});

// An Argon2id string of the text's UTF-8 exactly as given, at the least cost libsodium allows: the login check
// takes it like the program's own hashes (so many logins in a test do not each spend the real cost), and it is
// what a program that did not normalise passwords stored.
QString cheapHashOfExactText(const QString& password);

// A file's Unix rights, e.g. 0600; -1 when it cannot be read.
inline int fileMode(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Sets the process umask for one scope.
class Umask
{
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_old;
};

// Another Lockette program in the middle of a save: it opens the vault in `folder` and holds a large save
// whose first pages SQLite has already written into the vault file (its old pages kept in the journal).
// Until kill(), no other connection can read the vault; kill() ends it as a crash would, leaving the
// journal behind. The constructor returns once the save is held; isHolding() tells whether it got there.
class UnfinishedSave
{
public:
    explicit UnfinishedSave(const QString& folder);
    ~UnfinishedSave();
    UnfinishedSave(const UnfinishedSave&) = delete;
    UnfinishedSave& operator=(const UnfinishedSave&) = delete;

    bool isHolding() const { return m_holding; }
    void kill();

private:
    QProcess m_process;
    bool m_holding = false;
};

template <class Test> int runTestObject(int argc, char** argv)
{
    Test test;
    return QTest::qExec(&test, argc, argv);
}

// Runs several test objects in one program, each with a fresh instance; non-zero when any failed.
template <class... Tests> int runTestObjects(int argc, char** argv)
{
    int status = 0;
    ((status |= runTestObject<Tests>(argc, argv)), ...);
    return status;
}

// A key that the vault tests use besides the default one.
inline constexpr const char* OtherVaultKey = "Another-Vault-Key-12345";
