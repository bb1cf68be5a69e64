// Keeping the focused field above an on-screen keyboard, driven with synthetic keyboard rectangles.
#include "common/testsupport.h"

#include "forms/editors/keyboardscroller.h"
#include "forms/editors/tfrmeditcomputer.h"
#include "forms/main/tfrmpasswordmain.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The expected scroll values below follow from these: edit i ends at 30 * (i + 1), so edit 7 ends
// at 240 and the memo, which fills the rest, at 400. Changing one of them means reworking the
// tables.
constexpr int FormWidth = 300;
constexpr int FormHeight = 400;
constexpr int RowHeight = 30;
constexpr int EditCount = 8;

// A form laid out like the editors: a scroll box filling it, one content widget inside, eight
// edits 30 high from the top (0..240) and a memo that takes the rest (240..400).
struct TestForm
{
    // Root of the widget tree. The box, the content, the edits and the memo belong to it through
    // their Qt parents and go when it does.
    QWidget form;
    QScrollArea* box;
    QWidget* content;
    QList<QLineEdit*> edits;
    QPlainTextEdit* memo;
    KeyboardScroller* scroller;

    TestForm()
    {
        auto* outer = new QVBoxLayout(&form);
        outer->setContentsMargins(0, 0, 0, 0);
        box = new QScrollArea(&form);
        // Without a frame, and with the margins at zero, the viewport covers the form exactly, so
        // scroll values can be compared with client rows pixel by pixel.
        box->setFrameShape(QFrame::NoFrame);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the content follow the viewport's size, which makes it 400 high while nothing
        // extends it.
        box->setWidgetResizable(true);
        outer->addWidget(box);
        content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int i = 0; i < EditCount; ++i) {
            auto* edit = new QLineEdit(content);
            edit->setFixedHeight(RowHeight);
            layout->addWidget(edit);
            edits.append(edit);
        }
        memo = new QPlainTextEdit(content);
        // Together with the edits this gives the content a least height of 240 + 40 = 280, so a
        // window lower than that has to scroll.
        memo->setMinimumHeight(40);
        layout->addWidget(memo, 1);
        box->setWidget(content);
        scroller = new KeyboardScroller(&form, box, content);
        // Away from the screen's origin, screen and client coordinates differ, so a keyboard
        // rectangle used without conversion would give wrong results.
        form.move(40, 30);
        form.resize(FormWidth, FormHeight);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }

    // A keyboard covering the form from client row `top` down to its bottom, in screen coordinates.
    QRect keyboardFrom(int top) const
    {
        // The bottom stays on the form's lower edge whatever the top: 250 gives a height of 150,
        // and -20 gives 420.
        return QRect(form.mapToGlobal(QPoint(0, top)), QSize(FormWidth, FormHeight - top));
    }

    // Indexes 0 to 7 are the edits; 8, or anything above, is the memo.
    QWidget* control(int index) const { return index < EditCount ? static_cast<QWidget*>(edits.at(index)) : memo; }
    int scrollY() const { return box->verticalScrollBar()->value(); }
    // Where the control's bottom edge is on screen now, in client coordinates.
    static int bottomEdge(QWidget* form, QWidget* control)
    {
        // This is the first row below the control, not its last own row. Edit 7 gives 240, so a
        // keyboard starting at 240 touches it without covering it.
        return control->mapTo(form, QPoint(0, control->height())).y();
    }
};

} // namespace

// Most tests call the scroller's methods directly and read the result straight away, so the
// scroller must have finished its layout and scrolling when a call returns. Only
// focusChangesAreFollowed() polls for the scroll value.
class TestKeyboardScroller : public QObject
{
    Q_OBJECT

private slots:
    void keyboardAreaIsTakenInClientCoordinates();
    void focusedControlEndsOnKeyboardTop_data();
    void focusedControlEndsOnKeyboardTop();
    void movingTheFocusRecomputesTheShift();
    void keyboardTopAtOrAboveTheFormNeverExtends_data();
    void keyboardTopAtOrAboveTheFormNeverExtends();
    void hidingTheKeyboardAlwaysReturnsToNormal();
    void keyboardWithoutFocusedControlLeavesFormNormal();
    void extendsContentBounds_data();
    void extendsContentBounds();
    void focusChangesAreFollowed();
    void smallWindowKeepsFocusedFieldInView();
    void computerEditorKeepsFocusedFieldAboveKeyboard();
};

