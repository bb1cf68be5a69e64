/*
 * Carries the commands' output to a device and turns records into lines or JSON. The write()
 * overloads end in the byte version, which throws AppError once the device takes nothing more,
 * while report() ignores a failure. ListWriter gathers lines in a buffer and passes it on when it
 * is full, so its user must finish with flush(). printList() uses it for plain text, and jsonRow()
 * builds the JSON object of one row.
 */
#include "cli/clioutput.h"

#include "common/apperror.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sodium.h>

namespace cli {

void write(QIODevice* device, QByteArrayView bytes)
{
    if (!device)
        return;
    while (!bytes.isEmpty()) {
        const qint64 written = device->write(bytes.data(), bytes.size());
        // A device may take only part: if it accepts 60 of 100 bytes, the next round offers the
        // other 40. Zero counts as a failure like -1, or the loop might never end.
        if (written <= 0)
            throw AppError(QStringLiteral("Cannot write the output: %1").arg(device->errorString()));
        bytes = bytes.sliced(written);
    }
}

void write(QIODevice* device, const QByteArray& bytes)
{
    write(device, QByteArrayView(bytes));
}

void write(QIODevice* device, const QString& text)
{
    write(device, text.toUtf8());
}

// The last word on standard error, after which the command ends: should it fail, there is nowhere left to
void report(QIODevice* device, const QString& text)
{
    if (device)
        device->write(text.toUtf8());
}

// Overwrites a secret's characters before its memory is released.
void wipe(QString& text)
{
    // sodium_memzero is not optimised away as a plain memset may be. data() detaches first, so the
    // string must be the only holder of its characters for them to be overwritten.
    if (!text.isEmpty())
        sodium_memzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

ListWriter::ListWriter(QIODevice* out) : m_out(out)
{
    m_text.reserve(PieceBytes + 4096);
    for (RecordKind kind : recordKinds()) {
        // The kind's number is the index, so the table grows to the highest number. The words are
        // converted to UTF-8 once here instead of for each line.
        if (m_kindWords.size() <= std::size_t(kind))
            m_kindWords.resize(std::size_t(kind) + 1);
        m_kindWords[std::size_t(kind)] = recordKindWord(kind).toUtf8();
    }
}

void ListWriter::add(RecordKind kind, qint64 id, QByteArrayView name, QByteArrayView detail)
{
    m_text += m_kindWords[std::size_t(kind)];
    m_text += '\t';
    m_text += QByteArray::number(id);
    m_text += '\t';
    appendField(name);
    m_text += '\t';
    appendField(detail);
    m_text += '\n';
    // Tested after a whole line, so a piece ends at a line break.
    if (m_text.size() >= PieceBytes)
        flush();
}

void ListWriter::flush()
{
    write(m_out, m_text);
    // truncate(0) keeps the reserved memory for the next piece, which clear() would give up.
    m_text.truncate(0);
}

void ListWriter::appendField(QByteArrayView field)
{
    // Only the bytes from here on are changed, so the separators already in the buffer stay.
    const qsizetype start = m_text.size();
    m_text += field;
    // UTF-8 never uses these bytes inside a longer character.
    for (char* c = m_text.data() + start; c != m_text.data() + m_text.size(); ++c) {
        if (*c == '\t' || *c == '\n' || *c == '\r')
            *c = ' ';
    }
}

void printList(QIODevice* out, const std::vector<ListedRecord>& records, bool json)
{
    if (json) {
        QJsonArray array;
        for (const ListedRecord& record : records) {
            array.append(QJsonObject{{"kind", recordKindWord(record.kind)},
                                     {"id", record.entry.id},
                                     {"name", record.entry.lines.value(0)},
                                     {"detail", record.entry.lines.value(1)}});
        }
        write(out, QJsonDocument(array).toJson(QJsonDocument::Indented));
        return;
    }
    ListWriter writer(out);
    for (const ListedRecord& record : records)
        writer.add(record.kind, record.entry.id, record.entry.lines.value(0).toUtf8(),
                   record.entry.lines.value(1).toUtf8());
    writer.flush();
}

QJsonValue jsonValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    // Only a double becomes a JSON number: 2.5 is written as 2.5, but an integer 7 as "7".
    if (value.typeId() == QMetaType::Double)
        return value.toDouble();
    return value.toString();
}

QJsonObject jsonRow(const QVariantMap& values, const QStringList& columns, const QStringList& secrets,
                    bool showProtected)
{
    QJsonObject object;
    for (const QString& column : columns) {
        const QVariant value = values.value(column);
        // An empty secret is left empty, which shows that nothing is stored there.
        const bool hidden =
            !showProtected && secrets.contains(column, Qt::CaseInsensitive) && !value.toString().isEmpty();
        object.insert(column, hidden ? QJsonValue(Protected) : jsonValue(value));
    }
    return object;
}

} // namespace cli
