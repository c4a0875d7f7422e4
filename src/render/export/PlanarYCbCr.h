#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

// A deep movie track's pictures written straight from the compositor's 16-bit frames: its matrix, range and chroma
// subsampling applied by our own loops, eight pixels at a time where the processor has AVX2 and FMA, rather than
// through swscale's RGBA64 input, which looks the pixel layout up for every pixel. The export's video converter
// (ExportMediaWriter::VideoConverter) uses it for its 10-bit Y'CbCr layouts.
//
// Narrow range at `depth` bits, from R'G'B' signals E' = code / 65535 (straight colour; a premultiplied picture's
// colour is divided by its alpha first, none where alpha is 0):
//   Y' = 2^(d−8)·(16 + 219·(kr·R' + kg·G' + kb·B')),
//   Cb = 2^(d−8)·(128 + 224·(B' − Y)/(2·(1 − kb))), Cr = 2^(d−8)·(128 + 224·(R' − Y)/(2·(1 − kr))),
// each rounded; a subsampled chroma sample is that of the mean of the signals of the pixels it covers (two or four,
// fewer at a right or bottom edge of odd size), and alpha, full range, A·(2^d − 1)/65535.
struct PlanarYCbCr {
  // The luma weights of the matrix: BT.709's or BT.2020's.
  double kr = 0.2126;
  double kb = 0.0722;
  int depth = 10;
  // log2 of the chroma subsampling across and down: 1, 1 for 4:2:0; 1, 0 for 4:2:2; 0, 0 for 4:4:4.
  int chromaShiftX = 1;
  int chromaShiftY = 1;

  // Where the samples go, 16 bits each, strides in samples; no alpha plane leaves alpha out.
  struct Planes {
    std::uint16_t* luma = nullptr;
    std::ptrdiff_t lumaStride = 0;
    std::uint16_t* cb = nullptr;
    std::uint16_t* cr = nullptr;
    std::ptrdiff_t chromaStride = 0;
    std::uint16_t* alpha = nullptr;
    std::ptrdiff_t alphaStride = 0;
  };

  // `height` rows of `width` pixels of R, G, B, A in 16 bits each (RGBA64, `stride` samples a row apart), alpha
  // premultiplied with `premultiplied`, into `planes`.
  void write(const std::uint16_t* pixels, std::ptrdiff_t stride, int width, int height, bool premultiplied,
             const Planes& planes) const;
  // The same with the scalar loops alone, for the tests that hold both to the formulas.
  void writeScalar(const std::uint16_t* pixels, std::ptrdiff_t stride, int width, int height, bool premultiplied,
                   const Planes& planes) const;
};

}  // namespace vorn