void TestKeyboardScroller::keyboardAreaIsTakenInClientCoordinates()
{
    TestForm t;
    t.edits.at(0)->setFocus();
    t.scroller->FormVirtualKeyboardShown(true, t.keyboardFrom(250));
    // Built from two corners, as QRectF has no off-by-one at its right and bottom edges: the area
    // is 300 wide and 150 high.
    QCOMPARE(t.scroller->FKBBounds, QRectF(QPointF(0, 250), QPointF(FormWidth, FormHeight)));
}

void TestKeyboardScroller::focusedControlEndsOnKeyboardTop_data()
{
    QTest::addColumn<int>("control");     // 0..7 the edits, 8 the memo
    QTest::addColumn<int>("keyboardTop"); // -1: no keyboard was ever shown
    QTest::addColumn<bool>("shifted");
    QTest::addColumn<int>("scroll");

    QTest::newRow("no keyboard") << EditCount << -1 << false << 0;
    QTest::newRow("control above the keyboard") << 0 << 220 << false << 0;
    QTest::newRow("bottom edge on the keyboard top") << 7 << 240 << false << 0;
    // The shift is the control's bottom minus the keyboard's top: 240 - 239 = 1 here, 240 - 100 =
    // 140 for the covered edit and 400 - 250 = 150 for the memo.
    QTest::newRow("one pixel under the keyboard top") << 7 << 239 << true << 1;
    QTest::newRow("edit partly covered") << 7 << 220 << true << 20;
    QTest::newRow("edit wholly covered") << 7 << 100 << true << 140;
    QTest::newRow("memo covered") << EditCount << 250 << true << 150;
}

void TestKeyboardScroller::focusedControlEndsOnKeyboardTop()
{
    QFETCH(int, control);
    QFETCH(int, keyboardTop);
    QFETCH(bool, shifted);
    QFETCH(int, scroll);

    TestForm t;
    QWidget* focused = t.control(control);
    focused->setFocus();
    // A negative top stands for a keyboard that never appeared, so only the focus change is
    // reported.
    if (keyboardTop < 0)
        t.scroller->FormFocusChanged();
    else
        t.scroller->FormVirtualKeyboardShown(true, t.keyboardFrom(keyboardTop));

    QCOMPARE(t.scroller->FNeedOffset, shifted);
    QCOMPARE(t.scroller->alignment(),
             shifted ? KeyboardScroller::Alignment::Horizontal : KeyboardScroller::Alignment::Client);
    QCOMPARE(t.scrollY(), scroll);
    if (shifted) {
        QCOMPARE(TestForm::bottomEdge(&t.form, focused), keyboardTop);
        // The content grows by the height the keyboard covers. With the top at 250 it is 400 + 150
        // = 550 high, which lets the box scroll by 150, just enough to lift the form's last row
        // onto the keyboard.
        QCOMPARE(t.content->height(), 2 * FormHeight - keyboardTop);
        // The controls stay where they were: the extra height is empty space below them.
        QCOMPARE(t.memo->height(), FormHeight - EditCount * RowHeight);
    } else {
        QCOMPARE(t.content->height(), FormHeight);
    }
}

void TestKeyboardScroller::movingTheFocusRecomputesTheShift()
{
    TestForm t;
    t.edits.at(7)->setFocus();
    t.scroller->FormVirtualKeyboardShown(true, t.keyboardFrom(200));
    QCOMPARE(t.scrollY(), 40);

    // The box is already scrolled by 40 here. The shift must be worked out from the unscrolled
    // position, 400 - 200 = 200; measuring the memo where it now stands would give 160.
    t.memo->setFocus();
    t.scroller->FormFocusChanged();
    QCOMPARE(t.scrollY(), 200);
    QCOMPARE(TestForm::bottomEdge(&t.form, t.memo), 200);

    t.edits.at(6)->setFocus();
    t.scroller->FormFocusChanged();
    QCOMPARE(t.scrollY(), 10);
    QCOMPARE(TestForm::bottomEdge(&t.form, t.edits.at(6)), 200);

    // Edit 1 ends at 60, above the keyboard, so the shift is undone altogether although the
    // keyboard is still up.
    t.edits.at(1)->setFocus();
    t.scroller->FormFocusChanged();
    QVERIFY(!t.scroller->FNeedOffset);
    QCOMPARE(t.scroller->alignment(), KeyboardScroller::Alignment::Client);
    QCOMPARE(t.scrollY(), 0);
    QCOMPARE(t.content->height(), FormHeight);
}

