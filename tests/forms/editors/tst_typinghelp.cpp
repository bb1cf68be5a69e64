/*
 * Drives the real editor windows with simulated keys and clicks and checks the help shown beside
 * their fields: generated passwords, strength meters, the weak master password warning, and hints
 * on card numbers, dates and IBANs. init builds a fresh FormsFixture and shows the main window
 * before a case, and cleanup hides the windows and drops the fixture after it. Table-driven tests
 * take their cases from the matching _data function. Record editor tests call openEditor first and
 * then reach the fields through edit. Two tests go on to save, to show that a warning or hint does
 * not stop it.
 */
#include "forms/editors/tfrmedit.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "forms/editors/tfrmmasterpassword.h"
#include "forms/editors/tfrmpasswordgenerator.h"
#include "forms/editors/typinghelp.h"
#include "forms/main/tfrmpasswordmain.h"
#include "hints/passwordgenerator.h"

#include "ui_tfrmedit.h"
#include "ui_tfrmeditcomputer.h"
#include "ui_tfrmmasterpassword.h"
#include "ui_tfrmpasswordmain.h"

#include "common/testsupport.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDate>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <memory>

using hints::StrengthLevel;

namespace {

const QString Lower = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString Upper = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString Digits = QStringLiteral("0123456789");
// The 32 ASCII punctuation characters. With 26 small letters, 26 capitals and 10 digits they make
// the 94 characters a default password is drawn from.
const QString Symbols = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
// Zero, capital O, one, small l and capital I. Leaving them out cuts the digits to 8, the small
// letters to 25 and the capitals to 24; the symbols lose nothing.
const QString LookAlikes = QStringLiteral("0O1lI");

// False for an empty text and for an empty character set, since no character can then match.
bool containsAny(const QString& text, const QString& characters)
{
    for (const QChar c : text)
        if (characters.contains(c))
            return true;
    return false;
}

// An empty text passes, so the length comparison in generatorDrawsWhatTheOptionsAsk is what
// catches an empty password there.
bool onlyFrom(const QString& text, const QString& characters)
{
    for (const QChar c : text)
        if (!characters.contains(c))
            return false;
    return true;
}

// The generator window the editor opened, waiting for it to show.
TFrmPasswordGenerator* openedGenerator(QWidget* editor)
{
    TFrmPasswordGenerator* generator = nullptr;
    // QTRY_VERIFY leaves its function with a bare return when it fails, which a function returning
    // a pointer cannot contain, so it runs inside a lambda. The assignment sits in the condition
    // and is repeated on each poll, which finds a generator that is created late.
    [&] { QTRY_VERIFY((generator = editor->findChild<TFrmPasswordGenerator*>()) && generator->isVisible()); }();
    // After a timeout the failure is already recorded, but this function still returns, possibly
    // with null. Callers check the pointer before they use it.
    return generator;
}

} // namespace

// The help beside the editors' fields, driven on the real windows in a temporary vault: the
// generator window, the strength meters, the card and IBAN hints. None of it may change a save.
class TstTypingHelp : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test recognises init and cleanup by name and runs them around each test function, and
    // around each row of a table-driven one.
    void init();
    void cleanup();

    void generatorDrawsWhatTheOptionsAsk_data();
    void generatorDrawsWhatTheOptionsAsk();
    void generatorKeepsOneClassOnAndStaysWithinTheFieldsLimit();
    void generateAgainDrawsANewPassword();
    void useFillsPasswordAndConfirmation_data();
    void useFillsPasswordAndConfirmation();
    void cancelLeavesTheFieldsAlone();
    void generatorButtonOnlyBesideAPassword_data();
    void generatorButtonOnlyBesideAPassword();
    void strengthMeterFollowsThePassword_data();
    void strengthMeterFollowsThePassword();
    void warnsOfAWeakMasterPasswordWithoutBlocking_data();
    void warnsOfAWeakMasterPasswordWithoutBlocking();
    void hintsUnderCardAndBankFields_data();
    void hintsUnderCardAndBankFields();
    void hintsNeverBlockASave();
    void hintsGoWithTheKind();

private:
    // The default opens the editor for a new record, which is how the tests here use it.
    void openEditor(RecordKind kind, int whatAction = ActionAdd);
    QLineEdit* edit(EditField field) const;

    // Owns the fixture for one case: made in init, released in cleanup.
    std::unique_ptr<FormsFixture> m_forms;
};

