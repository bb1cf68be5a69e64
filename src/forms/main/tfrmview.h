#pragma once

#include <QRect>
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

    // Puts the record text into MemoView and shows the window application-modal, centred over `over`
    // when that is given.
    void showText(const QString& text, const QRect& over = QRect());
    // Forgets the text shown and hides.
    void forget();

    void FormCreate();
    // The button under the text (SBDelete) closes the window.
    void closeClick();

private:
    std::unique_ptr<Ui::TFrmView> ui;
};
