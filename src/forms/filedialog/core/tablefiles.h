#pragma once

#include <QChar>
#include <QDateTime>
#include <QList>
#include <QString>

#include "forms/filedialog/core/filepaths.h"

// One entry of a listed folder.
struct TableFileRow
{
    QString PATH;            // the entry's full path
    int TYPE = 2;            // 1 folder, 2 file
    QString EXT;             // the name's extension with its dot, as written; empty when none
    qint32 SIZE = 0;         // 0 for a folder; the low 32 bits of a file's size
    QString ATTRIBUTES;      // kept empty
    QDateTime LASTWRITETIME; // not filled
};

// The entries of the folder being listed. Once its index is built the rows read back folders
// first, then files, each group in case-insensitive order of the path.
class TTableFiles
{
public:
    void clear();
    void append(TableFileRow row);
    // Orders the rows by the index now and keeps every later row in place.
    void buildIndex();
    bool hasIndex() const { return m_indexed; }
    const QList<TableFileRow>& rows() const { return m_rows; }

    // Empties the table and fills it with the entries of `folder`: hidden and system entries
    // included, "." and ".." never, folders only when `onlyFolders`, and files only when their
    // extension matches `fileExt` ("*" for all). A folder that cannot be read gives no rows.
    void readFolder(const QString& folder, const QString& fileExt, bool onlyFolders, QChar sep = pathSeparator());

private:
    QList<TableFileRow> m_rows;
    bool m_indexed = false;
};

// The index order: folders before files, then the path without regard to letter case.
bool tableFileRowBefore(const TableFileRow& a, const TableFileRow& b);
