/*
 * Moves, turns, scales and cuts pictures by building one affine transform per modifier and
 * applying it to the context's picture. The kernels differ in what they measure against: the 2D
 * transform uses the render frame, crop and rotate uses the full frame's extent as TierPicture
 * gives it, and the handheld motion uses the picture's own extent. Neutral values return the
 * picture before any transform is built.
 */
#include "modifiers/clip/HandheldModifier.h"
#include "modifiers/visual/CropRotateModifier.h"
#include "modifiers/visual/CropRotatePlacement.h"
#include "modifiers/visual/TransformModifier.h"
#include "render/kernels/TierPicture.h"
#include "render/kernels/VideoModifierKernels.h"

#include <cmath>
#include <numbers>

namespace vorn {

namespace {

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

Image TransformKernel::apply(const Modifier& modifier, const VideoModifierKernelContext& context) const {
  const TransformModifier::TransformValues v = TransformModifier::renderValues(modifier);
  // Compares with default-constructed values, so those defaults must stay the neutral ones.
  if (v == TransformModifier::TransformValues{}) return context.image;
  const double width = context.renderSize.width(), height = context.renderSize.height();
  const double cx = width * 0.5, cy = height * 0.5;
  // Steps apply in the order written: the frame's centre goes to the origin, so scale and rotation
  // act about it, and the last step moves it back plus the offset. In a 1920 wide frame with
  // offsetX 0.1, the centre goes from 960 to 0 and lands at 960 + 192 = 1152.
  const AffineTransform transform =
      AffineTransform::translation(-cx, -cy)
          .concatenating(AffineTransform::scale(v.scaleX, v.scaleY))
          .concatenating(AffineTransform::rotation(v.rotation * std::numbers::pi / 180))
          .concatenating(AffineTransform::translation(cx + v.offsetX * width, cy + v.offsetY * height));
  return context.image.transformed(transform);
}

Image CropRotateKernel::apply(const Modifier& modifier, const VideoModifierKernelContext& context) const {
  if (CropRotateModifier::isIdentity(modifier)) return context.image;
  const CropRotateModifier::Parameters p = CropRotateModifier::read(modifier);
  // At a reduced tier the crop is measured on the picture the full frame fits and cut as the full frame cuts.
  const ImageRect e = TierPicture::extent(context.image);
  if (e.isEmpty() || e.isInfinite()) return context.image;
  // The same geometry the canvas draws a card with, so the two cannot drift apart; values that are not numbers
  // fall back to their neutral ones there rather than reach the warp.
  const QRectF extent(e.x, e.y, e.width, e.height);
  const QTransform t = CropRotatePlacement::frameTransform(p, extent);
  const QRectF crop = CropRotatePlacement::frameCrop(p, extent);
  // Only the affine six of the matrix are carried over, so frameTransform must not return a
  // perspective one.
  const AffineTransform transform{t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
  return TierPicture::cropped(context.image.transformed(transform),
                              ImageRect{crop.x(), crop.y(), crop.width(), crop.height()}, context.pixelScale);
}

Image HandheldKernel::apply(const Modifier& modifier, const VideoModifierKernelContext& context) const {
  const HandheldModifier::Values v = HandheldModifier::renderValues(modifier);
  // Written as a negation so that an amount that is not a number also leaves the picture alone.
  if (!(v.amount > 0)) return context.image;
  const ImageRect e = context.image.extent();
  if (e.isEmpty() || e.isInfinite()) return context.image;
  // The motion depends only on the composition time and the modifier, so drawing a frame again
  // gives the same shake.
  const double seconds = finiteOr(context.time.seconds(), 0);
  const double p = v.speed * seconds;
  const double a = v.amount / 100;
  // Amount 100 gives 1.05, which widens a 1920 pixel picture by 48 pixels on each side before it
  // is shifted.
  const double zoom = 1 + 0.05 * a;
  // The drift and the jitter are pixels of the project's frame.
  const double pixels = context.pixelScale > 0 && std::isfinite(context.pixelScale) ? context.pixelScale : 1.0;
  // The drift percentage splits one reach between slow and fast motion. Amount 40 reaches 10
  // pixels; with drift 25 that is 2.5 of drift and 7.5 of jitter, or 1.25 and 3.75 at a pixelScale
  // of 1/2.
  const double drift = v.amount * 0.25 * v.drift / 100 * pixels;
  const double jitter = v.amount * 0.25 * (1 - v.drift / 100) * pixels;
  using std::sin;
  // The weights in each bracket add up to 1, so with drift between 0 and 100 the shift stays
  // within drift + jitter. Changing a weight changes that bound.
  const double dx = drift * (0.6 * sin(0.23 * p) + 0.4 * sin(0.47 * p + 1.1)) +
                    jitter * (0.5 * sin(2.3 * p + 0.3) + 0.3 * sin(5.7 * p + 1.7) + 0.2 * sin(8.1 * p + 0.9));
  const double dy = drift * (0.6 * sin(0.19 * p + 0.7) + 0.4 * sin(0.41 * p + 2.3)) +
                    jitter * (0.5 * sin(1.9 * p + 1.1) + 0.3 * sin(4.3 * p + 2.5) + 0.2 * sin(7.3 * p + 0.4));
  // In radians: at amount 100 the roll stays within 0.012, about 0.7 degrees.
  const double roll = a * 0.012 * (0.6 * sin(1.1 * p + 0.5) + 0.4 * sin(2.9 * p + 1.8));
  const double mx = e.x + e.width / 2, my = e.y + e.height / 2;
  const AffineTransform transform = AffineTransform::translation(-mx, -my)
                                        .concatenating(AffineTransform::scale(zoom, zoom))
                                        .concatenating(AffineTransform::rotation(roll))
                                        .concatenating(AffineTransform::translation(mx + dx, my + dy));
  return context.image.transformed(transform).cropped(e);
}

}  // namespace vorn
