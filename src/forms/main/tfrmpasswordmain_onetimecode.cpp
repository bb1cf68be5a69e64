// Copying a web account's current one-time code from the list.
#include "forms/main/tfrmpasswordmain.h"

#include "ui_tfrmpasswordmain.h"

#include "platform/messages.h"
#include "records/onetimecode.h"
#include "records/onetimecodestore.h"

#include <QDateTime>

// Goes from the selected record to its stored URI, from that to a key, and from the key to the
// code for the current second. Each step that yields nothing ends with a message, and the
// clipboard is left as it was.
void TFrmPasswordMain::copyOneTimeCodeOfSelected()
{
    if (!recordKindInfo(activeKind()).oneTimeCodes)
        return; // only web accounts have codes
    const qint64 id = selectedRecordId();
    if (id < 0) {
        showMessage(QStringLiteral("Select item to copy!"), MessageKind::Warning);
        return;
    }
    const QString uri = OneTimeCodeStore(Query).uri(id);
    // Set before the title is written, so it covers the two failure texts as well as the success
    // text.
    m_noticeIsClipboards = true;
    if (uri.isEmpty()) {
        ui->LabelTitle->setText(QStringLiteral("This account has no one-time code."));
        return;
    }
    const OneTimeCodeReading reading = readOneTimeCodeKey(uri);
    if (!reading.key) {
        ui->LabelTitle->setText(reading.problem);
        return;
    }
    m_secretClipboard->copy(oneTimeCode(*reading.key, QDateTime::currentSecsSinceEpoch()), m_clock.elapsed());
    const int seconds = m_secretClipboard->clearSeconds();
    // With 30 seconds the title announces the clearing; with 0 it promises none.
    ui->LabelTitle->setText(seconds > 0
                                ? QStringLiteral("One-time code copied; the clipboard clears in %1 s.").arg(seconds)
                                : QStringLiteral("One-time code copied."));
    scheduleClipboardClear();
}
