/*
 * Turns one stored record into text by running its kind's statements on the shared query. Both
 * public functions lead to composeText, which opens the main statement, lets a TextBuilder make
 * labelled lines from the current row, and then repeats this for the rows of each child table. The
 * builder holds a reference to that same query, so it reads from whichever statement is open at
 * the time.
 */
#include "records/recordtext.h"

#include "common/numberformat.h"
#include "records/recordkinds.h"
#include "vault/vaultquery.h"

#include <QStringList>

namespace {

class TextBuilder
{
public:
    // `numbers`: the columns stored as numbers, shown in the general number format.
    TextBuilder(const VaultQuery& query, const QStringList& numbers, bool isToEmail, const QString& decimalPoint)
        : m_query(query), m_numbers(numbers), m_isToEmail(isToEmail), m_decimalPoint(decimalPoint),
          m_separator(isToEmail ? QStringLiteral("%0D%0A") : QStringLiteral("\n"))
    {
    }

    const QString& separator() const { return m_separator; }

    QString value(const QString& name) const
    {
        QString text;
        // A NULL number stays empty text instead of being shown as 0.
        if (m_numbers.contains(name, Qt::CaseInsensitive)) {
            if (!m_query.fieldIsNull(name))
                text = formatGeneral(m_query.fieldDouble(name), m_decimalPoint);
        } else {
            text = m_query.fieldText(name);
        }
        // Labels and separators don't pass through here, so the "%0D%0A" between lines is not
        // encoded a second time.
        return m_isToEmail ? percentEncode(text) : text;
    }

    QString line(const LabelledColumn& field) const { return field.label + value(field.column); }

    // The line with a non-empty secret replaced by `mask`.
    QString line(const LabelledColumn& field, const QStringList& secrets, const QString& mask) const
    {
        // A null mask means nothing is hidden. An empty secret falls through to the plain line, so
        // the text still shows that nothing is stored there.
        if (!mask.isNull() && secrets.contains(field.column, Qt::CaseInsensitive) &&
            !m_query.fieldText(field.column).isEmpty())
            return field.label + mask;
        return line(field);
    }

private:
    const VaultQuery& m_query;
    QStringList m_numbers;
    bool m_isToEmail;
    QString m_decimalPoint;
    QString m_separator;
};

} // namespace

QString percentEncode(const QString& value)
{
    // The encoded bytes are all ASCII, so Latin-1 loses nothing: "é" is C3 A9 in UTF-8 and becomes
    // "%C3%A9".
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

namespace {

QString composeText(VaultQuery& query, RecordKind kind, qint64 id, bool isToEmail, const QString& decimalPoint,
                    const QString& secretMask)
{
    const RecordKindInfo& info = recordKindInfo(kind);
    const TextBuilder builder(query, info.numberColumns(), isToEmail, decimalPoint);
    const QString& s = builder.separator();
    const StatementCloser closer(query);

    query.close();
    query.setSql(info.textStatement);
    query.setInt(QStringLiteral("ID"), id);
    query.open();
    QString text = info.textHeading + s + s;
    // The last line is added after the loop, without a separator: of three lines, the loop writes
    // 0 and 1. The kind needs at least one text line, because back() is read in any case.
    for (std::size_t i = 0; i + 1 < info.textLines.size(); ++i)
        text += builder.line(info.textLines[i], info.secretColumns, secretMask) + s;
    text += builder.line(info.textLines.back(), info.secretColumns, secretMask);
    query.close();

    for (const ChildTable& child : info.children) {
        query.setSql(child.selectStatement);
        query.setInt(QStringLiteral("ID"), id);
        query.open();
        text += s + s + child.textTitle + s + QString(RuleLineLength, QLatin1Char('_')) + s;
        // An empty line follows each row; a section without rows is just its title and rule.
        for (; !query.eof(); query.next()) {
            for (const LabelledColumn& field : child.textLines)
                text += builder.line(field, child.secretColumns, secretMask) + s;
            text += s;
        }
        query.close();
    }
    return text;
}

} // namespace

QString recordText(VaultQuery& query, RecordKind kind, qint64 id, bool isToEmail, const QString& decimalPoint)
{
    return composeText(query, kind, id, isToEmail, decimalPoint, QString());
}

QString recordTextHidingSecrets(VaultQuery& query, RecordKind kind, qint64 id, const QString& decimalPoint,
                                const QString& mask)
{
    return composeText(query, kind, id, false, decimalPoint, mask);
}
