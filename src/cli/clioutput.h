#pragma once

// What the commands write: output that fails stops the command, lists written a piece at a time, records
// as JSON with their secrets hidden unless asked for, and secrets wiped before their memory goes.

#include "records/recordkind.h"
#include "records/recordkinds.h"
#include "records/recordstore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <vector>

namespace cli {

// What a hidden secret reads.
inline const QString Protected = QStringLiteral("PROTECTED");

// Writes to standard output or standard error. A write that fails stops the command with the reason:
// output cut short (a full disk under `> file`) must never pass for finished output.
void write(QIODevice* device, QByteArrayView bytes);
void write(QIODevice* device, const QByteArray& bytes);
void write(QIODevice* device, const QString& text);

// The last word on standard error, after which the command ends: should it fail, there is nowhere left to
// tell it, and the exit status already says the command failed.
void report(QIODevice* device, const QString& text);

// Overwrites a secret's characters before its memory is released.
void wipe(QString& text);

class SecretText
{
public:
    explicit SecretText(QString text = {}) : m_text(std::move(text)) {}
    ~SecretText() { wipe(m_text); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    QString& text() { return m_text; }

private:
    QString m_text;
};

// Writes the listed lines (kind, ID, name and the list's second line, tab-separated; tabs and line breaks
// inside a field become spaces) to the output in pieces, so a long list is never held whole.
class ListWriter
{
public:
    explicit ListWriter(QIODevice* out);
    ListWriter(const ListWriter&) = delete;
    ListWriter& operator=(const ListWriter&) = delete;

    void add(RecordKind kind, qint64 id, QByteArrayView name, QByteArrayView detail);
    // Writes what is left; a list broken off by a failure is not finished.
    void flush();

private:
    static constexpr qsizetype PieceBytes = 64 * 1024;

    void appendField(QByteArrayView field);

    QIODevice* m_out;
    QByteArray m_text;
    std::vector<QByteArray> m_kindWords; // by the kind's number
};

struct ListedRecord
{
    RecordKind kind;
    RecordListEntry entry;
};

void printList(QIODevice* out, const std::vector<ListedRecord>& records, bool json);

QJsonValue jsonValue(const QVariant& value);
QJsonObject jsonRow(const QVariantMap& values, const QStringList& columns, const QStringList& secrets,
                    bool showProtected);

} // namespace cli
