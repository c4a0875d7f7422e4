/*
 * Checks how the audio modifiers turn stored parameters into summary text, editor values and the
 * numbers used for rendering. The tests build a modifier from a type's shared instance plus a few
 * stored values, then pass it to static helpers or to summaryText. Much of the input is out of
 * range, not a number or of the wrong type, because each reader settles such values in its own
 * way. The summary, the editor and the renderer may thus answer differently for the same stored
 * value.
 */
#include "ModifierTestSupport.h"
#include "modifiers/audio/AudioEQModifier.h"
#include "modifiers/audio/AudioEnvironmentModifier.h"
#include "modifiers/audio/AudioGainModifier.h"
#include "modifiers/audio/AudioSpeedModifier.h"
#include "modifiers/audio/AudioVolumeModifier.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using namespace vorn::test;

TEST(AudioEQModifier, BandTableAndRenderGains) {
  const auto& eq = AudioEQModifier::shared();
  // Joining the lists checks order, count and spelling in one comparison. The order matters
  // because renderBandGains is read by index below: index 0 is band_80 and index 3 is band_4000.
  QStringList labels, keys;
  for (const auto& parameter : eq.parameterSpecs()) {
    labels.append(parameter.label);
    keys.append(parameter.key);
  }
  EXPECT_EQ(labels.join(','), QStringLiteral("80 Hz,250 Hz,1 kHz,4 kHz,12 kHz"));
  EXPECT_EQ(keys.join(','), QStringLiteral("band_80,band_250,band_1000,band_4000,band_12000"));
  EXPECT_EQ(eq.defaultParameters(), AudioEQModifier::makeDefaultParameters());

  const auto gains = AudioEQModifier::renderBandGains(
      modifierWith(eq, {{"band_80", d(40)}, {"band_250", d(std::nan(""))}, {"band_1000", i(5)}, {"band_4000", d(-3)}}));
  EXPECT_EQ(gains[0], 12);  // out-of-range values written elsewhere are held to the band range
  EXPECT_EQ(gains[1], 0);   // not-a-number never reaches a filter
  EXPECT_EQ(gains[2], 0);   // an int reads as absent
  EXPECT_EQ(gains[3], -3);
}

TEST(AudioGainModifier, SummaryTable) {
  const auto& gain = AudioGainModifier::shared();
  // Text is rounded to one decimal, and a result of zero carries no sign: 0.049 and -0.049 both
  // give "0.0 dB", while 0.05 already gives "+0.1 dB". The two rows holding a 3 of another type
  // read like an absent gain.
  const std::pair<ModifierValue, const char*> cases[] = {
      {d(0.049), "0.0 dB"}, {d(-0.049), "0.0 dB"}, {d(0.05), "+0.1 dB"}, {d(-0.05), "-0.1 dB"},
      {d(-0.0), "0.0 dB"},  {d(3.46), "+3.5 dB"},  {d(-6), "-6.0 dB"},   {d(36), "+36.0 dB"},
      {s("3"), "0.0 dB"},   {i(3), "0.0 dB"},
  };
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(summaryText(gain, modifierWith(gain, {{"gain", value}})), QString::fromUtf8(expected));
  EXPECT_EQ(summaryText(gain, modifierWith(gain, {})), QStringLiteral("0.0 dB"));
  EXPECT_EQ(gain.parameterSpecs().size(), 1);
  EXPECT_EQ(gain.parameterSpecs()[0].control.step, 0);
}

TEST(AudioGainModifier, RenderAmplitudeIsBoundedAndFinite) {
  const auto& gain = AudioGainModifier::shared();
  EXPECT_DOUBLE_EQ(AudioGainModifier::renderAmplitude(modifierWith(gain, {{"gain", d(0)}})), 1.0);
  EXPECT_NEAR(AudioGainModifier::renderAmplitude(modifierWith(gain, {{"gain", d(-6)}})), 0.501, 0.001);
  // 1000 is held to 36 dB, and 10^(36/20) is about 63.096.
  EXPECT_NEAR(AudioGainModifier::renderAmplitude(modifierWith(gain, {{"gain", d(1000)}})), 63.096, 0.001);
  // Infinity is not held to the upper limit like 1000 but falls back to 0 dB, an amplitude of 1.
  EXPECT_DOUBLE_EQ(AudioGainModifier::renderAmplitude(modifierWith(gain, {{"gain", d(INFINITY)}})), 1.0);
}

