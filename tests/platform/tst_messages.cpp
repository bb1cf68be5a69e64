// The program's message boxes answer the keyboard: Enter presses the default answer, Escape the
// cancelling one, and a question's default is No, so a stray Enter never says Yes.
#include "platform/messages.h"

#include "common/testsupport.h"

#include <QAbstractButton>
#include <QTest>
#include <QTimer>

namespace {

// Presses the key where the box has put the focus: on its default button.
void pressInBox(QMessageBox* box, int key, int modifiers)
{
    // A box in which nothing has taken the focus has no focus widget, and then the key goes to the
    // box itself.
    QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
    QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
}

} // namespace

// Two ways of asking are covered: showMessage returns at once and reports the answer to a
// callback, while ShowDialogMessage returns only when the box is answered. The keys are therefore
// pressed after the first call, but must be scheduled before the second.
class TstMessages : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void keyAnswersTheBox_data();
    void keyAnswersTheBox();
    void keyClosesTheWaitingBox_data();
    void keyClosesTheWaitingBox();
};

void TstMessages::cleanup()
{
    // Runs after each row, also after a failed one, so a box left open cannot be mistaken for the
    // next row's box.
    closeAllMessageBoxes();
}

void TstMessages::keyAnswersTheBox_data()
{
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<MessageButtons>("buttons");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    const int none = Qt::NoModifier;
    const int keypad = Qt::KeypadModifier;
    // Key_Return is the main Enter key. Key_Enter with the keypad modifier is the one on the
    // number pad, and Qt treats them as different keys.
    QTest::newRow("warning, Enter") << MessageKind::Warning << MessageButtons::Ok << int(Qt::Key_Return) << none
                                    << QMessageBox::Ok;
    QTest::newRow("error, keypad Enter") << MessageKind::Error << MessageButtons::Ok << int(Qt::Key_Enter) << keypad
                                         << QMessageBox::Ok;
    // A box with a single button has nothing to cancel, so Escape gives that button's answer.
    QTest::newRow("error, Escape") << MessageKind::Error << MessageButtons::Ok << int(Qt::Key_Escape) << none
                                   << QMessageBox::Ok;
    QTest::newRow("plain box, Escape") << MessageKind::None << MessageButtons::Ok << int(Qt::Key_Escape) << none
                                       << QMessageBox::Ok;
    QTest::newRow("question, Enter: No") << MessageKind::Information << MessageButtons::YesNo << int(Qt::Key_Return)
                                         << none << QMessageBox::No;
    QTest::newRow("question, keypad Enter: No")
        << MessageKind::Confirmation << MessageButtons::YesNo << int(Qt::Key_Enter) << keypad << QMessageBox::No;
    QTest::newRow("question, Escape: No")
        << MessageKind::Information << MessageButtons::YesNo << int(Qt::Key_Escape) << none << QMessageBox::No;
    // The key goes to the focused widget, not to Yes, so this row passes only if the Yes button's
    // shortcut works.
    QTest::newRow("question, Alt+Y: Yes") << MessageKind::Information << MessageButtons::YesNo << int(Qt::Key_Y)
                                          << int(Qt::AltModifier) << QMessageBox::Yes;
}

void TstMessages::keyAnswersTheBox()
{
    QFETCH(MessageKind, kind);
    QFETCH(MessageButtons, buttons);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QMessageBox::StandardButton, answer);
    // A list rather than a single value, so that a callback called twice fails the comparison as
    // well as one not called.
    QList<QMessageBox::StandardButton> answers;
    QMessageBox* box = showMessage(QStringLiteral("Are you sure?"), kind, buttons,
                                   [&answers](QMessageBox::StandardButton given) { answers.append(given); });
    // Keys are sent only once the window is on screen, as focus may not be settled before.
    QVERIFY(QTest::qWaitForWindowExposed(box));
    pressInBox(box, key, modifiers);
    QTRY_COMPARE(answers, QList<QMessageBox::StandardButton>{answer});
    // An answered box must also be gone. Checked here, because cleanup() would hide one that
    // stays.
    QVERIFY(!findMessageBox(0));
}

void TstMessages::keyClosesTheWaitingBox_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

// The one box that waits for its answer (the mail routine's) closes as its OK would.
void TstMessages::keyClosesTheWaitingBox()
{
    QFETCH(int, key);
    bool pressed = false;
    // Must be set up before the box is shown, because ShowDialogMessage blocks. The timer fires
    // inside the event loop that the call runs while it waits, when the box can already be found.
    QTimer::singleShot(0, this, [&pressed, key] {
        if (QMessageBox* box = findMessageBox()) {
            pressInBox(box, key, Qt::NoModifier);
            pressed = true;
        }
    });
    QCOMPARE(ShowDialogMessage(QStringLiteral("No program to send e-mail."), MessageKind::None), int(QMessageBox::Ok));
    // Shows that the answer came from the key and not from a call that returned without waiting.
    QVERIFY(pressed);
}

// Real widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TstMessages)
#include "tst_messages.moc"
