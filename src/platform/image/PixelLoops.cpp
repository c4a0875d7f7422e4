#include "platform/image/PixelLoops.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace vorn::pixelloops {

namespace {

constexpr float kByteScale = 1.0f / 255.0f;

// The scalar forms; the vector forms below do the same single-precision operations in the same
// order (there is no fused multiply-add in either), so the results agree exactly.
inline void unpackPixel(const std::uint8_t* in, float* out, bool premultiply) {
  for (int c = 0; c < 4; ++c) out[c] = float(in[c]) * kByteScale;
  if (premultiply) {
    out[0] *= out[3];
    out[1] *= out[3];
    out[2] *= out[3];
  }
}

inline void overPixel(const float* f, float* b) {
  const float keep = 1.0f - f[3];
  b[0] = f[0] + b[0] * keep;
  b[1] = f[1] + b[1] * keep;
  b[2] = f[2] + b[2] * keep;
  b[3] = f[3] + b[3] * keep;
}

inline void packPixel(const float* in, std::uint8_t* out, bool bgra) {
  const float a = in[3] > 0 ? (in[3] < 1 ? in[3] : 1.0f) : 0.0f;
  float px[4];
  for (int c = 0; c < 3; ++c) px[c] = in[c] > 0 ? (in[c] < a ? in[c] : a) : 0.0f;
  px[3] = a;
  const int r = bgra ? 2 : 0;
  out[r] = std::uint8_t(px[0] * 255.0f + 0.5f);
  out[1] = std::uint8_t(px[1] * 255.0f + 0.5f);
  out[2 - r] = std::uint8_t(px[2] * 255.0f + 0.5f);
  out[3] = std::uint8_t(px[3] * 255.0f + 0.5f);
}

}  // namespace

void unpackRgba8(const std::uint8_t* in, int pixels, float* out, bool premultiply) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128 scale = _mm_set1_ps(kByteScale);
  const __m128 colour = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const __m128i opaque = _mm_set1_epi8(char(0xff));
  const auto premultiplied = [&](__m128 v) {
    const __m128 scaled = _mm_mul_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
    return _mm_or_ps(_mm_and_ps(colour, scaled), _mm_andnot_ps(colour, v));
  };
  for (; i + 4 <= pixels; i += 4) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * 4));
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    __m128 p0 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)), scale);
    __m128 p1 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)), scale);
    __m128 p2 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)), scale);
    __m128 p3 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)), scale);
    // Multiplying by an alpha of exactly 1 changes nothing, so opaque pixels skip it.
    if (premultiply && (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, opaque)) & 0x8888) != 0x8888) {
      p0 = premultiplied(p0);
      p1 = premultiplied(p1);
      p2 = premultiplied(p2);
      p3 = premultiplied(p3);
    }
    float* o = out + i * 4;
    _mm_storeu_ps(o, p0);
    _mm_storeu_ps(o + 4, p1);
    _mm_storeu_ps(o + 8, p2);
    _mm_storeu_ps(o + 12, p3);
  }
#endif
  for (; i < pixels; ++i) unpackPixel(in + i * 4, out + i * 4, premultiply);
}

void scale(float* values, std::size_t count, float factor) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128 f = _mm_set1_ps(factor);
  for (; i + 8 <= count; i += 8) {
    _mm_storeu_ps(values + i, _mm_mul_ps(_mm_loadu_ps(values + i), f));
    _mm_storeu_ps(values + i + 4, _mm_mul_ps(_mm_loadu_ps(values + i + 4), f));
  }
#endif
  for (; i < count; ++i) values[i] *= factor;
}

void scaleSamples16(std::uint16_t* values, std::size_t count, float factor, float offset) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128 f = _mm_set1_ps(factor);
  const __m128 o = _mm_set1_ps(offset);
  // Packing saturates to signed 16 bits: moved down by half the range first, every result survives it.
  const __m128i half = _mm_set1_epi32(32768);
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  for (; i + 8 <= count; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
    const __m128 low = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero)), f), o);
    const __m128 high = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero)), f), o);
    const __m128i packed =
        _mm_packs_epi32(_mm_sub_epi32(_mm_cvttps_epi32(low), half), _mm_sub_epi32(_mm_cvttps_epi32(high), half));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i), _mm_xor_si128(packed, flip));
  }
#endif
  for (; i < count; ++i) values[i] = static_cast<std::uint16_t>(float(values[i]) * factor + offset);
}

void interleaveRgba8(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                     const std::uint8_t* alpha, int pixels, std::uint8_t* out) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i opaque = _mm_set1_epi8(char(0xff));
  for (; i + 16 <= pixels; i += 16) {
    const auto load = [i](const std::uint8_t* plane) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + i));
    };
    const __m128i r = load(red), g = load(green), b = load(blue), a = alpha ? load(alpha) : opaque;
    const __m128i rgLow = _mm_unpacklo_epi8(r, g), rgHigh = _mm_unpackhi_epi8(r, g);
    const __m128i baLow = _mm_unpacklo_epi8(b, a), baHigh = _mm_unpackhi_epi8(b, a);
    auto* o = reinterpret_cast<__m128i*>(out + i * 4);
    _mm_storeu_si128(o, _mm_unpacklo_epi16(rgLow, baLow));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(rgLow, baLow));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(rgHigh, baHigh));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(rgHigh, baHigh));
  }
