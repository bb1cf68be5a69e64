#pragma once

#include "hints/passwordgenerator.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TFrmPasswordGenerator;
}

// The small modal window beside a password field: length and character classes, a preview that
// "Generate again" draws anew, and "Use", which hands the preview to the field it was opened for.
class TFrmPasswordGenerator : public QDialog
{
    Q_OBJECT

public:
    // `maximumLength` is the password field's own limit; the length offered runs up to it.
    explicit TFrmPasswordGenerator(int maximumLength, QWidget* parent = nullptr);
    ~TFrmPasswordGenerator() override;

    // Opens a generator over `parent`, modal, deleted when closed; `use` gets the password chosen.
    static TFrmPasswordGenerator* open(QWidget* parent, int maximumLength, std::function<void(const QString&)> use);

    hints::GeneratorOptions options() const;
    QString password() const;
    void generate();

signals:
    void passwordChosen(const QString& password);

private:
    std::unique_ptr<Ui::TFrmPasswordGenerator> ui;
    void optionsChanged();
    void use();

    int m_maximumLength;
};
