/*
 * Tests the pieces that modifier editors share: the slider row, the divider, the number formatters
 * and the factory that picks an editor by kind. A row reads and writes through a binding, so the
 * tests keep the value in a local variable and look at what the slider makes of it. The formatters
 * are checked at their edges, where rounding, huge values and the process locale could change the
 * text.
 */
#include "design/property/PropertySlider.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "inspector/modifiers/ModifierEditorFactory.h"
#include "inspector/modifiers/audio/AudioGainModifierView.h"
#include "inspector/modifiers/audio/AudioSpeedModifierView.h"
#include "inspector/modifiers/audio/AudioVolumeModifierView.h"
#include "inspector/modifiers/text/TextStyleModifierView.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace vorn::inspector {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Without a given step the range is split into 40: 12 / 40 is 0.3 and 2 / 40 is 0.05. An empty
// range such as 5 to 5 would give a step of zero, so it falls back to 1.
TEST(ModifierSliderRowTest, StepComesFromTheRangeUnlessGiven) {
  struct Case {
    double lower, upper;
    std::optional<double> step;
    double expected;
  };
  const Case cases[] = {
      {0, 12, std::nullopt, 0.3}, {5, 5, std::nullopt, 1.0}, {0, 1, 0.05, 0.05}, {-1, 1, std::nullopt, 0.05}};
  for (const Case& c : cases) {
    double value = c.lower;
    ModifierSliderRow row({QStringLiteral("Blur Radius"), VornFoundation::Binding<double>::stored(value), c.lower,
                           c.upper, std::nullopt, c.step, true, [](double v) { return QString::number(v); }});
    EXPECT_DOUBLE_EQ(row.slider()->options().step, c.expected) << c.lower << "…" << c.upper;
  }
}

TEST(ModifierSliderRowTest, IdentifierNeutralValueAndReadoutFollowTheRow) {
  double stored = 0.25;
  ModifierSliderRow row({QStringLiteral("Word Spacing"),
                         VornFoundation::Binding<double>([&] { return stored; }, [&](const double& v) { stored = v; }),
                         0, 1, std::nullopt, 0.05, false, percentLabel});
  EXPECT_EQ(row.objectName(), QStringLiteral("inspector-modifier-slider-word-spacing"));
  EXPECT_EQ(row.accessibleName(), QStringLiteral("Word Spacing"));
  EXPECT_FALSE(row.slider()->options().defaultValue.has_value());
  EXPECT_FALSE(row.slider()->options().commitsContinuously);
  EXPECT_EQ(row.slider()->accessibilityValue(), QStringLiteral("25%"));
  // Changes the value behind the row's back. The readout is checked after refresh, which is how a
  // row learns of changes it did not make itself.
  stored = 0.5;
  row.refresh();
  EXPECT_EQ(row.slider()->accessibilityValue(), QStringLiteral("50%"));

  // Case and punctuation do not count in the identifier, and spaces become hyphens. Two labels
  // that differ in nothing else therefore get the same object name.
  ModifierSliderRow other({QStringLiteral("word-SPACING!"), VornFoundation::Binding<double>::stored(0.0), 0, 1, 1.0,
                           std::nullopt, true, percentLabel});
  EXPECT_EQ(other.objectName(), row.objectName());
  EXPECT_EQ(other.slider()->options().defaultValue, std::optional<double>(1.0));

  ModifierDivider divider;
  EXPECT_EQ(divider.sizeHint().height(), 2);
  EXPECT_TRUE(divider.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(ModifierNumberTextTest, PercentAndFormattedReadouts) {
  // Halves round away from zero, so 0.005 reads 1% and -0.005 reads -1%. At -0.004 the result is
  // zero and must not carry a minus sign. The 1e17 case needs 1e19, which is beyond a signed
  // 64-bit integer, and values that are not finite read 0%.
  const std::pair<double, QString> percents[] = {{0.05, "5%"},    {1.0, "100%"},  {0.005, "1%"},
                                                 {-0.005, "-1%"}, {-0.004, "0%"}, {1e17, "10000000000000000000%"},
                                                 {kInf, "0%"},    {-kInf, "0%"},  {std::nan(""), "0%"}};
  for (const auto& [value, text] : percents) EXPECT_EQ(percentLabel(value), text) << value;
  EXPECT_EQ(formattedDouble(QStringLiteral("%.2f×"), 1.0), QStringLiteral("1.00×"));
  EXPECT_EQ(formattedDouble(QStringLiteral("%+.1f dB"), -6.0), QStringLiteral("-6.0 dB"));
  // 1e300 has 301 digits before the point, so the length shows that long output is not cut off.
  EXPECT_EQ(formattedDouble(QStringLiteral("%.0f"), 1e300).size(), 301);
}

TEST(ModifierNumberTextTest, ReadoutsKeepAFullStopUnderACommaLocale) {
  // Copied into a string because later setlocale calls may overwrite the text behind the returned
  // pointer.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  // The locale belongs to the whole process. The text is made while the comma locale is active,
  // and the old one is restored before the check so that later tests do not inherit it.
  const QString text = formattedDouble(QStringLiteral("%.2f×"), 1.5);
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_EQ(text, QStringLiteral("1.50×"));
}

TEST(ModifierEditorFactoryTest, MakesTheEditorOfEachKindWithOne) {
  Modifier stored;
  const VornFoundation::Binding<Modifier> binding([&] { return stored; }, [&](const Modifier& m) { stored = m; });
  // Declared after the stored modifier and the binding, so it is destroyed before the data that
  // the binding refers to.
  QWidget parent;
  // The cast gives null both for a missing editor and for one of the wrong type, so a single check
  // covers both.
  EXPECT_NE(qobject_cast<AudioGainModifierView*>(ModifierEditorFactory::make("audio.gain", binding, &parent)), nullptr);
  EXPECT_NE(qobject_cast<AudioSpeedModifierView*>(ModifierEditorFactory::make("audio.speed", binding, &parent)),
            nullptr);
  EXPECT_EQ(ModifierEditorFactory::make("no.such.kind", binding, &parent), nullptr);
  EXPECT_NE(qobject_cast<AudioVolumeModifierView*>(ModifierEditorFactory::make("audio.volume", binding, &parent)),
            nullptr);
  EXPECT_NE(qobject_cast<TextStyleModifierView*>(ModifierEditorFactory::make("text.style", binding, &parent)), nullptr);
  // The query has to agree with make: true for a kind that yields an editor, false for one that
  // yields null.
  EXPECT_TRUE(ModifierEditorFactory::hasEditor("audio.gain"));
  EXPECT_FALSE(ModifierEditorFactory::hasEditor("no.such.kind"));
}

}  // namespace
}  // namespace vorn::inspector