#endif
  for (; i < pixels; ++i) {
    out[i * 4] = red[i];
    out[i * 4 + 1] = green[i];
    out[i * 4 + 2] = blue[i];
    out[i * 4 + 3] = alpha ? alpha[i] : 255;
  }
}

void sourceOver(const float* front, float* back, int pixels) {
  int i = 0;
#if defined(__SSE2__)
  const __m128 one = _mm_set1_ps(1.0f);
  for (; i < pixels; ++i) {
    const __m128 f = _mm_loadu_ps(front + i * 4);
    const __m128 b = _mm_loadu_ps(back + i * 4);
    const __m128 keep = _mm_sub_ps(one, _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 3, 3, 3)));
    _mm_storeu_ps(back + i * 4, _mm_add_ps(f, _mm_mul_ps(b, keep)));
  }
#endif
  for (; i < pixels; ++i) overPixel(front + i * 4, back + i * 4);
}

void sourceOverIntoFront(float* front, const float* back, int pixels) {
  int i = 0;
#if defined(__SSE2__)
  const __m128 one = _mm_set1_ps(1.0f);
  for (; i < pixels; ++i) {
    const __m128 f = _mm_loadu_ps(front + i * 4);
    const __m128 b = _mm_loadu_ps(back + i * 4);
    const __m128 keep = _mm_sub_ps(one, _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 3, 3, 3)));
    _mm_storeu_ps(front + i * 4, _mm_add_ps(f, _mm_mul_ps(b, keep)));
  }
#endif
  for (; i < pixels; ++i) {
    float b[4] = {back[i * 4], back[i * 4 + 1], back[i * 4 + 2], back[i * 4 + 3]};
    overPixel(front + i * 4, b);
    for (int c = 0; c < 4; ++c) front[i * 4 + c] = b[c];
  }
}

bool allOpaque(const float* rgba, int pixels) {
  int i = 0;
#if defined(__SSE2__)
  const __m128 one = _mm_set1_ps(1.0f);
  for (; i + 4 <= pixels; i += 4) {
    const float* p = rgba + i * 4;
    const __m128 differ =
        _mm_or_ps(_mm_or_ps(_mm_cmpneq_ps(_mm_loadu_ps(p), one), _mm_cmpneq_ps(_mm_loadu_ps(p + 4), one)),
                  _mm_or_ps(_mm_cmpneq_ps(_mm_loadu_ps(p + 8), one), _mm_cmpneq_ps(_mm_loadu_ps(p + 12), one)));
    if (_mm_movemask_ps(differ) & 0x8) return false;  // only the alpha lane counts
  }
#endif
  for (; i < pixels; ++i) {
    if (!(rgba[i * 4 + 3] == 1.0f)) return false;
  }
  return true;
}

bool copyOpaqueRgba8(const std::uint8_t* in, int pixels, std::uint8_t* out, bool bgra) {
  int i = 0;
  std::uint8_t alpha = 0xff;
#if defined(__SSE2__)
  __m128i alphas = _mm_set1_epi8(char(0xff));
  const __m128i greenAlpha = _mm_set1_epi32(int(0xff00ff00u));
  const __m128i low = _mm_set1_epi32(0xff);
  for (; i + 4 <= pixels; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * 4));
    alphas = _mm_and_si128(alphas, v);
    if (bgra) {
      // Bytes r g b a as one little-endian word: keep g and a, trade r and b.
      v = _mm_or_si128(_mm_and_si128(v, greenAlpha), _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, low), 16),
                                                                  _mm_and_si128(_mm_srli_epi32(v, 16), low)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), v);
  }
  if ((_mm_movemask_epi8(_mm_cmpeq_epi8(alphas, _mm_set1_epi8(char(0xff)))) & 0x8888) != 0x8888) alpha = 0;
#endif
  for (; i < pixels; ++i) {
    const std::uint8_t* p = in + i * 4;
    std::uint8_t* o = out + i * 4;
    o[0] = p[bgra ? 2 : 0];
    o[1] = p[1];
    o[2] = p[bgra ? 0 : 2];
    o[3] = p[3];
    alpha &= p[3];
  }
  return alpha == 0xff;
}

