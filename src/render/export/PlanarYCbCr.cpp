/*
 * Splits rows of interleaved 16-bit RGBA into planes of luma, Cb and Cr in narrow-range codes,
 * plus full-range alpha when a plane is given for it. Both entry points go through writeRows,
 * which folds the weights once and walks the picture in bands of rows that share a chroma row. In
 * each band the AVX2 code, where the processor and chroma layout allow it, takes whole blocks of
 * eight columns, and the scalar code goes on from the column where it stopped. A change to the
 * arithmetic belongs in both paths, since one row can hold samples from each.
 */
#include "render/export/PlanarYCbCr.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vorn {

namespace {

// The formulas' constants folded for 16-bit signals: each weight over 65535 and times the code scale, each offset
// with the half that makes truncation round.
struct Coefficients {
  float luma[3];
  float cb[3];
  float cr[3];
  float lumaOffset;
  float chromaOffset;
  float alpha;
  int top;
};

Coefficients coefficientsOf(const PlanarYCbCr& coding) {
  // Code ranges are stated for 8 bits and scaled up: at depth 10 the scale is 4, so white is (219
  // + 16) * 4 = 940.
  const double scale = std::ldexp(1.0, coding.depth - 8);
  const double kr = coding.kr, kb = coding.kb, kg = 1 - kr - kb;
  // The divisors 2 * (1 - kb) and 2 * (1 - kr) bring each colour difference to ±0.5, so 224 code
  // steps span it whatever the weights.
  const double luma = 219 * scale / 65535, cb = 224 * scale / (2 * (1 - kb)) / 65535,
               cr = 224 * scale / (2 * (1 - kr)) / 65535;
  Coefficients c{};
  c.luma[0] = float(kr * luma);
  c.luma[1] = float(kg * luma);
  c.luma[2] = float(kb * luma);
  // The three weights of each chroma row sum to zero, so any grey lands on the chroma offset: code
  // 128 at 8 bits.
  c.cb[0] = float(-kr * cb);
  c.cb[1] = float(-kg * cb);
  c.cb[2] = float((1 - kb) * cb);
  c.cr[0] = float((1 - kr) * cr);
  c.cr[1] = float(-kg * cr);
  c.cr[2] = float(-kb * cr);
  c.lumaOffset = float(16 * scale + 0.5);
  c.chromaOffset = float(128 * scale + 0.5);
  // Alpha uses the whole range 0 ... top (255 at 8 bits), unlike luma and chroma, which keep head
  // and foot room.
  c.top = (1 << coding.depth) - 1;
  c.alpha = float(c.top / 65535.0);
  return c;
}

// Negative values become 0 before the cast and large ones stop at top, so 235.5 gives 235 and the
// result fits the depth.
inline std::uint16_t codeOf(float value, int top) {
  // Truncation of a value with its half added; NaN cannot come from 16-bit signals.
  const int code = value > 0 ? int(value) : 0;
  return std::uint16_t(code < top ? code : top);
}

// A pixel's straight signals times 65535.
struct Signals {
  float r = 0, g = 0, b = 0;
};

inline Signals straightOf(const std::uint16_t* p, bool premultiplied) {
  Signals s{float(p[0]), float(p[1]), float(p[2])};
  if (premultiplied && p[3] != 65535) {
    const float alpha = float(p[3]);
    // A fully transparent pixel has no colour to recover; the zero factor makes it black and
    // avoids a division by zero.
    const float k = alpha > 0 ? 65535.0f / alpha : 0.0f;
    // Colour larger than its alpha would exceed full signal after the division, hence the cap. Red
    // 100 under alpha 200 becomes 100 * 327.675 = 32767.5.
    s.r = std::min(s.r * k, 65535.0f);
    s.g = std::min(s.g * k, 65535.0f);
    s.b = std::min(s.b * k, 65535.0f);
  }
  return s;
}

inline float dot(const float (&w)[3], const Signals& s) { return w[0] * s.r + w[1] * s.g + w[2] * s.b; }

// The pixels of rows y0 ... y0 + rows − 1 from column `from` on (even where chroma is subsampled across), with the
// chroma row `chromaRow` they share.
void scalarRows(const Coefficients& c, const PlanarYCbCr& coding, const std::uint16_t* pixels, std::ptrdiff_t stride,
                int width, int y0, int rows, int from, bool premultiplied, const PlanarYCbCr::Planes& planes) {
  for (int r = 0; r < rows; ++r) {
    // Strides count 16-bit samples, not bytes, and a source pixel takes four of them.
    const std::uint16_t* line = pixels + std::ptrdiff_t(y0 + r) * stride;
    std::uint16_t* luma = planes.luma + std::ptrdiff_t(y0 + r) * planes.lumaStride;
    std::uint16_t* alpha = planes.alpha ? planes.alpha + std::ptrdiff_t(y0 + r) * planes.alphaStride : nullptr;
    for (int x = from; x < width; ++x) {
      const std::uint16_t* p = line + std::ptrdiff_t(x) * 4;
      luma[x] = codeOf(dot(c.luma, straightOf(p, premultiplied)) + c.lumaOffset, c.top);
      if (alpha) alpha[x] = codeOf(float(p[3]) * c.alpha + 0.5f, c.top);
    }
  }
  const int across = 1 << coding.chromaShiftX;
  const std::ptrdiff_t chromaRow = std::ptrdiff_t(y0 >> coding.chromaShiftY) * planes.chromaStride;
  // Starts at the chroma sample the vector code would have written next: with halved chroma and
  // `from` 8, that is column 4.
  for (int cx = from >> coding.chromaShiftX; cx * across < width; ++cx) {
    Signals sum;
    int count = 0;
    for (int r = 0; r < rows; ++r) {
      const std::uint16_t* line = pixels + std::ptrdiff_t(y0 + r) * stride;
      // The last chroma sample of an odd width covers fewer columns. With width 5 and halved
      // chroma, cx 2 averages column 4 alone, and count keeps the mean right.
      for (int x = cx * across; x < std::min((cx + 1) * across, width); ++x, ++count) {
        const Signals s = straightOf(line + std::ptrdiff_t(x) * 4, premultiplied);
        // Every pixel weighs the same in the mean, whatever its alpha.
        sum.r += s.r;
        sum.g += s.g;
        sum.b += s.b;
      }
    }
    const float share = 1.0f / float(count);
    const Signals mean{sum.r * share, sum.g * share, sum.b * share};
    planes.cb[chromaRow + cx] = codeOf(dot(c.cb, mean) + c.chromaOffset, c.top);
    planes.cr[chromaRow + cx] = codeOf(dot(c.cr, mean) + c.chromaOffset, c.top);
  }
}

#if defined(__x86_64__)
bool hasAvx2() {
  // Both features are needed because the vector functions are compiled for both; the answer is
  // found once and kept.
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return avx2;
}

struct Eight {
  __m256 r, g, b, a;
};

// Samples are zero-extended, so values above 32767 stay positive, and a float holds every 16-bit
// value exactly.
__attribute__((target("avx2,fma"), always_inline)) inline __m256 widenAvx2(__m128i samples) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(samples));
}

