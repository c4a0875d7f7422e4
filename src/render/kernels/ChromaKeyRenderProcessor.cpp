/*
 * Keys pictures by colour through a cached lookup cube and rewrites render plans for the key's
 * previews. apply turns tolerance and softness into two chroma distances, gets the cube from
 * cachedCube, which calls makeCubeData on a miss, and looks the picture up in it. The previews
 * work through modifier parameters alone: the rewrite sets a matte flag or clears the key colour,
 * and apply acts on both. The cube cache is state shared between threads, so its lock is held
 * around each access.
 */
#include "render/kernels/ChromaKeyRenderProcessor.h"

#include "modifiers/ModifierParameterReading.h"
#include "modifiers/clip/ChromaKeyModifier.h"
#include "render/filters/ColorCubeFilter.h"
#include "render/filters/ColorFilters.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vorn {

namespace {

using CacheKey = std::array<double, 6>;

struct CubeCache {
  std::mutex lock;
  std::vector<std::pair<CacheKey, ChromaKeyRenderProcessor::CubeData>> entries;  // least recent first

  // With the lock held: the entry's data moved to the back, or nothing.
  ChromaKeyRenderProcessor::CubeData takeLocked(const CacheKey& key) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->first != key) continue;
      auto entry = std::move(*it);
      // Erasing and appending invalidate the iterator, so the loop has to return here rather than
      // go on.
      entries.erase(it);
      entries.push_back(entry);
      return entry.second;
    }
    return nullptr;
  }
};

CubeCache& cubeCache() {
  static CubeCache cache;
  return cache;
}

// The nearest multiple of 0.0001, halves away from zero.
double quantised(double x) { return std::round(x * 10000) / 10000; }

// Eases 0...1 with zero slope at both ends; callers clamp x first, as the curve turns back outside
// that range.
double smoothStep(double x) { return x * x * (3 - 2 * x); }

double chromaCb(double r, double g, double b) { return -0.168736 * r - 0.331264 * g + 0.5 * b; }
double chromaCr(double r, double g, double b) { return 0.5 * r - 0.418688 * g - 0.081312 * b; }

}  // namespace

std::optional<ChromaKeyRenderProcessor::SpillChannel> ChromaKeyRenderProcessor::spillChannel(double red, double green,
                                                                                             double blue) {
  // For (0.1, 0.8, 0.2) the excesses are -0.4, 0.65 and -0.25, so green is chosen. Yellow (1, 1,
  // 0) ties red and green at 0.5, and the strict comparisons below keep red.
  const double excess[3] = {red - (green + blue) / 2, green - (red + blue) / 2, blue - (red + green) / 2};
  int best = 0;
  if (excess[best] < excess[1]) best = 1;
  if (excess[best] < excess[2]) best = 2;
  if (!(excess[best] > 0.02)) return std::nullopt;
  return static_cast<SpillChannel>(best);
}

std::vector<float> ChromaKeyRenderProcessor::makeCubeData(std::optional<SpillChannel> channel, double keyCb,
                                                          double keyCr, double inner, double outer, double spill) {
  constexpr int n = kCubeDimension;
  std::vector<float> data(std::size_t(n) * n * n * 4);
  float* cell = data.data();
  // Must be above zero, as the distance is divided by it below.
  const double edge = outer - inner;
  for (int ib = 0; ib < n; ++ib) {
    for (int ig = 0; ig < n; ++ig) {
      for (int ir = 0; ir < n; ++ir, cell += 4) {
        // 63 is kCubeDimension - 1, so the last index gives exactly 1; the two have to change
        // together.
        double rgb[3] = {ir / 63.0, ig / 63.0, ib / 63.0};
        const double d = std::hypot(chromaCb(rgb[0], rgb[1], rgb[2]) - keyCb, chromaCr(rgb[0], rgb[1], rgb[2]) - keyCr);
        // 0 up to inner, 1 from outer on. With inner 0.14 and outer 0.211, a distance of 0.1755
        // lies halfway and gives 0.5.
        const double alpha = smoothStep(std::clamp((d - inner) / edge, 0.0, 1.0));
        if (spill > 0 && channel) {
          const int c = static_cast<int>(*channel);
          const double v = rgb[c];
          const double m = (rgb[(c + 1) % 3] + rgb[(c + 2) % 3]) / 2;
          // Only a channel above the mean of the other two is lowered, towards that mean and not
          // past it for a spill of up to 1. With v = 0.8, m = 0.4, spill 0.5 and f = 1 it becomes
          // 0.6.
          if (v > m) {
            // Full strength up to outer, fading to nothing 0.18 further out, so colours far from
            // the key stay as they are.
            const double f = 1 - smoothStep(std::clamp((d - outer) / 0.18, 0.0, 1.0));
            if (f > 0) rgb[c] = v + spill * (m - v) * f;
          }
        }
        cell[0] = float(rgb[0] * alpha);
        cell[1] = float(rgb[1] * alpha);
        cell[2] = float(rgb[2] * alpha);
        cell[3] = float(alpha);
      }
    }
  }
  return data;
}

