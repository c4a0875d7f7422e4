/*
 * Pins down how the clip modifiers turn a loosely typed parameter bag into numbers to play, values
 * to show in an editor and a one-line summary. Apart from the conform analysis, which is
 * arithmetic on plain rates, the tests build modifiers from a kind's shared instance and compare
 * what its readers and writers return. makeModifier fills in the kind's defaults, while
 * modifierWith holds just the listed values, so missing entries can be tested too. A value stored
 * under the wrong type counts as missing, and limits may apply to display, writing or rendering
 * without applying to all three.
 */
#include "ModifierTestSupport.h"
#include "modifiers/audio/AudioSpeedModifier.h"
#include "modifiers/clip/ChromaKeyModifier.h"
#include "modifiers/clip/FPSChangeModifier.h"
#include "modifiers/clip/FadeInOutModifier.h"
#include "modifiers/clip/HandheldModifier.h"
#include "modifiers/clip/LUTModifier.h"
#include "modifiers/clip/OpacityModifier.h"
#include "modifiers/clip/SpeedChangeModifier.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using namespace vorn::test;

TEST(ChromaKeyModifier, SummaryNeedsAKeyColor) {
  const auto& key = ChromaKeyModifier::shared();
  const ModifierValue green = ModifierValue::makeColor({0, 1, 0, 1});
  struct Case {
    // An initializer_list does not own its elements. They stay alive here because each Case is
    // brace-initialised in place inside the array, so a list copied out of a shorter-lived Case
    // would dangle.
    std::initializer_list<std::pair<const char*, ModifierValue>> values;
    const char* expected;
  };
  // A key color stored as a string counts as no color, and an integer tolerance falls back to
  // 0.25. The summary prints the stored fraction without limiting it, hence 200% and -50%, and
  // rounds 12.5 up to 13.
  const Case cases[] = {
      {{}, "No key color"},
      {{{"keyColor", s("#00FF00")}}, "No key color"},
      {{{"keyColor", green}}, "Keyed \u00B7 25%"},
      {{{"keyColor", green}, {"tolerance", i(1)}}, "Keyed \u00B7 25%"},
      {{{"keyColor", green}, {"tolerance", d(0.125)}}, "Keyed \u00B7 13%"},
      {{{"keyColor", green}, {"tolerance", d(2)}}, "Keyed \u00B7 200%"},
      {{{"keyColor", green}, {"tolerance", d(-0.5)}}, "Keyed \u00B7 -50%"},
  };
  for (const Case& c : cases) EXPECT_EQ(summaryText(key, modifierWith(key, c.values)), QString::fromUtf8(c.expected));
  EXPECT_EQ(key.makeModifier().parameters.values.size(), 3);
  // Rendering does limit the tolerance: the 2 that the summary shows as 200% is drawn as 1.
  EXPECT_EQ(ChromaKeyModifier::renderParameters(modifierWith(key, {{"tolerance", d(2)}})).tolerance, 1);
}

