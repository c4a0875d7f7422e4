#pragma once

#include "platform/image/Image.h"

namespace vorn {

// CIRandomGenerator: an endless field of uniformly distributed values in 0...1, independent per
// channel, fixed for each integer cell and the same on every call and every machine (a hash of the
// cell's coordinates, not a random number generator). Alpha is 1, so the field is opaque.
class RandomGenerator {
 public:
  // The field sampled with nearest-neighbour sampling, scaled by `scale` and then moved by
  // (offsetX, offsetY): the pixel whose centre is (x, y) shows cell
  // (floor((x - offsetX) / scale), floor((y - offsetY) / scale)). Scale 1 and a whole-number offset
  // give one cell per pixel. A scale that is not a positive finite number counts as 1.
  static Image field(double scale = 1, double offsetX = 0, double offsetY = 0);
  // The same field as seen `reduction` times smaller: each pixel is the mean of the reduction × reduction
  // pixels of field(scale, offsetX, offsetY) it stands for, as that field averaged down to a reduced
  // picture is. A reduction of 1 (or less) is the field itself.
  static Image field(double scale, double offsetX, double offsetY, int reduction);
  // The red, green and blue values of one cell.
  static void cellValues(std::int64_t cellX, std::int64_t cellY, float* rgb);
};

}  // namespace vorn
