#include "mediasupport/PictureDifference.h"

#include <cmath>

namespace vorn::test {

double picturePSNR(const QImage& a, const QImage& b) {
  double squares = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      for (int shift : {16, 8, 0}) {
        const double d = double((p >> shift) & 0xff) - double((q >> shift) & 0xff);
        squares += d * d;
      }
    }
  }
  const double mean = squares / (3.0 * a.width() * a.height());
  return mean > 0 ? 10 * std::log10(255.0 * 255.0 / mean) : 99;
}

}  // namespace vorn::test