ChromaKeyRenderProcessor::CubeData ChromaKeyRenderProcessor::cachedCube(double red, double green, double blue,
                                                                        double inner, double outer, double spill) {
  // Only the key is rounded; the cube is built from the values as given. Settings that round alike
  // therefore share whichever cube was built first.
  const CacheKey key{quantised(red),   quantised(green), quantised(blue),
                     quantised(inner), quantised(outer), quantised(spill)};
  CubeCache& cache = cubeCache();
  {
    std::lock_guard guard(cache.lock);
    if (CubeData data = cache.takeLocked(key)) return data;
  }
  // Built without the lock; another thread may build the same cube meanwhile.
  auto built = std::make_shared<const std::vector<float>>(makeCubeData(
      spillChannel(red, green, blue), chromaCb(red, green, blue), chromaCr(red, green, blue), inner, outer, spill));
  std::lock_guard guard(cache.lock);
  // Looks again because another thread may have stored this cube during the build. Its copy is
  // then returned and this one dropped, which keeps one entry per key.
  if (CubeData data = cache.takeLocked(key)) return data;
  // The front is the least recently used entry. A cube holds 64³ × 4 = 1,048,576 floats, so the
  // capacity bounds real memory; a caller still holding an evicted cube keeps it alive through its
  // shared pointer.
  if (int(cache.entries.size()) >= kCacheCapacity) cache.entries.erase(cache.entries.begin());
  cache.entries.emplace_back(key, built);
  return built;
}

// Reads the keys without reordering the entries, so looking at the cache does not change what is
// evicted next.
std::vector<std::array<double, 6>> ChromaKeyRenderProcessor::cachedKeys() {
  CubeCache& cache = cubeCache();
  std::lock_guard guard(cache.lock);
  std::vector<std::array<double, 6>> keys;
  for (const auto& entry : cache.entries) keys.push_back(entry.first);
  return keys;
}

Image ChromaKeyRenderProcessor::apply(const Modifier& modifier, const Image& image, bool keepsBeyondSdr) {
  const ChromaKeyModifier::Parameters p = ChromaKeyModifier::renderParameters(modifier);
  if (!p.keyColor) return image;
  const ModifierColor key = *p.keyColor;
  // A key colour that is not a number would fill the cube, and the picture, with NaN.
  if (!std::isfinite(key.red) || !std::isfinite(key.green) || !std::isfinite(key.blue)) return image;

  const double inner = std::min(p.tolerance, 1.0) * 0.35;
  const double width = std::min(p.softness, 1.0) * 0.35;
  // The 0.001 keeps the edge from having zero width when softness is 0. Tolerance 0.4 and softness
  // 0.2 give inner 0.14 and outer 0.211.
  const double outer = inner + width + 0.001;
  const CubeData cube = cachedCube(key.red, key.green, key.blue, inner, outer, p.spill);
  const ImageRect extent = image.extent();
  const Image keyed = ColorCubeFilter::apply(image, kCubeDimension, cube, {}, keepsBeyondSdr).cropped(extent);
  if (readBool(modifier.parameters, QStringLiteral("_chromaMatte"), false)) return matte(keyed).cropped(extent);
  return keyed;
}

Image ChromaKeyRenderProcessor::matte(const Image& keyed) {
  ColorMatrix m;
  // Each colour output reads the input's alpha, while the output alpha is the bias alone: a pixel
  // of alpha 0.3 becomes opaque grey 0.3.
  m.red = m.green = m.blue = {0, 0, 0, 1};
  m.alpha = {0, 0, 0, 0};
  m.bias = {0, 0, 0, 1};
  return ColorFilters::colorMatrix(keyed, m);
}

QList<Modifier> ChromaKeyRenderProcessor::chromaKeyPreviewModifiers(const QList<Modifier>& modifiers,
                                                                    const std::optional<QUuid>& matteModifierID,
                                                                    const std::optional<QUuid>& bypassModifierID) {
  QList<Modifier> result = modifiers;
  for (Modifier& modifier : result) {
    if (modifier.kindID != QLatin1String("filter.chromaKey")) continue;
    if (matteModifierID && modifier.id == *matteModifierID) {
      modifier.parameters.setValue(QStringLiteral("_chromaMatte"), ModifierValue::makeBool(true));
    }
    if (bypassModifierID && modifier.id == *bypassModifierID) {
      // Without a key colour apply returns its input before it reads the matte flag, so bypass
      // wins when both IDs name the same modifier.
      modifier.parameters.setValue(QStringLiteral("keyColor"), std::nullopt);
    }
  }
  return result;
}

RenderPlan ChromaKeyRenderProcessor::withChromaKeyPreview(const RenderPlan& plan,
                                                          const std::optional<QUuid>& matteModifierID,
                                                          const std::optional<QUuid>& bypassModifierID) {
  if (!matteModifierID && !bypassModifierID) return plan;
  RenderPlan result = plan;
  for (RenderSegment& segment : result.segments) {
    for (RenderLayer& layer : segment.layers) {
      Clip clip = layer.clip();
      QList<Modifier> rewritten = chromaKeyPreviewModifiers(clip.modifiers, matteModifierID, bypassModifierID);
      // Layers whose modifiers did not change are left untouched; only a changed clip is written
      // back.
      if (rewritten == clip.modifiers) continue;
      clip.modifiers = std::move(rewritten);
      layer.setClip(std::move(clip));
    }
  }
  return result;
}

}  // namespace vorn