TEST(FadeInOutModifier, EditorLimitsAndEasing) {
  using F = FadeInOutModifier;
  // The longest fade follows the clip's duration but stays between 0.1 and 5 seconds. An unknown
  // duration gives the full 5, and a clip of 0.05 s still gets 0.1, so the editor's range never
  // collapses to nothing.
  EXPECT_EQ(F::maxFade(std::nullopt), 5);
  EXPECT_EQ(F::maxFade(3.0), 3);
  EXPECT_EQ(F::maxFade(12.0), 5);
  EXPECT_EQ(F::maxFade(0.05), 0.1);

  const auto& fade = F::shared();
  // Both values lie outside what an editor with a 2 s maximum can show, so reading them back gives
  // the two ends of the range: 3 becomes 2 and -1 becomes 0.
  const Modifier stored = modifierWith(fade, {{"fadeIn", d(3)}, {"fadeOut", d(-1)}});
  EXPECT_EQ(F::displayedFade(stored, QStringLiteral("fadeIn"), 2), 2);
  EXPECT_EQ(F::displayedFade(stored, QStringLiteral("fadeOut"), 2), 0);
  // What plays: no fade for a missing or ill-typed value, while a new modifier keeps its 0.5 s defaults.
  EXPECT_EQ(F::displayedFade(modifierWith(fade, {}), QStringLiteral("fadeIn"), 5), 0);
  EXPECT_EQ(F::displayedFade(modifierWith(fade, {{"fadeOut", s("1")}}), QStringLiteral("fadeOut"), 5), 0);
  EXPECT_EQ(F::displayedFade(fade.makeModifier(), QStringLiteral("fadeOut"), 5), 0.5);
  // Writing applies the same maximum as display: a request for 9 with a limit of 2 stores 2,
  // replacing the earlier 3.
  EXPECT_EQ(F::settingFade(stored, QStringLiteral("fadeIn"), 9, 2).parameters.value(QStringLiteral("fadeIn")), d(2));
  EXPECT_EQ(F::curve(modifierWith(fade, {{"fadeCurve", s("bouncy")}})), F::FadeCurve::linear);

  // At 0.5, easing in gives 0.5² = 0.25 and easing out mirrors it as 1 - 0.5² = 0.75.
  EXPECT_DOUBLE_EQ(F::ease(F::FadeCurve::easeIn, 0.5), 0.25);
  EXPECT_DOUBLE_EQ(F::ease(F::FadeCurve::easeOut, 0.5), 0.75);
  // The two halves of the in-out curve mirror each other: 4 × 0.25³ = 0.0625 at a quarter and 1 -
  // 0.0625 = 0.9375 at three quarters.
  EXPECT_DOUBLE_EQ(F::ease(F::FadeCurve::easeInOut, 0.25), 0.0625);
  EXPECT_DOUBLE_EQ(F::ease(F::FadeCurve::easeInOut, 0.75), 0.9375);
  // Progress past the end is held at 1, and NaN becomes 0, so a bad time cannot spread into the
  // rendered result.
  EXPECT_DOUBLE_EQ(F::ease(F::FadeCurve::linear, 2), 1);
  EXPECT_DOUBLE_EQ(F::ease(F::FadeCurve::linear, std::nan("")), 0);

  EXPECT_EQ(summaryText(fade, fade.makeModifier()), QStringLiteral("<none>"));
  EXPECT_EQ(summaryText(fade, modifierWith(fade, {{"fadeIn", d(1.0)}})), QStringLiteral("1"));
  // A fadeIn of 0.5 equals its default and is passed over, so the summary shows the fadeOut that
  // differs.
  EXPECT_EQ(summaryText(fade, modifierWith(fade, {{"fadeIn", d(0.5)}, {"fadeOut", d(1.25)}})), QStringLiteral("1.25"));
  EXPECT_EQ(F::suppressionHint(true, false),
            QStringLiteral("Fade In is controlled by the transition at this clip's start."));
  EXPECT_EQ(F::suppressionHint(false, false), std::nullopt);
}

