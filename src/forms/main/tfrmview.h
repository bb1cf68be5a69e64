#pragma once

#include <QWidget>

class QFrame;

class TFrmView : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmView(QWidget* parent = nullptr);

    QFrame* StatusBar = nullptr;
};

extern TFrmView* FrmView;
