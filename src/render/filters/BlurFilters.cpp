#include "render/filters/BlurFilters.h"

#include "platform/Logging.h"
#include "platform/image/ClampToExtentNode.h"
#include "platform/image/ImageNode.h"
#include "platform/image/ImageRenderer.h"
#include "platform/image/SourceImageNode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace vorn {

namespace {

// An input region beyond this many pixels can only come from a degenerate blur of an endless
// image; it is drawn transparent rather than exhausting memory.
constexpr std::int64_t kMaxInputPixels = std::int64_t(1) << 28;

ImageRect grown(const ImageRect& extent, double by) {
  if (extent.isInfinite() || extent.isNull()) return extent;
  return {extent.x - by, extent.y - by, extent.width + 2 * by, extent.height + 2 * by};
}

PixelRect grownBy(const PixelRect& rect, int by) {
  return {rect.x - by, rect.y - by, rect.width + 2 * by, rect.height + 2 * by};
}

bool tooLarge(const PixelRect& rect) {
  if (rect.pixelCount() <= kMaxInputPixels) return false;
  qCWarning(logRendering) << "BlurFilters: blur needs too large an input, drawn transparent";
  return true;
}

// Four floats (one RGBA pixel) as one SIMD value; loads and stores go through memcpy, so they
// need no alignment.
typedef float Pixel4 __attribute__((vector_size(16)));

inline Pixel4 load(const float* p) {
  Pixel4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store(float* p, Pixel4 v) { std::memcpy(p, &v, sizeof v); }

// dst[0, count) += weight × src[0, count), a pixel at a time: the inner loop of the motion blur.
inline void accumulate(float* __restrict dst, const float* __restrict src, float weight, int pixels) {
  for (int i = 0; i < pixels * 4; i += 4) store(dst + i, load(dst + i) + weight * load(src + i));
}

// Pixels as an OpenCV matrix over the same memory, rows going up like the image space, so that
// filters read the neighbours of a band of rows from the pixels around it.
cv::Mat matrixOf(const PixelBuffer& buffer) {
  return cv::Mat(buffer.rect().height, buffer.rect().width, CV_32FC4, const_cast<float*>(buffer.row(0)));
}
cv::Mat matrixOf(const PixelRows& rows) {
  return cv::Mat(rows.rect.height, rows.rect.width, CV_32FC4, const_cast<float*>(rows.origin),
                 std::size_t(rows.stride) * sizeof(float));
}

// Loads and stores go through memcpy, so they need no alignment; the lanes are passed by reference, so that the
// width of a register is no part of any function's calling convention.
template <typename Lanes>
inline __attribute__((always_inline)) void loadLanes(Lanes& v, const float* p) {
  std::memcpy(&v, p, sizeof v);
}

// `sum` += (a + b) × weight, over one vector of lanes at p and q.
template <typename Lanes>
inline __attribute__((always_inline)) void addPair(Lanes& sum, const float* p, const float* q, float weight) {
  Lanes a, b;
  loadLanes(a, p);
  loadLanes(b, q);
  sum += (a + b) * weight;
}

// The down pass of a separable blur: row r of `out` (rows [begin, end)) is the sum over k in [-reach, reach] of
// weights[reach + k] × row (first + r + k) of `in`, a row beyond `in` taken as its nearest (OpenCV's replicated
// border). The weights are symmetric, so each pair of rows is added before it is weighed. Columns are taken in
// strips, so that the rows a strip reads stay in the first cache from one output row to the next.
template <typename Lanes>
inline __attribute__((always_inline)) void sumDownWith(const PixelRows& in, int first, PixelBuffer& out, int begin,
                                                       int end, const float* weights, int reach) {
  constexpr int kLanes = int(sizeof(Lanes) / sizeof(float));
  constexpr int kStrip = 256;  // floats: 64 pixels
  const int floats = out.rect().width * 4;
  const int last = in.rect.height - 1;
  const float* centre = weights + reach;
  std::vector<const float*> rows(std::size_t(2 * reach + 1));
  for (int x0 = 0; x0 < floats; x0 += kStrip) {
    const int x1 = std::min(floats, x0 + kStrip);
    for (int r = begin; r < end; ++r) {
      for (int k = -reach; k <= reach; ++k) rows[std::size_t(k + reach)] = in.row(std::clamp(first + r + k, 0, last));
      const float* const* at = rows.data() + reach;
      float* dst = out.row(r);
      int x = x0;
      // Four sums at once: each addition waits on the one before it in its own sum only.
      for (; x + 4 * kLanes <= x1; x += 4 * kLanes) {
        const float* c = at[0] + x;
        Lanes s0, s1, s2, s3;
        loadLanes(s0, c);
        loadLanes(s1, c + kLanes);
        loadLanes(s2, c + 2 * kLanes);
        loadLanes(s3, c + 3 * kLanes);
        s0 *= centre[0];
        s1 *= centre[0];
        s2 *= centre[0];
        s3 *= centre[0];
        for (int k = 1; k <= reach; ++k) {
          const float* a = at[-k] + x;
          const float* b = at[k] + x;
          addPair(s0, a, b, centre[k]);
          addPair(s1, a + kLanes, b + kLanes, centre[k]);
          addPair(s2, a + 2 * kLanes, b + 2 * kLanes, centre[k]);
          addPair(s3, a + 3 * kLanes, b + 3 * kLanes, centre[k]);
        }
        std::memcpy(dst + x, &s0, sizeof s0);
        std::memcpy(dst + x + kLanes, &s1, sizeof s1);
        std::memcpy(dst + x + 2 * kLanes, &s2, sizeof s2);
        std::memcpy(dst + x + 3 * kLanes, &s3, sizeof s3);
      }
      for (; x < x1; ++x) {
        float sum = at[0][x] * centre[0];
        for (int k = 1; k <= reach; ++k) sum += (at[-k][x] + at[k][x]) * centre[k];
        dst[x] = sum;
      }
    }
  }
}

typedef float Lanes4 __attribute__((vector_size(16)));
typedef float Lanes8 __attribute__((vector_size(32)));

#if defined(__x86_64__) && defined(__GNUC__)
// Eight lanes in AVX2 registers where the processor has them; without FMA, so that every machine adds the same.
__attribute__((target("avx2"))) void sumDownAvx2(const PixelRows& in, int first, PixelBuffer& out, int begin, int end,
                                                 const float* weights, int reach) {
  sumDownWith<Lanes8>(in, first, out, begin, end, weights, reach);
}
#endif

void sumDown(const PixelRows& in, int first, PixelBuffer& out, int begin, int end, const float* weights, int reach) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    sumDownAvx2(in, first, out, begin, end, weights, reach);
    return;
  }
#endif
  sumDownWith<Lanes4>(in, first, out, begin, end, weights, reach);
}

