#pragma once

#include "forms/editors/recordeditor.h"

#include <QWidget>

class QLineEdit;
class KeyboardScroller;
class LineFilter;

namespace Ui {
class TFrmEdit;
}

// The modal editor of web accounts, payment cards and bank accounts. The kind is the main window's
// active tab and the mode its WhatAction, read when the editor is shown. Created once, hidden on close;
// every close reloads the active tab's list.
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

    // The input widget of a row (a QLineEdit, or the notes memo).
    QWidget* fieldWidget(EditField field) const;

    Ui::TFrmEdit* ui;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLineEdit* lineEdit(EditField field) const;
    EditValues values() const;
    bool loadSelectedRecord(RecordKind kind);

    KeyboardScroller* m_scroller = nullptr;
    LineFilter* m_filters[EditFieldCount] = {}; // the six single-line rows
};

extern TFrmEdit* FrmEdit;