// Eight RGBA64 pixels, a register a channel, each channel's pixels in order; straight colour (times 65535).
__attribute__((target("avx2,fma"), always_inline)) inline Eight eightPixelsAvx2(const std::uint16_t* p,
                                                                                bool premultiplied) {
  // Two loads of four pixels read 32 samples, so the caller must have eight whole pixels left in
  // the row.
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16));
  // Pixels 0, 1 | 4, 5 and 2, 3 | 6, 7, so that the unpacks below leave each channel in order.
  const __m256i even = _mm256_permute2x128_si256(first, second, 0x20);
  const __m256i odd = _mm256_permute2x128_si256(first, second, 0x31);
  // Within each pair, its two reds, two greens, two blues and two alphas side by side.
  const __m256i pairs = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10, 11,
                                         4, 5, 12, 13, 6, 7, 14, 15);
  const __m256i e = _mm256_shuffle_epi8(even, pairs), o = _mm256_shuffle_epi8(odd, pairs);
  // Unpacking leaves reds 0-3, greens 0-3 | reds 4-7, greens 4-7; swapping the middle quarters
  // puts all reds in the low half and all greens in the high half.
  const __m256i rg = _mm256_permute4x64_epi64(_mm256_unpacklo_epi32(e, o), _MM_SHUFFLE(3, 1, 2, 0));
  const __m256i ba = _mm256_permute4x64_epi64(_mm256_unpackhi_epi32(e, o), _MM_SHUFFLE(3, 1, 2, 0));
  Eight out{widenAvx2(_mm256_castsi256_si128(rg)), widenAvx2(_mm256_extracti128_si256(rg, 1)),
            widenAvx2(_mm256_castsi256_si128(ba)), widenAvx2(_mm256_extracti128_si256(ba, 1))};
  if (premultiplied) {
    const __m256 whole = _mm256_set1_ps(65535.0f);
    // Eight opaque pixels are already straight, so the division is skipped for them.
    if (_mm256_movemask_ps(_mm256_cmp_ps(out.a, whole, _CMP_EQ_OQ)) != 0xFF) {
      const __m256 clear = _mm256_cmp_ps(out.a, _mm256_setzero_ps(), _CMP_GT_OQ);
      // Dividing by a zero alpha gives infinity; the mask turns that factor into 0, matching
      // straightOf.
      const __m256 k = _mm256_and_ps(_mm256_div_ps(whole, out.a), clear);
      const __m256 opaque = _mm256_cmp_ps(out.a, whole, _CMP_EQ_OQ);
      const __m256 scale = _mm256_blendv_ps(k, _mm256_set1_ps(1.0f), opaque);
      out.r = _mm256_min_ps(_mm256_mul_ps(out.r, scale), whole);
      out.g = _mm256_min_ps(_mm256_mul_ps(out.g, scale), whole);
      out.b = _mm256_min_ps(_mm256_mul_ps(out.b, scale), whole);
    }
  }
  return out;
}