// The rows a blur sums across into, for the down pass to read. A frame's rows lie a multiple of 4 KiB apart for
// many widths (30 KiB at 1920), so that the same column of every row falls in the same few sets of the first
// cache and the rows the down pass reads evict each other. Rows padded to an odd number of 64-byte lines fall
// into every set in turn.
struct AcrossRows {
  explicit AcrossRows(const PixelRect& rect)
      : lines((std::size_t(rect.width) * 16 + 63) / 64 | 1),
        storage(PixelRect{rect.x, rect.y, int(lines * 4), rect.height}),
        rows{storage.row(0), std::ptrdiff_t(lines * 16), rect} {}

  cv::Mat matrix() const {
    return cv::Mat(rows.rect.height, rows.rect.width, CV_32FC4, const_cast<float*>(rows.origin), lines * 64);
  }

  std::size_t lines;  // of 64 bytes, in a row
  PixelBuffer storage;
  PixelRows rows;
};

// A picture of premultiplied 8-bit pixels that holds every pixel of `rect`; none otherwise.
const SourceImageNode* bytesCovering(const Image& image, const PixelRect& rect) {
  if (!image.node() || image.node()->kind() != ImageNode::Kind::source) return nullptr;
  const auto* source = static_cast<const SourceImageNode*>(image.node().get());
  if (source->depth() != SourceImageNode::Depth::uint8 || !source->premultiplied()) return nullptr;
  const PixelRect whole{0, 0, source->width(), source->height()};
  return whole.intersected(rect) == rect ? source : nullptr;
}

