/*
 * Checks the gain, speed and volume editors, each shown in a window over a modifier that records
 * every begin, write and end. Tests act through clicks, keys or the controls' own value bindings,
 * then compare what was stored with what the editor shows. Across the three, a value of the wrong
 * type reads as missing, and edits outside a control's range are clamped before they are stored.
 * Waveform tests also install a cache in the window and run the event loop before they look at the
 * bars.
 */
#include "ModifierEditorTestSupport.h"

#include "design/ManualAnimationClock.h"
#include "design/property/PropertySlider.h"
#include "design/selection/SlidingOptionSelector.h"
#include "inspector/modifiers/audio/AudioGainModifierView.h"
#include "inspector/modifiers/audio/AudioSpeedModifierView.h"
#include "inspector/modifiers/audio/AudioVolumeModifierView.h"
#include "inspector/modifiers/audio/ClipWaveform.h"
#include "modifiers/ModifierParameterReading.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vorn::inspector {
namespace {

using testing::bagWith;
using testing::CountingModifier;
using VornFoundation::HapticFeedback;

// A gain editor shown in a window whose environment records the value-editing calls.
struct GainFixture {
  // Declared before the window so that it outlives the editor bound to it.
  CountingModifier stored;
  std::unique_ptr<QWidget> window;
  AudioGainModifierView* view = nullptr;

  explicit GainFixture(ModifierParameterBag bag) : stored(QStringLiteral("audio.gain"), std::move(bag)) {
    window = stored.host();
    auto* layout = new QVBoxLayout(window.get());
    view = new AudioGainModifierView(stored.binding(), window.get());
    layout->addWidget(view);
    window->resize(300, 220);
    window->show();
  }
  // The fixture is built directly in the caller's variable, so it is neither copied nor moved
  // after the editor has been bound to `stored`.
  static GainFixture at(double gain) { return GainFixture(bagWith("gain", ModifierValue::makeDouble(gain))); }

