/*
 * Builds graded and transfer-encoded images as chains of per-pixel passes. apply picks the nodes
 * that change something and feeds each one's result to the next through applyNode, whose pass runs
 * gradePixel on every pixel; the LUT comes last. applyTransfer is a separate path that reads the
 * shared HLG and PQ tables.
 */
#include "render/color/ColorGradingPipeline.h"

#include "platform/image/TransferCurveTable.h"
#include "render/filters/ColorFilters.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// NaN fails the first comparison and so becomes 0.
inline float unitClamp(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }

// The callable is stored in the recipe and may run after the caller has returned, so what it
// captures must be a copy or live as long as the program.
Image straightPass(const Image& image, const char* name, std::function<void(const PixelSpan&)> apply) {
  return image.applyingPixelOperation(
      PixelOperation{QString::fromLatin1(name), PixelOperation::AlphaMode::unpremultiplied, std::move(apply)});
}

// BT.2100's HLG OETF and ST 2084's inverse EOTF on 0...1, in double precision: what the tables are built from.
double hlgFormula(double v) {
  constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
  // Both branches give 0.5 at 1/12: sqrt(0.25) on one side, the logarithm of about 0.715 on the
  // other.
  return v <= 1.0 / 12 ? std::sqrt(3 * v) : a * std::log(std::max(12 * v - b, 1e-6)) + c;
}

double pqFormula(double l) {
  constexpr double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
  // At 1 the quotient is 19.6875 / 19.6875, so the result is 1; at 0 it is c1 to the power m2, a
  // tiny value above 0.
  const double lm = std::pow(l, m1);
  return std::pow((c1 + c2 * lm) / (1 + c3 * lm), m2);
}

}  // namespace

ImageColorSpace ColorGradingPipeline::defaultColorSpace() {
  ImageColorSpace space;
  space.name = QStringLiteral("kCGColorSpaceITUR_709");
  return space;
}

const ColorGradingPipeline::HlgCurve& ColorGradingPipeline::hlgCurve() {
  // Built on the first call and kept until exit, which lets passes hold a reference to it.
  static const HlgCurve table(hlgFormula);
  return table;
}

const ColorGradingPipeline::PqCurve& ColorGradingPipeline::pqCurve() {
  static const PqCurve table(pqFormula);
  return table;
}

float ColorGradingPipeline::hlg(float e) { return unitClamp(hlgCurve()(e)); }

float ColorGradingPipeline::pq(float l) { return unitClamp(pqCurve()(l)); }

void ColorGradingPipeline::gradePixel(const ColorGradingNode& node, float* rgb) {
  const std::array<float, 3> lift = node.lift.vector(), gamma = node.gamma.vector(), gain = node.gain.vector(),
                             offset = node.offset.vector();
  for (int i = 0; i < 3; ++i) {
    float c = rgb[i];
    // Lift fades out towards white: with 0.1, black becomes 0.1, 0.5 becomes 0.55 and 1 stays 1.
    c = c + lift[i] * (1 - c);
    c = c * gain[i];
    // A negative base with a fractional exponent would give NaN, and the floor on gamma prevents a
    // division by zero.
    const float safe = c > 0 ? c : 0.0f;
    c = std::pow(safe, 1.0f / std::max(gamma[i], 0.0001f));
    c = c + offset[i];
    rgb[i] = (c - 0.5f) * node.contrast + 0.5f;
  }
  // Luma needs all three finished channels, hence the second loop. Nothing is clamped here, so
  // results may leave 0...1.
  const float luma = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
  for (int i = 0; i < 3; ++i) rgb[i] = luma + (rgb[i] - luma) * node.saturation;
}

Image ColorGradingPipeline::applyNode(const ColorGradingNode& node, const Image& image) const {
  const ImageRect extent = image.extent();
  Image result = straightPass(image, "colorGradingLGG", [node](const PixelSpan& span) {
    float* p = span.rgba;
    for (int i = 0; i < span.count; ++i, p += 4) gradePixel(node, p);
  });
  if (node.temperature != 0 || node.tint != 0) {
    // A temperature of 0.5 gives 7500 K against the neutral 6500 K. The crop restores the extent
    // measured before the passes.
    result = ColorFilters::temperatureAndTint(result, 6500, 0, 6500 + 2000 * double(node.temperature),
                                              150 * double(node.tint))
                 .cropped(extent);
  }
  return result;
}

Image ColorGradingPipeline::apply(const QList<ColorGradingNode>& nodes, const std::optional<LUT3D>& lut,
                                  const Image& image) const {
  // These pointers refer to the caller's list and are used up within this call; applyNode's pass
  // copies the node.
  QList<const ColorGradingNode*> active;
  for (const ColorGradingNode& node : nodes)
    if (node.isEnabled && !node.isIdentity()) active.append(&node);
  if (active.isEmpty() && !lut) return image;
  Image result = image;
  for (const ColorGradingNode* node : active) result = applyNode(*node, result);
  if (lut) {
    if (const std::optional<LUT3D::Filter> filter = lut->makeFilter()) result = filter->apply(result);
  }
  return result;
}

Image ColorGradingPipeline::applyTransfer(const Image& image, TransferFunction transfer) {
  switch (transfer) {
    case TransferFunction::none:
      return image;
    case TransferFunction::hlg:
      return straightPass(image, "hlgOETF", [&curve = hlgCurve()](const PixelSpan& span) {
        float* p = span.rgba;
        for (int i = 0; i < span.count; ++i, p += 4)
          for (int c = 0; c < 3; ++c) p[c] = unitClamp(curve(p[c]));
      });
    case TransferFunction::pq:
      return straightPass(image, "pqOETF", [&curve = pqCurve()](const PixelSpan& span) {
        float* p = span.rgba;
        for (int i = 0; i < span.count; ++i, p += 4)
          for (int c = 0; c < 3; ++c) p[c] = unitClamp(curve(p[c]));
      });
  }
  return image;
}

}  // namespace vorn