// The blur of an 8-bit picture in 16-bit fixed point: a byte v is held as v × 64 (at most 16320, so that two add
// within 16 bits) and the weights as w × 32768 (Q15) summing to 32768 exactly; each weighted pair is rounded to
// the nearest step of 1/64 of a byte. Both passes add symmetric pairs sixteen lanes at a time in AVX2 registers,
// or one at a time elsewhere, with the same roundings, so that every machine and every band gives the same pixels.
// The result is within a quarter of a byte step of the float sums (see BlurFiltersTest); it is what the monitor,
// the player and the export all draw of a decoded frame.
constexpr int kFixedByteScale = 64;
constexpr float kFixedToUnit = 1.0f / float(255 * kFixedByteScale);
// Past this reach (a gaussian radius of 10) the rounding of the small outer weights to Q15 would add up to more
// than the quarter step, so that a wider blur sums in floats.
constexpr int kMaxFixedReach = 30;

// Q15 weights summing to 32768, the centre taking the rounding; none where a weight will not fit in 16 bits
// (a blur so slight that nearly all the weight is in the centre).
std::optional<std::vector<std::int16_t>> fixedWeights(const std::vector<float>& weights) {
  const int reach = int(weights.size() / 2);
  // A sum across is at most 16320 plus half a step for each of its reach + 1 roundings, so that two of them add
  // within 16 bits when summed down.
  if (reach > kMaxFixedReach) return std::nullopt;
  std::vector<std::int32_t> q(weights.size());
  std::int32_t sum = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) sum += q[i] = std::int32_t(std::lround(double(weights[i]) * 32768));
  q[std::size_t(reach)] += 32768 - sum;
  std::vector<std::int16_t> result(weights.size());
  for (std::size_t i = 0; i < q.size(); ++i) {
    if (q[i] < 0 || q[i] > 32767) return std::nullopt;
    result[i] = std::int16_t(q[i]);
  }
  return result;
}

// (x × w) / 32768 rounded to nearest, halves up: the one rounding of both passes, as the SSSE3/AVX2 instruction
// pmulhrsw computes it.
inline std::int16_t weighFixed(std::int32_t x, std::int16_t w) { return std::int16_t((x * w + 16384) >> 15); }

// dst[i] = w_0 × t_0 + Σ_k w_k × (t_-k + t_k) over k in [1, reach] with t_k = taps[k][offset + i], for i in
// [from, to): the taps are the picture's line shifted by k pixels (across) or the rows k above and below (down).
inline void sumFixedScalar(const std::int16_t* const* taps, int reach, const std::int16_t* weights,
                           std::ptrdiff_t offset, int from, int to, std::int16_t* dst) {
  for (int i = from; i < to; ++i) {
    std::int16_t sum = weighFixed(taps[0][offset + i], weights[0]);
    for (int k = 1; k <= reach; ++k) {
      sum = std::int16_t(sum + weighFixed(std::int16_t(taps[-k][offset + i] + taps[k][offset + i]), weights[k]));
    }
    dst[i] = sum;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"), always_inline)) inline __m256i loadFixed(const std::int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) int sumFixedAvx2(const std::int16_t* const* taps, int reach,
                                                 const std::int16_t* weights, std::ptrdiff_t offset, int count,
                                                 std::int16_t* dst) {
  int i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i w0 = _mm256_set1_epi16(weights[0]);
    __m256i s0 = _mm256_mulhrs_epi16(loadFixed(taps[0] + offset + i), w0);
    __m256i s1 = _mm256_mulhrs_epi16(loadFixed(taps[0] + offset + i + 16), w0);
    for (int k = 1; k <= reach; ++k) {
      const __m256i w = _mm256_set1_epi16(weights[k]);
      const __m256i a0 = loadFixed(taps[-k] + offset + i);
      const __m256i b0 = loadFixed(taps[k] + offset + i);
      const __m256i a1 = loadFixed(taps[-k] + offset + i + 16);
      const __m256i b1 = loadFixed(taps[k] + offset + i + 16);
      s0 = _mm256_add_epi16(s0, _mm256_mulhrs_epi16(_mm256_add_epi16(a0, b0), w));
      s1 = _mm256_add_epi16(s1, _mm256_mulhrs_epi16(_mm256_add_epi16(a1, b1), w));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 16), s1);
  }
  for (; i + 16 <= count; i += 16) {
    __m256i s = _mm256_mulhrs_epi16(loadFixed(taps[0] + offset + i), _mm256_set1_epi16(weights[0]));
    for (int k = 1; k <= reach; ++k) {
      const __m256i a = loadFixed(taps[-k] + offset + i);
      const __m256i b = loadFixed(taps[k] + offset + i);
      s = _mm256_add_epi16(s, _mm256_mulhrs_epi16(_mm256_add_epi16(a, b), _mm256_set1_epi16(weights[k])));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
  }
  return i;
}