  // Taps the readout, replaces the draft with `text` and presses Return.
  void type(const QString& text) {
    // The click on the label is what opens the draft, so it has to come before the draft is filled
    // in.
    QTest::mouseClick(view->valueField()->findChild<QLabel*>("inspector-audio-gain-readout"), Qt::LeftButton);
    QLineEdit* draft = view->valueField()->draftField();
    EXPECT_TRUE(view->valueField()->isEditing());
    draft->setText(text);
    QTest::keyClick(draft, Qt::Key_Return);
  }
  // Gives the index of the first selected chip, or -1 when the gain matches none of them.
  int selectedChip() const {
    for (int i = 0; i < view->chips().size(); ++i)
      if (view->chips()[i]->isSelected()) return i;
    return -1;
  }
};

TEST(AudioGainEditorTest, StateReadoutAndChipAtTheBoundaries) {
  struct Case {
    double gain;
    QString badge;
    QString readout;
    int chip;
  };
  // The badge judges the exact gain while the readout rounds to one decimal, so 0.05 reads +0.1
  // and is still Unity, and 0.051 is Boost. The chip is stricter than the badge: 0.049 selects the
  // zero chip, 0.05 selects none. A stored 80 is shown as it is, although edits stop at 36.
  const Case cases[] = {{0.05, "Unity", "+0.1", -1},  {0.051, "Boost", "+0.1", -1}, {-0.051, "Cut", "-0.1", -1},
                        {-0.05, "Unity", "-0.1", -1}, {0.049, "Unity", "0.0", 2},   {-6.0, "Cut", "-6.0", 1},
                        {80.0, "Boost", "+80.0", -1}};
  for (const Case& c : cases) {
    GainFixture fixture = GainFixture::at(c.gain);
    EXPECT_EQ(fixture.view->badge()->text(), c.badge) << c.gain;
    EXPECT_EQ(fixture.view->valueField()->readoutText(), c.readout) << c.gain;
    EXPECT_EQ(fixture.selectedChip(), c.chip) << c.gain;
  }
}

TEST(AudioGainEditorTest, AMissingOrMistypedGainReadsAsUnityAndTheFirstEditWritesADouble) {
  // A missing gain, an integer and a string all have to read alike: none of them is a stored
  // double.
  for (ModifierParameterBag bag : {ModifierParameterBag{}, bagWith("gain", ModifierValue::makeInt(4)),
                                   bagWith("gain", ModifierValue::makeString("4"))}) {
    GainFixture fixture(bag);
    EXPECT_EQ(fixture.view->valueField()->readoutText(), "0.0");
    EXPECT_EQ(fixture.view->badge()->text(), "Unity");
    EXPECT_EQ(fixture.selectedChip(), 2);
    // Chip 3 stands for +6. Its write replaces the mistyped value with a double, whatever type was
    // there before.
    QTest::mouseClick(fixture.view->chips()[3], Qt::LeftButton);
    ASSERT_EQ(fixture.stored.writes.size(), 1);
    EXPECT_EQ(fixture.stored.writes[0].parameters.value("gain"), ModifierValue::makeDouble(6.0));
  }
}

TEST(AudioGainEditorTest, QuickChipsWriteOnceWithoutEndingAndTheCurrentOneIsSilent) {
  std::vector<HapticFeedback::Pattern> haptics;
  // The performer is replaced for everyone, so the previous one is kept to be put back at the end.
  const auto previous =
      HapticFeedback::replacePerformer([&](HapticFeedback::Pattern pattern) { haptics.push_back(pattern); });
  GainFixture fixture = GainFixture::at(-6.0);
  // The label uses the typographic minus sign, not the hyphen found on the keyboard.
  EXPECT_EQ(fixture.view->chips()[1]->text(), QStringLiteral("−6"));
  // Chips do not have names of their own, which is why the tests pick them by index.
  EXPECT_EQ(fixture.view->chips()[1]->objectName(), fixture.view->chips()[3]->objectName());
  QTest::mouseClick(fixture.view->chips()[1], Qt::LeftButton);
  // The chip for the current gain is already selected, so clicking it neither opens a gesture nor
  // gives haptic feedback.
  EXPECT_TRUE(fixture.stored.events.isEmpty());
  EXPECT_TRUE(haptics.empty());
  QTest::mouseClick(fixture.view->chips()[0], Qt::LeftButton);
  // There is a begin and a write but no end, unlike a typed value, which closes its own gesture.
  EXPECT_EQ(fixture.stored.events, QStringList({"began", "write"}));
  EXPECT_EQ(readDouble(fixture.stored.modifier.parameters, "gain", 0), -12.0);
  EXPECT_EQ(haptics, std::vector<HapticFeedback::Pattern>{HapticFeedback::Pattern::alignment});
  EXPECT_EQ(fixture.selectedChip(), 0);
  // The performer in use refers to the local `haptics`, so it must be replaced before that vector
  // goes out of scope.
  HapticFeedback::replacePerformer(previous);
}

TEST(AudioGainEditorTest, TypedValuesSnapClampAndCommitAsOneGesture) {
  struct Case {
    QString text;
    std::optional<double> committed;  // nothing: the draft commits nothing
  };
  // Typed numbers are rounded to a tenth, 4.25 to 4.3, and clamped to -60 and 36. NaN goes to the
  // lower end; 1e400 is too large for a double and acts like infinity, while 1e-400 becomes zero.
  // Spaces and tabs around a number are ignored, but a leading newline, a unit, a decimal comma or
  // a typographic minus make the text invalid. 1.0 commits nothing because it equals the starting
  // gain.
  const Case cases[] = {{"+3", 3.0},          {"4.25", 4.3},          {"3.14", 3.1},         {"100", 36.0},
                        {"-100", -60.0},      {"1e1", 10.0},          {" \t-2.5\t ", -2.5},  {"nan", -60.0},
                        {"inf", 36.0},        {"-inf", -60.0},        {"1e400", 36.0},       {"-1e400", -60.0},
                        {"1e-400", 0.0},      {"3 dB", std::nullopt}, {"3,5", std::nullopt}, {"", std::nullopt},
                        {"−3", std::nullopt}, {"\n3", std::nullopt},  {"1.0", std::nullopt}};
  for (const Case& c : cases) {
    GainFixture fixture = GainFixture::at(1.0);
    fixture.type(c.text);
    // Return closes the draft whether or not its text was accepted.
    EXPECT_FALSE(fixture.view->valueField()->isEditing()) << c.text.toStdString();
    if (c.committed) {
      EXPECT_EQ(fixture.stored.events, QStringList({"began", "write", "ended"})) << c.text.toStdString();
      EXPECT_NEAR(readDouble(fixture.stored.modifier.parameters, "gain", 99), *c.committed, 1e-9)
          << c.text.toStdString();
    } else {
      // A rejected or unchanged draft must not even open a gesture, or an edit without effect
      // would be recorded.
      EXPECT_TRUE(fixture.stored.events.isEmpty()) << c.text.toStdString();
    }
  }
}

TEST(AudioGainEditorTest, SnappingStaysInDoubleForHugeAndNonFiniteNumbers) {
  // Rounding to tenths through a 64-bit integer would overflow here: 1e19 does not fit, and
  // -9.2e18 no longer fits once it is counted in tenths. 35.95 + 0.1 is just over the top and
  // comes back to 36.
  const std::pair<double, double> cases[] = {{1e300, 36.0},    {-1e300, -60.0},     {1e19, 36.0},
                                             {-9.2e18, -60.0}, {35.95 + 0.1, 36.0}, {std::nan(""), -60.0}};
  for (const auto& [typed, expected] : cases) EXPECT_EQ(GainEditing::snapped(typed), expected) << typed;
  // Only the sign and the first digit are compared; the point is that a huge number still gives a
  // readable label.
  EXPECT_EQ(GainEditing::quickLabel(1e300).left(2), QStringLiteral("+1"));
}

TEST(AudioGainEditorTest, IncrementNearTheTopClampsAndADisabledReadoutIgnoresTaps) {
  GainFixture fixture = GainFixture::at(35.95);
  // One step of 0.1 from 35.95 would pass the top, so the stored result is exactly 36.
  fixture.view->valueField()->accessibilityIncrement();
  EXPECT_EQ(readDouble(fixture.stored.modifier.parameters, "gain", 0), 36.0);
  fixture.view->setEnabled(false);
  // The editor as a whole was disabled, and its value field must follow: the click may not open a
  // draft.
  QTest::mouseClick(fixture.view->valueField(), Qt::LeftButton);
  EXPECT_FALSE(fixture.view->valueField()->isEditing());
}

TEST(AudioGainEditorTest, ClippingFollowsTheLoudestPeakOfTheClipsSound) {
  // A peak of 0.2 passes full scale above 20·log10(5) ≈ 13.98 dB.
  struct Case {
    double gain;
    float maxPeak, minPeak;
    bool clipping;
  };
  // 14 dB multiplies by about 5.01, which takes a peak of 0.2 to 1.002; 13.9 dB multiplies by
  // about 4.95 and stays at 0.99. The third case has its loud peak on the minimum side, so the
  // larger of the two counts. Silence does not clip even at 80 dB.
  const Case cases[] = {
      {13.9, 0.2f, 0.1f, false}, {14.0, 0.2f, 0.1f, true}, {14.0, 0.1f, 0.2f, true}, {80.0, 0.0f, 0.0f, false}};
  for (const Case& c : cases) {
    WaveformEnvelope envelope = testing::flatEnvelope(c.maxPeak);
    // Gives the lower side its own level and the same number of points as the upper side.
    envelope.minPeaks = QList<float>(envelope.maxPeaks.size(), c.minPeak);
    auto source = std::make_shared<testing::FixedEnvelopeSource>(envelope);
    GainFixture fixture = GainFixture::at(c.gain);
    auto cache = testing::installWaveform(fixture.window.get(), source);
    // The envelope reaches the view through the event loop, so nothing about clipping can be
    // checked before this.
    QCoreApplication::processEvents();
    EXPECT_EQ(source->lastTargetCount, 2000);
    ASSERT_TRUE(fixture.view->waveform()->envelope().has_value()) << c.gain;
    EXPECT_EQ(fixture.view->isClipping(), c.clipping) << c.gain;
    // All gains in the table are positive, so without clipping the badge falls back to Boost.
    EXPECT_EQ(fixture.view->badge()->text(), c.clipping ? "Clipping" : "Boost") << c.gain;
    EXPECT_EQ(fixture.view->clippingWarning()->isVisible(), c.clipping) << c.gain;
  }
}

TEST(AudioGainEditorTest, WithoutASourceThereAreNoBarsAndNoLoad) {
  auto source = std::make_shared<testing::FixedEnvelopeSource>(testing::flatEnvelope(0.9f));
  // 20 dB is a factor of 10, which would push a peak of 0.9 far beyond full scale. That clipping
  // stays off below shows that no envelope was used.
  GainFixture fixture = GainFixture::at(20);
  auto cache = WaveformCache::create({nullptr, source, {}, nullptr});
  // The environment holds only a QPointer, which does not keep the cache alive; the local `cache`
  // has to last until the checks are done.
  VornFoundation::ViewEnvironment::set(fixture.window.get(), InspectorEnvironment::waveformCache,
                                       QPointer<WaveformCache>(cache.get()));
  QCoreApplication::processEvents();
  EXPECT_EQ(source->loads, 0);
  EXPECT_FALSE(fixture.view->waveform()->envelope().has_value());
  EXPECT_TRUE(fixture.view->waveform()->bars(QSizeF(300, 58)).isEmpty());
  EXPECT_FALSE(fixture.view->isClipping());
}

TEST(AudioGainEditorTest, StripScalesTheBarsAndMarksThoseBeyondFullScale) {
  AudioWaveformStrip strip(AudioWaveformStrip::Style::gain);
  strip.setEnvelope(testing::flatEnvelope(0.5f));
  // Lists each kind of bar once, in the order in which it first appears, so the expectations below
  // also fix that ghosts come before the scaled bars.
  const auto kinds = [&](double factor) {
    strip.setFactor(factor);
    QList<AudioWaveformStrip::BarKind> seen;
    for (const auto& bar : strip.bars(QSizeF(300, 58)))
      if (!seen.contains(bar.kind)) seen.append(bar.kind);
    return seen;
  };
  using Kind = AudioWaveformStrip::BarKind;
  // At factor 1 the scaled bars equal the original ones, so no ghosts are needed. At 0.5 the
  // ghosts show the original level behind the lowered one. At 4 a peak of 0.5 becomes 2, beyond
  // full scale, and the bars turn to clipped. A factor that is not a number leaves the ghosts
  // alone.
  EXPECT_EQ(kinds(1.0), QList<Kind>({Kind::level}));
  EXPECT_EQ(kinds(0.5), QList<Kind>({Kind::ghost, Kind::level}));
  EXPECT_EQ(kinds(4.0), QList<Kind>({Kind::ghost, Kind::clipped}));
  EXPECT_EQ(kinds(std::nan("")), QList<Kind>({Kind::ghost}));
}

TEST(AudioGainEditorTest, FaderIsConfiguredForTheGainRange) {
  GainFixture fixture = GainFixture::at(0);
  const auto& options = fixture.view->fader()->options();
  EXPECT_EQ(fixture.view->fader()->objectName(), "inspector-modifier-audio-gain-fader");
  EXPECT_EQ(options.lower, -60.0);
  EXPECT_EQ(options.upper, 36.0);
  EXPECT_EQ(options.step, 0.1);
  EXPECT_EQ(options.detentValue, std::optional<double>(0.0));
  // The text is rounded to the fader's step of a tenth and carries a sign and the unit.
  EXPECT_EQ(options.formatValue(3.46), "+3.5 dB");
}

// An audio speed editor in a window.
struct SpeedFixture {
  CountingModifier stored;
  std::unique_ptr<QWidget> window;
  AudioSpeedModifierView* view = nullptr;

