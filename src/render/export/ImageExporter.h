#pragma once

#include "render/export/ExportOptions.h"

#include <QImage>
#include <QString>

namespace vorn {

// Writes one picture as the options' still format: PNG or JPEG (8 bits, the colour profile
// embedded), or a 16-bit LZW TIFF. JPEG has no alpha; the other formats keep it only with
// `includeAlpha`, otherwise the picture is laid over opaque black. The file is written beside the
// target and renamed over it once complete. Throws ExportError.
class ImageExporter {
 public:
  static void write(const QImage& image, const QString& path, const ExportOptions& options);
};

}  // namespace vorn
