/*
 * Reads one folder into rows and keeps them in display order. Rows collect in the order they
 * arrive until buildIndex() sorts them and sets a flag; from then on append() inserts at the
 * sorted place, and readFolder() adds the whole folder and sorts once. clear() drops the rows but
 * not the flag, so one buildIndex() call serves all later folders.
 */
#include "forms/filedialog/core/tablefiles.h"

#include "forms/filedialog/core/filetypes.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

bool tableFileRowBefore(const TableFileRow& a, const TableFileRow& b)
{
    if (a.TYPE != b.TYPE)
        return a.TYPE < b.TYPE;
    const int byPath = QString::compare(a.PATH, b.PATH, Qt::CaseInsensitive);
    if (byPath != 0)
        return byPath < 0;
    return a.PATH < b.PATH; // "A.txt" and "a.txt" may both exist: keep them in a fixed order
}

void TTableFiles::clear()
{
    m_rows.clear();
}

void TTableFiles::append(TableFileRow row)
{
    if (!m_indexed) {
        m_rows.append(std::move(row));
        return;
    }
    // The row goes behind those that compare equal to it, the same result a stable sort gives.
    const auto at = std::upper_bound(m_rows.begin(), m_rows.end(), row, tableFileRowBefore);
    m_rows.insert(at, std::move(row));
}

void TTableFiles::buildIndex()
{
    std::stable_sort(m_rows.begin(), m_rows.end(), tableFileRowBefore);
    m_indexed = true;
}

void TTableFiles::readFolder(const QString& folder, const QString& fileExt, bool onlyFolders, QChar sep)
{
    clear();
    if (folder.isEmpty())
        return; // an empty path would read the working folder
    const QDir dir(folderWithSeparator(folder, sep));
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const bool isFolder = entry.isDir();
        if (onlyFolders && !isFolder)
            continue;
        const QString name = entry.fileName();
        if (!isFolder && !matchesFileExt(name, fileExt))
            continue;
        TableFileRow row;
        row.PATH = joinPath(folder, name, sep);
        row.EXT = fileExtension(name);
        row.TYPE = isFolder ? 1 : 2;
        // The low 32 bits are read as signed: 3221225472 bytes (3 GiB) become -1073741824, and 5
        // GiB becomes 1073741824.
        row.SIZE = isFolder ? 0 : static_cast<qint32>(static_cast<quint32>(entry.size() & 0xffffffff));
        m_rows.append(std::move(row));
    }
    // One sort for the whole folder rather than a sorted insert per entry.
    if (m_indexed)
        std::stable_sort(m_rows.begin(), m_rows.end(), tableFileRowBefore);
}
