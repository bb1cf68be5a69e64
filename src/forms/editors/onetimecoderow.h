#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class HintLabel;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;
struct QrReading;

// The web editor's "One-time code" row: the key (a key URI or a bare base32 secret) typed, pasted or
// read from a QR code, and while the editor is open the current code with the seconds it has left. A
// text that is no key gets its reason under the row; it never stops the rest of the record from saving.
class OneTimeCodeRow : public QWidget
{
    Q_OBJECT

public:
    explicit OneTimeCodeRow(QWidget* parent = nullptr);

    QLineEdit* keyEdit() const { return m_edit; }
    QToolButton* qrButton() const { return m_qrButton; }
    QLabel* codeLabel() const { return m_code; }
    QLabel* secondsLabel() const { return m_seconds; }
    HintLabel* hintLabel() const { return m_hint; }

    void setKeyText(const QString& text);
    QString keyText() const;

    // What the vault is to keep for the row: empty when it is blank (the record has no code), the key
    // URI when it holds a key (named after `label`, the record's name), nothing when it holds no key
    // (what the vault has stays).
    std::optional<QString> uriToStore(const QString& label) const;

    // The key from a QR code in a picture file or in the clipboard's image. A file or picture without one
    // leaves the row as it is and says why under it.
    void readQrFromFile(const QString& path);
    void readQrFromClipboard();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void takeQrReading(const QrReading& reading);
    void chooseQrFile();
    void updateCode();

    QLineEdit* m_edit = nullptr;
    QToolButton* m_qrButton = nullptr;
    QLabel* m_code = nullptr;
    QLabel* m_seconds = nullptr;
    HintLabel* m_hint = nullptr;
    QTimer* m_timer = nullptr;
    QString m_notice; // what the last QR reading found wrong, until the key is changed
};
