/*
 * Runs the colour adjust stages in a fixed order, each on the result of the one before. adjust
 * reads the stored controls, replaces values that are not finite, and crops each stage's result to
 * the input's extent. The grade is a per-pixel operation of its own, whose power is read from a
 * table where that is accurate enough; gradeChannel computes the same formula for a single value,
 * without the table.
 */
#include "render/kernels/ColorAdjustKernel.h"

#include "modifiers/ModifierParameterReading.h"
#include "modifiers/visual/ColorAdjustModifier.h"
#include "render/filters/ColorFilters.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace vorn {

namespace {

constexpr int kPowerTableSize = 1024;

// A stored value that is not finite counts as its neutral value: the stages would otherwise fill
// pictures with NaN.
double finiteParameter(const ModifierParameterBag& bag, const char* key, double neutral) {
  const double value = readDouble(bag, QLatin1String(key), neutral);
  return std::isfinite(value) ? value : neutral;
}

}  // namespace

Image ColorAdjustKernel::apply(const Modifier& modifier, const VideoModifierKernelContext& context) const {
  return adjust(modifier, context.image);
}

// adjust does not consult this: its stages compare their own controls with the exact neutral
// values.
bool ColorAdjustKernel::hasGrade(const Modifier& modifier) { return ColorAdjustModifier::hasGrade(modifier); }

float ColorAdjustKernel::gradeChannel(float c, const Grade& grade) {
  // Lift moves black by its full amount and leaves 1 where it is: with lift 0.2, 0 becomes 0.2 and
  // 1 stays 1.
  c = c + grade.lift * (1 - c);
  c = c * grade.gain;
  // A negative base with a fractional power would give NaN. The comparison is also false for NaN,
  // which therefore becomes 0.
  const float safe = c > 0 ? c : 0.0f;
  // The floor keeps the division below from meeting zero or a negative gamma.
  const float gamma = grade.gamma > 0.0001f ? grade.gamma : 0.0001f;
  if (gamma == 1) return safe;
  return std::pow(safe, 1.0f / gamma);
}

Image ColorAdjustKernel::applyGrade(const Image& image, const Grade& grade) {
  if (grade.isNeutral()) return image;
  const float gamma = grade.gamma > 0.0001f ? grade.gamma : 0.0001f;
  const float power = 1.0f / gamma;
  // The power is the costly part of the grade. Over [1/32, 1] it is read from a table of 1025
  // exact values with linear interpolation (error below 1e-5 for the powers the midtones give,
  // 0.625...2.5, and exact on the table points); darker and brighter values, and powers outside
  // that span, are computed exactly.
  const bool tabled = gamma != 1 && power >= 0.5f && power <= 4.0f;
  // Shared because the operation's function captures it by value: the table has to outlive this
  // call for as long as the operation may run.
  std::shared_ptr<std::vector<float>> table;
  if (tabled) {
    table = std::make_shared<std::vector<float>>(kPowerTableSize + 1);
    for (int i = 0; i <= kPowerTableSize; ++i) (*table)[std::size_t(i)] = std::pow(float(i) / kPowerTableSize, power);
  }
  PixelOperation operation{QStringLiteral("colorAdjustGrade"), PixelOperation::AlphaMode::unpremultiplied,
                           [grade, gamma, power, table](const PixelSpan& span) {
                             const float* powers = table ? table->data() : nullptr;
                             auto channel = [&](float c) {
                               // The same steps as gradeChannel; a change to one has to be made in
                               // the other.
                               c = (c + grade.lift * (1 - c)) * grade.gain;
                               const float safe = c > 0 ? c : 0.0f;
                               if (gamma == 1) return safe;
                               if (powers && safe >= 1.0f / 32 && safe <= 1) {
                                 const float position = safe * kPowerTableSize;
                                 // A value of exactly 1 gives position 1024; holding the index to
                                 // 1023 makes w = 1 and reads the last entry, not one past it. A
                                 // value of 0.3 gives position 307.2, so index 307 and w = 0.2.
                                 const int index = std::min(int(position), kPowerTableSize - 1);
                                 const float w = position - float(index);
                                 return powers[index] + (powers[index + 1] - powers[index]) * w;
                               }
                               return std::pow(safe, power);
                             };
                             float* p = span.rgba;
                             for (int i = 0; i < span.count; ++i, p += 4) {
                               p[0] = channel(p[0]);
                               p[1] = channel(p[1]);
                               p[2] = channel(p[2]);
                             }
                           },
                           true};
  return image.applyingPixelOperation(std::move(operation));
}

Image ColorAdjustKernel::adjust(const Modifier& modifier, const Image& image) {
  const ModifierParameterBag& bag = modifier.parameters;
  const ImageRect extent = image.extent();
  Image result = image;

  const double temperature = finiteParameter(bag, "temperature", 0) / 100;
  const double tint = finiteParameter(bag, "tint", 0) / 100;
  if (temperature != 0 || tint != 0) {
    // Temperature 50 and tint 20 give the target (7500, 30).
    result = ColorFilters::temperatureAndTint(result, 6500, 0, 6500 + 2000 * temperature, 150 * tint).cropped(extent);
  }

  Grade grade;
  grade.lift = float(finiteParameter(bag, "shadows", 0) / 100 * 0.2);
  // Midtones 50 give gamma 1.3 and so a power of about 0.77, which lifts 0.5 to about 0.59.
  grade.gamma = float(1 + finiteParameter(bag, "midtones", 0) / 100 * 0.6);
  grade.gain = float(1 + finiteParameter(bag, "highlights", 0) / 100 * 0.3);
  result = applyGrade(result, grade).cropped(extent);

  const double brightness = finiteParameter(bag, "brightness", 0);
  // Contrast is the one control here whose neutral value is 1; saturation is stored as an offset,
  // so its 0 becomes a factor of 1.
  const double contrast = finiteParameter(bag, "contrast", 1);
  const double saturation = finiteParameter(bag, "saturation", 0);
  if (brightness != 0 || contrast != 1 || saturation != 0) {
    result =
        ColorFilters::colorControls(result, float(saturation + 1), float(brightness), float(contrast)).cropped(extent);
  }

  const double hue = finiteParameter(bag, "hue", 0);
  // Degrees become radians here, so 90 is passed as about 1.571. Only an exact 0 skips the stage;
  // 360 still runs it.
  if (hue != 0) result = ColorFilters::hueAdjust(result, float(hue * std::numbers::pi / 180)).cropped(extent);
  return result;
}

}  // namespace vorn
