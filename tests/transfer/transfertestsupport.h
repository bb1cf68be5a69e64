#pragma once

// Shared by the transfer tests: fixture files and a field-by-field record comparison that tells NULL from empty
// text and a double from its text.

#include "records/recordkinds.h"
#include "transfer/transferrecord.h"

#include <QFile>
#include <QTest>

namespace transfertest {

// The vault's kinds as the export files carry them.
inline const transfer::KindLayouts& kinds()
{
    static const transfer::KindLayouts layouts = transferLayouts();
    return layouts;
}

inline const transfer::KindLayout& layout(const QString& name)
{
    const transfer::KindLayout* found = transfer::findLayout(kinds(), name);
    if (!found)
        qFatal("no kind %s", qPrintable(name));
    return *found;
}

inline QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(TRANSFER_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

inline QString describe(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    if (value.typeId() == QMetaType::Double)
        return QStringLiteral("double %1").arg(value.toDouble(), 0, 'g', 17);
    return QStringLiteral("\"%1\"").arg(value.toString());
}

inline bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    if (aNull || bNull)
        return aNull == bNull;
    return a.typeId() == b.typeId() && a == b;
}

// Empty when equal, else the first difference.
inline QString rowDifference(const QVariantMap& actual, const QVariantMap& expected)
{
    if (actual.keys() != expected.keys())
        return QStringLiteral("columns %1, expected %2")
            .arg(actual.keys().join(QLatin1Char(',')), expected.keys().join(QLatin1Char(',')));
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (!sameValue(actual.value(it.key()), it.value()))
            return QStringLiteral("%1 is %2, expected %3")
                .arg(it.key(), describe(actual.value(it.key())), describe(it.value()));
    }
    return {};
}

inline QString recordDifference(const Record& actual, const Record& expected)
{
    if (actual.kind != expected.kind)
        return QStringLiteral("kind %1, expected %2").arg(actual.kind, expected.kind);
    QString difference = rowDifference(actual.values, expected.values);
    if (!difference.isEmpty())
        return difference;
    if (actual.identity != expected.identity || actual.created != expected.created ||
        actual.changed != expected.changed)
        return QStringLiteral("identity %1 created %2 changed %3, expected %4 created %5 changed %6")
            .arg(actual.identity)
            .arg(actual.created)
            .arg(actual.changed)
            .arg(expected.identity)
            .arg(expected.created)
            .arg(expected.changed);
    if (actual.oneTimeCode != expected.oneTimeCode)
        return QStringLiteral("one-time code \"%1\", expected \"%2\"").arg(actual.oneTimeCode, expected.oneTimeCode);
    const std::pair<const QList<QVariantMap>*, const QList<QVariantMap>*> lists[] = {
        {&actual.addresses, &expected.addresses}, {&actual.accounts, &expected.accounts}};
    for (const auto& [got, want] : lists) {
        if (got->size() != want->size())
            return QStringLiteral("%1 rows, expected %2").arg(got->size()).arg(want->size());
        for (qsizetype i = 0; i < got->size(); ++i) {
            difference = rowDifference(got->at(i), want->at(i));
            if (!difference.isEmpty())
                return QStringLiteral("row %1: %2").arg(i + 1).arg(difference);
        }
    }
    return {};
}

inline void compareRecords(const QList<Record>& actual, const QList<Record>& expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        const QString difference = recordDifference(actual.at(i), expected.at(i));
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("record %1: %2").arg(i + 1).arg(difference)));
    }
}

} // namespace transfertest
