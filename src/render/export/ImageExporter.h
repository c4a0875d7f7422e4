#pragma once

#include "render/export/ExportOptions.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QString>

namespace vorn {

// Writes one picture as the options' still format: PNG or JPEG (8 bits), HEIC (8 bits, or 10 when the export's bit
// depth is ten or twelve) or a 16-bit LZW TIFF, its
// colours taken from device RGB into the chosen colour profile, which the file carries; a picture tagged with that
// profile's colour space already (the compositor draws a wide still in its profile's primaries) is written as it is.
// JPEG has no alpha; the other formats keep it only with
// `includeAlpha`, otherwise the picture is laid over opaque black. The file is written beside the
// target and renamed over it once complete. Throws ExportError.
class ImageExporter {
 public:
  static void write(const QImage& image, const QString& path, const ExportOptions& options);
  // The colour space of a still's profile, which its file carries.
  static QColorSpace profileSpace(ExportImageColorProfile profile);
  // Whether this build can write stills of the format: HEIF only when libheif holds a HEIC encoder; the format
  // picker shows a format it cannot write unavailable, and an export to it fails with a clear error.
  static bool canWrite(ExportImageFormat format);
  // Adds the ICC colour profile to the first directory of a little-endian TIFF in memory; false when the
  // bytes are not such a TIFF, it already has a profile, or it would outgrow 32-bit offsets.
  static bool embedICCProfile(QByteArray& tiff, const QByteArray& profile);
};

}  // namespace vorn
