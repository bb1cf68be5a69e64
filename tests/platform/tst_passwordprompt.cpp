// The small dialog that asks for a master password (before a restore of a protected backup, before the vault's
// protection changes): how it reads, and that only OK hands the password on.
#include "platform/passwordprompt.h"

#include "common/testsupport.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

// Lets a whole PasswordPrompt be one column of the test table.
Q_DECLARE_METATYPE(PasswordPrompt)

class TstPasswordPrompt : public QObject
{
    Q_OBJECT

private slots:
    // Also removes the error box that the failure test leaves open.
    void cleanup() { closeAllMessageBoxes(); }

    void dialogReadsAsAsked_data();
    void dialogReadsAsAsked();
    void keysAnswerTheDialog_data();
    void keysAnswerTheDialog();
    void failureOfTheAnswerIsShown();
};

void TstPasswordPrompt::dialogReadsAsAsked_data()
{
    QTest::addColumn<PasswordPrompt>("prompt");
    // The fields are dialog name, title, name of the input field, question and name of the
    // question's label. The second row leaves the last two empty, which means a dialog without a
    // question.
    QTest::newRow("with a question") << PasswordPrompt{"DlgLoadPassword", "Master password", "EdLoadPass",
                                                       "This backup needs its own master password.", "LLoadPassword"};
    QTest::newRow("without") << PasswordPrompt{"DlgProtectPassword", "Protect vault with master password",
                                               "EdProtectPass"};
}

void TstPasswordPrompt::dialogReadsAsAsked()
{
    QFETCH(PasswordPrompt, prompt);
    QWidget parent;
    parent.show();
    // The call returns while the dialog is still open, and the answer arrives later through the
    // callback. QPointer turns null if the dialog is deleted, so the next line can test it before
    // it is used.
    QPointer<QDialog> dialog = askForPassword(&parent, prompt, [](const QString&) {});
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->objectName(), prompt.dialogName);
    QCOMPARE(dialog->windowTitle(), prompt.title);
    QCOMPARE(dialog->accessibleName(), prompt.title);
    QCOMPARE(dialog->parentWidget(), &parent);
    QVERIFY(dialog->isModal());

    auto* field = control<QLineEdit>(dialog, qPrintable(prompt.fieldName));
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QCOMPARE(field->accessibleName(), QStringLiteral("Master password"));
    // The field has the focus from the start, so the user can type without clicking first.
    QCOMPARE(dialog->focusWidget(), field);
    QLabel* label = nullptr;
    // The label is found through its buddy link rather than by name, because that link is what
    // makes Alt+M, from the & in its text, jump to the field.
    for (QLabel* each : dialog->findChildren<QLabel*>())
        if (each->buddy() == field)
            label = each;
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("&Master password:"));

    if (prompt.question.isEmpty()) {
        // Only the field's own label may exist: an empty question must not leave a blank label
        // behind.
        QCOMPARE(dialog->findChildren<QLabel*>().size(), 1);
    } else {
        auto* question = control<QLabel>(dialog, qPrintable(prompt.questionName));
        QCOMPARE(question->text(), prompt.question);
        QVERIFY(question->wordWrap());
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Ok)->accessibleName(), QStringLiteral("OK"));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->accessibleName(), QStringLiteral("Cancel"));
    dialog->reject();
}

void TstPasswordPrompt::keysAnswerTheDialog_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("handedOn");
    // The list holds what the callback receives. Enter must call it exactly once with the typed
    // text, and Escape not at all.
    QTest::newRow("Enter") << int(Qt::Key_Return) << QStringList({"s3cret pass"});
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << QStringList({"s3cret pass"});
    QTest::newRow("Escape") << int(Qt::Key_Escape) << QStringList();
}

void TstPasswordPrompt::keysAnswerTheDialog()
{
    QFETCH(int, key);
    QFETCH(QStringList, handedOn);
    QWidget parent;
    parent.show();
    QStringList received;
    // A starting text that differs from an empty field, so a callback that did not run cannot pass
    // for a cleared field.
    QString fieldWhenAnswered = QStringLiteral("not answered");
    // Declared before the dialog because the callback refers to it, but it can only be looked up
    // once the dialog exists. It is set before any key is pressed, so the callback does not meet
    // the null pointer.
    QLineEdit* field = nullptr;
    QPointer<QDialog> dialog = askForPassword(&parent, PasswordPrompt{"DlgProtectPassword", "Title", "EdProtectPass"},
                                              [&](const QString& password) {
                                                  received << password;
                                                  fieldWhenAnswered = field->text();
                                              });
    field = control<QLineEdit>(dialog, "EdProtectPass");
    QTest::keyClicks(field, QStringLiteral("s3cret pass"));
    QTest::keyClick(field, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // Compared without waiting, so the dialog has to call back during the key press itself.
    QCOMPARE(received, handedOn);
    // The field must already be empty while the callback runs, not merely after the dialog closes.
    // The dialog therefore has to take the text out before handing it on.
    if (!handedOn.isEmpty())
        QCOMPARE(fieldWhenAnswered, QString()); // the typed password does not stay in the field
    // Either way the dialog goes.
    QTRY_VERIFY(dialog.isNull());
}

// The callback may refuse the password by throwing. The dialog has to catch the exception, as Qt
// does not support exceptions passing through its event handling, and show its text as an error.
void TstPasswordPrompt::failureOfTheAnswerIsShown()
{
    QWidget parent;
    parent.show();
    QPointer<QDialog> dialog =
        askForPassword(&parent, PasswordPrompt{"DlgLoadPassword", "Master password", "EdLoadPass"},
                       [](const QString&) { throw std::runtime_error("Wrong master password."); });
    control<QLineEdit>(dialog, "EdLoadPass")->setText(QStringLiteral("wrong"));
    QTest::keyClick(control<QLineEdit>(dialog, "EdLoadPass"), Qt::Key_Return);
    QVERIFY(expectMessage(QMessageBox::Critical, QStringLiteral("Wrong master password.")));
}

QTEST_MAIN(TstPasswordPrompt)
#include "tst_passwordprompt.moc"
