#include "platform/image/TransformImageNode.h"

#include "platform/Logging.h"
#include "platform/image/ImageRenderer.h"
#include "platform/image/PixelLoops.h"
#include "platform/image/SourceImageNode.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace vorn {

namespace {

// An input region beyond this many pixels means a degenerate scale of an endless image; such a
// warp is drawn transparent rather than exhausting memory.
constexpr std::int64_t kMaxInputPixels = std::int64_t(1) << 28;

constexpr float kTransparent[4] = {0, 0, 0, 0};

inline const float* pixelOrTransparent(const PixelRows& in, std::int64_t px, std::int64_t py) {
  const PixelRect& r = in.rect;
  if (px < r.x || py < r.y || px >= r.maxX() || py >= r.maxY()) return kTransparent;
  return in.pixelAt(int(px), int(py));
}

// The four pixels around a sample point, lower-left first; those outside the buffer are transparent.
struct Neighbours {
  const float *p00, *p10, *p01, *p11;
};

inline Neighbours neighbours(const PixelRows& in, std::int64_t x0, std::int64_t y0) {
  const PixelRect& r = in.rect;
  if (x0 >= r.x && y0 >= r.y && x0 + 1 < r.maxX() && y0 + 1 < r.maxY()) {
    const float* p00 = in.pixelAt(int(x0), int(y0));
    const float* p01 = in.pixelAt(int(x0), int(y0) + 1);
    return {p00, p00 + 4, p01, p01 + 4};
  }
  return {pixelOrTransparent(in, x0, y0), pixelOrTransparent(in, x0 + 1, y0), pixelOrTransparent(in, x0, y0 + 1),
          pixelOrTransparent(in, x0 + 1, y0 + 1)};
}

// Where one output column or row samples: the lower neighbour and the weight of the upper one.
struct Tap {
  std::int64_t index = 0;
  float weight = 0;
  bool valid = false;
};

inline Tap tapAt(double s) {
  if (!(s > -1e9 && s < 1e9)) return {};
  const double f = std::floor(s);
  return {std::int64_t(f), float(s - f), true};
}

// std::floor for |s| < 1e9 without a library call; whole values come back as they are (-0 too).
inline double floorInRange(double s) {
  const double t = double(std::int64_t(s));
  return t > s ? t - 1 : (t == s ? s : t);
}

inline void bilinear(const float* p00, const float* p10, const float* p01, const float* p11, float wx, float wy,
                     float* dst) {
#if defined(__SSE2__)
  const __m128 vx = _mm_set1_ps(wx), vy = _mm_set1_ps(wy);
  const __m128 a = _mm_loadu_ps(p00), b = _mm_loadu_ps(p10), c = _mm_loadu_ps(p01), d = _mm_loadu_ps(p11);
  const __m128 bottom = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), vx));
  const __m128 top = _mm_add_ps(c, _mm_mul_ps(_mm_sub_ps(d, c), vx));
  _mm_storeu_ps(dst, _mm_add_ps(bottom, _mm_mul_ps(_mm_sub_ps(top, bottom), vy)));
#else
  for (int k = 0; k < 4; ++k) {
    const float bottom = p00[k] + (p10[k] - p00[k]) * wx;
    const float top = p01[k] + (p11[k] - p01[k]) * wx;
    dst[k] = bottom + (top - bottom) * wy;
  }
#endif
}

// Output tiles of this many pixels a side: a rotation walks its input across rows, and a tile's input
// rows stay in cache from one row of the tile to the next.
constexpr int kWarpTile = 64;