void TestKeyboardScroller::keyboardTopAtOrAboveTheFormNeverExtends_data()
{
    QTest::addColumn<int>("keyboardTop");
    QTest::newRow("top at 0") << 0;
    QTest::newRow("top above the form") << -20;
}

void TestKeyboardScroller::keyboardTopAtOrAboveTheFormNeverExtends()
{
    QFETCH(int, keyboardTop);
    TestForm t;
    t.edits.at(3)->setFocus();
    t.scroller->FormVirtualKeyboardShown(true, t.keyboardFrom(keyboardTop));

    // The field is covered, so the offset is flagged, but the content is not extended: with the
    // top at 0 the formula would give 800. With no extra height there is nothing to scroll.
    QVERIFY(t.scroller->FNeedOffset);
    QCOMPARE(t.scroller->alignment(), KeyboardScroller::Alignment::Horizontal);
    QCOMPARE(t.content->height(), FormHeight);
    QCOMPARE(t.scrollY(), 0);
}

void TestKeyboardScroller::hidingTheKeyboardAlwaysReturnsToNormal()
{
    TestForm t;
    t.memo->setFocus();
    t.scroller->FormVirtualKeyboardShown(true, t.keyboardFrom(250));
    QVERIFY(t.scroller->FNeedOffset);

    // Hiding clears the stored keyboard area, the offset and the extra height together. The focus
    // stays on the memo, so the user can go on typing.
    t.scroller->FormVirtualKeyboardHidden(false, QRect());
    QCOMPARE(t.scroller->FKBBounds, QRectF());
    QVERIFY(!t.scroller->FNeedOffset);
    QCOMPARE(t.scroller->alignment(), KeyboardScroller::Alignment::Client);
    QCOMPARE(t.scrollY(), 0);
    QCOMPARE(t.content->height(), FormHeight);
    QCOMPARE(t.memo->height(), FormHeight - EditCount * RowHeight);
    QCOMPARE(t.form.focusWidget(), t.memo);
}

void TestKeyboardScroller::keyboardWithoutFocusedControlLeavesFormNormal()
{
    TestForm t;
    // The form is shifted first and loses its focus afterwards, so the second call has to undo a
    // scroll of 150 and not merely leave an unshifted form alone.
    t.memo->setFocus();
    t.scroller->FormVirtualKeyboardShown(true, t.keyboardFrom(250));
    t.memo->clearFocus();
    QCOMPARE(t.form.focusWidget(), nullptr);

    t.scroller->FormVirtualKeyboardShown(true, t.keyboardFrom(250));
    QVERIFY(!t.scroller->FNeedOffset);
    QCOMPARE(t.scroller->alignment(), KeyboardScroller::Alignment::Client);
    QCOMPARE(t.scrollY(), 0);
}

void TestKeyboardScroller::extendsContentBounds_data()
{
    QTest::addColumn<bool>("needOffset");
    QTest::addColumn<double>("keyboardTop");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("expected");

    // The form is 400 high: the extended bottom is 800 - keyboard top.
    QTest::newRow("not shifted") << false << 250.0 << 400.0 << 400.0;
    QTest::newRow("shifted") << true << 250.0 << 400.0 << 550.0;
    // The extension only ever raises the bottom: 800 - 250 = 550 is less than the 700 already
    // there, so 700 stays.
    QTest::newRow("content already taller") << true << 250.0 << 700.0 << 700.0;
    QTest::newRow("keyboard top at 0") << true << 0.0 << 400.0 << 400.0;
    QTest::newRow("keyboard top above the form") << true << -5.0 << 400.0 << 400.0;
}