// Fixed-point values as the renderer's floats, v / (255 × 64), from a whole pixel on; alpha 1 where `opaque`.
__attribute__((target("avx2"))) int unitsFromFixedAvx2(const std::int16_t* src, int count, float* dst, bool opaque) {
  const __m256 scale = _mm256_set1_ps(kFixedToUnit);
  const __m256 one = _mm256_set1_ps(1.0f);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i wide = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    const __m256 units = _mm256_mul_ps(_mm256_cvtepi32_ps(wide), scale);
    _mm256_storeu_ps(dst + i, opaque ? _mm256_blend_ps(units, one, 0x88) : units);
  }
  return i;
}

__attribute__((target("avx2"))) int widenToFixedAvx2(const uchar* src, int count, std::int16_t* dst) {
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i wide = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_slli_epi16(wide, 6));
  }
  return i;
}

bool hasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
#endif

// Bytes as fixed-point values, v × 64.
void widenToFixed(const uchar* src, int count, std::int16_t* dst) {
  int done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (hasAvx2()) done = widenToFixedAvx2(src, count, dst);
#endif
  for (int i = done; i < count; ++i) dst[i] = std::int16_t(src[i] * kFixedByteScale);
}

// dst[i] for i in [0, count) from the taps' values at offset + i.
void sumFixed(const std::int16_t* const* taps, int reach, const std::int16_t* weights, std::ptrdiff_t offset, int count,
              std::int16_t* dst) {
  int done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (hasAvx2()) done = sumFixedAvx2(taps, reach, weights, offset, count, dst);
#endif
  sumFixedScalar(taps, reach, weights, offset, done, count, dst);
}

// `count` values from a whole pixel on, alpha written as 1 where `opaque`.
void unitsFromFixed(const std::int16_t* src, int count, float* dst, bool opaque) {
  int done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (hasAvx2()) done = unitsFromFixedAvx2(src, count, dst, opaque);
#endif
  for (int i = done; i < count; ++i) dst[i] = opaque && i % 4 == 3 ? 1.0f : float(src[i]) * kFixedToUnit;
}

// Rows of fixed-point pixels, padded to an odd number of 64-byte lines as AcrossRows are, in the recycled pixel
// memory a frame-sized buffer comes from.
struct FixedRows {
  FixedRows(int width, int height)
      : lines((std::size_t(width) * 8 + 63) / 64 | 1), storage(PixelRect{0, 0, int(lines * 4), height}) {}
  std::int16_t* row(int r) { return reinterpret_cast<std::int16_t*>(storage.row(r)); }
  const std::int16_t* row(int r) const { return reinterpret_cast<const std::int16_t*>(storage.row(r)); }

  std::size_t lines;  // of 64 bytes, in a row
  PixelBuffer storage;
};