// A check that fails here makes Qt Test skip the test function, so no test runs against a main
// window that never appeared.
void TstTypingHelp::init()
{
    m_forms = std::make_unique<FormsFixture>();
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
}

// Runs after a failed test too, so it has to cope with windows and message boxes left open
// halfway.
void TstTypingHelp::cleanup()
{
    closeAllMessageBoxes();
    recordEditor()->hide();
    computerEditor()->hide();
    masterPasswordForm()->hide();
    // Released last, so that the hide calls above run while the fixture still exists.
    m_forms.reset();
}

// Opens the editor that belongs to the kind: the computer editor for Computer, the shared record
// editor for the others. A failed wait returns from this helper alone; the calling test carries on
// with the failure recorded.
void TstTypingHelp::openEditor(RecordKind kind, int whatAction)
{
    // The kind's number is used as the tab index, so the tab order must match RecordKind. The
    // switch comes before selectedRecordId is read below, so the id is asked for with the right
    // page in front.
    control<QTabWidget>(mainWindow(), "TabControl1")->setCurrentIndex(int(kind));
    // The two editors have different classes, so one branch is cast to the common base to give the
    // conditional a single type.
    RecordEditor* editor = kind == RecordKind::Computer ? static_cast<RecordEditor*>(computerEditor()) : recordEditor();
    editor->open(kind, whatAction, mainWindow()->selectedRecordId());
    QVERIFY(QTest::qWaitForWindowExposed(editor));
}

QLineEdit* TstTypingHelp::edit(EditField field) const
{
    // The cast is unchecked: field must name a row whose widget is a QLineEdit, as the rows before
    // Notes are.
    return static_cast<QLineEdit*>(recordEditor()->fieldWidget(field));
}

void TstTypingHelp::generatorDrawsWhatTheOptionsAsk_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("lower");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<bool>("digits");
    QTest::addColumn<bool>("symbols");
    QTest::addColumn<bool>("excludeLookAlikes");
    // 8 is the smallest length the box allows, and four classes still have to find a place in it.
    QTest::newRow("all classes, shortest") << 8 << true << true << true << true << false;
    QTest::newRow("all classes, default") << 20 << true << true << true << true << false;
    // 40 characters from the 8 digits that remain, 2 to 9, so repeats are certain.
    QTest::newRow("digits only, no look-alikes") << 40 << false << false << true << false << true;
    QTest::newRow("letters, no look-alikes") << 60 << true << true << false << false << true;
    QTest::newRow("symbols only") << 12 << false << false << false << true << false;
}

// Sets the options on a generator that is never shown, then rebuilds the permitted characters from
// the same options and checks the password against them. Wrong defaults fail before any option is
// touched.
void TstTypingHelp::generatorDrawsWhatTheOptionsAsk()
{
    QFETCH(int, length);
    QFETCH(bool, lower);
    QFETCH(bool, upper);
    QFETCH(bool, digits);
    QFETCH(bool, symbols);
    QFETCH(bool, excludeLookAlikes);

    // The argument is the longest password the target field takes. 256 is well above the default
    // length of 20, so the default shows unchanged.
    TFrmPasswordGenerator generator(256);
    auto* lengthBox = control<QSpinBox>(&generator, "SpinLength");
    auto* lowerBox = control<QCheckBox>(&generator, "CheckLower");
    auto* upperBox = control<QCheckBox>(&generator, "CheckUpper");
    auto* digitsBox = control<QCheckBox>(&generator, "CheckDigits");
    auto* symbolsBox = control<QCheckBox>(&generator, "CheckSymbols");
    auto* lookAlikesBox = control<QCheckBox>(&generator, "CheckLookAlikes");
    auto* use = control<QPushButton>(&generator, "BtnUse");
    QCOMPARE(lengthBox->value(), 20);
    QCOMPARE(lengthBox->minimum(), 8);
    for (QCheckBox* box : {lowerBox, upperBox, digitsBox, symbolsBox})
        QVERIFY(box->isChecked());
    QVERIFY(!lookAlikesBox->isChecked());
    // A password is there straight after construction, before any button is pressed.
    QCOMPARE(generator.password().size(), 20);

    // Classes are turned on before others go off, so one always stays on.
    const std::pair<QCheckBox*, bool> wanted[] = {
        {lowerBox, lower}, {upperBox, upper}, {digitsBox, digits}, {symbolsBox, symbols}};
    // All four boxes start checked, so only the unwanted ones need a change.
    for (const auto& [box, on] : wanted)
        if (!on)
            box->setChecked(false);
    lookAlikesBox->setChecked(excludeLookAlikes);
    lengthBox->setValue(length);

    // Read without pressing BtnGenerate: changing the options must by itself leave a password that
    // fits them.
    const QString password = generator.password();
    QCOMPARE(password.size(), length);
    QString allowed;
    const std::pair<bool, QString> classes[] = {{lower, Lower}, {upper, Upper}, {digits, Digits}, {symbols, Symbols}};
    // Builds the permitted set class by class. For digits without look-alikes, kept becomes
    // 23456789, and with the other classes off that is all of allowed.
    for (const auto& [on, characters] : classes) {
        QString kept = characters;
        if (excludeLookAlikes)
            for (const QChar c : LookAlikes)
                kept.remove(c);
        if (on) {
            // Each class that is on must appear at least once. Chance alone would not do: 8
            // characters drawn freely from 94 contain no digit about 41 times in 100, so the row
            // for the shortest password passes steadily only if the generator puts in one of each.
            QVERIFY2(containsAny(password, kept), qPrintable(password));
            allowed += kept;
        }
    }
    QVERIFY2(onlyFrom(password, allowed), qPrintable(password));
    QVERIFY(use->isEnabled());
}

