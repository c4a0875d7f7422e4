#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>

#include <optional>

class QIODevice;

namespace vorn {

// The orientation tag of pictures whose Qt reader does not read it (WebP and PNG carry an Exif block of their
// own), the turn it asks for, and that turn applied as Qt's readers apply the orientation they read but keeping
// the picture's colour space. PictureReader turns every picture it reads through it.
namespace PictureOrientation {

// The Exif orientation (1 to 8) in an Exif block: a TIFF header and its first directory, with or without the
// "Exif\0\0" prefix JPEG gives it. None when the block holds no valid orientation.
std::optional<int> fromExif(const QByteArray& exif);

// The orientation of the WebP or PNG picture `device` holds (it is read from its start and left there), found by
// walking the file's chunks without reading its pixels; none for other files or when the file names none.
std::optional<int> ofFile(QIODevice& device);

// Qt's name for the turn an Exif orientation asks for.
QImageIOHandler::Transformations transformation(int orientation);

// `image` turned as `transformation` says: mirrored or flipped first, then a quarter turn to the right; it keeps
// its colour space.
QImage applied(QImage image, QImageIOHandler::Transformations transformation);

}  // namespace PictureOrientation

}  // namespace vorn
