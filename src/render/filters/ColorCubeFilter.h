#pragma once

#include "platform/image/Image.h"

#include <array>
#include <memory>
#include <vector>

namespace vorn {

// CIColorCube: maps each colour through a 3D lattice of RGBA entries with trilinear interpolation.
// The lattice has `dimension` points per axis, red index fastest, then green, then blue; its
// entries are premultiplied by their own alpha. The input colour is unpremultiplied and clamped to
// the lattice's domain, 0...1 unless one is given (NaN counts as its minimum), before the lookup, and the entry found
// is multiplied by the input alpha: a transparent pixel stays transparent and a translucent one keeps its coverage,
// whatever alpha the lattice holds (a lattice of alpha 1, as the curves build, would otherwise turn every transparent
// pixel opaque).
class ColorCubeFilter {
 public:
  using CubeData = std::shared_ptr<const std::vector<float>>;
  using Vector3 = std::array<float, 3>;

  // The input colours the lattice spans, per channel: the first lattice point of an axis sits at
  // `min`, the last at `max`, and colours outside are clamped to them. Cube files may declare any
  // domain; the platform filter always spans 0...1.
  struct Domain {
    Vector3 min{0, 0, 0};
    Vector3 max{1, 1, 1};
    // Each minimum finite and below its maximum, and the span finite.
    bool isValid() const;
  };

  // The lattice size this filter accepts: enough for every caller, small enough to allocate.
  static constexpr int kMaxDimension = 256;

  // The input unchanged when the dimension is outside 2...kMaxDimension or the data does not hold
  // exactly 4 × dimension³ floats.
  static Image apply(const Image& image, int dimension, CubeData data);
  // The same over `domain`; the input unchanged for a domain that is not valid. With `keepsBeyondDomain`, for an
  // output holding colours beyond the domain (a wide or HDR export's, whose pictures have parts below 0 and past 1),
  // the part of each channel past the domain is carried on: added to the entry its colour held to the domain finds,
  // times that entry's alpha, so that a colour within the domain is graded as ever and one beyond it keeps its
  // distance from the domain rather than being cut to it.
  static Image apply(const Image& image, int dimension, CubeData data, const Domain& domain,
                     bool keepsBeyondDomain = false);
  // The same from the byte layout of cube files and the platform filter (native-endian floats).
  static Image apply(const Image& image, int dimension, const QByteArray& bytes, bool keepsBeyondDomain = false);

  // The lookup of one straight colour, for tests and the LUT preview: (r, g, b, a) of the lattice.
  static void lookup(const float* lattice, int dimension, float r, float g, float b, float* out);
};

}  // namespace vorn
