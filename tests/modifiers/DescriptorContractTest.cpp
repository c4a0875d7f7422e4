/*
 * Checks behaviour that the descriptors have in common: what makeModifier fills in, when canAdd
 * lets another instance in, and how a summary picks and formats a number. The first test walks the
 * registry's built-in list, so a kind added to that list is covered without touching the test. The
 * other tests use the gain and equalizer descriptors as samples of a single-instance and a
 * repeatable kind.
 */
#include "ModifierTestSupport.h"
#include "modifiers/ModifierRegistry.h"
#include "modifiers/audio/AudioEQModifier.h"
#include "modifiers/audio/AudioGainModifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using namespace vorn::test;

TEST(ModifierDescriptor, NewModifiersCarryFreshIdsAndTheDefaults) {
  for (const ModifierDescriptor* descriptor : ModifierRegistry::builtInKinds()) {
    const Modifier first = descriptor->makeModifier();
    const Modifier second = descriptor->makeModifier();
    EXPECT_NE(first.id, second.id);
    EXPECT_FALSE(first.id.isNull());
    EXPECT_EQ(first.kindID, descriptor->kindID());
    EXPECT_TRUE(first.isEnabled);
    EXPECT_EQ(first.parameters, second.parameters);
    EXPECT_EQ(first.parameters, descriptor->defaultParameters());
    // A freshly added modifier changes nothing, so most kinds have nothing to say about it.
    for (const ModifierParameterSpec& parameter : descriptor->parameterSpecs())
      EXPECT_TRUE(first.parameters.value(parameter.key).has_value()) << descriptor->kindID().toStdString();
  }
}

TEST(ModifierDescriptor, CanAddRespectsSingleInstanceKinds) {
  const auto& gain = AudioGainModifier::shared();
  const auto& eq = AudioEQModifier::shared();
  Modifier disabledGain = gain.makeModifier();
  // Even a disabled gain blocks a second one: canAdd goes by the kind already present, not by
  // isEnabled.
  disabledGain.isEnabled = false;
  EXPECT_TRUE(gain.canAdd({}));
  EXPECT_FALSE(gain.canAdd({disabledGain}));
  EXPECT_TRUE(gain.canAdd({eq.makeModifier()}));
  EXPECT_TRUE(eq.canAdd({eq.makeModifier(), eq.makeModifier()}));
}

TEST(ModifierDescriptor, DefaultSummaryReportsTheFirstChangedNumber) {
  const auto& eq = AudioEQModifier::shared();
  struct Case {
    std::initializer_list<std::pair<const char*, ModifierValue>> values;
    const char* expected;
  };
  // With both bands changed, 250 is reported ahead of 4000. A change of 0.00005 counts as none,
  // and an int or a string under a band key is passed over, not shown.
  const Case cases[] = {
      {{}, "<none>"},
      {{{"band_250", d(3)}, {"band_4000", d(-4.5)}}, "3"},
      {{{"band_4000", d(-4.5)}}, "-4.50"},
      {{{"band_80", d(0.00005)}, {"band_250", d(0.00005)}}, "<none>"},
      {{{"band_80", i(7)}, {"band_250", s("x")}}, "<none>"},
      {{{"band_80", d(-0.25)}}, "-0.25"},
      {{{"band_80", d(2.5)}}, "2.50"},
      {{{"band_80", d(-12)}}, "-12"},
  };
  for (const Case& c : cases) EXPECT_EQ(summaryText(eq, modifierWith(eq, c.values)), QString::fromUtf8(c.expected));
}

TEST(ModifierDescriptor, SummaryValueFormatting) {
  EXPECT_EQ(ModifierDescriptor::formatSummaryValue(3), QStringLiteral("3"));
  // Negative zero must lose its sign, and 1e20 below is beyond the range of a 64-bit integer, so
  // whole numbers can't be formatted through one.
  EXPECT_EQ(ModifierDescriptor::formatSummaryValue(-0.0), QStringLiteral("0"));
  EXPECT_EQ(ModifierDescriptor::formatSummaryValue(1.5), QStringLiteral("1.50"));
  EXPECT_EQ(ModifierDescriptor::formatSummaryValue(1e20), QStringLiteral("100000000000000000000"));
  EXPECT_EQ(ModifierDescriptor::formatSummaryValue(std::numeric_limits<double>::infinity()), QStringLiteral("inf"));
  EXPECT_EQ(ModifierDescriptor::formatSummaryValue(std::nan("")), QStringLiteral("nan"));
}

}  // namespace
}  // namespace vorn