  explicit SpeedFixture(ModifierParameterBag bag) : stored(QStringLiteral("audio.speed"), std::move(bag)) {
    window = stored.host();
    auto* layout = new QVBoxLayout(window.get());
    view = new AudioSpeedModifierView(stored.binding(), window.get());
    layout->addWidget(view);
    window->resize(300, 160);
    window->show();
  }
};

TEST(AudioSpeedEditorTest, ReadsPresetsAndCustomRates) {
  struct Case {
    ModifierParameterBag bag;
    QString readout;
    QString preset;
  };
  // A rate selects a preset only when it is very close: 0.2505 does, 0.252 does not, although both
  // read 0.25×. Rates beyond the range are shown clamped, 12 as 8.00× and NaN as the lowest 0.05×,
  // but remain custom. An integer reads like a missing rate, as 1.00×.
  const Case cases[] = {{{}, "1.00×", "1.00"},
                        {bagWith("speed", ModifierValue::makeDouble(3.0)), "3.00×", "custom"},
                        {bagWith("speed", ModifierValue::makeDouble(0.2505)), "0.25×", "0.25"},
                        {bagWith("speed", ModifierValue::makeDouble(0.252)), "0.25×", "custom"},
                        {bagWith("speed", ModifierValue::makeDouble(12.0)), "8.00×", "custom"},
                        {bagWith("speed", ModifierValue::makeDouble(std::nan(""))), "0.05×", "custom"},
                        {bagWith("speed", ModifierValue::makeInt(2)), "1.00×", "1.00"}};
  for (const Case& c : cases) {
    SpeedFixture fixture(c.bag);
    EXPECT_EQ(fixture.view->readoutText(), c.readout);
    EXPECT_EQ(fixture.view->presets()->options().selection.get().toString(), c.preset) << c.readout.toStdString();
  }
  SpeedFixture stored12(bagWith("speed", ModifierValue::makeDouble(12.0)));
  EXPECT_EQ(stored12.view->customSlider()->currentValue(), 8.0);
}

TEST(AudioSpeedEditorTest, ChoosingAPresetWritesItAndCustomWritesNothing) {
  SpeedFixture fixture({});
  // "custom" names no rate of its own, so choosing it leaves the stored value untouched.
  fixture.view->presets()->options().selection.set(QStringLiteral("custom"));
  EXPECT_TRUE(fixture.stored.writes.isEmpty());
  fixture.view->presets()->options().selection.set(QStringLiteral("2.00"));
  ASSERT_EQ(fixture.stored.writes.size(), 1);
  EXPECT_EQ(fixture.stored.modifier.parameters.value("speed"), ModifierValue::makeDouble(2.0));
  EXPECT_EQ(fixture.view->readoutText(), "2.00×");
  // Setting the slider's value goes through the same path as an edit; 20 is clamped to 8 before it
  // is stored.
  fixture.view->customSlider()->options().value.set(20.0);
  EXPECT_EQ(fixture.stored.modifier.parameters.value("speed"), ModifierValue::makeDouble(8.0));
  EXPECT_EQ(fixture.view->customSlider()->objectName(), "audio-speed-custom-rate");
  EXPECT_EQ(fixture.view->customSlider()->valueText(), "8.00×");
}

// A volume editor in a window.
struct VolumeFixture {
  CountingModifier stored;
  std::unique_ptr<QWidget> window;
  AudioVolumeModifierView* view = nullptr;

