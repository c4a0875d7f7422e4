#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vorn {

class VideoFrameReader;

// Dense optical flow between two adjacent frames of one video asset, computed once and kept in a
// per-asset disk cache. One provider serves one asset; its operations are serialised.
class OpticalFlowProvider {
 public:
  enum class Direction : std::uint8_t { forward = 0, backward = 1 };
  // How hard the flow solver works (coarsest to finest).
  enum class Accuracy { low, medium, high, veryHigh };

  // Displacement per pixel, row-major (index y × width + x): a pixel at p in the "from" image is at
  // p + (dx, dy) in the "to" image.
  struct FlowField {
    int width = 0;
    int height = 0;
    QList<float> dx;
    QList<float> dy;

    friend bool operator==(const FlowField&, const FlowField&) = default;
  };

  class FlowError : public std::exception {
   public:
    enum class Kind { visionFailed, ioError, corruptCache };
    FlowError(Kind kind, QString message);
    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

   private:
    Kind m_kind;
    QString m_message;
    QByteArray m_what;
  };

  static std::optional<Direction> directionFromRawValue(int raw);
  static QString tag(Direction direction);

  // Without a root, flows live in the retime cache folder.
  OpticalFlowProvider(QString assetHash, std::optional<QString> cacheRoot = std::nullopt);
  ~OpticalFlowProvider();

  // From the cache when a good entry exists; otherwise decoded, computed and stored (a store failure
  // fails the request).
  FlowField flow(qint64 frameIndex, Direction direction, const QString& assetPath, Accuracy accuracy);

  std::pair<QImage, QImage> decodeAdjacentFrames(const QString& assetPath, qint64 frameIndex);
  FlowField computeFlow(const QImage& from, const QImage& to, Accuracy accuracy) const;
  QString cacheFilePath(qint64 frameIndex, Direction direction) const;
  FlowField loadCachedFlow(qint64 frameIndex, Direction direction) const;
  void storeCachedFlow(const FlowField& field, qint64 frameIndex, Direction direction) const;

  const QString& assetHash() const { return m_assetHash; }
  // The folder name the asset's flows are kept under: the hash itself when it is a plain file name
  // (letters, digits, '-', '_', '.'), else a digest of it, so no hash can point outside the cache.
  static QString folderName(const QString& assetHash);
  // FNV-1a 64-bit of the text's UTF-8 bytes.
  static std::uint64_t keyHash(const QString& text);

 private:
  QString m_assetHash;
  QString m_cacheRoot;
  mutable std::recursive_mutex m_mutex;
  QString m_readerPath;
  std::unique_ptr<VideoFrameReader> m_reader;
};

}  // namespace vorn