// The blur of `bytes` (8-bit, premultiplied or opaque, covering `inRect`) over `region`, whose rows reach `reach`
// pixels past it on every side within inRect; beyond inRect the edge pixels are repeated.
void blurFixed(ImageRenderer& renderer, const SourceImageNode& bytes, const PixelRect& inRect, PixelBuffer& out,
               const std::vector<std::int16_t>& weights, int reach, bool opaque) {
  const PixelRect region = out.rect();
  const int values = region.width * 4;
  const std::int16_t* centre = weights.data() + reach;
  FixedRows across(region.width, inRect.height);
  renderer.parallelRows(inRect.height, [&](int begin, int end) {
    // One picture row widened to fixed point with `reach` repeated edge pixels on either side, then summed across.
    std::vector<std::int16_t> line(std::size_t(region.width + 2 * reach) * 4);
    std::vector<const std::int16_t*> taps(std::size_t(2 * reach + 1));
    for (int r = begin; r < end; ++r) {
      const uchar* src = bytes.bytesOfRow(inRect.y + r);
      // Pixels [first, first + inside) of the line are the picture's own, those around them its edge pixels.
      const int first = std::clamp(inRect.x - (region.x - reach), 0, region.width + 2 * reach);
      const int inside = std::clamp(inRect.maxX() - (region.x - reach), first, region.width + 2 * reach) - first;
      widenToFixed(src + std::size_t(region.x - reach + first) * 4, inside * 4, line.data() + std::size_t(first) * 4);
      for (int j = 0; j < region.width + 2 * reach; ++j) {
        if (j == first && inside > 0) j += inside;
        if (j >= region.width + 2 * reach) break;
        const int x = std::clamp(region.x - reach + j, inRect.x, inRect.maxX() - 1);
        const uchar* p = src + std::size_t(x) * 4;
        std::int16_t* q = line.data() + std::size_t(j) * 4;
        for (int c = 0; c < 4; ++c) q[c] = std::int16_t(p[c] * kFixedByteScale);
      }
      for (int k = -reach; k <= reach; ++k) taps[std::size_t(k + reach)] = line.data() + std::size_t(reach + k) * 4;
      sumFixed(taps.data() + reach, reach, centre, 0, values, across.row(r));
    }
  });
  const int below = region.y - inRect.y, last = inRect.height - 1;
  renderer.parallelRows(region.height, [&](int begin, int end) {
    // Columns in strips, so that the rows a strip reads stay in the first cache from one output row to the next.
    constexpr int kStrip = 256;  // values: 64 pixels, 512 bytes a row
    // The rows the band reads, nearest rows repeated past the edges: output row r's taps are centred on
    // rows[r - begin + reach].
    std::vector<const std::int16_t*> rows(std::size_t(end - begin + 2 * reach));
    for (std::size_t j = 0; j < rows.size(); ++j)
      rows[j] = across.row(std::clamp(below + begin - reach + int(j), 0, last));
    std::vector<std::int16_t> sums(kStrip);
    for (int x0 = 0; x0 < values; x0 += kStrip) {
      const int count = std::min(kStrip, values - x0);
      for (int r = begin; r < end; ++r) {
        sumFixed(rows.data() + (r - begin) + reach, reach, centre, x0, count, sums.data());
        // Strips start on whole pixels (kStrip is a multiple of 4).
        unitsFromFixed(sums.data(), count, out.row(r) + x0, opaque);
      }
    }
  });
}

// A separable blur with the same symmetric weights along x and then y. A decoded 8-bit frame is summed both
// ways in fixed point by blurFixed(); otherwise OpenCV's separable filter does the summing across (vectorised
// for the machine it runs on), and for a short reach the down pass too; a longer one is summed down by sumDown().
// Each output pixel is the same sum whichever way the rows are shared out. The input region carries every
// neighbour the taps reach, or the edge pixels are repeated where the input is a picture clamped to its extent.
class SeparableBlurNode final : public ImageNode {
 public:
  static constexpr int kBandedReach = 8;

  SeparableBlurNode(Image input, std::vector<float> weights)
      : m_input(std::move(input)),
        m_weights(std::move(weights)),
        m_reach(int(m_weights.size() / 2)),
        m_extent(grown(m_input.extent(), m_reach)),
        m_fixedWeights(fixedWeights(m_weights)) {}

  ImageRect extent() const override { return m_extent; }
  // OpenCV writes every output pixel, so the buffer is not zeroed for it first.
  bool writesEveryPixel() const override { return true; }
  // Every output pixel weighs opaque pixels alone where the input is opaque over all the taps reach.
  PixelRect knownOpaque(const PixelRect& region) const override {
    if (region.isEmpty()) return {};
    const PixelRect inRect = grownBy(region, m_reach);
    return ImageRenderer::knownOpaque(m_input, inRect) == inRect ? region : PixelRect{};
  }

