/*
 * Measures how far two pictures differ and makes reduced pictures to compare with. One measure
 * averages the squared error over the whole picture, so small errors spread widely count; the
 * other keeps just the single worst channel value. The functions share no state.
 */
#include "mediasupport/PictureDifference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vorn::test {

// The loops run over the size of `a`, so `b` must be at least as large. Alpha is left out.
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
  // A mean square of 1 gives 10 * log10(65025), about 48.1 dB. Equal pictures have a mean of 0,
  // which would divide by zero; an empty picture's 0/0 fails the comparison too and also yields
  // 99.
  return mean > 0 ? 10 * std::log10(255.0 * 255.0 / mean) : 99;
}

int largestChannelDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 255;
  // One common 32-bit layout lets the scan lines be read as QRgb whatever format came in.
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  int largest = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int column = 0; column < x.width(); ++column) {
      largest = std::max(
          {largest, std::abs(qRed(p[column]) - qRed(q[column])), std::abs(qGreen(p[column]) - qGreen(q[column])),
           std::abs(qBlue(p[column]) - qBlue(q[column])), std::abs(qAlpha(p[column]) - qAlpha(q[column]))});
    }
  }
  return largest;
}

QImage boxScaled(const QImage& image, int factor) {
  if (factor <= 1) return image.convertToFormat(QImage::Format_RGB32);
  const QImage source = image.convertToFormat(QImage::Format_RGB32);
  QImage out(source.width() / factor, source.height() / factor, QImage::Format_RGB32);
  const int n = factor * factor;
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      int sums[3] = {0, 0, 0};
      for (int j = 0; j < factor; ++j) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y * factor + j));
        for (int i = 0; i < factor; ++i) {
          const QRgb p = row[x * factor + i];
          sums[0] += qRed(p);
          sums[1] += qGreen(p);
          sums[2] += qBlue(p);
        }
      }
      // Adding n / 2 rounds to nearest: with factor 2, a sum of 10 gives (10 + 2) / 4 = 3, where
      // plain division gives 2.
      out.setPixel(x, y, qRgb((sums[0] + n / 2) / n, (sums[1] + n / 2) / n, (sums[2] + n / 2) / n));
    }
  }
  return out;
}

}  // namespace vorn::test