void interleaveRgb16(const std::uint16_t* red, const std::uint16_t* green, const std::uint16_t* blue,
                     const std::uint16_t* alpha, int pixels, std::uint16_t* out) {
  if (alpha) {
    for (int i = 0; i < pixels; ++i, out += 4) {
      out[0] = red[i];
      out[1] = green[i];
      out[2] = blue[i];
      out[3] = alpha[i];
    }
    return;
  }
  for (int i = 0; i < pixels; ++i, out += 3) {
    out[0] = red[i];
    out[1] = green[i];
    out[2] = blue[i];
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// Two pixels of packRgba8's four-lane clamp and scaling, one in each half of the register.
__attribute__((target("avx2"), always_inline)) inline __m256i clampedPairAvx2(const float* p) {
  const __m256 t = _mm256_max_ps(_mm256_loadu_ps(p), _mm256_setzero_ps());
  const __m256 a = _mm256_min_ps(_mm256_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 3, 3)), _mm256_set1_ps(1.0f));
  const __m256 v = _mm256_min_ps(t, a);
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// packRgba8 over pixels [0, n) with n the part of `pixels` that fills whole runs of eight, two pixels a register:
// each lane's operations are those of the four-lane loop, in the same order, so the bytes are the same. A frame's
// every pixel goes through here once, where the four-lane loop alone takes a quarter of playback's time. Returns n.
__attribute__((target("avx2"))) int packRgba8Avx2(const float* in, int pixels, std::uint8_t* out, bool bgra) {
  // The packs work within each half of the register: pixels 0 2 4 6 land in the low half and 1 3 5 7 in the high
  // one, which the last step puts back in order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  // Red and blue trade places in each pixel's bytes, once for eight pixels rather than in each pair's floats: every
  // channel is converted alone, so the bytes are the same.
  const __m256i swap = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7,
                                        10, 9, 8, 11, 14, 13, 12, 15);
  int i = 0;
  for (; i + 8 <= pixels; i += 8) {
    const float* p = in + std::size_t(i) * 4;
    const __m256i low = _mm256_packs_epi32(clampedPairAvx2(p), clampedPairAvx2(p + 8));
    const __m256i high = _mm256_packs_epi32(clampedPairAvx2(p + 16), clampedPairAvx2(p + 24));
    __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order);
    if (bgra) bytes = _mm256_shuffle_epi8(bytes, swap);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + std::size_t(i) * 4), bytes);
  }
  return i;
}

// packRgba64 over the pixels that fill whole runs of four, two pixels a register, each lane's operations those of
// the scalar loop in its order, so the samples are the same: a deep export's every frame goes through here. Returns
// the count done.
__attribute__((target("avx2"), always_inline)) inline __m256i clampedDeepPairAvx2(const float* p) {
  const __m256 t = _mm256_max_ps(_mm256_loadu_ps(p), _mm256_setzero_ps());
  const __m256 a = _mm256_min_ps(_mm256_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 3, 3)), _mm256_set1_ps(1.0f));
  return _mm256_cvttps_epi32(
      _mm256_add_ps(_mm256_mul_ps(_mm256_min_ps(t, a), _mm256_set1_ps(65535.0f)), _mm256_set1_ps(0.5f)));
}

__attribute__((target("avx2"))) int packRgba64Avx2(const float* in, int pixels, std::uint16_t* out) {
  int i = 0;
  for (; i + 4 <= pixels; i += 4) {
    const float* p = in + std::size_t(i) * 4;
    // Pixels 0, 2 | 1, 3 after the pack, put back in order by the permute.
    const __m256i samples = _mm256_permute4x64_epi64(
        _mm256_packus_epi32(clampedDeepPairAvx2(p), clampedDeepPairAvx2(p + 8)), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + std::size_t(i) * 4), samples);
  }
  return i;
}

}  // namespace
#endif

void packRgba64(const float* in, int pixels, std::uint16_t* out) {
  int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) i = packRgba64Avx2(in, pixels, out);
#endif
  const auto code = [](float v) { return std::uint16_t(int(v * 65535.0f + 0.5f)); };
  for (; i < pixels; ++i) {
    const float* p = in + std::size_t(i) * 4;
    const float a = p[3] > 0 ? (p[3] < 1 ? p[3] : 1.0f) : 0.0f;
    for (int c = 0; c < 3; ++c) out[std::size_t(i) * 4 + c] = code(p[c] > 0 ? (p[c] < a ? p[c] : a) : 0.0f);
    out[std::size_t(i) * 4 + 3] = code(a);
  }
}

void packRgba8(const float* in, int pixels, std::uint8_t* out, bool bgra) {
  int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) i = packRgba8Avx2(in, pixels, out, bgra);
#endif
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 full = _mm_set1_ps(255.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  const auto clamped = [&](const float* p) {
    // max with the value first turns NaN into 0; the clamped alpha then bounds every channel,
    // which leaves alpha itself as it is.
    const __m128 t = _mm_max_ps(_mm_loadu_ps(p), zero);
    const __m128 a = _mm_min_ps(_mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 3, 3)), one);
    __m128 v = _mm_min_ps(t, a);
    if (bgra) v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, full), half));
  };
  for (; i + 4 <= pixels; i += 4) {
    const float* p = in + i * 4;
    const __m128i low = _mm_packs_epi32(clamped(p), clamped(p + 4));
    const __m128i high = _mm_packs_epi32(clamped(p + 8), clamped(p + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), _mm_packus_epi16(low, high));
  }
#endif
  for (; i < pixels; ++i) packPixel(in + i * 4, out + i * 4, bgra);
}

}  // namespace vorn::pixelloops
