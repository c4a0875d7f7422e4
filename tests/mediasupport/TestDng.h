#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace vorn::test {

// A camera's raw file as the smallest DNG holds one: the sensor's 16-bit samples behind an RGGB colour filter
// array, uncompressed in one strip, with a colour matrix that makes the camera's colours sRGB's primaries (Display
// P3's with `displayP3`, a wide-gamut camera's, the scene's numbers then P3's), a neutral as-shot white and
// `orientation` (an Exif orientation, 1 to 8) in its tag. Each sample is the linear light of its site's colour in
// `scene` (its values taken through sRGB's curve), so a developed picture shows the scene. The raw tests' fixture,
// which LibRaw opens as any camera's DNG. A `declared` size other than the scene's is what the header names instead,
// as a damaged or hostile file's does.
QByteArray testDng(const QImage& scene, int orientation = 1, QSize declared = {}, bool displayP3 = false);

}  // namespace vorn::test
