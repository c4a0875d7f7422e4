/*
 * Feeds key presses straight into a hotkey registry to see which of several mode layers answers
 * Escape or Return, then checks where the input selection chip sits and how it slides. The
 * registry is shared through the window's environment, and the layers' actions append to one list,
 * so the winner of a key is read from what was run. The focused text field keeps these cases in a
 * typing context.
 */
#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/ReduceMotion.h"
#include "design/keyboard/Hotkey.h"
#include "editor/view/canvas/CanvasModeOverlays.h"
#include "support/Waits.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using namespace VornFoundation;

// A window with a text field holding the focus, and the mode layers a case shows.
class CanvasModeShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before any layer is built: the layers are children of this window and their shortcuts
    // end up in the registry named here.
    ViewEnvironment::set(&window, Environment::hotkeyRegistry, QPointer<HotkeyRegistry>(&registry));
    window.resize(800, 600);
    field = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    // A failed assertion in SetUp keeps the test body from running, so a shortcut that fires in a
    // case is known to fire while a field is being typed in.
    ASSERT_TRUE(HotkeyRegistry::isTypingContext());
  }

  void showInputSelection() {
    auto* row = new InputSelectionChipRow(
        nullptr, [this] { ran.append(QStringLiteral("cancel selection")); },
        [this] { ran.append(QStringLiteral("confirm selection")); }, &window);
    row->show();
  }
  void showGeneration() {
    (new CanvasModeLayer(nullptr,
                         CanvasModeShortcuts::cancelGeneration([this] { ran.append(QStringLiteral("cancel draft")); }),
                         &window))
        ->show();
  }
  void showRecording() {
    (new CanvasModeLayer(
         nullptr, CanvasModeShortcuts::cancelRecording([this] { ran.append(QStringLiteral("cancel recording")); }),
         &window))
        ->show();
  }
  // Goes past Qt's event delivery. The result tells whether a registered shortcut took the key, so
  // false means that none claimed it.
  bool press(int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    return registry.handle(event);
  }

  // Members are destroyed in reverse order, so the window and the layers in it go while the
  // registry still stands.
  HotkeyRegistry registry;
  QWidget window;
  QLineEdit* field = nullptr;
  QStringList ran;
};

// Both layers claim Escape; priority 100 beats 80, so the draft's action is missing from the list.
// The row stays up after Escape, which is why Return still reaches it.
TEST_F(CanvasModeShortcutsTest, InputSelectionWinsOverADraftEvenWhileTyping) {
  showGeneration();
  showInputSelection();
  EXPECT_TRUE(press(Qt::Key_Escape));
  EXPECT_TRUE(press(Qt::Key_Return));
  EXPECT_EQ(ran, QStringList({QStringLiteral("cancel selection"), QStringLiteral("confirm selection")}));
}

// A narrow win, 82 over 80: one press runs the winner's action and not the other.
TEST_F(CanvasModeShortcutsTest, RecordingWinsOverADraft) {
  showGeneration();
  showRecording();
  EXPECT_TRUE(press(Qt::Key_Escape));
  EXPECT_EQ(ran, QStringList({QStringLiteral("cancel recording")}));
}

TEST_F(CanvasModeShortcutsTest, ADraftAloneIsCancelledWhileTyping) {
  showGeneration();
  EXPECT_TRUE(press(Qt::Key_Escape));
  EXPECT_FALSE(press(Qt::Key_Return)) << "Return belongs to the input selection only";
  EXPECT_EQ(ran, QStringList({QStringLiteral("cancel draft")}));
}

