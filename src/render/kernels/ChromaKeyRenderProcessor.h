#pragma once

#include "model/Modifier.h"
#include "platform/image/Image.h"
#include "render/plan/RenderPlan.h"

#include <QUuid>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

// Keys a picture for the "filter.chromaKey" modifier with one colour-cube lookup per pixel: a
// 64 × 64 × 64 cube maps each colour to its keyed, premultiplied colour by its chroma distance from
// the key (BT.601 Cb/Cr, brightness ignored), with a smooth edge and spill removal. The last four
// cubes are cached for the whole process, so keying a clip frame after frame builds its cube once.
// Also holds the preview rewrites that show one modifier's matte or bypass it.
class ChromaKeyRenderProcessor {
 public:
  enum class SpillChannel { red, green, blue };
  using CubeData = std::shared_ptr<const std::vector<float>>;

  static constexpr int kCubeDimension = 64;
  static constexpr int kCacheCapacity = 4;

  // The keyed picture with the input's extent, or the input itself without a key colour.
  static Image apply(const Modifier& modifier, const Image& image, bool keepsBeyondSdr = false);
  // The channel whose excess over the mean of the other two is largest (red before green before
  // blue on ties), when that excess is above 0.02; none for grey key colours.
  static std::optional<SpillChannel> spillChannel(double red, double green, double blue);
  // 64³ cells of (r, g, b, a) premultiplied floats, red index fastest.
  static std::vector<float> makeCubeData(std::optional<SpillChannel> channel, double keyCb, double keyCr, double inner,
                                         double outer, double spill);
  // An opaque grey picture of the keyed picture's alpha: white where kept, black where keyed out.
  static Image matte(const Image& keyed);

  // The plan with every chroma-key modifier named by `matteModifierID` showing its matte and the one
  // named by `bypassModifierID` left unkeyed; the plan itself when both are absent.
  static RenderPlan withChromaKeyPreview(const RenderPlan& plan, const std::optional<QUuid>& matteModifierID,
                                         const std::optional<QUuid>& bypassModifierID);
  static QList<Modifier> chromaKeyPreviewModifiers(const QList<Modifier>& modifiers,
                                                   const std::optional<QUuid>& matteModifierID,
                                                   const std::optional<QUuid>& bypassModifierID);

  // The cube for these settings from the cache, building it on a miss. Exposed for tests of the
  // cache order; the key values are quantised to 0.0001 before lookup.
  static CubeData cachedCube(double red, double green, double blue, double inner, double outer, double spill);
  // The quantised keys held, least recently used first: (r, g, b, inner, outer, spill) each.
  static std::vector<std::array<double, 6>> cachedKeys();
};

}  // namespace vorn
