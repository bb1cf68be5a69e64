/*
 * Turns the values of a Record into what a reader is shown: the fields in which two versions
 * differ, one version as labelled text, and a version's time. The two record functions walk the
 * same description of the kind, its text lines first, then the one-time code, then the child
 * tables, so the differences come in the order of the text. Column values are looked up through
 * valueOf, which settles differences in letter case, and numbers are formatted by shownValue.
 * Nothing is kept between calls.
 */
#include "records/versiontext.h"

#include "common/numberformat.h"
#include "records/recordkinds.h"
#include "records/recordtext.h"

#include <QDateTime>

namespace {

QString shownValue(const QVariant& value, bool number, const QString& decimalPoint)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (number)
        return formatGeneral(value.toDouble(), decimalPoint);
    return value.toString();
}

// The value of `column` in `values`, its name's letter case ignored: the text lines and the columns of a kind
// spell some names differently ("NAME" and "Name").
QVariant valueOf(const QVariantMap& values, const QString& column)
{
    // The exact spelling is looked up first and wins; the scan over all keys runs if that fails
    // and takes the first match in the map's order.
    const auto found = values.constFind(column);
    if (found != values.constEnd())
        return *found;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

// Drops the colons and outer blanks of a label, so "Url: " becomes "Url".
QString fieldName(const QString& label)
{
    QString name = label;
    name.remove(QLatin1Char(':'));
    return name.trimmed();
}

// Rows are compared by position, so the same rows in another order count as different. Values
// compare as text, which makes a null and an empty one equal.
bool sameRows(const QList<QVariantMap>& a, const QList<QVariantMap>& b, const QStringList& columns)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        for (const QString& column : columns) {
            if (valueOf(a.at(i), column).toString() != valueOf(b.at(i), column).toString())
                return false;
        }
    }
    return true;
}

QString line(const LabelledColumn& field, const QVariantMap& values, bool number, bool secret,
             const QString& decimalPoint, const QString& mask)
{
    const QString text = shownValue(valueOf(values, field.column), number, decimalPoint);
    // An empty secret stays empty instead of masked, so the reader can see that there is none. An
    // empty mask that is not null still hides the value.
    if (secret && !mask.isNull() && !text.isEmpty())
        return field.label + mask;
    return field.label + text;
}

} // namespace

QStringList differingFields(RecordKind kind, const Record& a, const Record& b)
{
    const RecordKindInfo& info = recordKindInfo(kind);
    const QStringList numbers = info.numberColumns();
    QStringList fields;
    for (const LabelledColumn& field : info.textLines) {
        const bool number = numbers.contains(field.column, Qt::CaseInsensitive);
        const QVariant first = valueOf(a.values, field.column);
        const QVariant second = valueOf(b.values, field.column);
        // Numbers compare in their shown form with a fixed decimal point, so 5 and the text "5.0"
        // are the same whatever sign the user's settings have.
        const bool same =
            number ? shownValue(first, true, QStringLiteral(".")) == shownValue(second, true, QStringLiteral("."))
                   : first.toString() == second.toString();
        if (!same)
            fields << fieldName(field.label);
    }
    if (a.oneTimeCode != b.oneTimeCode)
        fields << QStringLiteral("One-time code");
    // Child tables and the lists of a Record are paired by position, the first with the addresses,
    // the second with the accounts. A kind without child tables skips the loop.
    const QList<QVariantMap> Record::*rows[] = {&Record::addresses, &Record::accounts};
    for (std::size_t i = 0; i < info.children.size() && i < std::size(rows); ++i) {
        const ChildTable& child = info.children[i];
        if (!sameRows(a.*rows[i], b.*rows[i], child.columns))
            fields << fieldName(child.textTitle);
    }
    return fields;
}

QString versionText(RecordKind kind, const Record& record, const QString& decimalPoint, const QString& mask)
{
    const RecordKindInfo& info = recordKindInfo(kind);
    const QStringList numbers = info.numberColumns();
    const QString s = QStringLiteral("\n");
    QString text = info.textHeading + s + s;
    for (std::size_t i = 0; i < info.textLines.size(); ++i) {
        const LabelledColumn& field = info.textLines[i];
        if (i > 0)
            text += s;
        text += line(field, record.values, numbers.contains(field.column, Qt::CaseInsensitive),
                     info.secretColumns.contains(field.column, Qt::CaseInsensitive), decimalPoint, mask);
    }
    if (!record.oneTimeCode.isEmpty())
        text += s + QStringLiteral("One-time code: ") + (mask.isNull() ? record.oneTimeCode : mask);
    // The same pairing by position as in differingFields, so the order must be changed in both. A
    // section without rows still gets its title and rule.
    const QList<QVariantMap>* rows[] = {&record.addresses, &record.accounts};
    for (std::size_t i = 0; i < info.children.size() && i < std::size(rows); ++i) {
        const ChildTable& child = info.children[i];
        text += s + s + child.textTitle + s + QString(RuleLineLength, QLatin1Char('_')) + s;
        for (const QVariantMap& row : *rows[i]) {
            for (const LabelledColumn& field : child.textLines)
                text += line(field, row, false, child.secretColumns.contains(field.column, Qt::CaseInsensitive),
                             decimalPoint, mask) +
                        s;
            text += s;
        }
    }
    return text;
}

QString versionTimeText(qint64 time)
{
    if (time <= 0)
        return QStringLiteral("unknown");
    return QDateTime::fromMSecsSinceEpoch(time).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
