/*
 * Drives the curve editor with mouse and key events in two forms: the plot alone on one curve, and
 * the full form with channel selector, reset button and level readout. Tests compare the bound
 * curve, the number of writes and the order of the editing callbacks. A drag changes only the
 * displayed curve until the release writes it once, between the began and ended calls, whereas a
 * click that adds an anchor writes at once without them.
 */
#include "ShownWindowFixture.h"
#include "design/property/CurveChannelSelector.h"
#include "design/property/CurveEditor.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vorn::VornFoundation::Property {

// Failures show the anchors, not the bytes.
void PrintTo(const EaseCurve& curve, std::ostream* out) {
  // gtest finds PrintTo through the namespace of the argument's type, so this function has to stay
  // outside the unnamed namespace below. The stream's default of six digits makes curves with a
  // tinier difference print alike.
  for (const QPointF& a : curve.anchors()) *out << '(' << a.x() << ", " << a.y() << ") ";
}

namespace {

// Logs the editing callbacks as text. The ended entry carries the write count at that moment,
// which proves that the write came before the call and not after it.
class CurveEditorTest : public ShownWindowFixture {
 protected:
  CurveEditor* makeEditor(QList<QPointF> anchors) {
    // The curve is replaced first because the options below take their binding from it.
    m_curve = CountingBinding<EaseCurve>(EaseCurve(std::move(anchors)));
    ViewEnvironment::set(&m_window, Environment::valueEditingBegan,
                         std::function<void()>([this] { m_calls.push_back("began"); }));
    ViewEnvironment::set(&m_window, Environment::valueEditingEnded, std::function<void()>([this] {
      m_calls.push_back("ended with " + std::to_string(*m_curve.writes) + " writes");
    }));
    // A side of 160 puts the centre of the plot, (0.5, 0.5), at pixel (80, 80).
    return place(new CurveEditor({m_curve.binding(), Qt::red, {}, std::nullopt, 160, std::nullopt}));
  }
  // The editor point of an anchor, rounded to a pixel.
  static QPoint at(const CurveEditor* editor, QPointF anchor) { return editor->pointFor(anchor).toPoint(); }

