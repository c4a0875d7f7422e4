/*
 * Checks popup rows, field chrome, the search field and the modal family, partly through pure look
 * functions compared with tables and partly through clicks, keys and scrolls sent to a shown
 * window. Input widgets are bound to counting values, so a test sees both the final value and how
 * many writes led to it. The modal tests lay a counting widget under the backdrop, where a zero
 * count shows that the input was stopped. Tests that cover both effect settings run the pass
 * without effects first, because the other pass changes the shared HardwareProfile and does not
 * change it back. Animations are moved to their end by hand instead of being waited for.
 */
#include "OverlayTestSupport.h"
#include "ShownWindowFixture.h"
#include "design/inputs/FieldChrome.h"
#include "design/inputs/SearchField.h"
#include "design/surfaces/Modals.h"
#include "design/surfaces/PopupRow.h"
#include "design/tokens/Palette.h"

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QLineEdit>
#include <QPointer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace vorn::VornFoundation {
namespace {

TEST(PopupRowLook, ContentColourFollowsDisabledDestructiveAndHover) {
  struct Case {
    bool disabled, destructive, hovered;
    QColor expected;
  } cases[] = {
      {true, true, true, Palette::textTertiary()},    {true, false, false, Palette::textTertiary()},
      {false, true, true, Palette::danger()},         {false, false, true, Palette::textPrimary()},
      {false, true, false, Palette::textSecondary()}, {false, false, false, Palette::textSecondary()},
  };
  // Disabled outranks everything, so a disabled, destructive, hovered row is tertiary. Destructive
  // alone changes nothing: the danger colour needs the hover too, and {false, true, false} gives
  // the same secondary colour as a plain row.
  for (const Case& c : cases)
    EXPECT_EQ(Surface::PopupRow::contentColor(c.disabled, c.destructive, c.hovered), c.expected)
        << c.disabled << c.destructive << c.hovered;
  // The first flag on its own gives the 0.07 highlight, and setting the second as well takes it to
  // exactly 0.
  EXPECT_EQ(Surface::PopupRow::highlightOpacity(true, false), 0.07);
  EXPECT_EQ(Surface::PopupRow::highlightOpacity(true, true), 0.0);
}

TEST(FieldChromeLook, BorderFollowsStateAndTheBoxIsCentredInTheHitArea) {
  struct Case {
    FieldState state;
    QColor expected;
  } cases[] = {
      {FieldState::idle, Palette::srgb(0.275, 0.255, 0.239, 0.55)},
      {FieldState::hovered, Palette::srgb(0.275, 0.255, 0.239, 0.85)},
      {FieldState::focused, Palette::srgb(0.639, 0.227, 0.322, 0.9)},
      {FieldState::error, Palette::srgb(0.843, 0.345, 0.31, 0.85)},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldChrome::borderColor(c.state), c.expected) << static_cast<int>(c.state);
  // A box drawn 36 high answers over 44: 4 points above and below.
  EXPECT_EQ(FieldChrome::fieldBoxRect(QRectF(0, 0, 200, 44), 36), QRectF(0, 4, 200, 36));
  // A mix of 1.0 must land on the second colour. Comparing rgba() works at 8 bits a channel, so a
  // rounding difference in the finer components QColor stores does not fail the test.
  EXPECT_EQ(FieldChrome::mixColors(cases[0].expected, cases[2].expected, 1.0).rgba(), cases[2].expected.rgba());
}

using PopupRowTest = ShownWindowFixture;

TEST_F(PopupRowTest, ClicksRunTheActionOnlyWhenEnabled) {
  int runs = 0;
  auto* row = place(new Surface::PopupRow({QStringLiteral("Rename Project"), QStringLiteral("folder"), QImage(),
                                           QStringLiteral("⌘R"), true, false, false, [&] { ++runs; }}));
  // The name is built from the title: lower case, with the space turned into a hyphen.
  EXPECT_EQ(row->objectName(), QStringLiteral("vorn-foundation-popup-row-rename-project"));
  EXPECT_EQ(row->height(), 30);
  EXPECT_EQ(row->focusPolicy(), Qt::TabFocus);
  click(row, row->rect().center());
  EXPECT_EQ(runs, 1);
  // The same row gets new options instead of a new row being built, so this also shows that a live
  // row takes up the disabled state and stops running its action.
  row->setOptions(
      {QStringLiteral("Rename Project"), std::nullopt, QImage(), std::nullopt, false, false, true, [&] { ++runs; }});
  click(row, row->rect().center());
  EXPECT_EQ(runs, 1);
  // The pointer really is over the row here, yet a disabled row must not report a hover.
  move(row, row->rect().center());
  EXPECT_FALSE(row->isHovered());
}

using SearchFieldTest = ShownWindowFixture;

TEST_F(SearchFieldTest, APressAnywhereInTheHitAreaFocusesAndClearKeepsFocus) {
  CountingBinding<QString> text{QString()};
  auto* field = place(new SearchField({QStringLiteral("Search Projects"), text.binding(), std::nullopt}));
  EXPECT_EQ(field->objectName(), QStringLiteral("vorn-foundation-search-search-projects"));
  EXPECT_EQ(field->height(), 44);
  EXPECT_EQ(field->boxRect().height(), 36);
  click(field, QPoint(4, 2));  // above the drawn box, inside the hit area
  EXPECT_TRUE(field->lineEdit()->hasFocus());
  EXPECT_TRUE(field->clearButton()->isHidden());
  QTest::keyClicks(field->lineEdit(), QStringLiteral("ab"));
  EXPECT_EQ(*text.value, QStringLiteral("ab"));
  // One write per key: "a", then "ab". A field that wrote only on commit would show 0 here, and
  // one that echoed its own refresh would show more.
  EXPECT_EQ(*text.writes, 2);
  ASSERT_FALSE(field->clearButton()->isHidden());
  // A click on a button could take the focus from the line edit, so the focus is checked again
  // after the text has been emptied.
  click(field->clearButton(), field->clearButton()->rect().center());
  EXPECT_TRUE(text.value->isEmpty());
  EXPECT_TRUE(field->lineEdit()->hasFocus());
  EXPECT_TRUE(field->clearButton()->isHidden());
}

TEST_F(SearchFieldTest, ClearButtonAndDisabledLookEaseOverTheStateLengthOrSettleAtOnceWithEffectsOff) {
  // The order matters: nominal pressure, set in the second pass, brings the effects to full
  // intensity for the shared profile, so a pass without effects could not follow it.
  for (bool effects : {false, true}) {
    SCOPED_TRACE(effects ? "effects on" : "effects off");
    if (effects) {
      HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
      ASSERT_EQ(HardwareProfile::shared().effectsIntensity(), 1.0);
    }
    CountingBinding<QString> text{QString()};
    auto* field = place(new SearchField({QStringLiteral("Search Items"), text.binding(), std::nullopt}));
    QVariantAnimation* clearFade = field->clearButtonAnimation();
    QVariantAnimation* dimming = field->enabledAnimation();
    // Each change is checked on its animation, then run to its end.
    auto expectEasing = [&](QVariantAnimation* animation, double from, double to) {
      // Without effects the change must have settled inside the call that caused it, so the value
      // checks that follow each expectEasing call read the final state in both passes.
      if (!effects) {
        EXPECT_NE(animation->state(), QAbstractAnimation::Running);
        return;
      }
      // An ASSERT inside a lambda returns from the lambda only. The test body goes on after a
      // failure here, and later checks may then fail as a consequence.
      ASSERT_EQ(animation->state(), QAbstractAnimation::Running);
      EXPECT_EQ(animation->duration(), 150);
      EXPECT_DOUBLE_EQ(animation->startValue().toDouble(), from);
      EXPECT_DOUBLE_EQ(animation->endValue().toDouble(), to);
      // Setting the time to the full duration makes Qt stop the animation and report it finished,
      // so whatever hangs on its end, such as hiding the clear button, happens now and not 150 ms
      // later.
      animation->setCurrentTime(animation->duration());
    };

    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("a"));
    EXPECT_FALSE(field->clearButton()->isHidden());
    expectEasing(clearFade, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(field->clearButtonOpacity(), 1.0);

    // Removing the only character empties the text, which starts the fade the other way, from 1 to
    // 0.
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    if (effects) {
      // It stays on screen while it fades, but there is nothing left for it to clear.
      EXPECT_FALSE(field->clearButton()->isHidden());
      EXPECT_TRUE(field->clearButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    expectEasing(clearFade, 1.0, 0.0);
    EXPECT_TRUE(field->clearButton()->isHidden());
    EXPECT_DOUBLE_EQ(field->clearButtonOpacity(), 0.0);

    field->setEnabled(false);
    expectEasing(dimming, 1.0, FieldChrome::kDisabledOpacity);
    EXPECT_DOUBLE_EQ(field->drawnOpacity(), FieldChrome::kDisabledOpacity);
    // The line edit paints its own text, so the dimming has to reach its palette too. The
    // tolerance takes up the rounding of the alpha that QColor stores.
    EXPECT_NEAR(field->lineEdit()->palette().color(QPalette::Text).alphaF(), FieldChrome::kDisabledOpacity, 1e-3);
    field->setEnabled(true);
    expectEasing(dimming, FieldChrome::kDisabledOpacity, 1.0);
    EXPECT_DOUBLE_EQ(field->drawnOpacity(), 1.0);
    // The field is bound to this pass's text, which goes out of scope here, and the next pass
    // places a field of its own.
    delete field;
  }
}

// Puts a counting widget in the window before any modal is made. Widgets added later to the same
// parent are stacked above it, so it gets a press or a wheel turn only when the modal on top lets
// it through.
class ModalsTest : public OverlayWindowFixture {
 protected:
  void SetUp() override {
    OverlayWindowFixture::SetUp();
    beneath = new QAbstractButtonCounter(&window);
    beneath->setGeometry(4, 4, 60, 30);
  }
  // A button in the window's corner, under every modal's backdrop.
  struct QAbstractButtonCounter : QWidget {
    using QWidget::QWidget;
    int presses = 0;
    int wheels = 0;
    // Accepting the event keeps it from travelling on to the parent window.
    void mousePressEvent(QMouseEvent* event) override {
      ++presses;
      event->accept();
    }
    void wheelEvent(QWheelEvent* event) override {
      ++wheels;
      event->accept();
    }
  };
  QAbstractButtonCounter* beneath = nullptr;
};

TEST_F(ModalsTest, ConfirmationCancelsOnceOnABackdropClickAndBlocksBeneath) {
  int cancels = 0, confirms = 0;
  auto* modal =
      new Surface::ConfirmationModal({QStringLiteral("Delete Project?"), QStringLiteral("This cannot be undone."),
                                      QStringLiteral("Delete"), QStringLiteral("Cancel"), ActionButtonRole::destructive,
                                      QStringLiteral("trash"), [&] { ++confirms; }, [&] { ++cancels; }},
                                     &window);
  modal->show();
  showWindow();
  EXPECT_EQ(modal->objectName(), QStringLiteral("vorn-foundation-modal-delete-project"));
  // The point (10, 10) is on the backdrop and also inside the counting widget, which spans 4 to 64
  // across and 4 to 34 down. One click thus tests both the cancel and the blocking.
  click({10, 10});
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(beneath->presses, 0);
  scroll({10, 10});
  EXPECT_EQ(beneath->wheels, 0);
  click(modal->card()->mapTo(&window, QPoint(30, 10)));  // the card itself runs nothing
  // The sum is still the one cancel from the backdrop: the click on the card added neither a
  // cancel nor a confirm.
  EXPECT_EQ(cancels + confirms, 1);
  ASSERT_TRUE(modal->confirmButton());
  EXPECT_EQ(modal->confirmButton()->options().role, ActionButtonRole::destructive);
  EXPECT_EQ(modal->cancelButton()->options().role, ActionButtonRole::secondary);
  EXPECT_LE(modal->card()->width(), 400);
  // The confirm button still works after the cancel callback has run, because the modal only
  // reports the choice and stays up until its owner takes it down.
  click(modal->confirmButton()->mapTo(&window, modal->confirmButton()->rect().center()));
  EXPECT_EQ(confirms, 1);
}

TEST_F(ModalsTest, ShellWithoutBackdropDismissIgnoresClicksAndScrolls) {
  int dismissals = 0;
  auto* shell = new Surface::ModalShell({QStringLiteral("Export Settings"), QStringLiteral("Choose a format"),
                                         std::nullopt, false, [&] { ++dismissals; }, 420},
                                        new QWidget, nullptr, &window);
  shell->show();
  showWindow();
  click({10, 10});
  scroll({10, 10});
  EXPECT_EQ(dismissals, 0);
  // Turning off the dismissal does not open the way to the window: the click and the scroll are
  // still swallowed.
  EXPECT_EQ(beneath->presses + beneath->wheels, 0);
  // A title without a letter or digit leaves nothing to build a name from, so the name ends in
  // "control".
  EXPECT_EQ(
      Surface::ModalShell({QStringLiteral("?!"), std::nullopt, std::nullopt, true, {}, 400}, nullptr, nullptr, nullptr)
          .objectName(),
      QStringLiteral("vorn-foundation-modal-control"));
}

TEST_F(ModalsTest, VornConfirmationCancelsOnEscapeInItsWindowOnlyAndReturnConfirmsNothing) {
  int cancels = 0, confirms = 0;
  // A second top-level window, to show that an Escape pressed there does not cancel a modal in
  // this one.
  QWidget other;
  auto* otherEdit = new QLineEdit(&other);
  other.show();
  auto* modal = new VornConfirmationModal(
      {QStringLiteral("Discard changes?"), QStringLiteral("Edits will be lost."), QStringLiteral("Discard"),
       QStringLiteral("Keep"), VornConfirmationModal::Style::destructive, [&] { ++confirms; }, [&] { ++cancels; }},
      &window);
  modal->show();
  showWindow();
  EXPECT_EQ(modal->confirmButton()->options().role, ActionButtonRole::destructive);
  EXPECT_EQ(modal->cancelButton()->options().role, ActionButtonRole::ghost);
  QTest::keyClick(otherEdit, Qt::Key_Escape);
  EXPECT_EQ(cancels, 0);
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_EQ(confirms, 0);
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  click({10, 10});
  // The modal is still up after the Escape, so a backdrop click cancels a second time. Callers
  // must expect more than one cancel if they leave it open.
  EXPECT_EQ(cancels, 2);
  EXPECT_EQ(beneath->presses, 0);
}

TEST_F(ModalsTest, VornConfirmationFadesInAndOutOrSettlesAtOnceWithEffectsOff) {
  showWindow();
  for (bool effects : {false, true}) {
    SCOPED_TRACE(effects ? "effects on" : "effects off");
    if (effects) {
      HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
      ASSERT_EQ(HardwareProfile::shared().effectsIntensity(), 1.0);
    }
    int cancels = 0;
    // The dialog deletes itself once it has been dismissed, and the QPointer turns null when that
    // happens.
    QPointer<VornConfirmationModal> modal = new VornConfirmationModal(
        {QStringLiteral("Delete clip?"), QStringLiteral("It is removed from the timeline."), QStringLiteral("Delete"),
         QStringLiteral("Cancel"), VornConfirmationModal::Style::standard, [] {}, [&] { ++cancels; }},
        &window);
    modal->show();
    auto* fadeIn = modal->findChild<QVariantAnimation*>(QStringLiteral("vornPresence"));
    if (effects) {
      ASSERT_TRUE(fadeIn);
      EXPECT_EQ(fadeIn->state(), QAbstractAnimation::Running);
      EXPECT_EQ(fadeIn->duration(), 160);
      EXPECT_EQ(fadeIn->startValue().toDouble(), 0.0);
      EXPECT_EQ(fadeIn->endValue().toDouble(), 1.0);
      fadeIn->setCurrentTime(fadeIn->duration());
      // Runs the deletions posted when the fade ended, so the lookup by the same name further down
      // finds the fade-out and not this animation.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } else {
      EXPECT_FALSE(fadeIn);
    }
    // At rest the dialog carries no graphics effect, whether it faded in or appeared at once.
    EXPECT_FALSE(modal->graphicsEffect());

    const int pressesBefore = beneath->presses;
    modal->dismiss();
    if (effects) {
      ASSERT_TRUE(modal);
      auto* fadeOut = modal->findChild<QVariantAnimation*>(QStringLiteral("vornPresence"));
      ASSERT_TRUE(fadeOut);
      EXPECT_EQ(fadeOut->duration(), 160);
      EXPECT_EQ(fadeOut->endValue().toDouble(), 0.0);
      // A leaving dialog neither cancels again nor blocks the window under it.
      QTest::keyClick(&window, Qt::Key_Escape);
      click({10, 10});
      EXPECT_EQ(cancels, 0);
      EXPECT_EQ(beneath->presses, pressesBefore + 1);
      // The dialog must outlive this flush: its deletion may be posted only when the fade-out has
      // reached its end.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      ASSERT_TRUE(modal);
      fadeOut->setCurrentTime(fadeOut->duration());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Both passes end here with the dialog gone. Without effects dismiss() is enough, with them
    // the finished fade is needed as well.
    EXPECT_FALSE(modal);
  }
}

TEST_F(ModalsTest, OverlayWithoutDimmingStillBlocks) {
  int clicks = 0;
  auto* overlay =
      new Surface::ModalOverlay({QStringLiteral("plans-dialog"), QStringLiteral("Plans"), 0.0, [&] { ++clicks; }},
                                new OverlayPressCounter(nullptr, QSize(100, 60)), &window);
  overlay->show();
  showWindow();
  EXPECT_EQ(overlay->objectName(), QStringLiteral("plans-dialog"));
  click({10, 10});
  scroll({10, 10});
  // Only the press counts as a click; the scroll is swallowed without a callback.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(beneath->presses + beneath->wheels, 0);
}

}  // namespace
}  // namespace vorn::VornFoundation