// A limit of 12 is below the default length of 20, so it shows both the lowered start value and
// the cap on later changes.
void TstTypingHelp::generatorKeepsOneClassOnAndStaysWithinTheFieldsLimit()
{
    TFrmPasswordGenerator generator(12);
    auto* length = control<QSpinBox>(&generator, "SpinLength");
    auto* lowerBox = control<QCheckBox>(&generator, "CheckLower");
    auto* upperBox = control<QCheckBox>(&generator, "CheckUpper");
    auto* digitsBox = control<QCheckBox>(&generator, "CheckDigits");
    auto* symbolsBox = control<QCheckBox>(&generator, "CheckSymbols");
    QCOMPARE(length->maximum(), 12);
    QCOMPARE(length->value(), 12);
    // A spin box cuts a value above its maximum down to it, so 50 becomes 12 and the password
    // keeps that length.
    length->setValue(50);
    QCOMPARE(generator.password().size(), 12);

    lowerBox->setChecked(false);
    upperBox->setChecked(false);
    // Two classes are still on, so either may be turned off.
    QVERIFY(digitsBox->isEnabled() && symbolsBox->isEnabled());
    symbolsBox->setChecked(false);
    // Digits are all that is left: their box cannot be cleared.
    QVERIFY(digitsBox->isChecked());
    // The last class is protected by disabling its box, not by checking it again after a click.
    QVERIFY(!digitsBox->isEnabled());
    QVERIFY(onlyFrom(generator.password(), Digits));
    upperBox->setChecked(true);
    // With a second class on, digits are no longer the last one and their box is released.
    QVERIFY(digitsBox->isEnabled() && upperBox->isEnabled());
}

void TstTypingHelp::generateAgainDrawsANewPassword()
{
    TFrmPasswordGenerator generator(256);
    const QString first = generator.password();
    // The window is not shown; the click is delivered straight to the button.
    QTest::mouseClick(control<QPushButton>(&generator, "BtnGenerate"), Qt::LeftButton);
    // Two equal draws of 20 characters from 94 are as good as impossible.
    QVERIFY(!generator.password().isEmpty());
    QVERIFY(generator.password() != first);
}

void TstTypingHelp::useFillsPasswordAndConfirmation_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::newRow("web editor") << RecordKind::Web;
    QTest::newRow("computer account") << RecordKind::Computer;
}