  void render(ImageRenderer& renderer, PixelBuffer& out) const override {
    const PixelRect region = out.rect();
    PixelRect inRect = grownBy(region, m_reach);
    if (tooLarge(inRect)) {
      out.fillZero();
      return;
    }
    // The weights of an opaque input's alphas sum to 1 only within rounding: alpha is written as the 1 it is,
    // so that what is drawn over the blur's output hides what lies under it, as knownOpaque() says.
    const bool opaque = knownOpaque(region) == region;
    const auto finish = [&](int begin, int end) {
      if (!opaque) return;
      for (int r = begin; r < end; ++r) {
        float* p = out.row(r);
        for (int i = 0; i < region.width; ++i) p[std::size_t(i) * 4 + 3] = 1.0f;
      }
    };
    // A blur of a picture whose edges are repeated outwards, drawn within the picture (as the blur
    // modifier draws it), reads the picture itself and lets OpenCV repeat the edges: the same
    // pixels without copying the frame once more.
    Image source = m_input;
    if (m_input.node() && m_input.node()->kind() == Kind::clampToExtent) {
      const auto* clamp = static_cast<const ClampToExtentNode*>(m_input.node().get());
      if (clamp->edges().intersected(region) == region) {
        inRect = inRect.intersected(clamp->edges());
        source = clamp->input();
      }
    }
    const int left = region.x - inRect.x, below = region.y - inRect.y;
    const cv::Mat weights(1, int(m_weights.size()), CV_32F, const_cast<float*>(m_weights.data()));
    cv::Mat outMatrix = matrixOf(out);
    auto filter = [](const cv::Mat& from, cv::Mat to, const cv::Mat& alongX, const cv::Mat& alongY) {
      cv::sepFilter2D(from, to, CV_32F, alongX, alongY, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    };
    const cv::Mat one(1, 1, CV_32F, cv::Scalar(1));
    const SourceImageNode* bytes = bytesCovering(source, inRect);
    if (bytes && m_fixedWeights) {
      ++renderer.stats().nodesRendered;
      blurFixed(renderer, *bytes, inRect, out, *m_fixedWeights, m_reach, opaque);
      return;
    }
    if (bytes) {
      // A decoded frame is summed across from its bytes, the weights taking the step to [0, 1] (the same sums as
      // those of its float pixels, without drawing them first), then down in floats as below.
      ++renderer.stats().nodesRendered;
      cv::Mat byteWeights;
      weights.convertTo(byteWeights, CV_32F, 1.0 / 255);
      const AcrossRows across(PixelRect{region.x, inRect.y, region.width, inRect.height});
      cv::Mat acrossMatrix = across.matrix();
      renderer.parallelRows(inRect.height, [&](int begin, int end) {
        // The picture's lines run top to bottom: a band's are laid out bottom to top first, as the rows go.
        cv::Mat lines(end - begin, inRect.width, CV_8UC4);
        for (int r = begin; r < end; ++r) {
          std::memcpy(lines.ptr(r - begin), bytes->bytesOfRow(inRect.y + r) + std::size_t(inRect.x) * 4,
                      std::size_t(inRect.width) * 4);
        }
        filter(lines(cv::Rect(left, 0, region.width, end - begin)), acrossMatrix.rowRange(begin, end), byteWeights,
               one);
      });
      renderer.parallelRows(region.height, [&](int begin, int end) {
        sumDown(across.rows, below, out, begin, end, m_weights.data(), m_reach);
        finish(begin, end);
      });
      return;
    }
    PixelBuffer storage;
    const PixelRows in = renderer.readable(source, inRect, storage);
    const cv::Mat inMatrix = matrixOf(in);
    if (m_reach <= kBandedReach && renderer.threadCount() == 1) {
      // One pass, as OpenCV's blurs run: each row is summed across just before it is needed.
      filter(inMatrix(cv::Rect(left, below, region.width, region.height)), outMatrix, weights, weights);
      finish(0, region.height);
      return;
    }
    if (m_reach <= kBandedReach) {
      // A short reach sums few rows across again per band, less than a pass through a whole-frame
      // buffer costs. OpenCV reads a band's neighbour rows from the full input around it.
      renderer.parallelRows(region.height, [&](int begin, int end) {
        filter(inMatrix(cv::Rect(left, below + begin, region.width, end - begin)), outMatrix.rowRange(begin, end),
               weights, weights);
        finish(begin, end);
      });
      return;
    }
    // Across, then down, each shared out in bands of rows: a band of the single pass would sum
    // 2·reach rows across again for every band. A one-tap weight of 1 leaves the other axis as it is.
    const AcrossRows across(PixelRect{region.x, inRect.y, region.width, inRect.height});
    cv::Mat acrossMatrix = across.matrix();
    renderer.parallelRows(inRect.height, [&](int begin, int end) {
      filter(inMatrix(cv::Rect(left, begin, region.width, end - begin)), acrossMatrix.rowRange(begin, end), weights,
             one);
    });
    renderer.parallelRows(region.height, [&](int begin, int end) {
      sumDown(across.rows, below, out, begin, end, m_weights.data(), m_reach);
      finish(begin, end);
    });
  }

 private:
  Image m_input;
  std::vector<float> m_weights;
  int m_reach;
  ImageRect m_extent;
  std::optional<std::vector<std::int16_t>> m_fixedWeights;  // for a decoded 8-bit frame
};

std::vector<float> normalised(std::vector<double> weights) {
  double sum = 0;
  for (double w : weights) sum += w;
  std::vector<float> result(weights.size());
  for (std::size_t i = 0; i < weights.size(); ++i) result[i] = float(weights[i] / sum);
  return result;
}

// A blur along one fixed direction: every sample is the same 2 × 2 bilinear stencil offset from
// the output pixel, so each sample adds four shifted input rows.
class MotionBlurNode final : public ImageNode {
 public:
  MotionBlurNode(Image input, double radius, double radians, double density)
      : m_input(std::move(input)), m_reach(int(std::ceil(radius)) + 1), m_extent(grown(m_input.extent(), radius)) {
    const int samples = std::max(2, int(std::ceil(2 * radius * density)) + 1);
    const double dirX = std::cos(radians), dirY = std::sin(radians);
    for (int k = 0; k < samples; ++k) {
      const double t = -radius + 2 * radius * k / (samples - 1);
      const double dx = dirX * t, dy = dirY * t;
      const double fx = std::floor(dx), fy = std::floor(dy);
      const float wx = float(dx - fx), wy = float(dy - fy);
      const float share = 1.0f / float(samples);
      const int ix = int(fx), iy = int(fy);
      m_taps.push_back({ix, iy, (1 - wx) * (1 - wy) * share});
      m_taps.push_back({ix + 1, iy, wx * (1 - wy) * share});
      m_taps.push_back({ix, iy + 1, (1 - wx) * wy * share});
      m_taps.push_back({ix + 1, iy + 1, wx * wy * share});
    }
  }

