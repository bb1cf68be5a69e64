#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TFrmView;
}

// The read-only window in which "View Item" shows a record's text. Created once, hidden on close.
class TFrmView : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmView(QWidget* parent = nullptr);
    ~TFrmView() override;

    // Puts the record text into MemoView and shows the window application-modal.
    void showText(const QString& text);

    void FormCreate();
    void SBDeleteClick();

    std::unique_ptr<Ui::TFrmView> ui;
};

extern TFrmView* FrmView;
