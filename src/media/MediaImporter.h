#pragma once

#include "model/Asset.h"
#include "model/CanvasCard.h"
#include "model/WorldGeometry.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace vorn {

class PictureReader;

// Turns files from disk into project assets and canvas cards: it decides each file's kind, probes it
// (duration, pixel size, frame rate, byte size), copies it into the project bundle's "assets" folder
// under the new asset's id and builds one asset and one card per file, cascading diagonally from a
// canvas point. It also offers the probes on their own, writes a still into the project as a new
// image card and writes JPEG poster frames for the media library. It holds no state; its callers own
// what it returns and log and report failures themselves (nothing here fails loudly).
//
// The blocking operations may run on any thread; the QFuture ones run the file work on the global
// thread pool and are meant to be continued on the main thread (platform/FutureHandOff.h).
class MediaImporter {
 public:
  struct VideoInfo {
    std::optional<double> duration;  // seconds
    // The main video stream's presentation size, before any display rotation; both or neither.
    std::optional<int> width;
    std::optional<int> height;
    std::optional<float> frameRate;
  };

  struct Imported {
    CanvasCard card;
    Asset asset;
  };

  struct ImportResult {
    QList<CanvasCard> cards;
    QList<Asset> assets;
    // One sentence for each file refused because it cannot be read (see importRefusal), in input order.
    QStringList refusals;
  };

  enum class ImportKind { video, image, audio, text };

  // The cascade step between the files of one import.
  static constexpr double kCascadeStep = 24;
  static constexpr int kMaximumScriptCharacters = 2000;
  static constexpr int kPosterJpegQuality = 82;

  // The kind a file imports as, from its name (a picture by PictureReader::hasPictureName); none for a file that is
  // not imported.
  static std::optional<ImportKind> kindOf(const QString& path);

  // Imports each file at the point moved by kCascadeStep per input index (skipped files count too),
  // one after the other; the cards and assets come back in input order.
  static ImportResult importFilesNow(const QList<QString>& paths, const std::optional<QString>& projectPath,
                                     WorldPoint point);
  // None for a file it does not import, and for one it cannot read (importRefusal says why).
  static std::optional<Imported> importFileNow(const QString& path, const std::optional<QString>& projectPath,
                                               WorldPoint point);
  // Why a file of a kind it imports cannot be taken in, as a sentence naming the file ("“Broken.mp4” was not
  // imported: not a video this build can read."); none when it reads as its kind, or is text.
  static std::optional<QString> importRefusal(const QString& path, ImportKind kind);
  static std::optional<QString> importRefusal(const QString& path);
  // Writes the image into the project's assets as PNG and makes it an image card; none without a
  // project or when the PNG cannot be written.
  static std::optional<Imported> importImageNow(const QImage& image, const QString& name,
                                                const std::optional<QString>& projectPath, WorldPoint point);

  static QFuture<ImportResult> importFiles(const QList<QString>& paths, const std::optional<QString>& projectPath,
                                           WorldPoint point);
  static QFuture<std::optional<Imported>> importImage(const QImage& image, const QString& name,
                                                      const std::optional<QString>& projectPath, WorldPoint point);

  static VideoInfo videoInfo(const QString& path);
  static std::optional<double> durationSeconds(const QString& path);
  static QFuture<VideoInfo> videoInfoAsync(const QString& path);
  static QFuture<std::optional<double>> durationSecondsAsync(const QString& path);
  // The image's pixel size as shown: a quarter-turning EXIF orientation (5 to 8) swaps the sides.
  static std::pair<std::optional<int>, std::optional<int>> pixelSize(const QString& path);
  static std::optional<QSizeF> pixelSize(PictureReader& reader);
  // The full-size image with its orientation applied; none when it cannot be decoded.
  static std::optional<QImage> orientedImage(const QString& path);

  // Writes the video's first frame, display rotation applied and scaled to fit maxDimension square,
  // as a JPEG at `destination` (atomically, creating its folder). Throws std::runtime_error on failure.
  static void writePosterFrameNow(const QString& source, const QString& destination, int maxDimension);
  static QFuture<void> writePosterFrame(const QString& source, const QString& destination, int maxDimension);

  // Copies the file into the project's "assets" folder as <ASSET-ID>.<extension as written>, replacing
  // what is there; the copy goes to a temporary name beside it and takes the final name only when
  // complete, so a failed copy leaves nothing under the asset's name. None without a project or on
  // any failure. `keepCopying`, asked after every block with the bytes copied so far, interrupts the
  // copy when it answers false.
  static std::optional<QString> copyIntoProject(const QString& source, const QUuid& assetID,
                                                const std::optional<QString>& projectPath,
                                                const std::function<bool(std::int64_t)>& keepCopying = {});

  // Copies the file to `destination` inside `folder`, creating the folder when missing and replacing
  // what is there; the copy takes its final name only when complete. The destination on success, none
  // on any failure.
  static std::optional<QString> copyFile(const QString& source, const QString& destination, const QString& folder,
                                         const std::function<bool(std::int64_t)>& keepCopying = {});

  // "1920 × 1080".
  static QString resolutionText(std::int64_t width, std::int64_t height);
  // The shortest text of a 32-bit rate, with ".0" for whole numbers: 25.0, 29.97003.
  static QString frameRateText(float rate);
};

}  // namespace vorn
