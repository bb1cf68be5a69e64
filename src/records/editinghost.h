#pragma once

#include "records/recordkind.h"

#include <QRect>

class RecordStore;

// What an editor needs of the window that opened it, and no more: the kind and mode it edits, the
// selected record, the store to load and save through, and a call once something was saved. The
// main window implements it; the editors know only this.
class EditingHost
{
public:
    virtual ~EditingHost() = default;

    virtual RecordKind editedKind() const = 0;
    virtual int editAction() const = 0;        // the main window's WhatAction
    virtual qint64 editedRecordId() const = 0; // the selected record of the active list, or -1
    virtual RecordStore& recordStore() = 0;
    // The records of a kind may have changed: show them anew.
    virtual void recordsChanged(RecordKind kind) = 0;
    // Where the host's window is, to centre an editor over it; empty when it is not shown.
    virtual QRect hostFrame() const = 0;

protected:
    EditingHost() = default;
    EditingHost(const EditingHost&) = default;
    EditingHost& operator=(const EditingHost&) = default;
};
