#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

#include <vector>

namespace vorn::test {

// What a picture a drawing names outside itself shows, and what the drawings below hold themselves: a grey field
// with a green picture of their own (a data: address) in its top left quarter.
inline constexpr QRgb kOutsideColour = 0xFFFF00FF;
inline constexpr QRgb kDrawingGrey = 0xFF808080;
inline constexpr QRgb kHeldGreen = 0xFF00C800;

// The files a drawing or a movie may name outside itself, written into one folder: a picture (outside.png, all
// kOutsideColour), a drawing whose element "field" is the picture's colour (outside.svg) and a style sheet that paints
// every rect in it (outside.css).
struct OutsideFiles {
  QString folder;
  QString picture;
  QString drawing;
  QString styleSheet;
};
OutsideFiles writeOutsideFiles(const QString& folder);

// A file naming another, with a name for the test's trace.
struct NamedFile {
  const char* name;
  QString fileName;
  QByteArray bytes;
};

// SVG drawings of `size`, each the grey field with its green picture, and each naming `outside`'s files over the whole
// field in one way: an <image> by its absolute path, by a path relative to `drawingFolder` (where the drawing is
// read) and relative to the working folder, by a file: address; a <use> of the other drawing's element by its path and
// by its address; the style sheet by an xml-stylesheet instruction, by CSS's @import and as a url() fill; the other
// drawing as an external entity; an <image> of a data: drawing that names the picture in turn; an <image> whose href is
// a default the DTD gives; and an .svgz naming the picture by its absolute path.
std::vector<NamedFile> drawingsNamingOutside(const OutsideFiles& outside, const QString& drawingFolder, QSize size);

// Where the green picture of those drawings is, in a drawing of `size`.
QRect heldPictureRect(QSize size);

// The count of pixels of `picture` that are, or are near, kOutsideColour.
int pixelsOfTheOutsideColour(const QImage& picture);

// An SVG drawing of `size` of `elements` one-pixel rects in turn over its grey field; cut short, within its last
// rects, when not `whole`.
QByteArray svgOfManyElements(QSize size, int elements, bool whole = true);

// `bytes` gzip-compressed, as an .svgz holds its drawing.
QByteArray gzipped(const QByteArray& bytes);

}  // namespace vorn::test
