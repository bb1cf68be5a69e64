#pragma once

#include <QWidget>

class QFrame;

class TFrmMasterPassword : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmMasterPassword(QWidget* parent = nullptr);

    QFrame* StatusBar = nullptr;
};

extern TFrmMasterPassword* FrmMasterPassword;
