#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

class QIODevice;

namespace vorn {

// An SVG drawing as the editor draws one: only what its own file holds. Qt's SVG renderer reads what a document names
// outside itself as it parses it (an <image>'s picture through QImage(path), absolute, relative to the document's
// folder or to the working folder, the style sheet an xml-stylesheet instruction names, an <image> of an SVG inside a
// data: address that names a file in turn) and has no switch to refuse it, so Qt is given the document only after a
// streaming pass of ours has made it self-contained: every reference to a file or an address (href, xml:base, CSS's
// url() and @import, processing instructions, the DTD with its entity declarations and attribute defaults) is left
// out or neutralised, entities are expanded within a bound, and a data: picture is kept only when it is a bitmap
// within its share of the picture limit. A document that is not well-formed, nests too deep or grows past its bound
// is refused. The picture reader (PictureReader) reads every SVG through here, gzip-compressed ones too.
class SvgDrawing {
 public:
  // The most a document may hold (uncompressed), and the most its entities may add to it.
  static constexpr std::int64_t kMostBytes = std::int64_t(256) << 20;
  static constexpr std::int64_t kMostEntityBytes = std::int64_t(16) << 20;
  // How deep elements may nest: Qt draws a drawing's groups by recursion.
  static constexpr int kMostDepth = 512;

  // Whether Qt's image readers take a file they name `qtFormat` (QImageReader::format()) for an SVG drawing.
  static bool isSvgFormat(const QByteArray& qtFormat);

  // The size the drawing's root element declares (its width, height and viewBox), as Qt's renderer reads it, read
  // from the start of `device`'s document up to the root's start tag and no further; the device's position is kept.
  // Empty when the root leaves its size to its content; invalid, with `error` set, when the document's start is no
  // SVG drawing's.
  static QSize declaredSize(QIODevice& device, QString& error);

  // The whole document of `device`, within kMostBytes, as stored (compressed or not); the device's position is kept.
  static std::optional<QByteArray> documentOf(QIODevice& device, QString& error);

  // Whether `document` is a whole, well-formed drawing within the bounds. Its pass stops, failing, once the process's
  // work is ending.
  static bool isWhole(const QByteArray& document, QString& error);

  // `document` as Qt may be given it: self-contained, uncompressed. Stops, failing, once the process's work is ending.
  static std::optional<QByteArray> contained(const QByteArray& document, QString& error);

  // `document` made self-contained and drawn by Qt at `size` (its own size when invalid); null with `error` set
  // when it cannot be.
  static QImage drawn(const QByteArray& document, const QSize& size, QString& error);

  // The size Qt's renderer gives `document` made self-contained, content and all: for a root that leaves it to its
  // content.
  static QSize drawnSize(const QByteArray& document, QString& error);
};

}  // namespace vorn