// The general resampling loop with the products of each column and row worked out once and the
// floors taken inline, tile by tile; every sum is formed as the general loop forms it, so the pixels
// are the same.
void renderWarp(ImageRenderer& renderer, const AffineTransform& inv, const PixelRows& in, PixelBuffer& out,
                const PixelRect& inside) {
  const PixelRect region = out.rect();
  const int firstColumn = inside.x - region.x, endColumn = inside.maxX() - region.x;
  const int firstRow = inside.y - region.y;
  std::vector<double> ax(std::size_t(region.width)), bx(std::size_t(region.width));
  for (int i = firstColumn; i < endColumn; ++i) {
    const double cx = region.x + i + 0.5;
    ax[std::size_t(i)] = inv.a * cx;
    bx[std::size_t(i)] = inv.b * cx;
  }
  renderer.parallelRows(inside.height, [&](int begin, int end) {
    for (int top = firstRow + begin; top < firstRow + end; top += kWarpTile) {
      const int bottom = std::min(firstRow + end, top + kWarpTile);
      for (int left = firstColumn; left < endColumn; left += kWarpTile) {
        const int right = std::min(endColumn, left + kWarpTile);
        for (int r = top; r < bottom; ++r) {
          const double cy = region.y + r + 0.5;
          const double ccy = inv.c * cy, dcy = inv.d * cy;
          float* dst = out.row(r) + std::size_t(left) * 4;
          for (int i = left; i < right; ++i, dst += 4) {
            const double sx = ax[std::size_t(i)] + ccy + inv.tx - 0.5;
            const double sy = bx[std::size_t(i)] + dcy + inv.ty - 0.5;
            if (!(sx > -1e9 && sx < 1e9 && sy > -1e9 && sy < 1e9)) {
              std::memset(dst, 0, 4 * sizeof(float));
              continue;
            }
            const double fx = floorInRange(sx);
            const double fy = floorInRange(sy);
            const std::int64_t x0 = std::int64_t(fx);
            const std::int64_t y0 = std::int64_t(fy);
            const Neighbours n = neighbours(in, x0, y0);
            bilinear(n.p00, n.p10, n.p01, n.p11, float(sx - fx), float(sy - fy), dst);
          }
        }
      }
    }
  });
}

// The column taps of one axis-aligned warp over the columns [first, end): they depend on the columns
// alone (the row term of a warp without shear adds zero), so a thread keeps the last few it worked
// out for the bands it draws next.
struct ColumnTaps {
  double a = 0, tx = 0;
  int first = 0, end = 0;
  bool anyInvalid = false;
  std::vector<Tap> taps;  // of column first + i
};

const ColumnTaps& columnTaps(const AffineTransform& inv, int first, int end) {
  constexpr int kKept = 4;
  thread_local ColumnTaps kept[kKept];
  thread_local int next = 0;
  for (const ColumnTaps& entry : kept) {
    // Compared bit for bit, so that a NaN never matches and -0 is told from 0.
    if (entry.first == first && entry.end == end && !entry.taps.empty() &&
        std::memcmp(&entry.a, &inv.a, sizeof(double)) == 0 && std::memcmp(&entry.tx, &inv.tx, sizeof(double)) == 0)
      return entry;
  }
  ColumnTaps& entry = kept[next];
  next = (next + 1) % kKept;
  entry.a = inv.a;
  entry.tx = inv.tx;
  entry.first = first;
  entry.end = end;
  entry.anyInvalid = false;
  entry.taps.resize(std::size_t(end - first));
  for (int x = first; x < end; ++x) {
    const double cx = x + 0.5;
    const Tap tap = tapAt(inv.a * cx + inv.tx - 0.5);
    entry.taps[std::size_t(x - first)] = tap;
    entry.anyInvalid = entry.anyInvalid || !tap.valid;
  }
  return entry;
}

// One source row resampled along x at the column taps: p0 + (p1 − p0)·wx per pixel, the first half of
// the bilinear sum, transparent where a neighbour lies outside the input.
void resampleRow(const PixelRows& in, std::int64_t sourceRow, const ColumnTaps& columns, float* dst) {
  const PixelRect& ir = in.rect;
  const std::size_t count = columns.taps.size();
  if (sourceRow < ir.y || sourceRow >= ir.maxY()) {
    std::memset(dst, 0, count * 4 * sizeof(float));
    return;
  }
  const float* row = in.row(int(sourceRow - ir.y));
#if defined(__SSE2__)
  // The taps grow or shrink along a row: when both ends have both neighbours inside the row, every tap has, and
  // the loop reads them without a test per pixel. The same sum as below.
  if (count > 0 && !columns.anyInvalid) {
    const Tap& front = columns.taps.front();
    const Tap& back = columns.taps.back();
    if (std::min(front.index, back.index) >= ir.x && std::max(front.index, back.index) + 1 < ir.maxX()) {
      for (std::size_t i = 0; i < count; ++i, dst += 4) {
        const Tap& tap = columns.taps[i];
        const float* p0 = row + std::ptrdiff_t(tap.index - ir.x) * 4;
        const __m128 a = _mm_loadu_ps(p0), b = _mm_loadu_ps(p0 + 4);
        _mm_storeu_ps(dst, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(tap.weight))));
      }
      return;
    }
  }
