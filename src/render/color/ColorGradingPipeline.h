#pragma once

#include "platform/image/Image.h"
#include "platform/image/ImageColorSpace.h"
#include "platform/image/TransferCurveTable.h"
#include "render/color/ColorGradingNode.h"
#include "render/color/LUT3D.h"

#include <QList>

#include <optional>

namespace vorn {

// Grades pictures with a list of grading nodes and an optional 3D LUT, and encodes pictures with
// the HDR transfer functions for export. Builds image recipes only; the caller's context renders.
//
// Every colour step here runs on straight (unpremultiplied) colour with alpha kept: lift, offset
// and the PQ curve all move 0 away from 0, which on premultiplied pixels would give transparent
// pixels colour without coverage, drawn as added light by the compositor.
class ColorGradingPipeline {
 public:
  enum class TransferFunction { none, hlg, pq };

  // The render context works in device RGB without colour conversion, so matching between the
  // working space and the context is the identity; the spaces are kept for the callers that key
  // by them.
  ImageColorSpace workingColorSpace = defaultColorSpace();
  ImageColorSpace outputColorSpace = defaultColorSpace();

  static ImageColorSpace defaultColorSpace();

  // The active nodes (enabled and not identity) in order, then the LUT; the picture itself when
  // there is neither.
  Image apply(const QList<ColorGradingNode>& nodes, const std::optional<LUT3D>& lut, const Image& image) const;
  // One node: lift, gain, gamma, offset, contrast, saturation, then the white balance when the
  // temperature or tint is not 0.
  Image applyNode(const ColorGradingNode& node, const Image& image) const;
  // The picture encoded with BT.2100 HLG or SMPTE ST 2084 PQ (input 1.0 = the PQ peak); the picture
  // itself for `none`. Values are clamped to 0...1 before and after.
  static Image applyTransfer(const Image& image, TransferFunction transfer);

  // The per-value curves, for tests and other callers: BT.2100's HLG OETF and ST 2084's inverse EOTF on 0...1 (values
  // outside are clamped), from tables of the formulas (TransferCurveTable).
  static float hlg(float e);
  static float pq(float l);
  // The tables themselves, for the loops that run a curve over every channel of a frame (ExportColorEncoding); they
  // give the curve's value unclamped. PQ's keeps to the core's nearest cache beside a frame's rows.
  using HlgCurve = TransferCurveTable<8>;
  using PqCurve = TransferCurveTable<6>;
  static const HlgCurve& hlgCurve();
  static const PqCurve& pqCurve();
  static void gradePixel(const ColorGradingNode& node, float* rgb);
};

}  // namespace vorn