__attribute__((target("avx2,fma"), always_inline)) inline __m256 dotAvx2(const float (&w)[3], __m256 r, __m256 g,
                                                                         __m256 b, float offset) {
  return _mm256_fmadd_ps(
      _mm256_set1_ps(w[0]), r,
      _mm256_fmadd_ps(_mm256_set1_ps(w[1]), g, _mm256_fmadd_ps(_mm256_set1_ps(w[2]), b, _mm256_set1_ps(offset))));
}

// Eight codes (values with their half added) clamped to 0 ... top, as 16-bit samples in order.
__attribute__((target("avx2,fma"), always_inline)) inline __m128i codesAvx2(__m256 values, int top) {
  // Clamping comes before the conversion, so the packing below never has to saturate.
  const __m256 clamped = _mm256_min_ps(_mm256_max_ps(values, _mm256_setzero_ps()), _mm256_set1_ps(float(top)));
  const __m256i codes = _mm256_cvttps_epi32(clamped);
  // Packing works within each 128-bit half, giving codes 0-3 twice and then 4-7 twice; the permute
  // brings 0-3 and 4-7 together in the low half.
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(codes, codes), _MM_SHUFFLE(3, 1, 2, 0));
  return _mm256_castsi256_si128(packed);
}

// The rows y0 ... y0 + rows − 1 of chroma row y0 >> shift, eight columns at a time: the count of columns done, a
// multiple of eight.
__attribute__((target("avx2,fma"))) int rowsAvx2(const Coefficients& c, const PlanarYCbCr& coding,
                                                 const std::uint16_t* pixels, std::ptrdiff_t stride, int width, int y0,
                                                 int rows, bool premultiplied, const PlanarYCbCr::Planes& planes) {
  const bool across = coding.chromaShiftX == 1;
  // Blocks are always full across, so only the row count varies: 1/4 for two rows with halved
  // chroma, 1/2 when an odd height leaves one row.
  const float share = 1.0f / float(rows * (across ? 2 : 1));
  std::uint16_t* cb = planes.cb + std::ptrdiff_t(y0 >> coding.chromaShiftY) * planes.chromaStride;
  std::uint16_t* cr = planes.cr + std::ptrdiff_t(y0 >> coding.chromaShiftY) * planes.chromaStride;
  // Pair sums 0+1, 2+3 | 4+5, 6+7 of a horizontal add land in elements 0, 1, 4, 5.
  const __m256i pairOrder = _mm256_setr_epi32(0, 1, 4, 5, 0, 1, 4, 5);
  int x = 0;
  // Stops before a partial block, so nothing is read or written past the width; a width below 8
  // returns 0 and leaves all of it to scalarRows.
  for (; x + 8 <= width; x += 8) {
    __m256 r = _mm256_setzero_ps(), g = _mm256_setzero_ps(), b = _mm256_setzero_ps();
    for (int row = 0; row < rows; ++row) {
      const std::ptrdiff_t y = y0 + row;
      const Eight p = eightPixelsAvx2(pixels + y * stride + std::ptrdiff_t(x) * 4, premultiplied);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(planes.luma + y * planes.lumaStride + x),
                       codesAvx2(dotAvx2(c.luma, p.r, p.g, p.b, c.lumaOffset), c.top));
      if (planes.alpha) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(planes.alpha + y * planes.alphaStride + x),
                         codesAvx2(_mm256_fmadd_ps(p.a, _mm256_set1_ps(c.alpha), _mm256_set1_ps(0.5f)), c.top));
      }
      r = _mm256_add_ps(r, p.r);
      g = _mm256_add_ps(g, p.g);
      b = _mm256_add_ps(b, p.b);
    }
    if (across) {
      r = _mm256_permutevar8x32_ps(_mm256_hadd_ps(r, r), pairOrder);
      g = _mm256_permutevar8x32_ps(_mm256_hadd_ps(g, g), pairOrder);
      b = _mm256_permutevar8x32_ps(_mm256_hadd_ps(b, b), pairOrder);
    }
    const __m256 k = _mm256_set1_ps(share);
    r = _mm256_mul_ps(r, k);
    g = _mm256_mul_ps(g, k);
    b = _mm256_mul_ps(b, k);
    const __m128i blue = codesAvx2(dotAvx2(c.cb, r, g, b, c.chromaOffset), c.top);
    const __m128i red = codesAvx2(dotAvx2(c.cr, r, g, b, c.chromaOffset), c.top);
    if (across) {
      // Eight columns give four chroma samples here, so only the low 64 bits are stored; a full
      // store would run into the samples after them.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2), blue);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x / 2), red);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + x), blue);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + x), red);
    }
  }
  return x;
}
#endif