#endif
  for (std::size_t i = 0; i < count; ++i, dst += 4) {
    const Tap& tap = columns.taps[i];
    if (!tap.valid) {
      std::memset(dst, 0, 4 * sizeof(float));
      continue;
    }
    const float* p0 = tap.index >= ir.x && tap.index < ir.maxX() ? row + std::size_t(tap.index - ir.x) * 4
                                                                 : kTransparent;
    const float* p1 = tap.index + 1 >= ir.x && tap.index + 1 < ir.maxX()
                          ? row + std::size_t(tap.index + 1 - ir.x) * 4
                          : kTransparent;
#if defined(__SSE2__)
    const __m128 a = _mm_loadu_ps(p0), b = _mm_loadu_ps(p1);
    _mm_storeu_ps(dst, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(tap.weight))));
#else
    for (int k = 0; k < 4; ++k) dst[k] = p0[k] + (p1[k] - p0[k]) * tap.weight;
#endif
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// blendRows over floats [0, n) with n the part of `count` that fills whole runs of eight: the same operations in
// the same order eight lanes at a time (no fused multiply-add), so the sums are the same bit for bit. Every output
// row of a picture scaled up passes through here. Returns n.
__attribute__((target("avx2"))) std::size_t blendRowsAvx2(const float* below, const float* above, float wy,
                                                          std::size_t count, float* dst) {
  const __m256 w = _mm256_set1_ps(wy);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 b = _mm256_loadu_ps(below + i);
    _mm256_storeu_ps(dst + i, _mm256_add_ps(b, _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(above + i), b), w)));
  }
  return i;
}
#endif

// below + (above − below)·wy over `count` floats: the second half of the bilinear sum.
void blendRows(const float* below, const float* above, float wy, std::size_t count, float* dst) {
  std::size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) i = blendRowsAvx2(below, above, wy, count, dst);
#endif
#if defined(__SSE2__)
  const __m128 w = _mm_set1_ps(wy);
  for (; i + 4 <= count; i += 4) {
    const __m128 b = _mm_loadu_ps(below + i);
    _mm_storeu_ps(dst + i, _mm_add_ps(b, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(above + i), b), w)));
  }
#endif
  for (; i < count; ++i) dst[i] = below[i] + (above[i] - below[i]) * wy;
}

// The two source rows one thread resampled along x last for one warp over one run of columns, by row
// index. They are kept from one call to the next: a thread draws a run of neighbouring bands, and a
// band's first output rows read the rows the band before read last. A source row resampled at the same
// columns is the same whichever band reads it, since a band's input holds every row it reads.
struct KeptRows {
  std::uint64_t warp = 0;  // the node's serial; 0 for none
  int first = 0, end = 0;
  double a = 0, tx = 0;
  std::vector<float> storage;  // two rows
  std::int64_t sourceRow[2] = {0, 0};
  bool made[2] = {false, false};
  int oldest = 0;

  // The kept row resampled from `sourceRow`, or null; the row found is the newer one from now on.
  const float* found(std::int64_t sourceRow, std::size_t floats) {
    for (int k = 0; k < 2; ++k) {
      if (made[k] && this->sourceRow[k] == sourceRow) {
        oldest = 1 - k;
        return storage.data() + std::size_t(k) * floats;
      }
    }
    return nullptr;
  }
  // The older row's storage, taken for `sourceRow`, which the caller resamples into it.
  float* claimed(std::int64_t sourceRow, std::size_t floats) {
    const int k = oldest;
    oldest = 1 - k;
    this->sourceRow[k] = sourceRow;
    made[k] = true;
    return storage.data() + std::size_t(k) * floats;
  }
};

