#pragma once

#include "storage/StorageError.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vorn {

// Makes a project's list thumbnail ("thumbnail.jpg" in the bundle): an upright JPEG whose longer side
// is at most 1024 pixels, with transparent parts flattened onto the list's dark background. Stateless;
// any thread.
class ProjectThumbnailCodec {
 public:
  class CodecError : public StorageError {
   public:
    enum class Code { unreadableSource, renderingFailed, encodingFailed };
    explicit CodecError(Code code);
    Code code() const { return m_code; }
    friend bool operator==(const CodecError& a, const CodecError& b) { return a.m_code == b.m_code; }

   private:
    Code m_code;
  };

  static constexpr int kMaxSide = 1024;
  static constexpr int kQuality = 85;

  // Reads the source image (orientation applied), scales, flattens, encodes and replaces the
  // destination atomically. Throws CodecError, or FileError when the write fails.
  static void writeThumbnail(const QString& sourcePath, const QString& destinationPath);
  // The scaled, flattened RGB image, or a null image when the source has no pixels.
  static QImage makeThumbnailImage(const QImage& image);
  // Throws CodecError(encodingFailed).
  static QByteArray encodeJPEG(const QImage& image);
};

}  // namespace vorn