TEST(FPSChangeModifier, RatesPresetsAndSummary) {
  using F = FPSChangeModifier;
  const auto& fps = F::shared();
  const Modifier fresh = fps.makeModifier();
  // Unlike the fade summary, this one appears even for an untouched modifier.
  EXPECT_EQ(summaryText(fps, fresh), QStringLiteral("30 fps"));
  EXPECT_EQ(F::sourceFrameRate(fresh), 60);
  EXPECT_EQ(F::targetFrameRate(fresh), 30);
  // The target rate never exceeds the source rate, so 48 from a 24 fps source plays at 24. It also
  // has a floor of 1, which is why 0.25 reads as 1 below.
  EXPECT_EQ(F::targetFrameRate(modifierWith(fps, {{"fps", d(48)}, {"originalFps", d(24)}})), 24);
  // An integer fps is ignored: the target falls back to the default of 30, yet the summary shows
  // nothing instead of presenting that default as a stored choice.
  EXPECT_EQ(F::targetFrameRate(modifierWith(fps, {{"fps", i(24)}})), 30);
  EXPECT_EQ(summaryText(fps, modifierWith(fps, {{"fps", i(24)}})), QStringLiteral("<none>"));
  EXPECT_EQ(F::targetFrameRate(modifierWith(fps, {{"fps", d(0.25)}})), 1);
  // The summary prints the stored rate, not the effective one: it says 30 fps although the 24 fps
  // source would cap playback at 24.
  EXPECT_EQ(summaryText(fps, modifierWith(fps, {{"fps", d(30)}, {"originalFps", d(24)}})), QStringLiteral("30 fps"));

  // Joins the presets into one string so that a single comparison covers their names, rates and
  // order.
  auto presetText = [](const Modifier& m) {
    QStringList parts;
    for (const auto& preset : F::presets(m))
      parts.append(preset.name + QLatin1Char(' ') + F::formatFrameRate(preset.fps));
    return parts.join(',');
  };
  // The source rate leads the list, followed by the fixed presets strictly below it. A 25 fps
  // source therefore loses PAL 25 as well as Standard 30, and a 23.976 source loses Cinematic 24.
  EXPECT_EQ(presetText(fresh), QStringLiteral("Source 60,Standard 30,Cinematic 24,PAL 25,Choppy 15,Stop-motion 12"));
  EXPECT_EQ(presetText(modifierWith(fps, {{"originalFps", d(25)}})),
            QStringLiteral("Source 25,Cinematic 24,Choppy 15,Stop-motion 12"));
  EXPECT_EQ(presetText(modifierWith(fps, {{"originalFps", d(23.976)}})),
            QStringLiteral("Source 23.98,Choppy 15,Stop-motion 12"));
  // The source rate has a floor of 1 too, and no fixed preset lies below that, so one entry is
  // left.
  EXPECT_EQ(presetText(modifierWith(fps, {{"originalFps", d(0.5)}})), QStringLiteral("Source 1"));
  EXPECT_EQ(presetText(modifierWith(fps, {{"originalFps", s("24")}})), presetText(fresh));

  auto written = [&](const Modifier& m, double rate, bool rounding) {
    return F::settingFrameRate(m, rate, rounding).parameters.value(QStringLiteral("fps"));
  };
  // The last argument chooses whether the rate snaps to a whole number. The range from 1 to the
  // source rate holds either way, so -5 is stored as 1, and 30 on a 23.976 source is stored as
  // 23.976.
  EXPECT_EQ(written(fresh, 29.6, true), d(30));
  EXPECT_EQ(written(fresh, 29.6, false), d(29.6));
  EXPECT_EQ(written(fresh, -5, false), d(1));
  EXPECT_EQ(written(modifierWith(fps, {{"originalFps", d(23.976)}}), 30, false), d(23.976));

  // Rates print with at most two decimals, and a rate that rounds to a whole number drops them:
  // 24.004 becomes 24.
  for (const auto& [rate, text] : {std::pair{30.0, "30"}, {24.004, "24"}, {29.97, "29.97"}, {23.976, "23.98"}})
    EXPECT_EQ(F::formatFrameRate(rate), QString::fromUtf8(text));
  // A stored rate of zero gives no render rate at all, so the caller has to handle the empty
  // result.
  EXPECT_EQ(F::renderFrameRate(modifierWith(fps, {{"fps", d(0)}})), std::nullopt);
  // At 12 fps, 1.03 s lies at frame position 12.36. It resolves to frame 12, which starts at 12 /
  // 12 = 1.0 s.
  EXPECT_DOUBLE_EQ(F::steppedSourceTime(1.03, 12), 1.0);
}

