#include "modifiers/visual/FilmGrainModifier.h"
#include "render/filters/BlurFilters.h"
#include "render/filters/ColorFilters.h"
#include "render/filters/CompositeFilters.h"
#include "render/filters/RandomGenerator.h"
#include "render/kernels/VideoModifierKernels.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr float kLumaR = 0.2126f, kLumaG = 0.7152f, kLumaB = 0.0722f;

// The variance, in squared pixels, of the gaussian blur's sampled weights for `radius` (as BlurFilters draws it:
// taps out to 3 radii, at least one): for the grain's radii of a pixel or less it is well under radius².
double sampledVariance(double radius) {
  const int reach = std::max(1, int(std::ceil(3 * radius)));
  double sum = 0, moment = 0;
  for (int k = -reach; k <= reach; ++k) {
    const double w = std::exp(-0.5 * k * k / (radius * radius));
    sum += w;
    moment += w * k * k;
  }
  return moment / sum;
}

// The radius that blurs a picture `scale` times the size as much as `radius` blurs the full one: the sampled
// weights' variance scaled by scale², which the scaled radius alone misses for the grain's small radii.
double scaledBlurRadius(double radius, double scale) {
  if (scale >= 1) return radius;
  const double target = sampledVariance(radius) * scale * scale;
  double lo = 0.01, hi = std::max(radius * scale * 2, 0.02);
  for (int step = 0; step < 40; ++step) {
    const double mid = (lo + hi) / 2;
    (sampledVariance(mid) < target ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

}  // namespace

Image FilmGrainKernel::apply(const Modifier& modifier, const VideoModifierKernelContext& context) const {
  return render(context.image, modifier, context.time, context.pixelScale);
}

Image FilmGrainKernel::render(const Image& image, const Modifier& modifier, std::optional<MediaTime> time,
                              double pixelScale) {
  const FilmGrainModifier::RenderParameters p = FilmGrainModifier::renderParameters(modifier.parameters);
  if (!(p.amount > 0) || image.isEmpty()) return image;
  const ImageRect e = image.extent();

  // Noise: one cell per size × size pixels, moved to this frame's place in the field. The field is
  // opaque, so it needs no alpha step of its own.
  const qint64 frame = FilmGrainModifier::frameIndex(time ? std::optional<double>(time->seconds()) : std::nullopt);
  const QPointF offset = FilmGrainModifier::grainOffset(frame, p.seed);
  const double scale = pixelScale > 0 && std::isfinite(pixelScale) ? pixelScale : 1.0;
  const int reduction = std::clamp(int(std::lround(1 / scale)), 1, 8);
  const Image noise = RandomGenerator::field(p.size, offset.x(), offset.y(), reduction).cropped(e);

  // Grain colour: k × (n − 0.5) per channel, from the noise's luma (monochrome) or its own channels.
  const float kr = float(p.redGain), kg = float(p.greenGain), kb = float(p.blueGain);
  ColorMatrix colour;
  if (p.monochrome) {
    colour.red = {kLumaR * kr, kLumaG * kr, kLumaB * kr, 0};
    colour.green = {kLumaR * kg, kLumaG * kg, kLumaB * kg, 0};
    colour.blue = {kLumaR * kb, kLumaG * kb, kLumaB * kb, 0};
  } else {
    colour.red = {kr, 0, 0, 0};
    colour.green = {0, kg, 0, 0};
    colour.blue = {0, 0, kb, 0};
  }
  colour.alpha = {0, 0, 0, 0};
  colour.bias = {-0.5f * kr, -0.5f * kg, -0.5f * kb, 1};
  Image grain = ColorFilters::colorMatrix(noise, colour).cropped(e);

  const double radius = p.softness * p.size * 0.75;
  if (radius > 0.01) grain = BlurFilters::gaussian(grain.clampedToExtent(), scaledBlurRadius(radius, scale)).cropped(e);

  // The grain is an opaque texture added to the colour only: adding its alpha as well would make
  // translucent pixels more opaque.
  const Image grained =
      CompositeFilters::addition(grain, image, CompositeFilters::AdditionAlpha::background).cropped(e);
  return blendGrain(grained, image, p.amount);
}

Image FilmGrainKernel::grainMask(const Image& image, double amount) {
  const ImageRect e = image.extent();
  ColorMatrix luma;
  luma.red = luma.green = luma.blue = {kLumaR, kLumaG, kLumaB, 0};
  luma.alpha = {0, 0, 0, 0};
  luma.bias = {0, 0, 0, 1};
  const float a = float(amount);
  const std::array<float, 4> shape{0.35f * a, 2.6f * a, -2.6f * a, 0};
  const Image weight =
      ColorFilters::colorPolynomial(ColorFilters::colorMatrix(image, luma), shape, shape, shape).cropped(e);

  ColorMatrix coverage;
  coverage.red = coverage.green = coverage.blue = {0, 0, 0, 1};
  coverage.alpha = {0, 0, 0, 0};
  coverage.bias = {0, 0, 0, 1};
  return CompositeFilters::multiply(weight, ColorFilters::colorMatrix(image, coverage)).cropped(e);
}

Image FilmGrainKernel::blendGrain(const Image& grained, const Image& source, double amount) {
  return CompositeFilters::blendWithMask(grained, source, grainMask(source, amount)).cropped(source.extent());
}

}  // namespace vorn
