#pragma once

#include "vault/vaultquery.h"

#include <QStringList>
#include <QVariantMap>

#include <vector>

// Reads the named columns of an open statement's rows as stored: NULL as a null QVariant, a number column as a
// double, the rest as text. The columns' positions are looked up once, at the first row read, so that a loop
// over many rows pays no look-up by name per field.
class RowValues
{
public:
    explicit RowValues(const QStringList& columns, const QStringList& numbers = {})
        : m_names(columns), m_numbers(numbers)
    {
    }

    QVariantMap read(const VaultQuery& query)
    {
        if (m_columns.empty() && !m_names.isEmpty()) {
            m_columns.reserve(std::size_t(m_names.size()));
            for (const QString& name : std::as_const(m_names))
                m_columns.push_back({name, query.fieldIndex(name), m_numbers.contains(name)});
        }
        QVariantMap values;
        for (const Column& column : m_columns) {
            if (query.fieldIsNullAt(column.index))
                values.insert(column.name, QVariant());
            else if (column.number)
                values.insert(column.name, query.fieldDoubleAt(column.index));
            else
                values.insert(column.name, query.fieldTextAt(column.index));
        }
        return values;
    }

private:
    struct Column
    {
        QString name;
        int index;
        bool number;
    };
    QStringList m_names;
    QStringList m_numbers;
    std::vector<Column> m_columns;
};
