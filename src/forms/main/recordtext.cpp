/*
 * Builds the text of one vault record: a heading, then a line of label and value per column.
 * kindText picks the statement, heading and fields, recordText runs the query, and TextBuilder
 * reads values from the row the query stands on. A computer record is followed by the rows of its
 * two ComputerSections. For e-mail, values are percent-encoded and line breaks become %0D%0A.
 */
#include "forms/main/recordtext.h"

#include "forms/editors/numberformat.h"
#include "vault/vaultquery.h"

#include <QStringList>

namespace {

struct Field
{
    const char* label;
    const char* column;
};

struct KindText
{
    const char* statement;
    const char* heading;
    QList<Field> fields; // the last one is the notes line
};

// The order of the fields is the order of the lines. Computer leaves the switch for the final
// return, so the function returns a value on every path.
KindText kindText(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Web:
        return {"Select * from WEB where ID = :ID",
                "Lockette Web Item: ",
                {{"Name: ", "NAME"},
                 {"Url: ", "URL"},
                 {"Email: ", "EMAIL"},
                 {"User: ", "USER"},
                 {"Password: ", "PASS"},
                 {"Notes: ", "COMMENT"}}};
    case RecordKind::Card:
        return {"Select * from CREDITCARD where ID = :ID",
                "Lockette Card Item: ",
                {{"Name: ", "NAME"},
                 {"Card type: ", "CARDTYPE"},
                 {"Card number: ", "CARDNUMBER"},
                 {"Card valid: ", "CARDVALID"},
                 {"Cvc: ", "CVC"},
                 {"Pin: ", "PIN"},
                 {"Notes: ", "COMMENT"}}};
    case RecordKind::Bank:
        return {"Select * from BANKACCOUNT where ID = :ID",
                "Lockette Bank account Item: ",
                {{"Name: ", "NAME"},
                 {"Type: ", "BANKTYPE"},
                 {"IBAN: ", "IBAN"},
                 {"BIG: ", "BIG"},
                 {"Currency: ", "CURRENCY"},
                 {"Amount: ", "AMOUNT"},
                 {"Notes: ", "COMMENT"}}};
    case RecordKind::Computer:
        break;
    }
    return {"Select * from PCOMPUTER where ID = :ID",
            "Computer Item: ",
            {{"Name: ", "NAME"},
             {"Host: ", "HOST"},
             {"MB: ", "MB"},
             {"CPU: ", "CPU"},
             {"RAM: ", "RAM"},
             {"VGA: ", "VGA"},
             {"VGA2: ", "VGA2"},
             {"SSD: ", "SSD"},
             {"HDD: ", "HDD"},
             {"OS: ", "OS"},
             {"Notes: ", "COMMENT"}}};
}

struct Section
{
    const char* statement;
    const char* title;
    QList<Field> fields;
};

// These tables can hold several rows per computer. RID is matched with the computer's ID, bound
// under the same :ID name as in the main statement.
const Section ComputerSections[] = {
    {"select * from COMPUTERIP where RID = :ID",
     "IP Address:",
     {{"Name: ", "Name"}, {"IP: ", "IP"}, {"MAC: ", "MAC"}, {"Notes: ", "COMMENT"}}},
    {"select * from COMPUTERPASSWORD where RID = :ID",
     "Web:",
     {{"Name: ", "Name"}, {"Url: ", "URL"}, {"User: ", "User"}, {"Password: ", "Pass"}, {"Notes: ", "COMMENT"}}},
};

// Keeps a reference to the query, not a copy, so the query must outlive the builder, and each
// value comes from the row that is current at the time of the call.
class TextBuilder
{
public:
    TextBuilder(const VaultQuery& query, bool isToEmail, const QString& decimalPoint)
        : m_query(query), m_isToEmail(isToEmail), m_decimalPoint(decimalPoint),
          m_separator(isToEmail ? QStringLiteral("%0D%0A") : QStringLiteral("\n"))
    {
    }

    const QString& separator() const { return m_separator; }

    QString value(const char* column) const
    {
        const QString name = QLatin1String(column);
        QString text;
        if (name.compare(QLatin1String("AMOUNT"), Qt::CaseInsensitive) == 0) {
            // A null amount gives an empty text; without this test it would go through the number
            // formatting.
            if (!m_query.fieldIsNull(name))
                text = formatGeneral(m_query.fieldDouble(name), m_decimalPoint);
        } else {
            text = m_query.fieldText(name);
        }
        // Encoding keeps a value from being taken for part of the link's syntax: "a b&c" becomes
        // "a%20b%26c".
        return m_isToEmail ? percentEncode(text) : text;
    }

    QString line(const Field& field) const { return QLatin1String(field.label) + value(field.column); }

private:
    const VaultQuery& m_query;
    bool m_isToEmail;
    QString m_decimalPoint;
    QString m_separator;
};

} // namespace

QString percentEncode(const QString& value)
{
    // The encoded bytes are pure ASCII, so fromLatin1 loses nothing. Going through UTF-8 turns "é"
    // into "%C3%A9".
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

QString recordText(VaultQuery& query, RecordKind kind, qint64 id, bool isToEmail, const QString& decimalPoint)
{
    const KindText info = kindText(kind);
    const TextBuilder builder(query, isToEmail, decimalPoint);
    const QString& s = builder.separator();

    // The caller's query is reused, so whatever it had open is closed before the new statement is
    // set.
    query.close();
    query.setSql(QLatin1String(info.statement));
    query.setInt(QStringLiteral("ID"), id);
    query.open();
    QString text = QLatin1String(info.heading) + s + s;
    // Stops one short of the end, because the notes line gets no separator: of the six web fields,
    // five are written here and the last one below.
    for (qsizetype i = 0; i + 1 < info.fields.size(); ++i)
        text += builder.line(info.fields.at(i)) + s;
    text += builder.line(info.fields.last());
    query.close();
    if (kind != RecordKind::Computer)
        return text;

    for (const Section& section : ComputerSections) {
        query.setSql(QLatin1String(section.statement));
        query.setInt(QStringLiteral("ID"), id);
        query.open();
        // Title and rule are written even when the section has no rows. In the first section, the
        // first separator ends the notes line and the second leaves a blank line.
        text += s + s + QLatin1String(section.title) + s + QString(RuleLineLength, QLatin1Char('_')) + s;
        while (!query.eof()) {
            for (const Field& field : section.fields)
                text += builder.line(field) + s;
            text += s;
            query.next();
        }
        query.close();
    }
    return text;
}
