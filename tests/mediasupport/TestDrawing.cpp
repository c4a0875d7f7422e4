/*
 * Makes SVG drawings that name files outside themselves, and measures whether a rendered picture
 * shows those files. The outside files are written first, all in one telltale colour; the drawings
 * are then built around their paths, and the caller saves and renders them and counts the pixels
 * near that colour. Every such drawing also carries a grey field and an embedded green picture,
 * which need nothing from outside. Two further helpers make a drawing of a chosen number of
 * elements, whole or cut short, and gzip bytes for compressed drawings.
 */
#include "mediasupport/TestDrawing.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

#include <zlib.h>

namespace vorn::test {

namespace {

// False when the file can't be opened or fewer bytes are taken than given. The folder must exist
// already, as QFile creates none.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray png(const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return bytes;
}

QImage filled(QSize size, QRgb colour) {
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(colour);
  return picture;
}

// The mask drops the alpha byte, which would otherwise add two digits: 0xFF00FF00 becomes #00ff00.
QString colourName(QRgb colour) { return QStringLiteral("#%1").arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0')); }

// The drawing's root with `content` after its field and green picture, `prolog` before it.
QByteArray drawing(QSize size, const QString& content, const QString& prolog = {}) {
  const int w = size.width(), h = size.height();
  // `content` comes later in the document than this picture and so paints over it. `prolog` and
  // `content` are joined outside the chain of arg() calls, so a percent sign in a path they carry
  // is not taken for a place marker.
  const QRect held = heldPictureRect(size);
  const QString heldPicture = QString::fromLatin1(png(filled(QSize(16, 16), kHeldGreen)).toBase64());
  return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + prolog +
          QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                         "width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">\n"
                         "  <rect class=\"field\" x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" fill=\"%3\"/>\n"
                         "  <image x=\"%4\" y=\"%5\" width=\"%6\" height=\"%7\" preserveAspectRatio=\"none\" "
                         "xlink:href=\"data:image/png;base64,%8\"/>\n")
              .arg(w)
              .arg(h)
              .arg(colourName(kDrawingGrey))
              .arg(held.x())
              .arg(held.y())
              .arg(held.width())
              .arg(held.height())
              .arg(heldPicture) +
          content + QStringLiteral("\n</svg>\n"))
      .toUtf8();
}

// An <image> over the whole field naming `href`.
QString imageOver(QSize size, const QString& href) {
  // `href` goes in last, so that a percent escape in an address (%20) can't be filled by a later
  // arg(); it is escaped because & or a quote would break the attribute.
  return QStringLiteral(
             "  <image x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" preserveAspectRatio=\"none\" "
             "xlink:href=\"%3\"/>")
      .arg(size.width())
      .arg(size.height())
      .arg(href.toHtmlEscaped());
}

}  // namespace

OutsideFiles writeOutsideFiles(const QString& folder) {
  QDir().mkpath(folder);
  OutsideFiles files{folder, folder + QStringLiteral("/outside.png"), folder + QStringLiteral("/outside.svg"),
                     folder + QStringLiteral("/outside.css")};
  writeFile(files.picture, png(filled(QSize(64, 64), kOutsideColour)));
  // The id is what the `#field` references look up, and the huge rectangle covers the referring
  // drawing at ordinary sizes.
  writeFile(files.drawing, QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                                          "<rect id=\"field\" width=\"100000\" height=\"100000\" fill=\"%1\"/></svg>\n")
                               .arg(colourName(kOutsideColour))
                               .toUtf8());
  // A style rule outranks a fill attribute, so this sheet, once applied, recolours the grey field.
  // The green picture is an image, not a rect, and keeps its colour.
  writeFile(files.styleSheet, QStringLiteral("rect { fill: %1; }\n").arg(colourName(kOutsideColour)).toUtf8());
  return files;
}