  explicit VolumeFixture(ModifierParameterBag bag) : stored(QStringLiteral("audio.volume"), std::move(bag)) {
    window = stored.host();
    auto* layout = new QVBoxLayout(window.get());
    view = new AudioVolumeModifierView(stored.binding(), window.get());
    layout->addWidget(view);
    window->resize(300, 200);
    window->show();
  }
};

// An absent optional leaves its key out of the bag, which lets tests tell a missing value from one
// stored at its default.
ModifierParameterBag volumeBag(std::optional<double> level, std::optional<bool> muted) {
  ModifierParameterBag bag;
  if (level) bag.setValue("volume", ModifierValue::makeDouble(*level));
  if (muted) bag.setValue("muted", ModifierValue::makeBool(*muted));
  return bag;
}

TEST(AudioVolumeEditorTest, ResetIsOfferedOnlyForAChangedLevelOrMute) {
  struct Case {
    std::optional<double> level;
    std::optional<bool> muted;
    bool canReset;
  };
  // The level has a small tolerance: 0.9995 still counts as full and 0.998 does not. A level of
  // 1.7 offers no reset either, while a mute alone is enough to offer one.
  const Case cases[] = {{1.0, false, false},         {0.9995, false, false}, {std::nullopt, std::nullopt, false},
                        {0.998, std::nullopt, true}, {1.0, true, true},      {1.7, false, false}};
  for (const Case& c : cases) {
    VolumeFixture fixture(volumeBag(c.level, c.muted));
    EXPECT_EQ(fixture.view->resetButton()->isEnabled(), c.canReset) << c.level.value_or(-1);
  }
}

TEST(AudioVolumeEditorTest, MutingTwiceFlipsTheFlagAndKeepsTheLevel) {
  // Created before the editor so that the slider's fade runs on this clock and can be stopped
  // halfway.
  VornFoundation::ManualAnimationClock clock;
  VolumeFixture fixture(volumeBag(0.4, std::nullopt));
  QTest::mouseClick(fixture.view->muteButton(), Qt::LeftButton);
  EXPECT_EQ(fixture.stored.modifier.parameters.value("muted"), ModifierValue::makeBool(true));
  EXPECT_EQ(fixture.view->muteButton()->text(), "Muted");
  EXPECT_EQ(fixture.view->muteButton()->accessibleName(), "Unmute");
  clock.advanceBy(75);
  EXPECT_GT(fixture.view->sliderOpacity(), 0.5) << "the slider fades with the state length";
  EXPECT_LT(fixture.view->sliderOpacity(), 1.0);
  clock.advanceBy(200);
  // Muting dims the slider to half opacity and does not hide it.
  EXPECT_EQ(fixture.view->sliderOpacity(), 0.5);
  // The slider counts in percent, so the stored 0.4 shows as 40, and muting leaves it there.
  EXPECT_EQ(fixture.view->slider()->currentValue(), 40.0);
  QTest::mouseClick(fixture.view->muteButton(), Qt::LeftButton);
  EXPECT_EQ(fixture.stored.modifier.parameters.value("muted"), ModifierValue::makeBool(false));
  EXPECT_EQ(fixture.view->muteButton()->accessibleName(), "Mute");
  clock.advanceBy(200);
  EXPECT_EQ(fixture.view->sliderOpacity(), 1.0);
  // Each click on the button opens a gesture of its own.
  EXPECT_EQ(fixture.stored.events, QStringList({"began", "write", "began", "write"}));
  EXPECT_EQ(fixture.stored.modifier.parameters.value("volume"), ModifierValue::makeDouble(0.4));
}

TEST(AudioVolumeEditorTest, ResetWritesTheLevelThenTheFlag) {
  VolumeFixture fixture(volumeBag(0.3, true));
  QTest::mouseClick(fixture.view->resetButton(), Qt::LeftButton);
  // Both values are reset within one gesture, by two separate writes.
  EXPECT_EQ(fixture.stored.events, QStringList({"began", "write", "write"}));
  ASSERT_EQ(fixture.stored.writes.size(), 2);
  // The first write restores the level while the mute is still set, and the second clears the
  // mute. Code that watches the writes sees this state in between.
  EXPECT_EQ(fixture.stored.writes[0].parameters, volumeBag(1.0, true));
  EXPECT_EQ(fixture.stored.writes[1].parameters, volumeBag(1.0, false));
  EXPECT_FALSE(fixture.view->resetButton()->isEnabled());
}

TEST(AudioVolumeEditorTest, SilenceReadsMinusInfinityAndTheSliderClampsItsWrites) {
  VolumeFixture fixture(volumeBag(1.0, false));
  // The value is in percent, and -20 lies below the range, so zero is stored.
  fixture.view->slider()->options().value.set(-20.0);
  EXPECT_EQ(fixture.stored.modifier.parameters.value("volume"), ModifierValue::makeDouble(0.0));
  // Zero has no finite value in decibels, so the text shows minus infinity.
  EXPECT_EQ(fixture.view->slider()->valueText(), QStringLiteral("0% · −∞ dB"));
  EXPECT_EQ(fixture.view->slider()->objectName(), "inspector-modifier-volume-slider");

  auto cache = testing::installWaveform(fixture.window.get(),
                                        std::make_shared<testing::FixedEnvelopeSource>(testing::flatEnvelope(0.5f)));
  QCoreApplication::processEvents();
  const auto bars = fixture.view->waveform()->bars(QSizeF(300, 58));
  ASSERT_FALSE(bars.isEmpty());
  // At level zero every scaled bar has no height, so only the ghosts of the original sound are
  // left.
  EXPECT_TRUE(std::all_of(bars.begin(), bars.end(),
                          [](const auto& bar) { return bar.kind == AudioWaveformStrip::BarKind::ghost; }));
  QTest::mouseClick(fixture.view->muteButton(), Qt::LeftButton);
  // A mute removes the ghosts too, which tells a muted clip apart from one turned down to zero.
  EXPECT_TRUE(fixture.view->waveform()->bars(QSizeF(300, 58)).isEmpty());
}

}  // namespace
}  // namespace vorn::inspector