  ImageRect extent() const override { return m_extent; }

  void render(ImageRenderer& renderer, PixelBuffer& out) const override {
    const PixelRect region = out.rect();
    const int h = m_reach;
    const PixelRect inRect{region.x - h, region.y - h, region.width + 2 * h, region.height + 2 * h};
    if (tooLarge(inRect)) return;
    const PixelBuffer in = renderer.render(m_input, inRect);
    const int rowFloats = region.width * 4;
    renderer.parallelRows(region.height, [&](int begin, int end) {
      for (int r = begin; r < end; ++r) {
        float* dst = out.row(r);
        std::memset(dst, 0, sizeof(float) * std::size_t(rowFloats));
        for (const Tap& tap : m_taps) {
          if (tap.weight == 0) continue;
          accumulate(dst, in.pixelAt(region.x + tap.dx, region.y + r + tap.dy), tap.weight, region.width);
        }
      }
    });
  }

 private:
  struct Tap {
    int dx, dy;
    float weight;
  };
  Image m_input;
  int m_reach;
  ImageRect m_extent;
  std::vector<Tap> m_taps;
};

class ZoomBlurNode final : public ImageNode {
 public:
  ZoomBlurNode(Image input, double centerX, double centerY, double amount, double density)
      : m_input(std::move(input)), m_cx(centerX), m_cy(centerY), m_span(amount / 100), m_density(density) {
    const ImageRect e = m_input.extent();
    const double s = 1 - m_span;
    if (e.isInfinite() || e.isNull() || !(s > 0.01)) {
      m_extent = e.isNull() ? e : ImageRect::infinite();
    } else {
      // Pixels whose streak reaches into the input: the extent scaled away from the centre.
      const ImageRect outward{m_cx + (e.x - m_cx) / s, m_cy + (e.y - m_cy) / s, e.width / s, e.height / s};
      m_extent = grown(e.united(outward), 1);
    }
  }

  ImageRect extent() const override { return m_extent; }