// Runs the whole path from key press to filled fields, once in the record editor and once in the
// computer editor. The branches only collect the widgets; the checks after them are shared.
void TstTypingHelp::useFillsPasswordAndConfirmation()
{
    QFETCH(RecordKind, kind);
    openEditor(kind);
    QWidget* editor = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* confirmation = nullptr;
    QToolButton* button = nullptr;
    if (kind == RecordKind::Computer) {
        editor = computerEditor();
        // The password field and its button are on this page, and a widget on a page that is not
        // in front does not count as visible.
        control<QTabWidget>(computerEditor(), "TabControlPC")
            ->setCurrentWidget(control<QWidget>(computerEditor(), "TabPCWeb"));
        password = control<QLineEdit>(computerEditor(), "EdPass");
        confirmation = control<QLineEdit>(computerEditor(), "EdConfirmPass");
        button = control<QToolButton>(computerEditor(), "GeneratePass");
    } else {
        editor = recordEditor();
        password = edit(EditField::Pass);
        confirmation = edit(EditField::ConfirmPass);
        button = recordEditor()->generatorButton(EditField::Pass);
    }
    QVERIFY(button->isVisible());
    QCOMPARE(button->accessibleName(), QStringLiteral("Generate password"));
    QVERIFY(!button->toolTip().isEmpty());
    QVERIFY(!button->icon().isNull());
    // Old text in the field shows that the chosen password replaces it instead of being added to
    // it.
    password->setText(QStringLiteral("old"));

    // Keyboard only: Ctrl+G in the password field presses the button, and Tab still goes on from the
    // password to its confirmation.
    password->setFocus();
    QTest::keyClick(password, Qt::Key_Tab);
    // The generator button must not take the focus on the way, or typing a password and its
    // confirmation would need an extra Tab.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(confirmation));
    password->setFocus();
    QTest::keyClick(password, Qt::Key_G, Qt::ControlModifier);
    // The search goes through the editor's children, so it also shows that the generator belongs
    // to the window that opened it.
    TFrmPasswordGenerator* generator = openedGenerator(editor);
    QVERIFY(generator);
    QVERIFY(generator->isModal() || generator->windowModality() != Qt::NonModal);
    // Copied before the click, because using the password makes the window go away.
    const QString chosen = generator->password();
    QCOMPARE(chosen.size(), 20);
    QTest::mouseClick(control<QPushButton>(generator, "BtnUse"), Qt::LeftButton);
    // The window may outlive the click for a moment, so its disappearance is polled for.
    QTRY_VERIFY(editor->findChild<TFrmPasswordGenerator*>() == nullptr);
    QCOMPARE(password->text(), chosen);
    QCOMPARE(confirmation->text(), chosen);
}

void TstTypingHelp::cancelLeavesTheFieldsAlone()
{
    openEditor(RecordKind::Web);
    edit(EditField::Pass)->setText(QStringLiteral("mine"));
    QTest::mouseClick(recordEditor()->generatorButton(EditField::Pass), Qt::LeftButton);
    TFrmPasswordGenerator* generator = openedGenerator(recordEditor());
    QVERIFY(generator);
    // Escape goes to the generator, not to the editor, and stands for cancelling.
    QTest::keyClick(generator, Qt::Key_Escape);
    QTRY_VERIFY(recordEditor()->findChild<TFrmPasswordGenerator*>() == nullptr);
    QCOMPARE(edit(EditField::Pass)->text(), QStringLiteral("mine"));
    // The confirmation was never filled, so any text here could only have come from the cancelled
    // generator.
    QVERIFY(edit(EditField::ConfirmPass)->text().isEmpty());
}

void TstTypingHelp::generatorButtonOnlyBesideAPassword_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<int>("passwordRow"); // -1: none
    QTest::newRow("web") << RecordKind::Web << int(EditField::Pass);
    // -1 equals no row number, so the loop in the test expects every button to be hidden.
    QTest::newRow("card") << RecordKind::Card << -1;
    QTest::newRow("bank") << RecordKind::Bank << -1;
}

// The record editor is one window reused for several kinds, so what one kind shows has to be put
// away when another opens.
void TstTypingHelp::generatorButtonOnlyBesideAPassword()
{
    QFETCH(RecordKind, kind);
    QFETCH(int, passwordRow);
    // After a web editor, so that its button and meter would be left over.
    openEditor(RecordKind::Web);
    edit(EditField::Pass)->setText(QStringLiteral("secret"));
    recordEditor()->close();
    openEditor(kind);
    for (int row = 0; row < int(EditField::Notes); ++row) {
        QCOMPARE(recordEditor()->generatorButton(EditField(row))->isVisible(), row == passwordRow);
        // This holds for the web row too: the editor is reopened for a new record, its password is
        // empty, and an empty password has no meter.
        QVERIFY(!recordEditor()->strengthMeter(EditField(row))->isVisible());
    }
}

