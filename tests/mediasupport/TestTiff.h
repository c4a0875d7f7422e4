#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>

namespace vorn::test {

// One directory (picture) of a TIFF laid out by hand, as cameras lay their raw files out: directories first, each
// picture's one strip after them all. RGB pixels are a ramp (red across, green down); a colour filter array is
// 16-bit samples of one channel.
struct TestTiffDirectory {
  QSize size{160, 120};
  enum class Kind { rgb8, colourFilterArray16 } kind = Kind::rgb8;
  // New subfile type: 1 says the picture is a reduced copy of another.
  int subfileType = 0;
  int compression = 1;
  // A DNG version tag (1.4).
  bool dngVersion = false;
  QList<TestTiffDirectory> subDirectories;
};

// A little-endian TIFF of `first` and its sub-directories; `canonMark` writes Canon's "CR" after the header, as a
// CR2 file has it.
QByteArray testTiff(const TestTiffDirectory& first, bool canonMark = false);

}  // namespace vorn::test
