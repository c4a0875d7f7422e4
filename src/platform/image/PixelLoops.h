#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn::pixelloops {

// The inner loops of the image layer (and of filters built on it) that every frame runs over
// millions of pixels. Each gives bit for bit the result of the plain scalar formula written next to
// it, whichever code path the machine takes, so fast and general evaluation never disagree.

// 8-bit RGBA to float: c / 255; with `premultiply`, colour is then multiplied by alpha (c·a).
void unpackRgba8(const std::uint8_t* in, int pixels, float* out, bool premultiply);

// values[i] · factor for `count` floats.
void scale(float* values, std::size_t count, float factor);

// 16-bit samples taken to another scale in place: values[i] · factor + offset in floats, truncated (an offset
// with a half in it rounds). Every result must lie within 0...65535.
void scaleSamples16(std::uint16_t* values, std::size_t count, float factor, float offset);

// Source-over of premultiplied pixels: back = front + back · (1 − front alpha).
void sourceOver(const float* front, float* back, int pixels);

// The same rule with the result in the front pixels: front = front + back · (1 − front alpha).
void sourceOverIntoFront(float* front, const float* back, int pixels);

// True when every pixel's alpha is exactly 1.
bool allOpaque(const float* rgba, int pixels);

// Copies 8-bit RGBA pixels (swapping red and blue with `bgra`) and tells whether every alpha was
// 255; when not, what was written is to be drawn again the general way.
bool copyOpaqueRgba8(const std::uint8_t* in, int pixels, std::uint8_t* out, bool bgra);

// Planes of 8-bit red, green, blue and alpha (255 throughout where `alpha` is null) to RGBA pixels.
void interleaveRgba8(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                     const std::uint8_t* alpha, int pixels, std::uint8_t* out);

// Planes of 16-bit red, green and blue to RGB48 pixels (three samples each), or with `alpha` to RGBA64 ones.
void interleaveRgb16(const std::uint16_t* red, const std::uint16_t* green, const std::uint16_t* blue,
                     const std::uint16_t* alpha, int pixels, std::uint16_t* out);

// Float premultiplied to 16-bit: alpha clamped to 0...1 and colour to 0...alpha (NaN becomes 0), then
// v · 65535 + 0.5 truncated, each channel stored as it is found.
void packRgba64(const float* in, int pixels, std::uint16_t* out);

// Float premultiplied to 8-bit: alpha clamped to 0...1 and colour to 0...alpha (NaN becomes 0),
// then v · 255 + 0.5 truncated. `bgra` swaps red and blue on the way out.
void packRgba8(const float* in, int pixels, std::uint8_t* out, bool bgra);

}  // namespace vorn::pixelloops