void TstTypingHelp::strengthMeterFollowsThePassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<StrengthLevel>("level");
    QTest::newRow("empty") << QString() << StrengthLevel::None;
    QTest::newRow("dictionary word") << QStringLiteral("password") << StrengthLevel::VeryWeak;
    QTest::newRow("long random") << QStringLiteral("x7#Qm!2vR9$kTz@4Lp&8Wn") << StrengthLevel::VeryStrong;
}

// The meter is used in three windows, and the same checks run on each, so all of them must react
// alike to one password.
void TstTypingHelp::strengthMeterFollowsThePassword()
{
    QFETCH(QString, password);
    QFETCH(StrengthLevel, level);

    // Groups what the loop below needs, so that the three windows can share one body.
    struct Meter
    {
        QWidget* window;
        QLineEdit* field;
        StrengthMeter* meter;
    };
    openEditor(RecordKind::Web);
    const Meter web{recordEditor(), edit(EditField::Pass), recordEditor()->strengthMeter(EditField::Pass)};
    computerEditor()->show();
    QVERIFY(QTest::qWaitForWindowExposed(computerEditor()));
    control<QTabWidget>(computerEditor(), "TabControlPC")
        ->setCurrentWidget(control<QWidget>(computerEditor(), "TabPCWeb"));
    const Meter computer{computerEditor(), control<QLineEdit>(computerEditor(), "EdPass"),
                         control<StrengthMeter>(computerEditor(), "PassStrength")};
    masterPasswordForm()->show();
    QVERIFY(QTest::qWaitForWindowExposed(masterPasswordForm()));
    const Meter master{masterPasswordForm(), control<QLineEdit>(masterPasswordForm(), "EdPass"),
                       control<StrengthMeter>(masterPasswordForm(), "PassStrength")};

    for (const Meter& m : {web, computer, master}) {
        // Typed letter by letter, then read: the meter follows every change.
        m.field->setText(QStringLiteral("something else"));
        // For the empty row no key follows, so this clear is the last change and has to bring the
        // meter back to no level.
        m.field->clear();
        QTest::keyClicks(m.field, password);
        QCOMPARE(m.meter->level(), level);
        QCOMPARE(m.meter->isVisible(), level != StrengthLevel::None);
        if (level == StrengthLevel::None) {
            QVERIFY(m.meter->text().isEmpty());
        } else {
            // The text reads as the level's name, then the bits in brackets. The number itself is
            // left open, so only the form and the level are fixed here.
            QVERIFY2(m.meter->text().startsWith(hints::strengthLevelText(level) + QStringLiteral(" (")),
                     qPrintable(m.meter->text()));
            QVERIFY(m.meter->text().endsWith(QStringLiteral(" bits)")));
            QCOMPARE(m.meter->accessibleDescription(), m.meter->text());
        }
    }
}

void TstTypingHelp::warnsOfAWeakMasterPasswordWithoutBlocking_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("warned");
    QTest::newRow("dictionary word") << QStringLiteral("password") << true;
    QTest::newRow("short and common") << QStringLiteral("letmein1") << true;
    QTest::newRow("long random") << QStringLiteral("x7#Qm!2vR9$kTz@4Lp&8Wn") << false;
}

// Types a master password, checks the warning, saves, and logs in again with the same password.
// The login is the real proof that the warned password was stored as typed.
void TstTypingHelp::warnsOfAWeakMasterPasswordWithoutBlocking()
{
    QFETCH(QString, password);
    QFETCH(bool, warned);
    masterPasswordForm()->show();
    QVERIFY(QTest::qWaitForWindowExposed(masterPasswordForm()));
    HintLabel* warning = control<HintLabel>(masterPasswordForm(), "LWeakPassword");
    QVERIFY(!warning->isVisible());
    QTest::keyClicks(control<QLineEdit>(masterPasswordForm(), "EdPass"), password);
    QCOMPARE(warning->isVisible(), warned);
    QCOMPARE(warning->hint(), warned ? QStringLiteral("A weak master password guards all your secrets") : QString());
    // Holds in both cases: without a warning the field's description is empty as well.
    QCOMPARE(control<QLineEdit>(masterPasswordForm(), "EdPass")->accessibleDescription(), warning->hint());

    // Saving goes on as ever: the form closes without a word and the password opens the vault.
    QTest::keyClicks(control<QLineEdit>(masterPasswordForm(), "EdConfirmPass"), password);
    QTest::mouseClick(control<QToolButton>(masterPasswordForm(), "SpeedButton1"), Qt::LeftButton);
    QTRY_VERIFY(!masterPasswordForm()->isVisible());
    QVERIFY(!findMessageBox(0));
    restartAndLogIn(password);

    // Emptied, the field shows neither meter nor warning.
    masterPasswordForm()->show();
    QVERIFY(QTest::qWaitForWindowExposed(masterPasswordForm()));
    QVERIFY(control<QLineEdit>(masterPasswordForm(), "EdPass")->text().isEmpty());
    // The label is looked up again and the pointer from before the restart is not reused.
    QVERIFY(!control<HintLabel>(masterPasswordForm(), "LWeakPassword")->isVisible());
    QVERIFY(!control<StrengthMeter>(masterPasswordForm(), "PassStrength")->isVisible());
}

