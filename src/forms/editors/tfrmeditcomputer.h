#pragma once

#include <QWidget>

class QFrame;

class TFrmEditComputer : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmEditComputer(QWidget* parent = nullptr);

    QFrame* StatusBar = nullptr;
};

extern TFrmEditComputer* FrmEditComputer;