void writeRows(const PlanarYCbCr& coding, const std::uint16_t* pixels, std::ptrdiff_t stride, int width, int height,
               bool premultiplied, const PlanarYCbCr::Planes& planes, [[maybe_unused]] bool wide) {
  const Coefficients c = coefficientsOf(coding);
  const int down = 1 << coding.chromaShiftY;
  for (int y0 = 0; y0 < height; y0 += down) {
    // An odd height leaves a last band of one row: height 5 with halved chroma gives bands of 2, 2
    // and 1.
    const int rows = std::min(down, height - y0);
    int from = 0;
#if defined(__x86_64__)
    // The vector code averages one or two columns per chroma sample; a larger shift goes wholly
    // through the scalar code, from column 0.
    if (wide && coding.chromaShiftX <= 1)
      from = rowsAvx2(c, coding, pixels, stride, width, y0, rows, premultiplied, planes);
#endif
    scalarRows(c, coding, pixels, stride, width, y0, rows, from, premultiplied, planes);
  }
}

}  // namespace

void PlanarYCbCr::write(const std::uint16_t* pixels, std::ptrdiff_t stride, int width, int height, bool premultiplied,
                        const Planes& planes) const {
#if defined(__x86_64__)
  writeRows(*this, pixels, stride, width, height, premultiplied, planes, hasAvx2());
#else
  writeRows(*this, pixels, stride, width, height, premultiplied, planes, false);
#endif
}

void PlanarYCbCr::writeScalar(const std::uint16_t* pixels, std::ptrdiff_t stride, int width, int height,
                              bool premultiplied, const Planes& planes) const {
  // Takes the scalar path on every processor, whatever hasAvx2 would answer.
  writeRows(*this, pixels, stride, width, height, premultiplied, planes, false);
}

}  // namespace vorn
