#include "common/coretestsupport.h"

#include <sqlcipher/sqlite3.h>

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFileBytes(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data);
}

void runSqlOnFile(const QString& path, const QString& sql, const QByteArray& key)
{
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    if (!key.isEmpty())
        sqlite3_key(db, key.constData(), int(key.size()));
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "") + QLatin1String(": ") + sql;
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

UnfinishedSave::UnfinishedSave(const QString& folder)
{
    // The crash test's writer, which saves no record first and then begins the save it never finishes.
    m_process.start(QStringLiteral(CRASHWRITER_PROGRAM),
                    {folder, QStringLiteral("other program"), QStringLiteral("0")});
    QByteArray output;
    while (!output.contains("pending\n") && m_process.waitForReadyRead(60000))
        output += m_process.readAllStandardOutput();
    m_holding = output.contains("pending\n");
}

UnfinishedSave::~UnfinishedSave()
{
    kill();
}

void UnfinishedSave::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(30000);
}
