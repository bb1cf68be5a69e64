#pragma once

#include "records/editrules.h"
#include "records/recordkinds.h"

#include <QWidget>
#include <memory>

class EditingHost;
class QLineEdit;
class KeyboardScroller;
class LineFilter;
class HintLabel;
class OneTimeCodeRow;
class QLabel;
class StrengthMeter;
class QToolButton;

namespace Ui {
class TFrmEdit;
}

// The modal editor of web accounts, payment cards and bank accounts. The kind and the mode come from
// its host (the main window's active tab and WhatAction), read when the editor is shown. Created once,
// hidden on close; every close tells the host to show the kind's records anew.
class TFrmEdit : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmEdit(QWidget* parent = nullptr);
    ~TFrmEdit() override;

    void FormCreate();
    void FormShow();
    void SpeedButton1Click();
    void FormClose();

    // The window that opens the editor and keeps the records; set once at start-up.
    void setHost(EditingHost* host);

    // After the vault's lock hid it: shows the editor again as it was, unsaved, in the same mode on the
    // same record, without loading or clearing anything.
    void showAfterLock();

    // The input widget of a row (a QLineEdit, or the notes memo).
    QWidget* fieldWidget(EditField field) const;

    // The help of a single-line row, shown or hidden by the help the kind gives that row: the
    // generator's button beside it, the strength meter and the hint under it.
    QToolButton* generatorButton(EditField field) const;
    StrengthMeter* strengthMeter(EditField field) const;
    HintLabel* hintLabel(EditField field) const;
    // The web record's one-time code, below the password pair; hidden for the other kinds.
    OneTimeCodeRow* oneTimeCodeRow() const { return m_codeRow; }

    std::unique_ptr<Ui::TFrmEdit> ui;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLineEdit* lineEdit(EditField field) const;
    EditValues values() const;
    bool loadSelectedRecord(RecordKind kind);
    void addRowHelp(EditField field);
    void setUpRowHelp(RecordKind kind);
    void updateRowHelp(EditField field);
    void openGenerator(EditField field);
    EditingHost& host() const;

    EditingHost* m_host = nullptr;
    // What this opening edits, read from the host when shown: a lock meanwhile empties the host's lists.
    RecordKind m_kind = RecordKind::Web;
    int m_action = ActionAdd;
    qint64 m_recordId = -1;
    bool m_returning = false; // shown again after a lock: nothing is set up anew

    KeyboardScroller* m_scroller = nullptr;
    LineFilter* m_filters[EditFieldCount] = {}; // the six single-line rows

    struct RowHelp
    {
        EditorHint hint = EditorHint::None;
        QToolButton* generate = nullptr;
        StrengthMeter* meter = nullptr;
        HintLabel* label = nullptr;
    };
    RowHelp m_help[EditFieldCount]; // the six single-line rows

    void addOneTimeCodeRow();
    QLabel* m_codeLabel = nullptr;
    OneTimeCodeRow* m_codeRow = nullptr;
};

extern TFrmEdit* FrmEdit;