void TestKeyboardScroller::extendsContentBounds()
{
    QFETCH(bool, needOffset);
    QFETCH(double, keyboardTop);
    QFETCH(double, bottom);
    QFETCH(double, expected);

    TestForm t;
    // The state is set by hand, with no keyboard event, so that the calculation is tested alone.
    // The rectangle is passed in and changed in place.
    t.scroller->FNeedOffset = needOffset;
    t.scroller->FKBBounds.setCoords(0, keyboardTop, FormWidth, FormHeight);
    QRectF bounds(0, 0, FormWidth, bottom);
    t.scroller->ExtendContentBounds(bounds);
    QCOMPARE(bounds, QRectF(0, 0, FormWidth, expected));
}

void TestKeyboardScroller::focusChangesAreFollowed()
{
    TestForm t;
    // The window has to be active for setFocus() to move the application's focus. This test never
    // calls FormFocusChanged(); the scroller must notice the changes itself.
    t.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&t.form));
    t.edits.at(0)->setFocus();
    t.scroller->FormVirtualKeyboardShown(true, t.keyboardFrom(220));
    QVERIFY(!t.scroller->FNeedOffset);

    t.edits.at(7)->setFocus();
    // Edit 7 ends at 240, so 240 - 220 = 20. The check is retried because the reaction may need
    // the event loop.
    QTRY_COMPARE(t.scrollY(), 20);
    t.edits.at(0)->setFocus();
    QTRY_COMPARE(t.scrollY(), 0);
    QVERIFY(!t.scroller->FNeedOffset);
}

void TestKeyboardScroller::smallWindowKeepsFocusedFieldInView()
{
    // Without a keyboard a focus change resets to the top; a window made smaller than its
    // fields still shows the focused one.
    TestForm t;
    // The content needs at least 280, so at 150 it is taller than the viewport, and edit 7, at 210
    // to 240, starts out of sight.
    t.form.resize(FormWidth, 150);
    QTest::qWait(20);
    t.edits.at(7)->setFocus();
    t.scroller->FormFocusChanged();
    QVERIFY(!t.scroller->FNeedOffset);
    // The field's whole rectangle must lie inside the viewport; a partly visible row would not
    // pass.
    const QRect visible(QPoint(0, 0), t.box->viewport()->size());
    const QRect edit(t.edits.at(7)->mapTo(t.box->viewport(), QPoint(0, 0)), t.edits.at(7)->size());
    QVERIFY(visible.contains(edit));

    t.edits.at(0)->setFocus();
    t.scroller->FormFocusChanged();
    QCOMPARE(t.scrollY(), 0);
}

void TestKeyboardScroller::computerEditorKeepsFocusedFieldAboveKeyboard()
{
    FormsFixture forms;
    computerEditor()->open(RecordKind::Computer, ActionAdd, -1);
    QVERIFY(QTest::qWaitForWindowExposed(computerEditor()));
    auto* scroller = computerEditor()->findChild<KeyboardScroller*>();
    QVERIFY(scroller);
    // The notes must be on the page in front to be visible and take the focus.
    computerEditor()->findChild<QTabWidget*>(QStringLiteral("TabControlPC"))->setCurrentIndex(0);
    auto* notes = computerEditor()->findChild<QPlainTextEdit*>(QStringLiteral("EdNotes"));
    notes->setFocus();

    const int height = computerEditor()->height();
    // Taken from the editor's actual height, since its size is not fixed by this test.
    const int keyboardTop = height / 2;
    const int bottom = TestForm::bottomEdge(computerEditor(), notes);
    // Guards the test itself: if the notes ended above the keyboard, no shift would be needed and
    // the checks below would prove nothing.
    QVERIFY(bottom > keyboardTop);
    scroller->FormVirtualKeyboardShown(true, QRect(computerEditor()->mapToGlobal(QPoint(0, keyboardTop)),
                                                   QSize(computerEditor()->width(), height - keyboardTop)));
    QVERIFY(scroller->FNeedOffset);
    QCOMPARE(TestForm::bottomEdge(computerEditor(), notes), keyboardTop);

    scroller->FormVirtualKeyboardHidden(false, QRect());
    // Compared with the position measured before the keyboard came up, so any shift left behind
    // would show.
    QCOMPARE(TestForm::bottomEdge(computerEditor(), notes), bottom);
    computerEditor()->close();
}

QTEST_MAIN(TestKeyboardScroller)
#include "tst_keyboardscroller.moc"