KeptRows& keptRows(std::uint64_t warp, const AffineTransform& inv, int first, int end, std::size_t floats) {
  // A band may draw several warps (a layer, and the edges of the two layers under it that it leaves
  // uncovered on either side), each kept apart.
  constexpr int kKept = 8;
  thread_local KeptRows kept[kKept];
  thread_local int next = 0;
  for (KeptRows& entry : kept) {
    if (entry.warp == warp && entry.first == first && entry.end == end &&
        std::memcmp(&entry.a, &inv.a, sizeof(double)) == 0 && std::memcmp(&entry.tx, &inv.tx, sizeof(double)) == 0)
      return entry;
  }
  KeptRows& entry = kept[next];
  next = (next + 1) % kKept;
  entry.warp = warp;
  entry.first = first;
  entry.end = end;
  entry.a = inv.a;
  entry.tx = inv.tx;
  if (entry.storage.size() < 2 * floats) entry.storage.resize(2 * floats);
  entry.made[0] = entry.made[1] = false;
  entry.oldest = 0;
  return entry;
}

// Without rotation or shear every pixel of a column samples the same source columns and every pixel
// of a row the same source rows. So each source row a band reads is resampled along x once, and the
// output rows that read it (six to a source row when a picture is scaled up six times) blend two such
// rows. The sums are the general loop's bilinear sums, formed in the same order, so the pixels are the same.
void renderAxisAligned(ImageRenderer& renderer, std::uint64_t warp, const AffineTransform& inv, const PixelRows& in,
                       PixelBuffer& out, const PixelRect& inside) {
  const PixelRect region = out.rect();
  const int firstColumn = inside.x - region.x;
  const int firstRow = inside.y - region.y;
  const ColumnTaps& columns = columnTaps(inv, inside.x, inside.maxX());
  const std::size_t floats = std::size_t(inside.width) * 4;
  const double cx0 = region.x + 0.5;
  renderer.parallelRows(inside.height, [&](int begin, int end) {
    KeptRows& kept = keptRows(warp, inv, inside.x, inside.maxX(), floats);
    std::int64_t made = 0;
    const auto resampled = [&](std::int64_t sourceRow) -> const float* {
      if (const float* row = kept.found(sourceRow, floats)) return row;
      float* row = kept.claimed(sourceRow, floats);
      resampleRow(in, sourceRow, columns, row);
      ++made;
      return row;
    };
    for (int r = firstRow + begin; r < firstRow + end; ++r) {
      const double cy = region.y + r + 0.5;
      const Tap row = tapAt(inv.b * cx0 + inv.d * cy + inv.ty - 0.5);
      float* dst = out.row(r) + std::size_t(firstColumn) * 4;
      if (!row.valid) {
        std::memset(dst, 0, floats * sizeof(float));
        continue;
      }
      const float* below = resampled(row.index);
      const float* above = resampled(row.index + 1);
      blendRows(below, above, row.weight, floats, dst);
      if (columns.anyInvalid) {
        for (std::size_t i = 0; i < columns.taps.size(); ++i) {
          if (!columns.taps[i].valid) std::memset(dst + i * 4, 0, 4 * sizeof(float));
        }
      }
    }
    ResamplingCount::noteRows(made, inside.width);
  });
}

// Clears the pixels of `out` outside `inside`, and only those.
void clearOutside(ImageRenderer& renderer, const PixelRect& inside, PixelBuffer& out) {
  const PixelRect region = out.rect();
  if (inside == region) return;
  const std::size_t pixelBytes = 4 * sizeof(float);
  const int firstRow = inside.y - region.y, endRow = inside.maxY() - region.y;
  const int leftWidth = inside.x - region.x, rightStart = inside.maxX() - region.x;
  renderer.parallelRows(region.height, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) {
      float* row = out.row(r);
      if (r < firstRow || r >= endRow) {
        std::memset(row, 0, std::size_t(region.width) * pixelBytes);
        continue;
      }
      std::memset(row, 0, std::size_t(leftWidth) * pixelBytes);
      std::memset(row + std::size_t(rightStart) * 4, 0, std::size_t(region.width - rightStart) * pixelBytes);
    }
  });
}

}  // namespace