TEST(FPSChangeModifier, ConformAnalysis) {
  using F = FPSChangeModifier;
  // Rates are compared after rounding to whole numbers, so 59.94 against 30 counts as 60 to 30.
  // That is also why 0.4 fails although 24 / 0.4 is exactly 60: it rounds to 0, while 0.5 rounds
  // to 1 and passes.
  for (const auto& [a, b, clean] : {std::tuple{24.0, 48.0, true},
                                    {30.0, 60.0, true},
                                    {1.0, 29.0, true},
                                    {24.0, 30.0, false},
                                    {24.0, 60.0, false},
                                    {0.4, 24.0, false},
                                    {0.5, 24.0, true},
                                    {23.976, 24.0, true},
                                    {59.94, 30.0, true},
                                    {29.97, 24.0, false}}) {
    EXPECT_EQ(F::conformsCleanly(a, b), clean) << a << " " << b;
    // The order of the two rates must not matter, since either the clip or the timeline can be the
    // faster one.
    EXPECT_EQ(F::conformsCleanly(b, a), clean);
  }
  // The larger rate is always the dividend, so the ratio is at least 1. Fractions print with two
  // decimals and whole ratios with none. A rate that rounds to zero yields an empty string, which
  // avoids a division by zero.
  EXPECT_EQ(F::conformRatioText(30, 24), QStringLiteral("30 \u00F7 24 = 1.25\u00D7"));
  EXPECT_EQ(F::conformRatioText(24, 60), QStringLiteral("60 \u00F7 24 = 2.50\u00D7"));
  EXPECT_EQ(F::conformRatioText(60, 30), QStringLiteral("60 \u00F7 30 = 2\u00D7"));
  EXPECT_EQ(F::conformRatioText(0.4, 24), QString());
  EXPECT_EQ(F::conformRatioText(25, 24), QStringLiteral("25 \u00F7 24 = 1.04\u00D7"));
  EXPECT_EQ(F::conformHeadline(24, 24), QStringLiteral("Sits cleanly on the 24 fps timeline"));
  EXPECT_EQ(F::conformHeadline(24, 30), QStringLiteral("Uneven cadence vs the 30 fps timeline"));
  // The wording uses the rounded rates as well, so 23.976 on a 24 fps timeline counts as an exact
  // match.
  EXPECT_EQ(F::conformExplanation(23.976, 24), QStringLiteral("Matches the timeline exactly \u2014 no judder."));
  EXPECT_EQ(F::conformExplanation(12, 24), QStringLiteral("Each frame holds for 2 timeline frames \u2014 no judder."));
  EXPECT_EQ(F::conformExplanation(60, 30), QStringLiteral("The timeline keeps 1 of every 2 frames \u2014 no judder."));
  EXPECT_EQ(F::conformExplanation(30, 24), QStringLiteral("24 doesn't divide evenly into 30 \u2014 expect judder."));

  // Arguments are the wanted rate, the timeline rate and the source rate. Up to three conforming
  // rates no higher than the source are picked by distance to the wanted rate, then listed in
  // descending order. For 25 on a 24 fps timeline, 24, 12 and 8 are 1, 13 and 17 away, so 48, at
  // 23 away, is left out.
  EXPECT_EQ(F::conformAlternatives(25, 24, 60), (QList<qint64>{24, 12, 8}));
  EXPECT_EQ(F::conformAlternatives(24, 30, 24), (QList<qint64>{15, 10, 6}));
  EXPECT_EQ(F::conformAlternatives(24, 25, 24), (QList<qint64>{5, 1}));
  EXPECT_EQ(F::conformAlternatives(30, 24, 1.2), (QList<qint64>{1}));
  // An absurd stored source rate answers at once with the multiples nearest the target.
  EXPECT_EQ(F::conformAlternatives(1000, 24, 9e15), (QList<qint64>{1032, 1008, 984}));
}

TEST(HandheldModifier, PresetResolution) {
  using H = HandheldModifier;
  const auto& handheld = H::shared();
  const Modifier fresh = handheld.makeModifier();
  EXPECT_EQ(fresh.parameters.value(QStringLiteral("presetReference")), s("natural"));
  EXPECT_EQ(H::resolvedPreset(fresh), H::Preset::natural);
  EXPECT_FALSE(H::isModified(fresh));
  EXPECT_EQ(summaryText(handheld, fresh), QStringLiteral("<none>"));

  Modifier referenced = fresh;
  // Only the reference changes here; the numbers stay those of the natural preset. resolvedPreset
  // follows the reference and exactPreset follows the numbers, and their disagreement is what
  // marks the modifier as modified.
  referenced.parameters.setValue(QStringLiteral("presetReference"), s("run_and_gun"));
  EXPECT_EQ(H::resolvedPreset(referenced), H::Preset::runAndGun);
  EXPECT_EQ(H::exactPreset(H::read(referenced)), H::Preset::natural);
  EXPECT_TRUE(H::isModified(referenced));

  // The integer reference is the wrong type, so the preset has to be found from amount, speed and
  // drift.
  const Modifier unreferenced =
      modifierWith(handheld, {{"presetReference", i(2)}, {"amount", d(68)}, {"speed", d(1.2)}, {"drift", d(46)}});
  EXPECT_EQ(H::resolvedPreset(unreferenced), H::Preset::documentary);
  EXPECT_EQ(summaryText(handheld, unreferenced), QStringLiteral("68"));

  EXPECT_EQ(H::nearestPreset({22, 0.85, 60}), H::Preset::subtle);  // a tie goes to the earlier preset
  // Matching allows for tiny rounding differences: an amount off by 0.00005 still matches, one off
  // by 0.001 does not.
  EXPECT_TRUE(H::matches(H::Preset::natural, {30.00005, 1, 50}));
  EXPECT_FALSE(H::matches(H::Preset::natural, {30.001, 1, 50}));
  // The integer amount is unreadable and is skipped, so the summary moves on to the speed.
  EXPECT_EQ(summaryText(handheld, modifierWith(handheld, {{"amount", i(90)}, {"speed", d(1.5)}})),
            QStringLiteral("1.50"));
}

