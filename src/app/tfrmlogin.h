#pragma once

#include <QWidget>

class QFrame;

class TFrmLogin : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmLogin(QWidget* parent = nullptr);

    QFrame* StatusBar = nullptr;
};

extern TFrmLogin* FrmLogin;