namespace {

std::uint64_t nextSerial() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace

TransformImageNode::TransformImageNode(Image input, const AffineTransform& transform)
    : m_input(std::move(input)),
      m_transform(transform),
      m_extent(m_input.extent().applying(transform)),
      m_serial(nextSerial()) {}

TransformImageNode::Warp TransformImageNode::warp() const {
  // Fold the run of transforms below this one into one matrix from the base image to the output.
  Warp warp{m_transform, m_input};
  while (warp.base.node() && warp.base.node()->kind() == Kind::transform) {
    const auto* below = static_cast<const TransformImageNode*>(warp.base.node().get());
    warp.transform = below->transform().concatenating(warp.transform);
    warp.base = below->input();
  }
  return warp;
}

std::optional<PixelRect> TransformImageNode::Warp::inputRegion(const PixelRect& region, bool* tooLarge) const {
  if (tooLarge) *tooLarge = false;
  const std::optional<AffineTransform> inverse = transform.inverted();
  const ImageRect needed = inverse ? region.toImageRect().applying(*inverse) : ImageRect::null();
  std::optional<PixelRect> source = PixelRect::covering(needed);
  if (source) {
    // One more pixel on each side for the bilinear neighbours.
    source = PixelRect{source->x - 1, source->y - 1, source->width + 2, source->height + 2};
    if (const std::optional<PixelRect> baseRect = PixelRect::covering(base.extent())) {
      source = source->intersected(*baseRect);
    }
  }
  if (!source || source->isEmpty()) return std::nullopt;
  if (source->pixelCount() > kMaxInputPixels) {
    if (tooLarge) *tooLarge = true;
    return std::nullopt;
  }
  return source;
}

namespace {

// The whole-pixel range [first, end) of `from`...`to` (both within `within`) whose taps at
// scale · (i + 0.5) + offset − 0.5 have both neighbours in [low, high): the arithmetic of the
// axis-aligned loop above, whose taps only grow (or only shrink) along a row, so the range is
// found from an estimate and its two ends checked.
std::pair<int, int> tapsInside(double scale, double offset, int low, int high, int within, int count) {
  if (!(scale != 0) || !std::isfinite(scale) || !std::isfinite(offset) || high - low < 2 || count <= 0) return {0, 0};
  const auto inside = [&](int i) {
    const Tap tap = tapAt(scale * (i + 0.5) + offset - 0.5);
    return tap.valid && tap.index >= low && tap.index + 1 < high;
  };
  // Where the sample position reaches low and high - 1.
  const double e1 = (low + 0.5 - offset) / scale - 0.5;
  const double e2 = (high - 0.5 - offset) / scale - 0.5;
  const double lo = std::max(double(within), std::ceil(std::min(e1, e2)) - 1);
  const double hi = std::min(double(within) + count, std::floor(std::max(e1, e2)) + 2);
  if (!(lo < hi)) return {0, 0};
  int first = int(lo), end = int(hi);
  while (first < end && !inside(first)) ++first;
  while (end > first && !inside(end - 1)) --end;
  return {first, end};
}

}  // namespace

PixelRect TransformImageNode::Warp::opaqueOutput(const PixelRect& region, const PixelRect& baseOpaque) const {
  if (transform.b != 0 || transform.c != 0 || region.isEmpty() || baseOpaque.isEmpty()) return {};
  // A base too large to resample is drawn transparent.
  const std::optional<PixelRect> baseRect = PixelRect::covering(base.extent());
  if (!baseRect || baseRect->pixelCount() > kMaxInputPixels) return {};
  const std::optional<AffineTransform> inverse = transform.inverted();
  if (!inverse) return {};
  const auto [x0, x1] = tapsInside(inverse->a, inverse->tx, baseOpaque.x, baseOpaque.maxX(), region.x, region.width);
  const auto [y0, y1] = tapsInside(inverse->d, inverse->ty, baseOpaque.y, baseOpaque.maxY(), region.y, region.height);
  if (x0 >= x1 || y0 >= y1) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

void TransformImageNode::render(ImageRenderer& renderer, PixelBuffer& out) const {
  const Warp warp = this->warp();
  const AffineTransform& combined = warp.transform;
  const Image& base = warp.base;
  ++renderer.stats().warps;

  const PixelRect region = out.rect();
  if (combined.isIntegerTranslation()) {
    const int dx = int(combined.tx);
    const int dy = int(combined.ty);
    // The shifted pixels are the base's own, so its buffer is taken over as it is.
    PixelBuffer shifted = renderer.render(base, region.translated(-dx, -dy));
    shifted.translate(dx, dy);
    out = std::move(shifted);
    return;
  }

  // The optimized evaluation may ask for more than the extent (see rendersPastItsExtent()); only the
  // pixels that cover the extent are resampled.
  PixelRect inside = region;
  if (const std::optional<PixelRect> covering = PixelRect::covering(m_extent)) inside = region.intersected(*covering);
  bool tooLarge = false;
  const std::optional<PixelRect> source = inside.isEmpty() ? std::nullopt : warp.inputRegion(inside, &tooLarge);
  if (!source) {
    if (tooLarge) qCWarning(logRendering) << "ImageContext: transform needs too large an input, drawn transparent";
    out.fillZero();
    return;
  }
  const AffineTransform inv = *combined.inverted();
  if (renderer.optimized()) {
    clearOutside(renderer, inside, out);
    PixelBuffer storage;
    const PixelRows in = renderer.readable(base, *source, storage);
    if (combined.b == 0 && combined.c == 0) {
      renderAxisAligned(renderer, m_serial, inv, in, out, inside);
    } else {
      renderWarp(renderer, inv, in, out, inside);
    }
    return;
  }
  const PixelBuffer rendered = renderer.render(base, *source);
  const PixelRows in = rendered.rows();

  renderer.parallelRows(region.height, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) {
      const double cy = region.y + r + 0.5;
      float* dst = out.row(r);
      for (int i = 0; i < region.width; ++i, dst += 4) {
        const double cx = region.x + i + 0.5;
        // Absolute source coordinates, so that a pixel's value never depends on the region asked for.
        const double sx = inv.a * cx + inv.c * cy + inv.tx - 0.5;
        const double sy = inv.b * cx + inv.d * cy + inv.ty - 0.5;
        float acc[4] = {0, 0, 0, 0};
        if (sx > -1e9 && sx < 1e9 && sy > -1e9 && sy < 1e9) {
          const double fx = std::floor(sx);
          const double fy = std::floor(sy);
          const float wx = float(sx - fx);
          const float wy = float(sy - fy);
          const std::int64_t x0 = std::int64_t(fx);
          const std::int64_t y0 = std::int64_t(fy);
          const Neighbours n = neighbours(in, x0, y0);
          for (int c = 0; c < 4; ++c) {
            const float bottom = n.p00[c] + (n.p10[c] - n.p00[c]) * wx;
            const float top = n.p01[c] + (n.p11[c] - n.p01[c]) * wx;
            acc[c] = bottom + (top - bottom) * wy;
          }
        }
        dst[0] = acc[0];
        dst[1] = acc[1];
        dst[2] = acc[2];
        dst[3] = acc[3];
      }
    }
  });
}

