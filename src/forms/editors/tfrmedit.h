#pragma once

#include "forms/editors/recordeditor.h"
#include "records/editrules.h"
#include "records/recordkinds.h"

#include <memory>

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

// The modal editor of web accounts, payment cards and bank accounts, opened on a kind, a mode and a record.
// Created once, hidden on close.
class TFrmEdit : public RecordEditor
{
    Q_OBJECT

public:
    explicit TFrmEdit(QWidget* parent = nullptr);
    ~TFrmEdit() override;

    void FormCreate();
    void FormShow() override;
    void SpeedButton1Click();
    void FormClose();

    // The input widget of a row (a QLineEdit, or the notes memo).
    QWidget* fieldWidget(EditField field) const;

    // The help of a single-line row, shown or hidden by the help the kind gives that row: the
    // generator's button beside it, the strength meter and the hint under it.
    QToolButton* generatorButton(EditField field) const;
    StrengthMeter* strengthMeter(EditField field) const;
    HintLabel* hintLabel(EditField field) const;
    // The web record's one-time code, below the password pair; hidden for the other kinds.
    OneTimeCodeRow* oneTimeCodeRow() const { return m_codeRow; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showStoredRecord() override;

private:
    // The editor's seven rows (EditField).
    static constexpr int RowCount = int(EditField::Notes) + 1;

    QLineEdit* lineEdit(EditField field) const;
    QString rowText(EditField field) const;
    Record typedRecord(RecordKind kind, QString* confirmation) const;
    bool loadSelectedRecord(RecordKind kind);
    void addRowHelp(EditField field);
    void setUpRowHelp(RecordKind kind);
    void updateRowHelp(EditField field);
    void openGenerator(EditField field);

    std::unique_ptr<Ui::TFrmEdit> ui;
    KeyboardScroller* m_scroller = nullptr;
    LineFilter* m_filters[RowCount] = {}; // the single-line rows; none for the notes memo

    struct RowHelp
    {
        EditorHint hint = EditorHint::None;
        QToolButton* generate = nullptr;
        StrengthMeter* meter = nullptr;
        HintLabel* label = nullptr;
    };
    RowHelp m_help[RowCount]; // the single-line rows; none for the notes memo

    void addOneTimeCodeRow();
    QLabel* m_codeLabel = nullptr;
    OneTimeCodeRow* m_codeRow = nullptr;
};
