#pragma once

#include <QImage>

namespace vorn::test {

// The peak signal-to-noise ratio of two pictures of one size over their red, green and blue channels, in dB;
// 99 for pictures that are the same. The parity tests hold two paths to one picture to a figure of this.
double picturePSNR(const QImage& a, const QImage& b);

// The largest difference of any channel, alpha included, between two pictures of one size, compared in their
// premultiplied form; 255 when the sizes differ. The tests that hold one drawing to another allow a step or two.
int largestChannelDifference(const QImage& a, const QImage& b);

// `image` scaled down by a whole `factor`, each pixel the rounded mean of the block it covers (a partial block
// at the right or bottom edge is left out): a monitor showing a reduced picture is held to the full one so.
QImage boxScaled(const QImage& image, int factor);

}  // namespace vorn::test