namespace {

// What drawing a part of an axis-aligned warp straight to bytes reads: the source and the columns of it the
// part's taps reach.
struct OpaqueBytes {
  const SourceImageNode* source = nullptr;
  AffineTransform inv;
  const ColumnTaps* columns = nullptr;
  int firstColumn = 0, endColumn = 0;

  // The row taps as renderAxisAligned takes them.
  Tap rowTap(const PixelRect& part, int y) const {
    return tapAt(inv.b * (part.x + 0.5) + inv.d * (y + 0.5) + inv.ty - 0.5);
  }
};

std::optional<OpaqueBytes> opaqueBytes(const TransformImageNode::Warp& warp, const PixelRect& part) {
  const AffineTransform& combined = warp.transform;
  if (part.isEmpty() || combined.b != 0 || combined.c != 0 || combined.isIntegerTranslation()) return std::nullopt;
  const ImageNode* base = warp.base.node().get();
  if (!base || base->kind() != ImageNode::Kind::source) return std::nullopt;
  const std::optional<AffineTransform> inverse = combined.inverted();
  if (!inverse) return std::nullopt;
  OpaqueBytes plan{static_cast<const SourceImageNode*>(base), *inverse};
  plan.columns = &columnTaps(plan.inv, part.x, part.maxX());
  if (plan.columns->anyInvalid) return std::nullopt;
  // The taps grow or shrink along a row, so its two ends bound the source columns read.
  const Tap& front = plan.columns->taps.front();
  const Tap& back = plan.columns->taps.back();
  const std::int64_t first = std::min(front.index, back.index), end = std::max(front.index, back.index) + 2;
  if (first < 0 || end > plan.source->width()) return std::nullopt;
  plan.firstColumn = int(first);
  plan.endColumn = int(end);
  for (int y = part.y; y < part.maxY(); ++y) {
    const Tap row = plan.rowTap(part, y);
    if (!row.valid || row.index < 0 || row.index + 1 >= plan.source->height()) return std::nullopt;
  }
  return plan;
}

}  // namespace