TEST(AudioVolumeModifier, SummaryTable) {
  const auto& volume = AudioVolumeModifier::shared();
  struct Case {
    // Each list's backing array lives as long as the cases array, because the array is
    // aggregate-initialized in place. A Case copied to somewhere longer-lived would be left with a
    // dangling list.
    std::initializer_list<std::pair<const char*, ModifierValue>> values;
    const char* expected;
  };
  // Muted wins over the volume, but only as a real bool: a stored 1.0 is ignored and 30% shows. An
  // int volume counts as absent and gives the default 100%, whereas not-a-number gives 0%. Other
  // values are held to 0 to 1 before rounding.
  const Case cases[] = {
      {{}, "100%"},
      {{{"muted", b(true)}, {"volume", d(0.3)}}, "Muted"},
      {{{"muted", d(1.0)}, {"volume", d(0.3)}}, "30%"},
      {{{"volume", i(0)}}, "100%"},
      {{{"volume", d(1.7)}}, "100%"},
      {{{"volume", d(-0.2)}}, "0%"},
      {{{"volume", d(0.254)}}, "25%"},
      {{{"volume", d(0.256)}}, "26%"},
      {{{"volume", d(std::nan(""))}}, "0%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(summaryText(volume, modifierWith(volume, c.values)), QString::fromUtf8(c.expected));
}

TEST(AudioVolumeModifier, ReadoutAndConversions) {
  // The decibels are 20 * log10(percent / 100), taken from the unrounded percent: 0.6 shows as 1%
  // but gives -44.4 dB, not the -40 dB of a true 1%. A percent that rounds to 0 reads as minus
  // infinity. The minus here is U+2212, not the ASCII hyphen of the gain summary.
  const std::pair<double, QString> cases[] = {
      {100, QStringLiteral("100% \u00B7 0.0 dB")},
      {50, QStringLiteral("50% \u00B7 \u22126.0 dB")},
      {25, QStringLiteral("25% \u00B7 \u221212.0 dB")},
      {0, QStringLiteral("0% \u00B7 \u2212\u221E dB")},
      {0.4, QStringLiteral("0% \u00B7 \u2212\u221E dB")},
      {0.6, QStringLiteral("1% \u00B7 \u221244.4 dB")},
      {99.6, QStringLiteral("100% \u00B7 0.0 dB")},
      {170, QStringLiteral("170% \u00B7 +4.6 dB")},
  };
  for (const auto& [percent, expected] : cases) EXPECT_EQ(AudioVolumeModifier::readout(percent), expected) << percent;
  // The readout accepts 170%, but the level to be stored is held between 0 and 1.
  EXPECT_EQ(AudioVolumeModifier::levelFromPercent(120), 1.0);
  EXPECT_EQ(AudioVolumeModifier::levelFromPercent(-5), 0.0);
  EXPECT_EQ(AudioVolumeModifier::levelFromPercent(40), 0.4);
}

TEST(AudioSpeedModifier, EditorValuesFromTheStoredRate) {
  const auto& speed = AudioSpeedModifier::shared();
  struct Case {
    std::initializer_list<std::pair<const char*, ModifierValue>> values;
    // The stored rate held to 0.05 to 8, so 12 gives 8. Not-a-number ends at the lower limit,
    // while a value of the wrong type counts as absent and gives 1.
    double rate;
    // A preset is matched with a small tolerance: 0.2505 still selects "0.25", 0.252 is already
    // "custom".
    const char* preset;
    // Made from the stored value, not the held rate: 12 shows as "12" although it plays at 8.
    // Whole rates drop their decimals, and a rate within a hair of 1 gives no summary.
    const char* summary;
  };
  const Case cases[] = {
      {{}, 1.0, "1.00", "<none>"},
      {{{"speed", d(3.0)}}, 3.0, "custom", "3"},
      {{{"speed", d(0.2505)}}, 0.2505, "0.25", "0.25"},
      {{{"speed", d(0.252)}}, 0.252, "custom", "0.25"},
      {{{"speed", d(12.0)}}, 8.0, "custom", "12"},
      {{{"speed", i(2)}}, 1.0, "1.00", "<none>"},
      {{{"speed", s("2")}}, 1.0, "1.00", "<none>"},
      {{{"speed", d(std::nan(""))}}, 0.05, "custom", "nan"},
      {{{"speed", d(1.5)}}, 1.5, "custom", "1.50"},
      {{{"speed", d(1.00005)}}, 1.00005, "1.00", "<none>"},
  };
  for (const Case& c : cases) {
    const Modifier modifier = modifierWith(speed, c.values);
    EXPECT_DOUBLE_EQ(AudioSpeedModifier::currentRate(modifier), c.rate);
    EXPECT_EQ(AudioSpeedModifier::selectedPreset(modifier), QString::fromUtf8(c.preset));
    EXPECT_EQ(summaryText(speed, modifier), QString::fromUtf8(c.summary));
  }
  EXPECT_EQ(AudioSpeedModifier::readout(1), QStringLiteral("1.00\u00D7"));
}

TEST(AudioSpeedModifier, ChoosingPresetsAndRates) {
  const auto& speed = AudioSpeedModifier::shared();
  const Modifier start = speed.makeModifier();
  // "custom" names no rate, so choosing it must leave the modifier as it was.
  EXPECT_EQ(AudioSpeedModifier::choosingPreset(start, QStringLiteral("custom")), start);
  EXPECT_EQ(AudioSpeedModifier::choosingPreset(start, QStringLiteral("2.00")).parameters.value(QStringLiteral("speed")),
            d(2.0));
  // Unlike a value already in storage, a rate set through here is limited before it is written, so
  // 0.01 is stored as 0.05.
  EXPECT_EQ(AudioSpeedModifier::settingRate(start, 0.01).parameters.value(QStringLiteral("speed")), d(0.05));
  EXPECT_EQ(AudioSpeedModifier::settingRate(start, 20).parameters.value(QStringLiteral("speed")), d(8.0));
}

TEST(AudioEnvironmentModifier, PresetLookupAndApplication) {
  using Env = AudioEnvironmentModifier;
  EXPECT_EQ(Env::preset(QStringLiteral("cathedral")).name, QStringLiteral("Cathedral"));
  // Lookup goes by the case-sensitive ID, not the display name, so "Cathedral" is as unknown as
  // "nowhere"; both fall back to small_room.
  for (const char* unknown : {"Cathedral", "", "nowhere"})
    EXPECT_EQ(Env::preset(QString::fromUtf8(unknown)).id, QStringLiteral("small_room"));

  const Modifier fresh = Env::shared().makeModifier();
  EXPECT_EQ(fresh.parameters.values.size(), 9);
  EXPECT_EQ(fresh.parameters.value(QStringLiteral("preset")), s("small_room"));
  EXPECT_EQ(fresh.parameters.value(QStringLiteral("wetDry")), d(20));
  // A fresh modifier holds a full set of values, yet has no summary until another preset is
  // applied.
  EXPECT_EQ(summaryText(Env::shared(), fresh), QStringLiteral("<none>"));

  ModifierParameterBag bag;
  // A key that belongs to no preset shows that apply writes into the bag without clearing it
  // first.
  bag.setValue(QStringLiteral("unrelated"), b(true));
  Env::apply(Env::preset(QStringLiteral("phone_call")), bag);
  EXPECT_EQ(bag.value(QStringLiteral("unrelated")), b(true));
  EXPECT_EQ(bag.value(QStringLiteral("eqLowShelf")), d(-12));
  EXPECT_EQ(bag.value(QStringLiteral("eqHighShelf")), d(-12));
  EXPECT_EQ(bag.value(QStringLiteral("wetDry")), d(100));

  Modifier cathedral = fresh;
  Env::apply(Env::preset(QStringLiteral("cathedral")), cathedral.parameters);
  EXPECT_EQ(summaryText(Env::shared(), cathedral), QStringLiteral("60"));
}

TEST(AudioEnvironmentModifier, EditorMatchAndRenderSettingsDisagreeOnPurpose) {
  using Env = AudioEnvironmentModifier;
  ModifierParameterBag bag;
  Env::apply(Env::preset(QStringLiteral("bathroom")), bag);
  // The stored name now contradicts the numbers. matchingPreset goes by the numbers and still
  // finds bathroom.
  bag.setValue(QStringLiteral("preset"), s("small_room"));
  ASSERT_TRUE(Env::matchingPreset(bag).has_value());
  EXPECT_EQ(Env::matchingPreset(bag)->id, QStringLiteral("bathroom"));
  EXPECT_EQ(Env::renderSettings(bag).decay, 1.15);  // numbers come from the bag

  // With just one number stored, the preset name does count: decay stays at the stored 2, and
  // preDelay is filled in from cathedral.
  ModifierParameterBag sparse;
  sparse.setValue(QStringLiteral("preset"), s("cathedral"));
  sparse.setValue(QStringLiteral("decay"), d(2.0));
  const auto settings = Env::renderSettings(sparse);
  EXPECT_EQ(settings.decay, 2.0);
  EXPECT_EQ(settings.preDelay, 60);  // missing numbers from the stored preset

  // Matching allows for small differences: 0.0005 off is still bathroom, 0.002 off is no preset at
  // all.
  ModifierParameterBag near = bag;
  near.setValue(QStringLiteral("decay"), d(1.15 + 0.0005));
  EXPECT_EQ(Env::matchingPreset(near)->id, QStringLiteral("bathroom"));
  near.setValue(QStringLiteral("decay"), d(1.15 + 0.002));
  EXPECT_FALSE(Env::matchingPreset(near).has_value());

  // A huge decay is held to 6, but not-a-number can't be held to a range and is replaced by 20,
  // the same wetDry that a fresh small_room modifier has.
  ModifierParameterBag wild;
  wild.setValue(QStringLiteral("decay"), d(1e9));
  wild.setValue(QStringLiteral("wetDry"), d(std::nan("")));
  EXPECT_EQ(Env::renderSettings(wild).decay, 6);
  EXPECT_EQ(Env::renderSettings(wild).wetDry, 20);
}

}  // namespace
}  // namespace vorn
