/*
 * Grades a picture with a fixed look found by name. apply takes the name and strength from a
 * modifier and passes them to render, which builds the look at full strength first and only then
 * mixes it with the original.
 */
#include "render/export/BuiltInLooks.h"

#include "modifiers/clip/LUTModifier.h"
#include "render/filters/ColorFilters.h"

#include <numbers>

namespace vorn {

namespace {

struct Look {
  const char* name;
  float saturation;
  float brightness;
  float contrast;
  float hueDegrees;
};

constexpr Look kLooks[] = {
    {"Clean Print", 1.08f, 0.015f, 1.12f, 0}, {"Rich Print", 1.16f, -0.015f, 1.2f, 0},
    {"Cool Print", 1.1f, 0.01f, 1.08f, -4},   {"Bleach Bypass", 0.35f, 0.02f, 1.38f, 0},
    {"Warm Shift", 1.22f, 0.005f, 1.1f, 9},
};

}  // namespace

Image BuiltInLooks::apply(const Modifier& modifier, const Image& image) {
  return render(LUTModifier::lutName(modifier), LUTModifier::renderStrength(modifier), image);
}

Image BuiltInLooks::render(const QString& lookName, double strength, const Image& image) {
  if (lookName == QLatin1String("None")) return image;
  // Not-a-number fails the test and grades nothing.
  if (!(strength > 0)) return image;
  if (strength > 1) strength = 1;
  const Look* look = nullptr;
  for (const Look& candidate : kLooks)
    if (lookName == QLatin1String(candidate.name)) look = &candidate;
  if (!look) return image;

  const ImageRect extent = image.extent();
  Image graded = ColorFilters::colorControls(image, look->saturation, look->brightness, look->contrast).cropped(extent);
  // The table holds degrees and the filter takes radians, so 9 becomes about 0.157. A zero angle
  // saves the extra pass.
  if (look->hueDegrees != 0) {
    graded = ColorFilters::hueAdjust(graded, float(look->hueDegrees * std::numbers::pi / 180)).cropped(extent);
  }
  if (strength >= 1) return graded;
  // Scaling the graded layer's alpha turns the overlay into a linear mix: at strength 0.25 an
  // opaque pixel takes a quarter of the look and three quarters of the original.
  return ColorFilters::colorMatrix(graded, ColorMatrix::alphaScale(float(strength)))
      .compositedOver(image)
      .cropped(extent);
}

}  // namespace vorn