bool TransformImageNode::drawsOpaqueBytes(const PixelRect& part) const { return opaqueBytes(warp(), part).has_value(); }

void TransformImageNode::drawOpaqueBytes(const PixelRect& part, bool bgra,
                                         const std::function<std::uint8_t*(int y)>& lineAt) const {
  const std::optional<OpaqueBytes> plan = opaqueBytes(warp(), part);
  if (!plan) return;
  const ColumnTaps& columns = *plan->columns;
  const int sourceWidth = plan->endColumn - plan->firstColumn;
  thread_local std::vector<float> sourcePixels;
  if (sourcePixels.size() < std::size_t(sourceWidth) * 4) sourcePixels.resize(std::size_t(sourceWidth) * 4);
  const std::size_t floats = std::size_t(part.width) * 4;
  KeptRows& kept = keptRows(m_serial, plan->inv, part.x, part.maxX(), floats);
  std::int64_t made = 0;
  // A source row is read and resampled the first time a row needs it, as renderAxisAligned does.
  const auto resampled = [&](std::int64_t sourceRow) -> const float* {
    if (const float* row = kept.found(sourceRow, floats)) return row;
    float* row = kept.claimed(sourceRow, floats);
    plan->source->readRow(int(sourceRow), plan->firstColumn, sourceWidth, sourcePixels.data());
    const PixelRows in{sourcePixels.data(), std::ptrdiff_t(sourceWidth) * 4,
                       PixelRect{plan->firstColumn, int(sourceRow), sourceWidth, 1}};
    resampleRow(in, sourceRow, columns, row);
    ++made;
    return row;
  };
  // Each output row is blended and packed a short run at a time, the floats between never leaving the cache:
  // the same two loops over the same values as the float render and its packing, so the same bytes.
  constexpr int kRun = 256;
  alignas(32) float blended[kRun * 4];
  for (int y = part.y; y < part.maxY(); ++y) {
    const Tap row = plan->rowTap(part, y);
    const float* below = resampled(row.index);
    const float* above = resampled(row.index + 1);
    std::uint8_t* line = lineAt(y);
    for (int i = 0; i < part.width; i += kRun) {
      const int n = std::min(kRun, part.width - i);
      blendRows(below + std::size_t(i) * 4, above + std::size_t(i) * 4, row.weight, std::size_t(n) * 4, blended);
      pixelloops::packRgba8(blended, n, line + std::size_t(i) * 4, bgra);
    }
  }
  ResamplingCount::noteRows(made, part.width);
}

}  // namespace vorn