// Each row gives the text for all six single-line fields, the field that should react and the hint
// expected there. An empty hint means that the field stays quiet.
void TstTypingHelp::hintsUnderCardAndBankFields_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QStringList>("typed"); // the six single-line rows
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("hint");

    const QDate today = QDate::currentDate();
    // Going back from a day the earlier month lacks, such as 31 March, lands on that month's last
    // day, so this is the previous month on any date.
    const QDate lastMonth = today.addMonths(-1);
    // Month and year are padded to two digits: in January 2031 the last month is December 2030,
    // written 12/30.
    const QString expired = QStringLiteral("%1/%2")
                                .arg(lastMonth.month(), 2, 10, QLatin1Char('0'))
                                .arg(lastMonth.year() % 100, 2, 10, QLatin1Char('0'));
    const QString thisMonth = QStringLiteral("%1/%2")
                                  .arg(today.month(), 2, 10, QLatin1Char('0'))
                                  .arg(today.year() % 100, 2, 10, QLatin1Char('0'));
    // Today counts as a day left. On the 30th of a 31-day month the difference is 1 and the result
    // 2; on the last day it is 1, which needs the singular text.
    const int daysLeft = int(today.daysTo(QDate(today.year(), today.month(), today.daysInMonth()))) + 1;
    const QString soon =
        daysLeft == 1 ? QStringLiteral("Expires in 1 day") : QStringLiteral("Expires in %1 days").arg(daysLeft);

    // The kinds share the editor's rows, so a card keeps its number in the Email row and its
    // validity in the User row.
    const int number = int(EditField::Email);
    const int validity = int(EditField::User);
    const int iban = int(EditField::UrlCardTypeOrIban);
    auto card = [](const QString& type, const QString& cardNumber, const QString& valid) {
        return QStringList{"Card", type, cardNumber, valid, "", ""};
    };
    // The Luhn sum of 4111111111111111 is 30, a multiple of 10. Ending in 2 makes it 31, so the
    // check digit is wrong.
    QTest::newRow("card: check digit wrong")
        << RecordKind::Card << card("Visa", "4111111111111112", "") << number << "Check digit does not match";
    QTest::newRow("card: brand the type does not name")
        << RecordKind::Card << card("Mastercard", "4111111111111111", "") << number << "Visa";
    // The brand is found within the type text whatever its case, so there is nothing to point out.
    QTest::newRow("card: brand the type names")
        << RecordKind::Card << card("VISA Gold", "4111111111111111", "") << number << "";
    QTest::newRow("card: American Express")
        << RecordKind::Card << card("Visa", "378282246310005", "") << number << "American Express";
    // Five digits are too few to judge, so no check digit complaint may appear yet.
    QTest::newRow("card: still being typed") << RecordKind::Card << card("Visa", "41111", "") << number << "";
    QTest::newRow("card: expired") << RecordKind::Card << card("Visa", "", expired) << validity << "Expired";
    QTest::newRow("card: ends this month") << RecordKind::Card << card("Visa", "", thisMonth) << validity << soon;
    QTest::newRow("card: valid for years") << RecordKind::Card << card("Visa", "", "12/99") << validity << "";
    QTest::newRow("card: not a month and year") << RecordKind::Card << card("Visa", "", "soon") << validity << "";
    QTest::newRow("bank: IBAN fine") << RecordKind::Bank
                                     << QStringList{"Acc", "DE89 3704 0044 0532 0130 00", "", "", "0", ""} << iban
                                     << "";
    // The same account number as above with 88 in place of 89, which breaks the check.
    QTest::newRow("bank: IBAN check digits")
        << RecordKind::Bank << QStringList{"Acc", "DE88 3704 0044 0532 0130 00", "", "", "0", ""} << iban
        << "IBAN check digits do not match";
    // Five groups of four make 20 characters where 22 are needed; the length is reported, not the
    // check digits.
    QTest::newRow("bank: IBAN too short")
        << RecordKind::Bank << QStringList{"Acc", "DE89 3704 0044 0532 0130", "", "", "0", ""} << iban
        << "A Germany IBAN has 22 characters";
    QTest::newRow("bank: lower case, no spaces")
        << RecordKind::Bank << QStringList{"Acc", "gb82west12345698765432", "", "", "0", ""} << iban << "";
}