TEST_F(CanvasModeShortcutsTest, ShortcutsCarryTheirLabelsAndBypassTyping) {
  struct Case {
    HotkeyOptions options;
    KeyEquivalent key;
    std::int64_t priority;
    const char* label;
    const char* context;
  };
  // The actions are left empty because the options are only read here. Where layers share Escape,
  // the order is 100, then 82, then 80.
  const Case cases[] = {
      {CanvasModeShortcuts::cancelInputSelection({}), Keys::escape, 100, "Cancel input selection", "Input Selection"},
      {CanvasModeShortcuts::confirmInputSelection({}), Keys::returnKey, 100, "Confirm input selection",
       "Input Selection"},
      {CanvasModeShortcuts::cancelGeneration({}), Keys::escape, 80, "Cancel generation", "Generation"},
      {CanvasModeShortcuts::cancelRecording({}), Keys::escape, 82, "Cancel recording", "Recording"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.options.key, c.key) << c.label;
    EXPECT_EQ(c.options.priority, c.priority) << c.label;
    EXPECT_TRUE(c.options.bypassTypingContext) << c.label;
    EXPECT_FALSE(c.options.isActive) << c.label;
    EXPECT_EQ(c.options.modifiers, EventModifiers()) << c.label;
    EXPECT_EQ(c.options.label, QString::fromUtf8(c.label));
    EXPECT_EQ(c.options.context, QString::fromUtf8(c.context));
  }
}

TEST_F(CanvasModeShortcutsTest, TheChipIsCentredLeftOfAnOpenPanel) {
  auto* chip = new QWidget;
  chip->setFixedSize(200, 40);
  InputSelectionChipRow row(chip, {}, {}, &window);
  // The panel's 458 come off the right: 1200 - 458 = 742 wide. The row stands 20 above the bottom,
  // so its top is 800 - 20 - 40 = 740, and the chip starts at (742 - 200) / 2 = 271 in the row's
  // own coordinates.
  row.place(1200, 800, 458, 0);
  EXPECT_EQ(row.geometry(), QRect(0, 740, 742, 40));
  EXPECT_EQ(chip->geometry(), QRect(271, 0, 200, 40)) << "centred in the width left of the panel";
  // The last argument lifts the row further: 800 - 30 - 20 - 40 = 710.
  row.place(1200, 800, 0, 30);
  EXPECT_EQ(row.geometry(), QRect(0, 710, 1200, 40));
}

TEST_F(CanvasModeShortcutsTest, TheChipSlidesInAndOutFromTheBottomEdgeUnlessMotionIsReduced) {
  const struct {
    bool reduced;
    bool animates;
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    // The provider is global: each case replaces the one before, and the end of the test clears
    // it.
    setReduceMotionProvider([reduced = c.reduced] { return reduced; });
    auto* chip = new QWidget;
    chip->setFixedSize(200, 40);
    // The row is deleted once it has left; the guarded pointer turns null then, which is how the
    // last wait sees it.
    QPointer<InputSelectionChipRow> row =
        new InputSelectionChipRow(chip, [this] { ran.append(QStringLiteral("cancel")); }, {}, &window);
    row->appear();
    row->place(800, 600, 0, 0);
    EXPECT_EQ(row->isAnimating(), c.animates) << c.reduced;
    if (c.animates) {
      const PresenceEffect* drawn = presenceEffect(row);
      ASSERT_NE(drawn, nullptr);
      // The row's top rests at 540 in an area 600 high, so a shift of 60 starts it exactly at the
      // bottom edge.
      EXPECT_EQ(drawn->transform(QRectF(row->rect())).map(QPointF(0, 0)), QPointF(0, 60))
          << "drawn from the area's bottom edge, just out of sight";
      EXPECT_LT(row->presence(), 1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->presence() == 1.0; }, test::kHangMilliseconds)) << c.reduced;
    EXPECT_EQ(row->geometry(), QRect(0, 540, 800, 40)) << c.reduced;
    EXPECT_EQ(row->graphicsEffect(), nullptr) << "no fade left once in place";

    // Leaving, its Escape stops at once; the row goes when it is out of sight.
    row->dismiss();
    // The row object still exists here, so a false result shows that dismissing withdrew the
    // shortcut, without waiting for the deletion.
    EXPECT_FALSE(press(Qt::Key_Escape)) << c.reduced;
    // Without motion it is drawn at nothing at once, until the event loop deletes it.
    EXPECT_EQ(VornFoundation::presenceProgress(row) == 0.0, !c.animates) << c.reduced;
    EXPECT_TRUE(QTest::qWaitFor([&] { return row.isNull(); }, test::kHangMilliseconds)) << c.reduced;
  }
  setReduceMotionProvider({});
  // Escape was pressed only after each dismissal, so the cancel action has not run in either case.
  EXPECT_TRUE(ran.isEmpty());
}

}  // namespace
}  // namespace vorn::test
