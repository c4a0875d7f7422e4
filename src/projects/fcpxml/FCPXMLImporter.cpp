/*
 * Builds a project bundle on disk from a parsed FCPXML document. importProject runs
 * importProjectNow on a worker pool and reports its path or its error through a future. The
 * blocking part picks a free bundle path, makes the folder, turns the referenced assets into
 * project assets, then makes clips that point at those assets by id, and writes the project last.
 * Assets come before clips because a clip without a usable duration borrows its asset's.
 */
#include "projects/fcpxml/FCPXMLImporter.h"

#include "media/MediaImporter.h"
#include "model/CanvasDocument.h"
#include "model/Clip.h"
#include "model/Project.h"
#include "model/SpatialConformMode.h"
#include "model/TagRegistry.h"
#include "model/Track.h"
#include "platform/WorkPools.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/StorageError.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPromise>
#include <QThreadPool>
#include <QUuid>

#include <cmath>
#include <memory>
#include <variant>

namespace vorn {

namespace {

const QString kFCPXMLBundleExtension = QStringLiteral(".vornproj");
const QString kFCPXMLAssetsFolderName = QStringLiteral("assets");

QString fcpxmlFolderCreationFailure(const QString& path) {
  return QStringLiteral("The folder \u201C%1\u201D couldn\u2019t be created.").arg(QFileInfo(path).fileName());
}

// mkpath also succeeds when the folder already exists, which suits a destination folder that may
// or may not be there.
void makeFCPXMLImportFolder(const QString& path) {
  if (!QDir().mkpath(path)) throw FileError(FileError::kFileWriteUnknown, fcpxmlFolderCreationFailure(path));
}

// Clips arrive in document order, which need not be time order, so they are sorted before they go
// into the track.
Track makeImportedTrack(const QString& name, Track::TrackType type, QList<Clip> clips) {
  Track track;
  track.id = QUuid::createUuid();
  track.name = name;
  track.type = type;
  track.laneRole = TrackLaneRole::media;
  sortByStartTime(clips);
  track.clips = std::move(clips);
  return track;
}

// NaN fails the comparison as well, so it becomes 0 just like a negative time.
double fcpxmlNonNegativeTime(double value) { return value >= 0 ? value : 0; }

}  // namespace

const QStringList& FCPXMLImporter::contentTypes() {
  static const QStringList types{QStringLiteral("*.fcpxml")};
  return types;
}

QString FCPXMLImporter::bundleBaseName(const QString& projectName) {
  static const QString kRefused = QStringLiteral("/\\:*?\"<>|");
  QString cleaned = projectName;
  for (QChar& c : cleaned) {
    if (kRefused.contains(c)) c = QLatin1Char('-');
  }
  cleaned = cleaned.trimmed();
  return cleaned.isEmpty() ? QStringLiteral("Imported FCPXML") : cleaned;
}

QString FCPXMLImporter::uniqueBundlePath(const QString& projectName, const QString& folder) {
  makeFCPXMLImportFolder(folder);
  const QDir dir(folder);
  const QString base = bundleBaseName(projectName);
  const QString first = dir.filePath(base + kFCPXMLBundleExtension);
  // exists() follows symbolic links and reports a dangling one as absent, so isSymLink is needed
  // to treat that name as taken.
  if (!QFileInfo::exists(first) && !QFileInfo(first).isSymLink()) return first;
  // When "Trip.vornproj" is taken this tries "Trip 2.vornproj", "Trip 3.vornproj" and so on, up to
  // and including kLastNumberedAlternative.
  for (int n = 2; n <= kLastNumberedAlternative; ++n) {
    const QString candidate = dir.filePath(base + QLatin1Char(' ') + QString::number(n) + kFCPXMLBundleExtension);
    if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
  }
  throw FCPXMLImportError::destinationUnavailable();
}

FrameRate FCPXMLImporter::frameRate(const std::optional<FCPXMLFormat>& format) {
  if (!format || !format->frameDurationSeconds || !(*format->frameDurationSeconds > 0)) return FrameRate::fps24;
  // The ranges also take in fractional rates: a frame duration of 1001/30000 s gives 29.97 and
  // lands in fps30. A rate outside every range, such as 35, ends as fps24, and exactly 24.5 is
  // fps24 because that test comes first.
  const double r = 1.0 / *format->frameDurationSeconds;
  if (r >= 23.5 && r <= 24.5) return FrameRate::fps24;
  if (r >= 24.5 && r <= 25.5) return FrameRate::fps25;
  if (r >= 28.5 && r <= 30.5) return FrameRate::fps30;
  if (r >= 47.5 && r <= 48.5) return FrameRate::fps48;
  if (r >= 58.5 && r <= 60.5) return FrameRate::fps60;
  return FrameRate::fps24;
}

std::optional<QUrl> FCPXMLImporter::resolveMediaURL(const std::optional<QUrl>& src, const QString& fcpxmlPath) {
  if (!src) return std::nullopt;
  if (src->isLocalFile()) return QUrl::fromLocalFile(QDir::cleanPath(src->toLocalFile()));
  if (src->scheme().isEmpty()) {
    // Percent escapes must be decoded before the text is used as a file path: "My%20Clip.mov"
    // names the file "My Clip.mov".
    const QString path = src->path(QUrl::FullyDecoded);
    // With the FCPXML file in /x, "media/../a.mov" becomes /x/a.mov after cleaning. A path that is
    // already absolute is kept as it is.
    const QString absolute = QDir(QFileInfo(fcpxmlPath).absolutePath()).absoluteFilePath(path);
    return QUrl::fromLocalFile(QDir::cleanPath(absolute));
  }
  return src;
}

Asset FCPXMLImporter::makeAsset(const FCPXMLAsset& fcpxmlAsset, const std::optional<QString>& clipName,
                                const QString& fcpxmlPath, const QString& assetsFolder) {
  Asset asset;
  asset.id = QUuid::createUuid();
  asset.name = fcpxmlAsset.name ? *fcpxmlAsset.name : clipName ? *clipName : QStringLiteral("Clip");
  // An asset that declares neither video nor audio counts as video; audio needs hasAudio without
  // hasVideo.
  const bool isVideo = fcpxmlAsset.hasVideo || !fcpxmlAsset.hasAudio;
  asset.type = isVideo ? Asset::AssetType::video : Asset::AssetType::audio;
  asset.createdAt = QDateTime::currentDateTimeUtc();

  const std::optional<QUrl> source = resolveMediaURL(fcpxmlAsset.src, fcpxmlPath);
  const QString sourcePath = source && source->isLocalFile() ? source->toLocalFile() : QString();
  // A remote URL leaves sourcePath empty, so it takes the same way out as a missing file: the
  // asset keeps its id, name and type but gets no url.
  if (sourcePath.isEmpty() || !QFileInfo::exists(sourcePath)) {
    asset.duration = fcpxmlAsset.durationSeconds;
    asset.width = fcpxmlAsset.width;
    asset.height = fcpxmlAsset.height;
    return asset;
  }

  // Named by the asset's id and the source's extension as written; no extension leaves a lone dot.
  const QString copyName =
      asset.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + QFileInfo(sourcePath).suffix();
  const QString destination = QDir(assetsFolder).filePath(copyName);
  const std::optional<QString> copied = MediaImporter::copyFile(sourcePath, destination, assetsFolder);
  const QString mediaPath = copied ? *copied : sourcePath;
  asset.url = QUrl::fromLocalFile(mediaPath);
  const QFileInfo sourceInfo(sourcePath);
  // The existence check above also lets a folder through, so the size is recorded for a regular
  // file only.
  if (sourceInfo.isFile()) asset.fileSize = sourceInfo.size();

  if (isVideo) {
    const MediaImporter::VideoInfo info = MediaImporter::videoInfo(mediaPath);
    asset.duration = info.duration ? info.duration : fcpxmlAsset.durationSeconds;
    asset.width = info.width ? std::optional<qint64>(*info.width) : fcpxmlAsset.width;
    asset.height = info.height ? std::optional<qint64>(*info.height) : fcpxmlAsset.height;
    if (info.frameRate && *info.frameRate > 0) {
      asset.metadata.insert(QStringLiteral("fps"), MediaImporter::frameRateText(*info.frameRate));
    }
  } else {
    const std::optional<double> duration = MediaImporter::durationSeconds(mediaPath);
    asset.duration = duration ? duration : fcpxmlAsset.durationSeconds;
  }
  return asset;
}

QString FCPXMLImporter::importProjectNow(const FCPXMLDocument& document, const QString& sourcePath,
                                         const QString& destinationFolder) {
  // Tested before uniqueBundlePath, which creates the destination folder as a side effect, so a
  // document without a project leaves the disk untouched.
  if (!document.project) throw FCPXMLImportError::missingProject();
  const FCPXMLProject& fcpxmlProject = *document.project;
  const QString bundlePath = uniqueBundlePath(fcpxmlProject.name, destinationFolder);
  // mkdir, not mkpath: the folder must be one this import made, since a failure removes it again.
  if (!QDir().mkdir(bundlePath)) throw FileError(FileError::kFileWriteUnknown, fcpxmlFolderCreationFailure(bundlePath));
  try {
    const QString assetsFolder = QDir(bundlePath).filePath(kFCPXMLAssetsFolderName);
    makeFCPXMLImportFolder(assetsFolder);

    const FCPXMLSequence& sequence = fcpxmlProject.sequence;
    std::optional<FCPXMLFormat> format;
    if (sequence.formatID) {
      const auto found = document.formats.constFind(*sequence.formatID);
      // A formatID that matches no declared format leaves this empty, the same as no formatID, and
      // the default size and fps24 apply.
      if (found != document.formats.constEnd()) format = *found;
    }
    // The file's frame, fitted to the largest a project can have; a side of no pixels is none given (a project
    // written with it would never open again).
    const auto side = [](const std::optional<qint64>& given, qint64 otherwise) {
      return given && *given > 0 ? *given : otherwise;
    };
    // Each side falls back on its own: a format with width 1280 and no height goes in as 1280 by
    // 1080.
    const auto [width, height] = fittedFrameSize(side(format ? format->width : std::nullopt, kDefaultWidth),
                                                 side(format ? format->height : std::nullopt, kDefaultHeight));

    // Assets one at a time, in the order of their first reference; the project lists them in that order too.
    QList<Asset> assets;
    QHash<QString, qsizetype> assetIndexByRef;
    for (const FCPXMLSpineItem& item : sequence.spineItems) {
      const auto* clip = std::get_if<FCPXMLAssetClip>(&item);
      // An asset used by several clips is copied and probed once. The name of the first clip that
      // refers to it is the one makeAsset may use for an unnamed asset.
      if (!clip || assetIndexByRef.contains(clip->assetRefID)) continue;
      const auto declared = document.assets.constFind(clip->assetRefID);
      if (declared == document.assets.constEnd()) continue;
      // Recorded before the append, while assets.size() is still the position the new asset is
      // about to take.
      assetIndexByRef.insert(clip->assetRefID, assets.size());
      assets.append(makeAsset(*declared, clip->name, sourcePath, assetsFolder));
    }

    QList<Clip> videoClips;
    QList<Clip> audioClips;
    for (const FCPXMLSpineItem& item : sequence.spineItems) {
      const auto* fcpxmlClip = std::get_if<FCPXMLAssetClip>(&item);
      if (!fcpxmlClip) continue;
      const auto found = assetIndexByRef.constFind(fcpxmlClip->assetRefID);
      if (found == assetIndexByRef.constEnd()) continue;
      // This pass adds nothing to assets, so the reference stays valid. Clips whose asset was not
      // declared were dropped just above.
      const Asset& asset = assets[*found];
      double duration = fcpxmlClip->durationSeconds;
      // A zero, negative or NaN duration counts as not given: such a clip on an asset of 12.5
      // seconds runs for 12.5 seconds. When the asset has no positive duration either, the clip is
      // left out.
      if (!(duration > 0)) {
        if (!asset.duration) continue;
        duration = *asset.duration;
      }
      if (!(duration > 0)) continue;
      Clip fields;
      fields.id = QUuid::createUuid();
      fields.assetID = asset.id;
      fields.kind = ClipKind::media;
      // The start comes from the clip's own offset, not from adding up the items before it, which
      // is why gaps can be skipped.
      fields.startTime = fcpxmlNonNegativeTime(fcpxmlClip->offsetSeconds);
      fields.duration = duration;
      fields.sourceStartTime = fcpxmlNonNegativeTime(fcpxmlClip->sourceStartSeconds);
      fields.sourceDuration = duration;
      fields.name = fcpxmlClip->name ? *fcpxmlClip->name : asset.name;
      Clip clip = Clip::make(std::move(fields), SpatialConformMode::fit, 1, 1);
      (asset.type == Asset::AssetType::audio ? audioClips : videoClips).append(std::move(clip));
    }

    Project project;
    project.id = QUuid::createUuid();
    project.revisionID = QUuid::createUuid();
    project.name = fcpxmlProject.name;
    project.shortID = Project::makeShortID(fcpxmlProject.name);
    project.createdAt = QDateTime::currentDateTimeUtc();
    project.modifiedAt = QDateTime::currentDateTimeUtc();
    project.timeline.tracks = {
        makeImportedTrack(QStringLiteral("VIDEO 1"), Track::TrackType::video, std::move(videoClips)),
        makeImportedTrack(QStringLiteral("VIDEO 2"), Track::TrackType::video, {}),
        makeImportedTrack(QStringLiteral("AUDIO 1"), Track::TrackType::audio, std::move(audioClips))};
    // The timeline settings and the project each carry the frame size; both must get the same
    // fitted pair.
    project.timeline.settings.resolution = {width, height};
    project.timeline.settings.frameRate = frameRate(format);
    project.timeline.settings.colorSpace = QStringLiteral("Rec. 709");
    project.timeline.settings.bitDepth = 10;
    project.assets = std::move(assets);
    project.tone = Project::ProjectTone::vorn;
    project.resolution = {width, height};

    // Written last, after the media is in place. An error here or earlier in the block ends in the
    // handler below, which removes the folder together with the copied media.
    ProjectDocumentIO::write(project, bundlePath);
  } catch (...) {
    QDir(bundlePath).removeRecursively();
    // A bare throw passes on the same exception object, so its type survives into the future.
    throw;
  }
  return bundlePath;
}

QFuture<QString> FCPXMLImporter::importProject(const FCPXMLDocument& document, const QString& sourcePath,
                                               const QString& destinationFolder) {
  // A promise rather than QtConcurrent::run, so the future carries the thrown error itself.
  auto promise = std::make_shared<QPromise<QString>>();
  QFuture<QString> future = promise->future();
  promise->start();
  // The document and both paths are captured by value because the caller's references may be gone
  // when the task runs. QPromise can be moved but not copied, so the lambda shares it through a
  // pointer.
  workpools::longRuns().start([promise, document, sourcePath, destinationFolder] {
    try {
      promise->addResult(importProjectNow(document, sourcePath, destinationFolder));
    } catch (...) {
      // An exception must not leave a pool task, so every one is caught and stored for whoever
      // reads the future.
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}

}  // namespace vorn