void TstTypingHelp::hintsUnderCardAndBankFields()
{
    QFETCH(RecordKind, kind);
    QFETCH(QStringList, typed);
    QFETCH(int, field);
    QFETCH(QString, hint);

    openEditor(kind);
    for (int row = 0; row < typed.size(); ++row) {
        // Typed keys are added to what a field holds, so anything present at opening has to go
        // first.
        edit(EditField(row))->clear();
        QTest::keyClicks(edit(EditField(row)), typed[row]);
    }
    for (int row = 0; row < typed.size(); ++row) {
        HintLabel* label = recordEditor()->hintLabel(EditField(row));
        // Rows other than the named one must be silent, so each case also catches a hint that
        // lands in the wrong place.
        const QString expected = row == field ? hint : QString();
        QCOMPARE(label->hint(), expected);
        QCOMPARE(label->isVisible(), !expected.isEmpty());
        // A screen reader reads the hint with its field.
        QCOMPARE(edit(EditField(row))->accessibleDescription(), expected);
    }
}

// Uses a card that draws two hints at once, a wrong check digit and a past date, and expects the
// save to go through without a message box.
void TstTypingHelp::hintsNeverBlockASave()
{
    openEditor(RecordKind::Card);
    const QStringList typed = {"Card", "Mastercard", "4111111111111112", "01/20", "123", "1234"};
    for (int row = 0; row < typed.size(); ++row)
        QTest::keyClicks(edit(EditField(row)), typed[row]);
    QVERIFY(recordEditor()->hintLabel(EditField::Email)->isVisible());
    QVERIFY(recordEditor()->hintLabel(EditField::User)->isVisible());
    QTest::mouseClick(control<QToolButton>(recordEditor(), "SpeedButton1"), Qt::LeftButton);
    QTRY_VERIFY(!recordEditor()->isVisible());
    QVERIFY(!findMessageBox(0));
    const ShownList list(RecordKind::Card);
    QCOMPARE(list.count(), 1);
    // The number with the wrong check digit and the past date are stored exactly as typed.
    QCOMPARE(list.text(0),
             QStringLiteral("Name: Card\nCardtype: Mastercard\nCardnumber: 4111111111111112\nCardvalid: 01/20"));
}

// The same text is typed under both kinds, so any difference comes from the kind and not from the
// input.
void TstTypingHelp::hintsGoWithTheKind()
{
    // The card editor leaves hints on its rows; the web editor's same rows show none.
    openEditor(RecordKind::Card);
    QTest::keyClicks(edit(EditField::Email), QStringLiteral("4111111111111112"));
    QTest::keyClicks(edit(EditField::User), QStringLiteral("01/20"));
    QVERIFY(recordEditor()->hintLabel(EditField::Email)->isVisible());
    recordEditor()->close();
    openEditor(RecordKind::Web);
    QTest::keyClicks(edit(EditField::Email), QStringLiteral("4111111111111112"));
    QTest::keyClicks(edit(EditField::User), QStringLiteral("01/20"));
    for (int row = 0; row < int(EditField::Notes); ++row) {
        QVERIFY(!recordEditor()->hintLabel(EditField(row))->isVisible());
        // The description is checked as well, since a hidden label could leave its hint behind for
        // a screen reader.
        QVERIFY(edit(EditField(row))->accessibleDescription().isEmpty());
    }
}

// Supplies main with a QApplication and runs the private slots. The class with Q_OBJECT is
// declared in a source file, so its generated moc code has to be included below.
QTEST_MAIN(TstTypingHelp)
#include "tst_typinghelp.moc"
