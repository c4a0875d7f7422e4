/*
 * Checks the fade, opacity and speed editors against the stored bag they read from and write to. A
 * test builds an editor on a bag, drives its control through the get and set of the control's
 * options, then compares the bag with what is displayed. Reading and writing follow different
 * rules: opacity displays a value outside its range as it is, fades and speed display it clamped,
 * and writes are clamped in all three. The fade tests also set the clip length and the suppression
 * flags in the window's environment, which the view has to pick up after it was built.
 */
#include "VisualEditorTestSupport.h"

#include "design/property/ClipFadeEnvelope.h"
#include "design/selection/SlidingOptionSelector.h"
#include "inspector/InspectorEnvironment.h"
#include "inspector/modifiers/clip/FadeInOutModifierView.h"
#include "inspector/modifiers/clip/OpacityModifierView.h"
#include "inspector/modifiers/clip/SpeedChangeModifierView.h"
#include "modifiers/clip/FadeInOutModifier.h"
#include "modifiers/clip/OpacityModifier.h"
#include "modifiers/clip/SpeedChangeModifier.h"

#include <gtest/gtest.h>

namespace vorn::inspector {
namespace {

using testing::bagOf;
using testing::num;
using FadeEditor = testing::ShownEditor<FadeInOutModifierView>;
using OpacityEditor = testing::ShownEditor<OpacityModifierView>;
using SpeedEditor = testing::ShownEditor<SpeedChangeModifierView>;

// Sets the clip length after construction because the environment belongs to the window, which
// exists only once the editor does. An empty clipDuration stands for a clip of unknown length.
FadeEditor fadeEditor(ModifierParameterBag bag, std::optional<double> clipDuration) {
  FadeEditor editor(QStringLiteral("transition.fade"), std::move(bag));
  VornFoundation::ViewEnvironment::set(editor.window.get(), InspectorEnvironment::editingClipDuration, clipDuration);
  return editor;
}

TEST(FadeEditorTest, TheEnvelopeSpansTheClipUpToFiveSeconds) {
  struct Case {
    std::optional<double> clip;
    double span;
  };
  // An unknown length gives the full 5 seconds, 3 is used whole, 12 is cut to 5, and 0.05 is
  // raised to 0.1 so that the envelope keeps a usable width.
  for (const Case& c : {Case{std::nullopt, 5}, Case{3.0, 3}, Case{12.0, 5}, Case{0.05, 0.1}}) {
    // In the failure trace, -1 marks the case without a clip length.
    SCOPED_TRACE(c.clip.value_or(-1));
    FadeEditor editor = fadeEditor(FadeInOutModifier::shared().defaultParameters(), c.clip);
    EXPECT_DOUBLE_EQ(editor.view->envelope()->options().duration, c.span);
  }
}

TEST(FadeEditorTest, FadesShowClampedAndAreWrittenClampedToTheClip) {
  // The clip lasts 2 seconds, so the stored fade-in of 3 is displayed as 2 and the fade-out of -1
  // as 0.
  FadeEditor editor = fadeEditor(bagOf({{"fadeIn", num(3)}, {"fadeOut", num(-1)}}), 2.0);
  const auto& options = editor.view->envelope()->options();
  EXPECT_EQ(options.fadeIn.get(), 2);
  EXPECT_EQ(options.fadeOut.get(), 0);
  // Clamping for display does not touch the bag, so the stored 3 applies again if the clip gets
  // longer.
  EXPECT_EQ(editor.bag().value(QStringLiteral("fadeIn")), num(3));

  struct Write {
    double value;
    double stored;
  };
  // 9 is cut to the clip's 2 seconds, -0.5 is raised to 0, and 1.25 passes unchanged.
  for (const Write& w : {Write{9, 2}, Write{-0.5, 0}, Write{1.25, 1.25}}) {
    options.fadeOut.set(w.value);
    EXPECT_EQ(editor.bag().value(QStringLiteral("fadeOut")), num(w.stored)) << w.value;
  }
  // Writing one fade must not carry the clamped display value of the other into the bag, or moving
  // the fade-out would shorten the stored fade-in from 3 to 2.
  EXPECT_EQ(editor.bag().value(QStringLiteral("fadeIn")), num(3));
}

TEST(FadeEditorTest, AMissingFadeShowsNoneAsItPlaysAndCurvesStoreTheirNames) {
  // There is no fadeIn here and the curve has an unknown name. The missing fade reads as 0 and the
  // curve as linear.
  FadeEditor editor =
      fadeEditor(bagOf({{"fadeOut", num(1)}, {"fadeCurve", ModifierValue::makeString("bouncy")}}), std::nullopt);
  const auto& options = editor.view->envelope()->options();
  EXPECT_EQ(options.fadeIn.get(), 0);
  EXPECT_EQ(options.fadeOut.get(), 1);
  EXPECT_EQ(options.curve.get(), FadeInOutModifier::FadeCurve::linear);
  // The unknown name stays stored until a curve is chosen; reading it as linear does not overwrite
  // it.
  EXPECT_EQ(editor.bag().value(QStringLiteral("fadeCurve")), ModifierValue::makeString("bouncy"));

  using Curve = FadeInOutModifier::FadeCurve;
  // The bag holds the name rather than the enum's number, so the order of the enumerators does not
  // matter to stored values. Linear comes last, so that storing it is a real change from another
  // curve.
  for (auto [curve, name] : {std::pair{Curve::easeIn, "easeIn"}, std::pair{Curve::easeOut, "easeOut"},
                             std::pair{Curve::easeInOut, "easeInOut"}, std::pair{Curve::linear, "linear"}}) {
    options.curve.set(curve);
    EXPECT_EQ(editor.bag().value(QStringLiteral("fadeCurve")), ModifierValue::makeString(QString::fromLatin1(name)));
  }
}

TEST(FadeEditorTest, TheHintNamesTheFadesThatTransitionsControl) {
  struct Case {
    bool in, out;
    const char* hint;
  };
  const Case cases[] = {
      {true, true, "Fade In and Fade Out are controlled by the transitions at this clip's edit points."},
      {true, false, "Fade In is controlled by the transition at this clip's start."},
      {false, true, "Fade Out is controlled by the transition at this clip's end."},
      {false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    FadeEditor editor = fadeEditor(FadeInOutModifier::shared().defaultParameters(), 4.0);
    VornFoundation::ViewEnvironment::set(editor.window.get(), InspectorEnvironment::editingClipFadeInSuppressed, c.in);
    VornFoundation::ViewEnvironment::set(editor.window.get(), InspectorEnvironment::editingClipFadeOutSuppressed,
                                         c.out);
    EXPECT_EQ(editor.view->hintText(), QString::fromLatin1(c.hint));
    // The hint widget exists in all the cases, including the one with no text; only its visibility
    // changes.
    auto* hint = editor.window->findChild<QWidget*>(QStringLiteral("inspector-modifier-fade-transition-hint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->isVisible(), c.in || c.out);
    // Suppression is a matter of display here: the stored fades are left alone.
    EXPECT_TRUE(editor.stored.writes.isEmpty());
  }
}

TEST(OpacityEditorTest, TheSliderReadsUnclampedAndWritesHeldToTheRange) {
  struct Case {
    ModifierParameterBag bag;
    double shown;
    const char* text;
  };
  // Only a stored double is read, so both the empty bag and the integer 0 give the default 1. The
  // double 0.456 keeps its exact value in the slider while the text rounds 45.6 to 46%.
  const Case cases[] = {{{}, 1, "100%"},
                        {bagOf({{"opacity", num(1.5)}}), 1.5, "150%"},
                        {bagOf({{"opacity", ModifierValue::makeInt(0)}}), 1, "100%"},
                        {bagOf({{"opacity", num(0.456)}}), 0.456, "46%"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OpacityEditor editor(QStringLiteral("video.opacity"), c.bag);
    EXPECT_EQ(editor.view->slider()->currentValue(), c.shown);
    EXPECT_EQ(editor.view->slider()->valueText(), QString::fromLatin1(c.text));
  }

  OpacityEditor editor(QStringLiteral("video.opacity"), bagOf({{"opacity", num(1.5)}}));
  for (auto [written, stored] : {std::pair{1.2, 1.0}, std::pair{-0.1, 0.0}, std::pair{0.3, 0.3}}) {
    editor.view->slider()->options().value.set(written);
    EXPECT_EQ(editor.bag().value(QStringLiteral("opacity")), num(stored)) << written;
  }
  // Values set through the slider's options arrive as plain writes, with no began or ended event
  // around them.
  EXPECT_EQ(editor.stored.events, (QStringList{"write", "write", "write"}));
}

TEST(SpeedEditorTest, TheReadoutAndSelectedPresetFollowTheStoredSpeed) {
  struct Case {
    ModifierParameterBag bag;
    const char* readout;
    const char* preset;
  };
  // The speed is held between 0.05 and 8 when read, so 12 displays as 8.00 and 0 as 0.05. The
  // integer 2 is not a double and gives the default 1.00. A speed that matches no preset, such as
  // 1.35, selects "custom".
  const Case cases[] = {{SpeedChangeModifier::shared().defaultParameters(), "1.00×", "1.00"},
                        {bagOf({{"speed", num(0.5)}}), "0.50×", "0.50"},
                        {bagOf({{"speed", num(1.35)}}), "1.35×", "custom"},
                        {bagOf({{"speed", num(12)}}), "8.00×", "custom"},
                        {bagOf({{"speed", num(0)}}), "0.05×", "custom"},
                        {bagOf({{"speed", ModifierValue::makeInt(2)}}), "1.00×", "1.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readout);
    SpeedEditor editor(QStringLiteral("video.speed"), c.bag);
    // The readout ends in a multiplication sign, which takes two bytes in UTF-8, so fromLatin1
    // would turn it into two wrong characters. The preset names are plain ASCII.
    EXPECT_EQ(editor.view->readoutText(), QString::fromUtf8(c.readout));
    EXPECT_EQ(editor.view->presets()->options().selection.get().toString(), QString::fromLatin1(c.preset));
    EXPECT_EQ(editor.view->customSlider()->valueText(), QString::fromUtf8(c.readout));
  }
}

TEST(SpeedEditorTest, PresetsAndTheSliderStoreClampedDoublesAndCustomChangesNothing) {
  SpeedEditor editor(QStringLiteral("video.speed"), SpeedChangeModifier::shared().defaultParameters());
  // "custom" names no speed, so selecting it has nothing to store.
  editor.view->presets()->options().selection.set(QStringLiteral("custom"));
  EXPECT_TRUE(editor.stored.writes.isEmpty());

  editor.view->presets()->options().selection.set(QStringLiteral("2.00"));
  EXPECT_EQ(editor.bag().value(QStringLiteral("speed")), num(2));
  EXPECT_EQ(editor.view->readoutText(), QStringLiteral("2.00×"));

  for (auto [written, stored] : {std::pair{0.5, 0.5}, std::pair{20.0, 8.0}, std::pair{0.0, 0.05}}) {
    editor.view->customSlider()->options().value.set(written);
    EXPECT_EQ(editor.bag().value(QStringLiteral("speed")), num(stored)) << written;
  }
  // The loop leaves the speed at 0.05, which no preset matches. Going back to 0.5 has to move the
  // selection from "custom" to the 0.50 preset.
  editor.view->customSlider()->options().value.set(0.5);
  EXPECT_EQ(editor.view->presets()->options().selection.get().toString(), QStringLiteral("0.50"));
  EXPECT_EQ(editor.find<QWidget>(QStringLiteral("video-speed-presets")), editor.view->presets());
}

}  // namespace
}  // namespace vorn::inspector
