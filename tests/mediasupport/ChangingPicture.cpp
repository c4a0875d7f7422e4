/*
 * Builds the encoded bytes of a four-coloured picture in two distinguishable versions, and tells
 * from a shown image which of the two it is. Only the parity of the version counts, so 0 and 2
 * give the same picture. SVG and movie take each colour from quarterColour, while PNG, JPEG and
 * DNG turn a finished image in versionPicture; both routes must describe the same half turn,
 * because shownPictureVersion judges them all by quarterColour.
 */
#include "mediasupport/ChangingPicture.h"

#include "mediasupport/TestClip.h"
#include "mediasupport/TestDng.h"
#include "mediasupport/TestPicture.h"

#include <QColor>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace vorn::test {

namespace {

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The colour of the quarter `quarter` of the version, from the top left.
QRgb quarterColour(int quarter, int version) { return kQuarterColours[version % 2 ? 3 - quarter : quarter]; }

// Mirroring both ways is a half turn: quarter 0 lands where 3 was and 1 where 2 was, which is the
// 3 - quarter of quarterColour.
QImage versionPicture(QSize size, int version) {
  const QImage upright = quarteredPicture(size);
  return version % 2 ? upright.mirrored(true, true) : upright;
}

// The largest difference in a single channel, not a sum: (250, 10, 10) against pure red gives 10.
int distance(const QColor& a, QRgb b) {
  return std::max({std::abs(a.red() - qRed(b)), std::abs(a.green() - qGreen(b)), std::abs(a.blue() - qBlue(b))});
}

}  // namespace

QString changingPictureSuffix(ChangingPictureKind kind) {
  switch (kind) {
    case ChangingPictureKind::png:
      return QStringLiteral("png");
    case ChangingPictureKind::jpeg:
      return QStringLiteral("jpg");
    case ChangingPictureKind::svg:
      return QStringLiteral("svg");
    case ChangingPictureKind::dng:
      return QStringLiteral("dng");
    case ChangingPictureKind::movie:
      return QStringLiteral("mp4");
  }
  return {};
}

QByteArray changingPictureBytes(ChangingPictureKind kind, QSize size, int version) {
  switch (kind) {
    case ChangingPictureKind::svg: {
      QByteArray svg = QStringLiteral(
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">\n")
                           .arg(size.width())
                           .arg(size.height())
                           .toUtf8();
      const int w = size.width(), h = size.height();
      for (int quarter = 0; quarter < 4; ++quarter) {
        const QRgb colour = quarterColour(quarter, version);
        // The right and bottom quarters take the remainder, so an odd size leaves no gap: a width
        // of 101 gives 50 at x = 0 and 51 at x = 50.
        svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"rgb(%5,%6,%7)\"/>\n")
                   .arg(quarter % 2 ? w / 2 : 0)
                   .arg(quarter / 2 ? h / 2 : 0)
                   .arg(quarter % 2 ? w - w / 2 : w / 2)
                   .arg(quarter / 2 ? h - h / 2 : h / 2)
                   .arg(qRed(colour))
                   .arg(qGreen(colour))
                   .arg(qBlue(colour))
                   .toUtf8();
      }
      return svg + "</svg>\n";
    }
    case ChangingPictureKind::dng:
      return testDng(versionPicture(size, version));
    case ChangingPictureKind::png:
    case ChangingPictureKind::jpeg: {
      // The directory is deleted with its contents when `dir` goes out of scope, so the bytes must
      // be read before the return.
      QTemporaryDir dir;
      const QString path = dir.filePath(QStringLiteral("version.") + changingPictureSuffix(kind));
      const TestPictureFormat format = kind == ChangingPictureKind::png ? TestPictureFormat::png8 : TestPictureFormat::jpeg;
      if (!writeTestPicture(path, versionPicture(size, version), format).isEmpty()) return {};
      return bytesOf(path);
    }
    case ChangingPictureKind::movie: {
      QTemporaryDir dir;
      const QString path = dir.filePath(QStringLiteral("version.mp4"));
      TestClipRecipe recipe;
      recipe.size = size;
      // The ignored first argument makes each frame alike. The right half adds 1 and the lower
      // half 2: in 100 by 100, pixel (70, 60) is quarter 3.
      recipe.pixel = [size, version](int, int x, int y) {
        return QColor(quarterColour((x >= size.width() / 2 ? 1 : 0) + (y >= size.height() / 2 ? 2 : 0), version));
      };
      if (!writeTestClip(path, recipe).isEmpty()) return {};
      return bytesOf(path);
    }
  }
  return {};
}

int shownPictureVersion(const QImage& shown) {
  if (shown.isNull()) return -1;
  // The middle of the quarter keeps clear of edges blurred by scaling or compression, whatever
  // size the picture is shown at.
  const QColor topLeft = shown.pixelColor(shown.width() / 4, shown.height() / 4);
  // Leaves room for lossy coding and colour conversion, per channel.
  constexpr int kTolerance = 60;
  if (distance(topLeft, quarterColour(0, 0)) <= kTolerance) return 0;
  if (distance(topLeft, quarterColour(0, 1)) <= kTolerance) return 1;
  return -1;
}

}  // namespace vorn::test
