/*
 * Turns the values of the curves, built-in look, opacity and chroma key modifiers into image
 * operations, leaving the pixel work to the filters they call. Each apply() takes from the context
 * only what its function needs, so the look and the opacity see just the picture, while curves and
 * chroma key also pass on keepsBeyondSdr. Curves and opacity go through a static render() that can
 * be called without a context.
 */
#include "modifiers/clip/OpacityModifier.h"
#include "modifiers/visual/CurvesModifier.h"
#include "render/export/BuiltInLooks.h"
#include "render/filters/ColorCubeFilter.h"
#include "render/filters/ColorFilters.h"
#include "render/kernels/ChromaKeyRenderProcessor.h"
#include "render/kernels/VideoModifierKernels.h"

namespace vorn {

Image CurvesKernel::apply(const Modifier& modifier, const VideoModifierKernelContext& context) const {
  const CurveData curves = CurvesModifier::curves(modifier);
  return render(context.image, curves.master, curves.red, curves.green, curves.blue, context.keepsBeyondSdr);
}

Image CurvesKernel::render(const Image& image, const QList<CurvePoint>& master, const QList<CurvePoint>& red,
                           const QList<CurvePoint>& green, const QList<CurvePoint>& blue, bool keepsBeyondSdr) {
  // One altered curve is enough to send the picture through the cube, since a single cube carries
  // all four.
  if (CurvesModifier::isIdentityCurve(master) && CurvesModifier::isIdentityCurve(red) &&
      CurvesModifier::isIdentityCurve(green) && CurvesModifier::isIdentityCurve(blue)) {
    return image;
  }
  const QByteArray cube = CurvesModifier::makeCubeData(master, red, green, blue);
  // The crop holds the result to the source's extent, whatever extent the filter's picture has.
  return ColorCubeFilter::apply(image, CurvesModifier::kCubeDimension, cube, keepsBeyondSdr).cropped(image.extent());
}

Image LUTKernel::apply(const Modifier& modifier, const VideoModifierKernelContext& context) const {
  return BuiltInLooks::apply(modifier, context.image);
}

Image OpacityKernel::apply(const Modifier& modifier, const VideoModifierKernelContext& context) const {
  return render(modifier, context.image);
}

Image OpacityKernel::render(const Modifier& modifier, const Image& image) {
  const double opacity = OpacityModifier::renderOpacity(modifier);
  // Opacity 1 adds no step to the picture. At 0 the matrix still runs, giving a picture of the
  // same extent with its alpha scaled to nothing.
  if (opacity >= 1) return image;
  return ColorFilters::colorMatrix(image, ColorMatrix::alphaScale(float(opacity))).cropped(image.extent());
}

Image ChromaKeyKernel::apply(const Modifier& modifier, const VideoModifierKernelContext& context) const {
  return ChromaKeyRenderProcessor::apply(modifier, context.image, context.keepsBeyondSdr);
}

}  // namespace vorn