  void render(ImageRenderer& renderer, PixelBuffer& out) const override {
    const PixelRect region = out.rect();
    const double s = 1 - m_span;
    // Every sample lies between a pixel and its image scaled by s towards the centre.
    const ImageRect r = region.toImageRect();
    const ImageRect inward{m_cx + (r.x - m_cx) * s, m_cy + (r.y - m_cy) * s, r.width * s, r.height * s};
    const std::optional<PixelRect> covering = PixelRect::covering(grown(r.united(inward.standardized()), 2));
    if (!covering || tooLarge(*covering)) return;
    const PixelBuffer in = renderer.render(m_input, *covering);
    const PixelRect ir = in.rect();
    renderer.parallelRows(region.height, [&](int begin, int end) {
      for (int row = begin; row < end; ++row) {
        float* dst = out.row(row);
        const double py = region.y + row + 0.5;
        for (int i = 0; i < region.width; ++i, dst += 4) {
          const double px = region.x + i + 0.5;
          const double vx = px - m_cx, vy = py - m_cy;
          const double streak = std::hypot(vx, vy) * std::abs(m_span);
          const int samples = std::clamp(int(std::ceil(streak * m_density)) + 1, 2, 64);
          float acc[4] = {0, 0, 0, 0};
          for (int k = 0; k < samples; ++k) {
            const double f = 1 - m_span * k / (samples - 1);
            // Buffer coordinates of the sample, pixel centres at whole numbers.
            const double sx = m_cx + vx * f - 0.5 - ir.x, sy = m_cy + vy * f - 0.5 - ir.y;
            const double fx = std::floor(sx), fy = std::floor(sy);
            const int x0 = std::clamp(int(fx), 0, ir.width - 2), y0 = std::clamp(int(fy), 0, ir.height - 2);
            const float wx = float(std::clamp(sx - x0, 0.0, 1.0)), wy = float(std::clamp(sy - y0, 0.0, 1.0));
            const float* p00 = in.row(y0) + std::size_t(x0) * 4;
            const float* p01 = in.row(y0 + 1) + std::size_t(x0) * 4;
            for (int c = 0; c < 4; ++c) {
              const float bottom = p00[c] + (p00[c + 4] - p00[c]) * wx;
              const float top = p01[c] + (p01[c + 4] - p01[c]) * wx;
              acc[c] += bottom + (top - bottom) * wy;
            }
          }
          const float share = 1.0f / float(samples);
          for (int c = 0; c < 4; ++c) dst[c] = acc[c] * share;
        }
      }
    });
  }

 private:
  Image m_input;
  double m_cx, m_cy, m_span, m_density;
  ImageRect m_extent;
};

bool usableRadius(double radius) { return std::isfinite(radius) && radius > 0.01; }

// Samples per pixel along a streak, at least one and at most as many as the deepest reduced tier asks for.
double sampleDensity(double density) { return std::isfinite(density) ? std::clamp(density, 1.0, 8.0) : 1.0; }

}  // namespace

Image BlurFilters::gaussian(const Image& image, double radius) {
  if (!usableRadius(radius) || image.isEmpty()) return image;
  const int reach = std::max(1, int(std::ceil(3 * radius)));
  std::vector<double> weights(std::size_t(2 * reach + 1));
  for (int k = -reach; k <= reach; ++k) weights[std::size_t(k + reach)] = std::exp(-0.5 * k * k / (radius * radius));
  return Image(std::make_shared<SeparableBlurNode>(image, normalised(std::move(weights))));
}

Image BlurFilters::box(const Image& image, double radius) {
  if (!usableRadius(radius) || image.isEmpty()) return image;
  const int whole = int(std::floor(radius));
  const double fraction = radius - whole;
  const int reach = fraction > 0 ? whole + 1 : whole;
  std::vector<double> weights(std::size_t(2 * reach + 1), 1.0);
  if (fraction > 0) weights.front() = weights.back() = fraction;
  return Image(std::make_shared<SeparableBlurNode>(image, normalised(std::move(weights))));
}

Image BlurFilters::motion(const Image& image, double radius, double radians, double density) {
  if (!usableRadius(radius) || !std::isfinite(radians) || image.isEmpty()) return image;
  return Image(std::make_shared<MotionBlurNode>(image, radius, radians, sampleDensity(density)));
}

Image BlurFilters::zoom(const Image& image, double centerX, double centerY, double amount, double density) {
  if (!usableRadius(amount) || !std::isfinite(centerX) || !std::isfinite(centerY) || image.isEmpty()) return image;
  return Image(std::make_shared<ZoomBlurNode>(image, centerX, centerY, amount, sampleDensity(density)));
}

}  // namespace vorn
