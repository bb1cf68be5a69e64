#pragma once

#include <QWidget>

class QFrame;

class TFrmEdit : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmEdit(QWidget* parent = nullptr);

    QFrame* StatusBar = nullptr;
};

extern TFrmEdit* FrmEdit;