TEST(LUTModifier, ReadingAndSummary) {
  const auto& lut = LUTModifier::shared();
  EXPECT_EQ(summaryText(lut, lut.makeModifier()), QStringLiteral("<none>"));
  EXPECT_EQ(summaryText(lut, modifierWith(lut, {{"lutName", s("Warm Shift")}, {"strength", d(0.4)}})),
            QStringLiteral("Warm Shift"));
  EXPECT_EQ(summaryText(lut, modifierWith(lut, {{"lutName", s("Teal Orange")}})), QStringLiteral("Teal Orange"));
  // A mistyped name reads as None and a mistyped strength as full strength. Only renderStrength is
  // shown limiting its result to 0 through 1.
  EXPECT_EQ(LUTModifier::lutName(modifierWith(lut, {{"lutName", d(3)}})), QStringLiteral("None"));
  EXPECT_EQ(LUTModifier::strength(modifierWith(lut, {{"strength", s("x")}})), 1.0);
  EXPECT_EQ(LUTModifier::renderStrength(modifierWith(lut, {{"strength", d(1.5)}})), 1.0);
  EXPECT_EQ(LUTModifier::renderStrength(modifierWith(lut, {{"strength", d(-0.2)}})), 0.0);
}

TEST(OpacityModifier, SummaryAndWrites) {
  const auto& opacity = OpacityModifier::shared();
  // The percentage is limited to 0 through 100 and rounded, so 2.0 shows 100% and 0.125 shows 13%.
  // The integer 0 is a wrong type and shows the default 100%, not 0%.
  for (const auto& [value, text] : {std::pair{d(1.0), "100%"},
                                    {d(0.5), "50%"},
                                    {d(0.125), "13%"},
                                    {d(0.004), "0%"},
                                    {d(2.0), "100%"},
                                    {d(-0.2), "0%"},
                                    {i(0), "100%"},
                                    {d(0.456), "46%"}})
    EXPECT_EQ(summaryText(opacity, modifierWith(opacity, {{"opacity", value}})), QString::fromUtf8(text));
  // The plain reader returns the stored 1.7 untouched, whereas settingOpacity limits what it
  // writes.
  EXPECT_EQ(OpacityModifier::opacity(modifierWith(opacity, {{"opacity", d(1.7)}})), 1.7);
  EXPECT_EQ(OpacityModifier::settingOpacity(opacity.makeModifier(), 1.2).parameters.value(QStringLiteral("opacity")),
            d(1.0));
  EXPECT_EQ(OpacityModifier::settingOpacity(opacity.makeModifier(), -0.1).parameters.value(QStringLiteral("opacity")),
            d(0.0));
}

TEST(SpeedChangeModifier, RetimeFactorOfAModifierList) {
  const auto& video = SpeedChangeModifier::shared();
  const auto& audio = AudioSpeedModifier::shared();
  Modifier disabled = modifierWith(video, {{"speed", d(4)}});
  disabled.isEnabled = false;
  EXPECT_EQ(SpeedChangeModifier::retimeFactor({}), 1.0);
  // The factor comes from the audio entry, the first enabled one in the list. The disabled 4 is
  // skipped, and the enabled factors are not multiplied, which would give 0.5 × 2 = 1.
  EXPECT_EQ(SpeedChangeModifier::retimeFactor(
                {disabled, modifierWith(audio, {{"speed", d(0.5)}}), modifierWith(video, {{"speed", d(2)}})}),
            0.5);
  EXPECT_EQ(SpeedChangeModifier::retimeFactor({modifierWith(video, {{"speed", i(2)}})}), 1.0);
  // Stored factors outside the kind's range are held to it, so a zero speed never stretches a clip
  // a thousandfold and NaN never reaches a duration.
  EXPECT_EQ(SpeedChangeModifier::retimeFactor({modifierWith(video, {{"speed", d(0)}})}), 0.05);
  EXPECT_EQ(SpeedChangeModifier::retimeFactor({modifierWith(video, {{"speed", d(12)}})}), 8.0);
  EXPECT_EQ(SpeedChangeModifier::retimeFactor({modifierWith(video, {{"speed", d(std::nan(""))}})}), 1.0);
  EXPECT_DOUBLE_EQ(SpeedChangeModifier::retimedDuration(10, 2), 5);
  // The summary still shows the stored 12, although the retime factor for the same value is 8.
  EXPECT_EQ(summaryText(video, modifierWith(video, {{"speed", d(12)}})), QStringLiteral("12"));
  EXPECT_EQ(SpeedChangeModifier::displayedSpeed(modifierWith(video, {{"speed", d(0)}})), 0.05);
}

}  // namespace
}  // namespace vorn
