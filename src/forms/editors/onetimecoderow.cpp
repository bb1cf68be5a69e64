/*
 * Builds a row of a key field, a QR menu, the current code and a hint, and keeps them in step. Any
 * change of the field's text goes through updateCode(), which reads the key anew and fills or
 * clears the code, the seconds and the hint. A one-second timer calls the same method while the
 * row is visible and holds a key. m_notice carries the reason of a failed QR reading across these
 * refreshes.
 */
#include "forms/editors/onetimecoderow.h"

#include "common/textrules.h"
#include "forms/editors/typinghelp.h"
#include "platform/messages.h"
#include "platform/qrdecode.h"
#include "records/onetimecode.h"

#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString NoPicture = QStringLiteral("The clipboard holds no picture.");

} // namespace

OneTimeCodeRow::OneTimeCodeRow(QWidget* parent) : QWidget(parent)
{
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);

    auto* keyLine = new QHBoxLayout;
    keyLine->setSpacing(4);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("EdOneTimeCode"));
    m_edit->setMinimumHeight(32);
    m_edit->setPlaceholderText(QStringLiteral("otpauth://totp/... or the secret"));
    m_edit->setAccessibleName(QStringLiteral("One-time code key"));
    keyLine->addWidget(m_edit, 1);
    m_qrButton = new QToolButton(this);
    m_qrButton->setObjectName(QStringLiteral("EdOneTimeCodeQr"));
    m_qrButton->setText(QStringLiteral("QR"));
    m_qrButton->setToolTip(QStringLiteral("Read the key from a QR code"));
    m_qrButton->setAccessibleName(QStringLiteral("Read the key from a QR code"));
    m_qrButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_qrButton);
    QAction* fromFile = menu->addAction(QStringLiteral("From a Picture File..."));
    fromFile->setObjectName(QStringLiteral("QrFromFile"));
    QAction* fromClipboard = menu->addAction(QStringLiteral("From the Clipboard's Picture"));
    fromClipboard->setObjectName(QStringLiteral("QrFromClipboard"));
    m_qrButton->setMenu(menu);
    keyLine->addWidget(m_qrButton);
    rows->addLayout(keyLine);

    auto* codeLine = new QHBoxLayout;
    codeLine->setSpacing(8);
    m_code = new QLabel(this);
    m_code->setObjectName(QStringLiteral("OneTimeCodeNow"));
    m_code->setAccessibleName(QStringLiteral("Current one-time code"));
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont codeFont = m_code->font();
    codeFont.setFamily(QStringLiteral("monospace"));
    codeFont.setBold(true);
    m_code->setFont(codeFont);
    m_seconds = new QLabel(this);
    m_seconds->setObjectName(QStringLiteral("OneTimeCodeSecondsLeft"));
    m_seconds->setAccessibleName(QStringLiteral("Seconds left"));
    codeLine->addWidget(m_code);
    codeLine->addWidget(m_seconds);
    codeLine->addStretch(1);
    rows->addLayout(codeLine);

    m_hint = new HintLabel(this);
    m_hint->setObjectName(QStringLiteral("EdOneTimeCodeHint"));
    m_hint->setAccessibleName(QStringLiteral("One-time code hint"));
    m_hint->setField(m_edit);
    rows->addWidget(m_hint);

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { guarded([this] { updateCode(); }); });
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        // The notice has to go before the refresh, since updateCode() shows it whenever the text
        // itself has no problem.
        m_notice.clear();
        guarded([this] { updateCode(); });
    });
    connect(fromFile, &QAction::triggered, this, [this] { guarded([this] { chooseQrFile(); }); });
    connect(fromClipboard, &QAction::triggered, this, [this] { guarded([this] { readQrFromClipboard(); }); });
    updateCode();
}

void OneTimeCodeRow::setKeyText(const QString& text)
{
    m_edit->setText(text);
    // setText() leaves the cursor at the end, which would scroll a long key URI to its tail;
    // position 0 shows its start.
    m_edit->setCursorPosition(0);
}

QString OneTimeCodeRow::keyText() const
{
    return m_edit->text();
}

std::optional<QString> OneTimeCodeRow::uriToStore(const QString& label) const
{
    const QString text = m_edit->text();
    if (isBlank(text))
        return QString();
    if (!readOneTimeCodeKey(text).key)
        return std::nullopt;
    return oneTimeCodeUri(text, label);
}

void OneTimeCodeRow::readQrFromFile(const QString& path)
{
    takeQrReading(readQrCodeFile(path));
}

void OneTimeCodeRow::readQrFromClipboard()
{
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) {
        // Kept as well as shown, because the next updateCode(), for instance on a timer tick, sets
        // the hint again from m_notice.
        m_notice = NoPicture;
        m_hint->setHint(m_notice);
        return;
    }
    takeQrReading(readQrCode(image));
}

void OneTimeCodeRow::takeQrReading(const QrReading& reading)
{
    if (reading.text.isEmpty()) {
        m_notice = reading.problem;
        m_hint->setHint(m_notice);
        return;
    }
    // A text that differs from the field's fires textChanged, which clears an earlier notice and
    // shows the new code.
    setKeyText(reading.text);
    m_edit->setFocus();
}

void OneTimeCodeRow::chooseQrFile()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("QR Code Picture"), QString(),
                                                      QStringLiteral("Pictures (*.png *.jpg *.jpeg)"));
    // The path is empty when the dialog was cancelled; the row then stays as it is.
    if (!path.isEmpty())
        readQrFromFile(path);
}

void OneTimeCodeRow::updateCode()
{
    const QString text = m_edit->text();
    // Blank text is not passed to the key reader, so an empty field is not judged as a wrong key.
    const OneTimeCodeReading reading = isBlank(text) ? OneTimeCodeReading{} : readOneTimeCodeKey(text);
    // A problem with the text itself goes before the notice from a QR reading.
    m_hint->setHint(reading.problem.isEmpty() ? m_notice : reading.problem);
    if (!reading.key) {
        m_code->clear();
        m_seconds->clear();
        m_timer->stop();
        return;
    }
    // One clock reading serves both calls, so the code and its seconds belong to the same moment
    // even when a period ends between them.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    m_code->setText(oneTimeCode(*reading.key, now));
    m_seconds->setText(QStringLiteral("%1 s left").arg(oneTimeCodeSecondsLeft(*reading.key, now)));
    // A key set while the row is hidden gets its code but no timer; showEvent() comes back here to
    // start it.
    if (isVisible() && !m_timer->isActive())
        m_timer->start();
}

void OneTimeCodeRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Replaces a code that may have run out while the row was hidden, and restarts the timer that
    // hideEvent() stopped.
    guarded([this] { updateCode(); });
}

void OneTimeCodeRow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}