std::vector<NamedFile> drawingsNamingOutside(const OutsideFiles& outside, const QString& drawingFolder, QSize size) {
  const QString pictureAddress = QUrl::fromLocalFile(outside.picture).toString();
  const QString drawingAddress = QUrl::fromLocalFile(outside.drawing).toString();
  // Holds only if the caller saves the drawings in `drawingFolder`.
  const QString relative = QDir(drawingFolder).relativeFilePath(outside.picture);
  // Taken from the process's working folder at this moment; changing that folder before rendering
  // would make the path point elsewhere.
  const QString fromTheWorkingFolder = QDir::current().relativeFilePath(outside.picture);
  // Outside path one level down: this inner drawing is embedded whole as base64, so only a reader
  // that also follows references inside embedded drawings reaches the picture.
  const QByteArray dataDrawing =
      QStringLiteral(
          "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
          "width=\"%1\" height=\"%2\">%3</svg>")
          .arg(size.width())
          .arg(size.height())
          .arg(imageOver(size, outside.picture))
          .toUtf8();
  const QString over =
      QStringLiteral("x=\"0\" y=\"0\" width=\"%1\" height=\"%2\"").arg(size.width()).arg(size.height());
  // Each entry pairs a description and a file name with the drawing's bytes. The style sheet
  // instruction, the entity and the attribute default must stand before the root element, so they
  // go in as `prolog`. The fill case passes its values to a single arg() call, which replaces all
  // markers at once and leaves percent signs in the address alone.
  return {
      {"an image by its absolute path", QStringLiteral("absolute.svg"),
       drawing(size, imageOver(size, outside.picture))},
      {"an image by a relative path", QStringLiteral("relative.svg"), drawing(size, imageOver(size, relative))},
      {"an image by a path relative to the working folder", QStringLiteral("working.svg"),
       drawing(size, imageOver(size, fromTheWorkingFolder))},
      {"an image by a file address", QStringLiteral("address.svg"), drawing(size, imageOver(size, pictureAddress))},
      {"a use of another drawing by its path", QStringLiteral("use-path.svg"),
       drawing(size, QStringLiteral("  <use xlink:href=\"%1#field\"/>").arg(outside.drawing))},
      {"a use of another drawing by its address", QStringLiteral("use-address.svg"),
       drawing(size, QStringLiteral("  <use xlink:href=\"%1#field\"/>").arg(drawingAddress))},
      {"a style sheet by an xml-stylesheet instruction", QStringLiteral("stylesheet.svg"),
       drawing(size, {}, QStringLiteral("<?xml-stylesheet type=\"text/css\" href=\"%1\"?>\n").arg(outside.styleSheet))},
      {"a style sheet by an import", QStringLiteral("import.svg"),
       drawing(size, QStringLiteral("  <style>@import url(\"%1\");</style>").arg(outside.styleSheet))},
      {"a picture as a url fill", QStringLiteral("url-fill.svg"),
       drawing(size, QStringLiteral("  <rect %1 style=\"fill: url(%2)\"/><rect %1 fill=\"url(%3#field)\"/>")
                         .arg(over, pictureAddress, outside.drawing))},
      {"another drawing as an external entity", QStringLiteral("entity.svg"),
       drawing(size, QStringLiteral("  <g>&outside;</g>"),
               QStringLiteral("<!DOCTYPE svg [<!ENTITY outside SYSTEM \"%1\">]>\n").arg(outside.drawing))},
      {"a data drawing naming the picture", QStringLiteral("data-drawing.svg"),
       drawing(size, imageOver(size, QStringLiteral("data:image/svg+xml;base64,") +
                                         QString::fromLatin1(dataDrawing.toBase64())))},
      {"an image's href by the DTD's default", QStringLiteral("default.svg"),
       drawing(size, QStringLiteral("  <image %1 preserveAspectRatio=\"none\"/>").arg(over),
               QStringLiteral("<!DOCTYPE svg [<!ATTLIST image xlink:href CDATA \"%1\">]>\n").arg(outside.picture))},
      {"a compressed drawing naming the picture by its path", QStringLiteral("compressed.svgz"),
       gzipped(drawing(size, imageOver(size, outside.picture)))},
  };
}

// The top-left quarter, halves rounded down: a 65 by 49 drawing gives 32 by 24.
QRect heldPictureRect(QSize size) { return QRect(0, 0, size.width() / 2, size.height() / 2); }

int pixelsOfTheOutsideColour(const QImage& picture) {
  // Gives 32-bit pixels whatever the input's format, which the cast to QRgb below relies on; a
  // null picture has no rows and counts 0.
  const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
      const QRgb seen = line[x];
      // The largest difference of the three channels decides, so scaled or blended pixels still
      // count: one channel off by 63 passes, off by 64 does not.
      const int off =
          std::max({std::abs(qRed(seen) - qRed(kOutsideColour)), std::abs(qGreen(seen) - qGreen(kOutsideColour)),
                    std::abs(qBlue(seen) - qBlue(kOutsideColour))});
      if (off < 64) ++count;
    }
  }
  return count;
}

QByteArray svgOfManyElements(QSize size, int elements, bool whole) {
  // At least 1 each, because both are divisors in the loop below.
  const int w = std::max(size.width(), 1), h = std::max(size.height(), 1);
  QByteArray svg = QStringLiteral(
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                       "viewBox=\"0 0 %1 %2\">\n<rect width=\"%1\" height=\"%2\" fill=\"%3\"/>\n")
                       .arg(w)
                       .arg(h)
                       .arg(colourName(kDrawingGrey))
                       .toUtf8();
  svg.reserve(svg.size() + qsizetype(elements) * 48);
  for (int i = 0; i < elements; ++i) {
    // Elements fill the rows in turn and start again at the top when the field is full: on a 4 by
    // 3 field, element 13 lands at x 1, y 0. The colours cycle through 63 values from #404040 to
    // #40407e.
    svg += "<rect x=\"" + QByteArray::number(i % w) + "\" y=\"" + QByteArray::number((i / w) % h) +
           "\" width=\"1\" height=\"1\" fill=\"#" + QByteArray::number(0x404040 + (i % 0x3F), 16) + "\"/>\n";
  }
  // The last 20 bytes reach back into the final rect's height value, so the text ends inside an
  // open tag, with the root unclosed as well.
  if (!whole) return svg.left(svg.size() - 20);
  return svg + "</svg>\n";
}

QByteArray gzipped(const QByteArray& bytes) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // The bound is for the settings just made, so it must follow deflateInit2; with that much room
  // one Z_FINISH call can compress everything.
  QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  stream.avail_in = uInt(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  const int status = deflate(&stream, Z_FINISH);
  // Trims the buffer from the bound to the bytes really written.
  out.resize(qsizetype(stream.total_out));
  deflateEnd(&stream);
  return status == Z_STREAM_END ? out : QByteArray();
}

}  // namespace vorn::test
