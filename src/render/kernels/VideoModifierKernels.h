#pragma once

#include "model/ModifierValue.h"
#include "render/kernels/ColorAdjustKernel.h"
#include "render/kernels/VideoModifierKernel.h"

#include <QList>

#include <optional>

namespace vorn {

// The kernels of the registry (the colour adjust kernel has a file of its own). Kinds whose modifier owns an image
// function (blur, curves, film grain, opacity) expose it here as a static function, since the modifier library sits
// below the image filters; the kernel's apply() hands the context's picture to it.

// "image.curves".
class CurvesKernel final : public VideoModifierKernel {
 public:
  Capabilities capabilities() const override { return {true, true}; }
  Image apply(const Modifier& modifier, const VideoModifierKernelContext& context) const override;
  // The curves modifier's image function: the picture itself when all four curves are the
  // identity, otherwise the 16-point colour cube of the curves applied and cropped to the extent; with
  // `keepsBeyondSdr`, a colour's parts below 0 and past 1 carried on (ColorCubeFilter).
  static Image render(const Image& image, const QList<CurvePoint>& master, const QList<CurvePoint>& red,
                      const QList<CurvePoint>& green, const QList<CurvePoint>& blue, bool keepsBeyondSdr = false);
};

// "video.lut": the built-in looks.
class LUTKernel final : public VideoModifierKernel {
 public:
  Capabilities capabilities() const override { return {true, true}; }
  Image apply(const Modifier& modifier, const VideoModifierKernelContext& context) const override;
};

// "filter.blur".
class BlurKernel final : public VideoModifierKernel {
 public:
  Capabilities capabilities() const override { return {true, true}; }
  Image apply(const Modifier& modifier, const VideoModifierKernelContext& context) const override;
  // The blur modifier's image function: the picture clamped to its extent, blurred by type and
  // radius, cropped back to the extent (so edges keep their colour and stay opaque). Radius not
  // above 0 (or a zoom blur of an extent without area) returns the picture itself. The radius is in
  // pixels of the project's frame, `pixelScale` of the picture's pixels each.
  static Image render(const Image& image, const Modifier& modifier, double pixelScale = 1);
};

// "filter.filmGrain".
class FilmGrainKernel final : public VideoModifierKernel {
 public:
  Capabilities capabilities() const override { return {true, true}; }
  Image apply(const Modifier& modifier, const VideoModifierKernelContext& context) const override;
  // The film grain modifier's image function. `time` picks the grain pattern (24 per second); a
  // missing or non-numeric time uses pattern 0. Amount 0 returns the picture itself. The grain's cells
  // and softness are in pixels of the project's frame: a picture of a reduced tier (`pixelScale` 1/2 or
  // 1/4) shows the project's grain averaged over the pixels each of its pixels stands for.
  static Image render(const Image& image, const Modifier& modifier, std::optional<MediaTime> time,
                      double pixelScale = 1);
  // The grey weight of the grain: amount × (0.35 + 2.6 L (1 − L)) × alpha, from the source's luma L.
  static Image grainMask(const Image& image, double amount);
  // The grained picture over the source through that mask.
  static Image blendGrain(const Image& grained, const Image& source, double amount);
};

// "video.opacity".
class OpacityKernel final : public VideoModifierKernel {
 public:
  Capabilities capabilities() const override { return {true, true}; }
  Image apply(const Modifier& modifier, const VideoModifierKernelContext& context) const override;
  // The opacity modifier's image function: alpha scaled by the opacity held to 0...1; the picture
  // itself at 1.
  static Image render(const Modifier& modifier, const Image& image);
};

// "transform.2d": scale, rotate and move about the centre of the render frame, offsets in
// fractions of the frame. Not cropped.
class TransformKernel final : public VideoModifierKernel {
 public:
  Capabilities capabilities() const override { return {true, true}; }
  Image apply(const Modifier& modifier, const VideoModifierKernelContext& context) const override;
};

// "image.croprotate": quarter turns and straightening (clockwise), zoom, flips and pan about the
// picture's centre, then the crop rectangle in fractions of the extent.
class CropRotateKernel final : public VideoModifierKernel {
 public:
  Capabilities capabilities() const override { return {false, false}; }
  Image apply(const Modifier& modifier, const VideoModifierKernelContext& context) const override;
};

// "transition.fade": alpha ramps at the clip's start and end, unless a transition covers that edge.
class FadeInOutKernel final : public VideoModifierKernel {
 public:
  Capabilities capabilities() const override { return {false, false}; }
  Image apply(const Modifier& modifier, const VideoModifierKernelContext& context) const override;
  // The alpha factor at the context's time, 0...1.
  static double opacity(const Modifier& modifier, const VideoModifierKernelContext& context);
};

// "video.handheld": a fixed sum of sines of the composition time moves, zooms and rolls the picture.
class HandheldKernel final : public VideoModifierKernel {
 public:
  Capabilities capabilities() const override { return {false, true}; }
  Image apply(const Modifier& modifier, const VideoModifierKernelContext& context) const override;
};

// "filter.chromaKey"; see ChromaKeyRenderProcessor.h.
class ChromaKeyKernel final : public VideoModifierKernel {
 public:
  Capabilities capabilities() const override { return {true, true}; }
  Image apply(const Modifier& modifier, const VideoModifierKernelContext& context) const override;
};

}  // namespace vorn