  CountingBinding<EaseCurve> m_curve{EaseCurve()};
  std::vector<std::string> m_calls;
};

TEST_F(CurveEditorTest, AClickOnEmptySpaceAddsAnAnchorThere) {
  CurveEditor* editor = makeEditor({{0, 0}, {1, 1}});
  EXPECT_EQ(editor->accessibilityValue(), QStringLiteral("2 anchors"));
  click(editor, QPoint(80, 80));
  EXPECT_EQ(*m_curve.value, EaseCurve({{0, 0}, {0.5, 0.5}, {1, 1}}));
  EXPECT_EQ(*m_curve.writes, 1);
  EXPECT_TRUE(m_calls.empty());
  EXPECT_EQ(m_haptics, QList<HapticFeedback::Pattern>{HapticFeedback::Pattern::alignment});
  EXPECT_EQ(editor->selectedIndex(), 1);
  // Levels run from 0 to 255: 0.5 * 255 = 127.5, which rounds up to 128.
  EXPECT_EQ(editor->inputLevel(), 128);
  EXPECT_EQ(editor->outputLevel(), 128);
  EXPECT_EQ(editor->accessibilityValue(), QStringLiteral("3 anchors"));
}

TEST_F(CurveEditorTest, AClickInTheMarginPinsToTheEdgesAndADragAddsNothing) {
  CurveEditor* editor = makeEditor({{0.5, 0.9}, {1, 1}});
  // This point near the lower left corner lies in the margin around the plot, so both values are
  // held at 0. Output grows upwards, hence 0 at the bottom, and the new anchor sorts ahead of the
  // one at 0.5.
  click(editor, QPoint(4, 156));
  EXPECT_EQ(m_curve.value->anchors().first(), QPointF(0, 0));
  const int writes = *m_curve.writes;
  press(editor, QPoint(60, 120));
  // Three pixels each way are enough to turn the press into a drag, and a drag that started on
  // empty space adds no anchor on release.
  move(editor, QPoint(63, 123));
  release(editor, QPoint(63, 123));
  EXPECT_EQ(*m_curve.writes, writes);
}

TEST_F(CurveEditorTest, ADraggedAnchorPinsReSortsAndKeepsItsDragPosition) {
  CurveEditor* editor = makeEditor({{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {1, 1}});
  // The press alone opens the edit, before the pointer has moved.
  press(editor, at(editor, {0.25, 0.25}));
  EXPECT_EQ(m_calls, std::vector<std::string>{"began"});
  // Past the neighbour at 0.5: the moved anchor now stands at position 2.
  move(editor, at(editor, {0.75, 0.25}));
  EXPECT_EQ(*m_curve.writes, 0);
  EXPECT_EQ(editor->activeIndex(), 2);
  EXPECT_EQ(editor->selectedIndex(), 2);
  // The move shows in the displayed curve while the bound value waits for the release.
  EXPECT_EQ(editor->displayedCurve().anchors()[2].x(), 0.75);
  // The same drag now moves whatever stands at its starting position 1 (the anchor at 0.5), here beyond the edges.
  release(editor, QPoint(200, 170));
  // However many moves it had, the drag is one write, and the log shows it made before the ended
  // call.
  EXPECT_EQ(*m_curve.writes, 1);
  EXPECT_EQ(m_calls, (std::vector<std::string>{"began", "ended with 1 writes"}));
  ASSERT_EQ(m_curve.value->anchors().size(), 4);
  // The last move took the anchor at 0.5 to (1, 0), pinned at the edges; the release moved what then stood at
  // position 1 (the first dragged anchor) to the same place.
  EXPECT_EQ(*m_curve.value, EaseCurve({{0, 0}, {1, 0}, {1, 0}, {1, 1}}));
  EXPECT_EQ(editor->activeIndex(), std::nullopt);
}

// Without a pointer: Tab reaches the curve (a click does not focus it), Page Down selects an anchor, the arrows move
// it a level at a time as one edit each, Insert adds one halfway to the next, Delete removes it; the window's own
// shortcuts for those keys wait while the curve has the focus.
TEST_F(CurveEditorTest, TheKeyboardSelectsMovesAddsAndRemovesAnchors) {
  CurveEditor* editor = makeEditor({{0, 0}, {1, 1}});
  EXPECT_EQ(editor->focusPolicy(), Qt::TabFocus);
  editor->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(editor->hasFocus());
  // Qt sends this event before it tries a shortcut. Accepting it makes the key arrive as an
  // ordinary key press instead.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Left, Qt::NoModifier);
  QCoreApplication::sendEvent(editor, &override);
  EXPECT_TRUE(override.isAccepted());

  QTest::keyClick(editor, Qt::Key_PageDown);
  EXPECT_EQ(editor->selectedIndex(), 0) << "the first key selects the first anchor";
  QTest::keyClick(editor, Qt::Key_PageDown);
  EXPECT_EQ(editor->selectedIndex(), 1);
  EXPECT_EQ(*m_curve.writes, 0);

  // The selected anchor starts at (1, 1), level 255 on both axes. Down takes the output to 254;
  // Shift makes the step ten levels, so the input goes from 255 to 245.
  QTest::keyClick(editor, Qt::Key_Down);
  QTest::keyClick(editor, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(editor->outputLevel(), 254);
  EXPECT_EQ(editor->inputLevel(), 245);
  EXPECT_EQ(*m_curve.writes, 2);
  // Each key press is a complete edit with its own pair of calls, so two keys never share one.
  EXPECT_EQ(m_calls, (std::vector<std::string>{"began", "ended with 1 writes", "began", "ended with 2 writes"}));
  QTest::keyClick(editor, Qt::Key_Up);
  EXPECT_EQ(editor->outputLevel(), 255) << "held at the top";
  // The output already stands at 255, so the count stays at the three writes made by Down, Left
  // and the first Up.
  QTest::keyClick(editor, Qt::Key_Up);
  EXPECT_EQ(*m_curve.writes, 3) << "a key that cannot move the anchor writes nothing";

  // Insert works from the selected anchor towards the next one, so the selection goes back to
  // index 0 first.
  QTest::keyClick(editor, Qt::Key_PageUp);
  QTest::keyClick(editor, Qt::Key_Insert);
  ASSERT_EQ(m_curve.value->anchors().size(), 3);
  EXPECT_EQ(editor->selectedIndex(), 1);
  // Halfway between (0, 0) and (245/255, 1): x is about 0.480 and y is 0.5. The new anchor becomes
  // the selected one.
  EXPECT_NEAR(m_curve.value->anchors()[1].x(), 245.0 / 255 / 2, 1e-9);
  EXPECT_NEAR(m_curve.value->anchors()[1].y(), 0.5, 1e-9);
  QTest::keyClick(editor, Qt::Key_Delete);
  EXPECT_EQ(m_curve.value->anchors().size(), 2);
  // An anchor is selected again first, so that it is the limit of two, and not an empty selection,
  // that stops Backspace.
  QTest::keyClick(editor, Qt::Key_PageDown);
  QTest::keyClick(editor, Qt::Key_Backspace);
  EXPECT_EQ(m_curve.value->anchors().size(), 2) << "two anchors stay";
}

TEST_F(CurveEditorTest, DoubleClickRemovesOnlyAboveTwoAnchors) {
  CurveEditor* editor = makeEditor({{0, 0}, {0.5, 0.7}, {1, 1}});
  // The event goes to the window, so the editor's point is mapped into window coordinates.
  QTest::mouseDClick(m_window.windowHandle(), Qt::LeftButton, {}, inWindow(editor, at(editor, {0.5, 0.7})));
  EXPECT_EQ(*m_curve.value, EaseCurve::straightLine());
  EXPECT_EQ(editor->selectedIndex(), std::nullopt);
  // The presses that make up the double click must add no haptic of their own; the single one
  // belongs to the removal.
  EXPECT_EQ(m_haptics.count(HapticFeedback::Pattern::alignment), 1);
  const int writes = *m_curve.writes;
  // With two anchors left the same gesture is refused and nothing is written.
  QTest::mouseDClick(m_window.windowHandle(), Qt::LeftButton, {}, inWindow(editor, at(editor, {1, 1})));
  EXPECT_EQ(m_curve.value->anchors().size(), 2);
  EXPECT_EQ(*m_curve.writes, writes);
}

TEST_F(CurveEditorTest, DisablingMidDragEndsTheEditOnceAndWritesNothing) {
  CurveEditor* editor = makeEditor({{0, 0}, {0.5, 0.5}, {1, 1}});
  press(editor, at(editor, {0.5, 0.5}));
  move(editor, at(editor, {0.5, 0.9}));
  // Disabling cancels the drag: the edit is closed with no write and the display returns to the
  // bound curve.
  editor->setEnabled(false);
  EXPECT_EQ(m_calls, (std::vector<std::string>{"began", "ended with 0 writes"}));
  EXPECT_EQ(editor->displayedCurve(), *m_curve.value);
  // The button comes up after the edit was closed, so this release must not call ended a second
  // time.
  release(editor, at(editor, {0.5, 0.9}));
  EXPECT_EQ(*m_curve.writes, 0);
  EXPECT_EQ(m_calls.size(), 2u);
}

TEST_F(CurveEditorTest, ResetReturnsToTheStraightLineBetweenTheEditingCalls) {
  CurveEditor* editor = makeEditor({{0, 0.2}, {1, 1}});
  editor->resetChannel();
  EXPECT_EQ(*m_curve.value, EaseCurve::straightLine());
  EXPECT_EQ(m_calls, (std::vector<std::string>{"began", "ended with 1 writes"}));
  // The curve is already straight, so a second reset does nothing: no write and no haptic.
  editor->resetChannel();
  EXPECT_EQ(*m_curve.writes, 1);
  EXPECT_EQ(m_haptics.size(), 1);
}

// The full editor as the colour-curves modifier places it: the owner keeps the channels and the chosen channel, and
// builds the editor again when the channel changes.
class FullCurveEditorTest : public ShownWindowFixture {
 protected:
  CurveEditor* makeEditor(int width = 260) {
    ViewEnvironment::set(&m_window, Environment::valueEditingBegan,
                         std::function<void()>([this] { m_calls.push_back("began"); }));
    ViewEnvironment::set(&m_window, Environment::valueEditingEnded,
                         std::function<void()>([this] { m_calls.push_back("ended"); }));
    // Stored before any click can happen, because the channel binding's setter reaches the editor
    // through this member.
    m_editor = new CurveEditor(options());
    m_editor->setFixedWidth(width);
    return place(m_editor);
  }
  // Builds the options from the current channel and is called again by the setter inside it, so
  // every rebuild gets a binding that can rebuild in turn.
  CurveEditorOptions options() {
    Binding<CurveChannel> channel([this] { return m_channel; },
                                  [this](const CurveChannel& next) {
                                    // The channel has to change before options() runs, since the
                                    // new options pick the active curve by reading it.
                                    m_channel = next;
                                    ++m_channelWrites;
                                    m_editor->setOptions(options());
                                  });
    return CurveEditor::channelOptions(m_channels.binding(), channel, 140, std::nullopt);
  }
  QPoint at(QPointF anchor) const { return m_editor->pointFor(anchor).toPoint(); }
  // The colour at the bright end of the input bar under the plot, as the window paints it.
  static QColor barEndColor(CurveEditor* editor) {
    QImage picture(editor->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    editor->render(&picture);
    const double s = editor->plotSide();
    // Three pixels in from the plot's right end and four below its bottom edge, measured from the
    // plot origin plus the inset.
    const QPointF end = editor->plotOrigin() + QPointF(CurveEditor::kInset + s - 3, CurveEditor::kInset + s + 4);
    return picture.pixelColor(end.toPoint());
  }

  // Order is all, red, green, blue. Only green starts off the straight line, so a test can tell
  // from the curve alone that the editor has switched to it.
  CountingBinding<CurveChannels> m_channels{CurveChannels{EaseCurve::straightLine(), EaseCurve::straightLine(),
                                                          EaseCurve({{0, 0.1}, {1, 1}}), EaseCurve::straightLine()}};
  CurveChannel m_channel = CurveChannel::red;
  int m_channelWrites = 0;
  CurveEditor* m_editor = nullptr;
  std::vector<std::string> m_calls;
};

TEST_F(FullCurveEditorTest, TheHeaderPlotAndReadoutStackAtTheEditorsWidth) {
  CurveEditor* editor = makeEditor(260);
  ASSERT_NE(editor->channelSelector(), nullptr);
  ASSERT_NE(editor->resetButton(), nullptr);
  ASSERT_NE(editor->readout(), nullptr);
  EXPECT_GE(editor->minimumSizeHint().width(), 182);
  EXPECT_GE(editor->channelSelector()->width(), 182);
  EXPECT_EQ(editor->channelSelector()->height(), 34);
  // QRect::right() is left + width - 1, so the last column inside a width of 260 is 259.
  EXPECT_LE(editor->resetButton()->geometry().right(), 259);
  EXPECT_GE(editor->resetButton()->geometry().left(), editor->channelSelector()->geometry().right() + 8);
  EXPECT_EQ(editor->editorSide(), 260);
  // The header is 34 high and the gap 8, which puts the plot at y = 42.
  EXPECT_EQ(editor->plotOrigin(), QPointF(0, 42));
  // Header, gap, square plot, gap and readout: 325 in all.
  EXPECT_EQ(editor->height(), 34 + 8 + 260 + 8 + 15);
  EXPECT_EQ(editor->readout()->geometry(), QRect(0, 42 + 260 + 8, 260, 15));

  EXPECT_EQ(editor->resetButton()->objectName(), QStringLiteral("vorn-foundation-curve-reset"));
  EXPECT_EQ(editor->resetButton()->accessibleName(), QStringLiteral("Reset channel"));
  EXPECT_EQ(editor->resetButton()->toolTip(), QStringLiteral("Reset this channel to a straight line"));
  EXPECT_EQ(editor->resetButton()->focusPolicy(), Qt::TabFocus);
  EXPECT_EQ(editor->readout()->objectName(), QStringLiteral("vorn-foundation-curve-readout"));
  EXPECT_EQ(editor->objectName(), QStringLiteral("vorn-foundation-curve-editor"));
  // The straight red channel: nothing to reset and nothing selected.
  EXPECT_FALSE(editor->resetButton()->isEnabled());
  EXPECT_EQ(editor->readout()->accessibilityValue(), QString());
  EXPECT_EQ(editor->options().activeTint, channelTint(CurveChannel::red));
  // The active channel is drawn as the edited curve, so the other three are left for the
  // background.
  EXPECT_EQ(editor->options().backgroundCurves.size(), 3);
}

TEST_F(FullCurveEditorTest, AClickAddsAnAnchorWhoseLevelsTheReadoutShowsAndResetClearsThem) {
  CurveEditor* editor = makeEditor();
  // Between the header and the plot: neither row's.
  click(editor, QPoint(120, 38));
  // The header ends at y = 34 and the plot starts at 42, so 38 falls in the gap.
  EXPECT_EQ(*m_channels.writes, 0);

  click(editor, at({0.5, 0.5}));
  EXPECT_EQ(m_channels.value->red, EaseCurve({{0, 0}, {0.5, 0.5}, {1, 1}}));
  // An edit writes the whole set of channels back, so the curves that were not edited must come
  // through unchanged.
  EXPECT_EQ(m_channels.value->green, EaseCurve({{0, 0.1}, {1, 1}}));
  EXPECT_EQ(*m_channels.writes, 1);
  EXPECT_TRUE(m_calls.empty());
  EXPECT_EQ(editor->readout()->input(), 128);
  EXPECT_EQ(editor->readout()->output(), 128);
  EXPECT_EQ(editor->readout()->accessibilityValue(), QStringLiteral("Input 128, Output 128"));
  EXPECT_TRUE(editor->resetButton()->isEnabled());
  // In the full form the selected handle stays highlighted after the click.
  EXPECT_EQ(editor->highlightAmount(1), 1.0);
  EXPECT_EQ(editor->highlightAmount(0), 0.0);

  click(editor->resetButton(), editor->resetButton()->rect().center());
  EXPECT_EQ(m_channels.value->red, EaseCurve::straightLine());
  EXPECT_EQ(*m_channels.writes, 2);
  EXPECT_EQ(m_calls, (std::vector<std::string>{"began", "ended"}));
  EXPECT_EQ(editor->selectedIndex(), std::nullopt);
  EXPECT_EQ(editor->readout()->accessibilityValue(), QString());
  EXPECT_FALSE(editor->resetButton()->isEnabled());
  // This constructor takes a count and a value: two alignment haptics, one for the added anchor
  // and one for the reset.
  EXPECT_EQ(m_haptics, QList<HapticFeedback::Pattern>(2, HapticFeedback::Pattern::alignment));
}

TEST_F(FullCurveEditorTest, AChannelSwitchClearsTheSelectionAndEditsTheNewChannel) {
  CurveEditor* editor = makeEditor();
  const QColor redBarEnd = barEndColor(editor);
  EXPECT_GT(redBarEnd.red(), redBarEnd.green());
  click(editor, at({0.5, 0.5}));
  // Makes sure that there is a selection for the switch to clear; without it the check further
  // down would prove nothing.
  ASSERT_EQ(editor->selectedIndex(), 1);
  // Segments follow the channel order all, red, green, blue, so index 2 is green.
  QAbstractButton* green = editor->channelSelector()->segmentButtons()[2];
  click(green, green->rect().center());
  EXPECT_EQ(m_channel, CurveChannel::green);
  EXPECT_EQ(m_channelWrites, 1);
  EXPECT_EQ(editor->selectedIndex(), std::nullopt);
  EXPECT_EQ(editor->readout()->accessibilityValue(), QString());
  EXPECT_EQ(editor->displayedCurve(), EaseCurve({{0, 0.1}, {1, 1}}));
  EXPECT_EQ(editor->options().activeTint, channelTint(CurveChannel::green));
  QList<CurveChannel> behind;
  for (const CurveEditorBackgroundCurve& back : editor->options().backgroundCurves) behind.append(back.id);
  // The background keeps the channel order with the active one left out.
  EXPECT_EQ(behind, (QList<CurveChannel>{CurveChannel::all, CurveChannel::red, CurveChannel::blue}));
  EXPECT_TRUE(editor->resetButton()->isEnabled());

  // The axis bars take the new channel's tint (the plot's pictures are not reused across tints).
  const QColor barEnd = barEndColor(editor);
  EXPECT_GT(barEnd.green(), barEnd.red());
  // Rebuilding the options keeps the width the editor was given.
  EXPECT_EQ(editor->width(), 260);

  // The next click edits green and leaves red as it was.
  click(editor, at({0.5, 0.8}));
  EXPECT_EQ(m_channels.value->green.anchors().size(), 3);
  // Both started with two anchors. Red has three from the click before the switch, and this last
  // click brought green to three.
  EXPECT_EQ(m_channels.value->red.anchors().size(), 3);
}

TEST_F(FullCurveEditorTest, TheHighlightEasesOnlyWhileEffectsAreOn) {
  struct Case {
    MemoryPressureLevel pressure;
    int milliseconds;
  };
  const Case cases[] = {{MemoryPressureLevel::critical, 0}, {MemoryPressureLevel::nominal, 150}};
  for (const Case& c : cases) {
    // Set before the editor is built, on a profile shared by the whole process: critical pressure
    // turns the easing off and nominal gives it 150 ms.
    HardwareProfile::shared().handleMemoryPressureEvent(c.pressure);
    CurveEditor* editor = makeEditor();
    EXPECT_EQ(editor->highlightAnimationMilliseconds(), c.milliseconds);
    // The channels outlive each editor, so in the second pass this click lands on the anchor added
    // by the first. It stands at index 1 both times.
    click(editor, at({0.5, 0.5}));
    EXPECT_EQ(editor->isHighlightAnimating(), c.milliseconds > 0);
    // Read straight after the click: an eased highlight is still at its start, 0, while one
    // without easing is already at 1.
    EXPECT_EQ(editor->highlightAmount(1), c.milliseconds > 0 ? 0.0 : 1.0);
    EXPECT_EQ(editor->readout()->shownOpacity(), c.milliseconds > 0 ? 0.0 : 1.0);
    // Removed by hand so that the next pass does not place its editor beside this one in the same
    // window.
    delete editor;
  }
}

}  // namespace
}  // namespace vorn::VornFoundation::Property
