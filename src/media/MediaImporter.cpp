/*
 * Builds a linked asset and card for a file or an in-memory image, copying media into the
 * project's assets folder when there is a project. A batch goes through a readability check, then
 * kindOf picks one helper per kind; the media helpers probe the source, draw the asset id, copy
 * the file under that id and let commonRecords fill the shared fields. Nothing is kept between
 * calls, and the future-returning versions run the blocking ones on a work pool with their
 * arguments captured by value. Failures come back as empty optionals or refusal sentences, except
 * for poster frames, which throw.
 */
#include "media/MediaImporter.h"

#include "platform/RegularFile.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureReader.h"
#include "platform/media/MediaFile.h"
#include "platform/media/MediaReadability.h"
#include "platform/media/VideoFrameReader.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace vorn {

namespace {

// 1 MiB, or 1048576 bytes. It is also the interval at which keepCopying is asked, so a larger
// block makes an interrupted copy stop later.
constexpr qint64 kCopyBlockBytes = 1 << 20;

// The spelling used for file names in the assets folder. The card's resourceName has to match it,
// so both are made from this.
QString upperCaseID(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QString assetsFolder(const QString& projectPath) { return QDir(projectPath).filePath(QStringLiteral("assets")); }

// True when the type or one of its ancestors is of the top-level media type ("video", "image", ...).
bool isOfTopLevelType(const QMimeType& type, QLatin1StringView topLevel) {
  // The slash makes the whole top-level name match, not just its beginning.
  const QString prefix = topLevel + QLatin1Char('/');
  if (type.name().startsWith(prefix)) return true;
  for (const QString& ancestor : type.allAncestors()) {
    if (ancestor.startsWith(prefix)) return true;
  }
  return false;
}

bool inheritsType(const QMimeType& type, const QString& name) { return type.name() == name || type.inherits(name); }

// The first `count` user-perceived characters of the text.
QString firstCharacters(const QString& text, int count) {
  // Counting graphemes rather than QChars keeps a surrogate pair or a letter with combining marks
  // from being cut in half.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int characters = 0;
  qsizetype end = 0;
  while (characters < count) {
    const qsizetype next = finder.toNextBoundary();
    // The finder answers -1 past the end, so a text shorter than the limit comes back whole: "abc"
    // with a count of 5 finds boundaries 1, 2 and 3, then -1.
    if (next < 0) return text;
    end = next;
    ++characters;
  }
  return text.left(end);
}

std::optional<qint64> fileSizeOf(const QString& path) {
  const QFileInfo info(path);
  // QFileInfo gives size 0 for a missing file, so this test is what tells a missing file from an
  // empty one.
  if (!info.exists()) return std::nullopt;
  return info.size();
}

// The fields every import fills the same way.
MediaImporter::Imported commonRecords(const QString& source, const std::optional<QString>& copy, WorldPoint point) {
  MediaImporter::Imported made;
  const QFileInfo sourceInfo(source);
  made.asset.id = QUuid::createUuid();
  // Only the last extension is dropped: "take.01.mp4" gives the name "take.01", while the card's
  // label becomes "TAKE.01.MP4".
  made.asset.name = sourceInfo.completeBaseName();
  // Without a copy, whether for lack of a project or because copying failed, the asset points at
  // the source file itself.
  made.asset.url = QUrl::fromLocalFile(copy.value_or(source));
  made.asset.createdAt = QDateTime::currentDateTimeUtc();
  made.asset.fileSize = fileSizeOf(source);
  made.card.id = QUuid::createUuid();
  made.card.assetID = made.asset.id;
  made.card.worldPosition = point;
  made.card.label = sourceInfo.fileName().toUpper();
  // The resource fields name a file in the project's assets folder, so they stay unset when the
  // asset refers to the source.
  if (copy) {
    const QFileInfo copyInfo(*copy);
    made.card.metadata.resourceName = copyInfo.completeBaseName();
    made.card.metadata.resourceExtension = copyInfo.suffix();
  }
  return made;
}

std::optional<MediaImporter::Imported> importVideo(const QString& path, const std::optional<QString>& projectPath,
                                                   WorldPoint point) {
  const MediaImporter::VideoInfo info = MediaImporter::videoInfo(path);
  // The id is drawn before the records exist because the copy's file name is built from it.
  const QUuid assetID = QUuid::createUuid();
  const std::optional<QString> copy = MediaImporter::copyIntoProject(path, assetID, projectPath);
  MediaImporter::Imported made = commonRecords(path, copy, point);
  // commonRecords drew an id of its own. Both records must take the one the copy was named after,
  // or the card would no longer lead to its asset and the file name would match neither.
  made.asset.id = assetID;
  made.card.assetID = assetID;
  made.asset.type = Asset::AssetType::video;
  made.asset.duration = info.duration;
  // videoInfo lets a rate of 0 through; it is not worth recording as "fps", so only positive rates
  // are.
  if (info.frameRate && *info.frameRate > 0) {
    made.asset.metadata.insert(QStringLiteral("fps"), MediaImporter::frameRateText(*info.frameRate));
  }
  made.card.kind = CardKind::video;
  // Stays empty for a movie file that carries sound alone, and the card then gets the default size
  // for a video of unknown dimensions.
  std::optional<WorldSize> mediaSize;
  if (info.width && info.height) {
    made.asset.width = *info.width;
    made.asset.height = *info.height;
    made.card.metadata.resolution = MediaImporter::resolutionText(*info.width, *info.height);
    mediaSize = WorldSize{double(*info.width), double(*info.height)};
  }
  made.card.worldSize = CanvasCard::defaultWorldSize(CardKind::video, mediaSize);
  return made;
}

std::optional<MediaImporter::Imported> importStill(const QString& path, const std::optional<QString>& projectPath,
                                                   WorldPoint point) {
  const auto [width, height] = MediaImporter::pixelSize(path);
  // Checked before the copy is made, so a picture without a usable size leaves no stray file in
  // the assets folder.
  if (!width || !height || *width < 1 || *height < 1) return std::nullopt;
  const QUuid assetID = QUuid::createUuid();
  const std::optional<QString> copy = MediaImporter::copyIntoProject(path, assetID, projectPath);
  MediaImporter::Imported made = commonRecords(path, copy, point);
  made.asset.id = assetID;
  made.card.assetID = assetID;
  made.asset.type = Asset::AssetType::image;
  made.asset.width = *width;
  made.asset.height = *height;
  made.card.kind = CardKind::image;
  made.card.metadata.resolution = MediaImporter::resolutionText(*width, *height);
  made.card.worldSize = CanvasCard::defaultWorldSize(CardKind::image, WorldSize{double(*width), double(*height)});
  return made;
}

std::optional<MediaImporter::Imported> importAudio(const QString& path, const std::optional<QString>& projectPath,
                                                   WorldPoint point) {
  // A duration that cannot be read does not stop the import; the asset just goes without one.
  const std::optional<double> duration = MediaImporter::durationSeconds(path);
  const QUuid assetID = QUuid::createUuid();
  const std::optional<QString> copy = MediaImporter::copyIntoProject(path, assetID, projectPath);
  MediaImporter::Imported made = commonRecords(path, copy, point);
  made.asset.id = assetID;
  made.card.assetID = assetID;
  made.asset.type = Asset::AssetType::audio;
  made.asset.duration = duration;
  made.card.kind = CardKind::audio;
  made.card.worldSize = CanvasCard::defaultWorldSize(CardKind::audio);
  return made;
}

// A text file becomes a text card; the file stays where it is.
MediaImporter::Imported importText(const QString& path, WorldPoint point) {
  // Stays empty when the file cannot be opened or is not valid UTF-8; the card is still made, with
  // an empty script.
  QString text;
  QFile file(path);
  if (openRegularFileForReading(file)) {
    const QByteArray bytes = file.readAll();
    // Stateless tells the decoder that these bytes are the whole text, so a sequence cut off at
    // the end counts as an error instead of waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result is turned into a QString, so hasError() has to be
    // asked after this line.
    const QString decoded = decoder.decode(bytes);
    if (!decoder.hasError()) text = decoded;
  }
  MediaImporter::Imported made = commonRecords(path, std::nullopt, point);
  // The asset types are video, image and audio only.
  made.asset.type = Asset::AssetType::image;
  // Undoes what commonRecords filled in; a text asset carries no file size.
  made.asset.fileSize.reset();
  made.card.kind = CardKind::text;
  // Replaces the upper-case file name from commonRecords: "notes.txt" is labelled "notes", not
  // "NOTES.TXT".
  made.card.label = QFileInfo(path).completeBaseName();
  made.card.metadata.scriptText = firstCharacters(text, MediaImporter::kMaximumScriptCharacters);
  made.card.worldSize = CanvasCard::defaultWorldSize(CardKind::text);
  return made;
}

}  // namespace

std::optional<MediaImporter::ImportKind> MediaImporter::kindOf(const QString& path) {
  // Only the name decides, as it does for files whose contents are not read yet: by the picture reader's names first,
  // as every other part of the editor tells a picture by its name.
  if (PictureReader::hasPictureName(path)) return ImportKind::image;
  const QMimeDatabase database;
  const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  // For a name it does not know, Qt answers with the default type application/octet-stream, which
  // is valid but says nothing about the kind.
  const bool known = type.isValid() && !type.isDefault();
  if (known && isOfTopLevelType(type, QLatin1StringView("video"))) return ImportKind::video;
  // A picture of a type no reader here reads is taken as one, to be refused in words rather than skipped.
  if (known && isOfTopLevelType(type, QLatin1StringView("image"))) return ImportKind::image;
  if (known && isOfTopLevelType(type, QLatin1StringView("audio"))) return ImportKind::audio;
  // Text comes last because a type can belong to two kinds: image/svg+xml also descends from
  // text/plain through application/xml and has to stay an image.
  if (known &&
      (inheritsType(type, QStringLiteral("text/plain")) || isOfTopLevelType(type, QLatin1StringView("text")))) {
    return ImportKind::text;
  }
  return std::nullopt;
}

MediaImporter::ImportResult MediaImporter::importFilesNow(const QList<QString>& paths,
                                                          const std::optional<QString>& projectPath, WorldPoint point) {
  ImportResult result;
  for (qsizetype index = 0; index < paths.size(); ++index) {
    // From the point (100, 50), the third file has index 2 and lands at (148, 98). A file that is
    // not imported leaves its place empty.
    const WorldPoint at{point.x + kCascadeStep * double(index), point.y + kCascadeStep * double(index)};
    // importFileNow makes the same check but only answers none, so the sentence for the user has
    // to be collected here. A file of no importable kind gives no refusal and is passed over
    // silently below.
    if (std::optional<QString> refusal = importRefusal(paths[index])) {
      result.refusals.append(*refusal);
      continue;
    }
    // Card and asset are appended together, so the same index in both lists belongs to one file.
    if (std::optional<Imported> made = importFileNow(paths[index], projectPath, at)) {
      result.cards.append(std::move(made->card));
      result.assets.append(std::move(made->asset));
    }
  }
  return result;
}

std::optional<MediaImporter::Imported> MediaImporter::importFileNow(const QString& path,
                                                                    const std::optional<QString>& projectPath,
                                                                    WorldPoint point) {
  const std::optional<ImportKind> kind = kindOf(path);
  if (!kind) return std::nullopt;
  // A file that is there but does not decode would come in as a blank card of a made-up length.
  if (importRefusal(path, *kind)) return std::nullopt;
  switch (*kind) {
    case ImportKind::video:
      return importVideo(path, projectPath, point);
    case ImportKind::image:
      return importStill(path, projectPath, point);
    case ImportKind::audio:
      return importAudio(path, projectPath, point);
    case ImportKind::text:
      return importText(path, point);
  }
  return std::nullopt;
}

std::optional<QString> MediaImporter::importRefusal(const QString& path, ImportKind kind) {
  std::optional<QString> problem;
  switch (kind) {
    case ImportKind::video:
      // A movie file may carry sound alone; it still plays.
      problem = MediaReadability::problem(path, MediaReadability::Expected::video);
      // The refusal is withdrawn when the file reads as audio. If both probes fail, the sentence
      // keeps the reason found by the video probe.
      if (problem && !MediaReadability::problem(path, MediaReadability::Expected::audio)) problem.reset();
      break;
    case ImportKind::image:
      problem = MediaReadability::problem(path, MediaReadability::Expected::picture);
      break;
    case ImportKind::audio:
      problem = MediaReadability::problem(path, MediaReadability::Expected::audio);
      break;
    // Text is not probed; importText copes with contents it cannot decode.
    case ImportKind::text:
      break;
  }
  if (!problem) return std::nullopt;
  // The sentence gets the bare file name, not the whole path.
  return MediaReadability::importRefusal(QFileInfo(path).fileName(), *problem);
}

std::optional<QString> MediaImporter::importRefusal(const QString& path) {
  const std::optional<ImportKind> kind = kindOf(path);
  // None here means "not a kind that is imported", while none from the call below means
  // "readable". A caller that must tell them apart has to ask kindOf.
  if (!kind) return std::nullopt;
  return importRefusal(path, *kind);
}

std::optional<MediaImporter::Imported> MediaImporter::importImageNow(const QImage& image, const QString& name,
                                                                     const std::optional<QString>& projectPath,
                                                                     WorldPoint point) {
  // A project is required because, unlike a file import, there is no source on disk for the asset
  // to fall back on.
  if (!projectPath || image.isNull()) return std::nullopt;
  const QUuid assetID = QUuid::createUuid();
  const QString folder = assetsFolder(*projectPath);
  if (!QDir().mkpath(folder)) return std::nullopt;
  const QString destination = QDir(folder).filePath(upperCaseID(assetID) + QStringLiteral(".png"));
  QSaveFile file(destination);
  if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
  QImageWriter writer(&file, "png");
  // The PNG takes its final name only on commit. Returning before that lets QSaveFile discard its
  // temporary file, so a failed write leaves nothing under the asset's name.
  if (!writer.write(image) || !file.commit()) return std::nullopt;

  Imported made;
  made.asset.id = assetID;
  made.asset.type = Asset::AssetType::image;
  made.asset.name = name;
  made.asset.url = QUrl::fromLocalFile(destination);
  made.asset.width = image.width();
  made.asset.height = image.height();
  made.asset.createdAt = QDateTime::currentDateTimeUtc();
  // Read after the commit, since the file does not exist under this name before it.
  made.asset.fileSize = fileSizeOf(destination);
  made.card.id = QUuid::createUuid();
  made.card.assetID = assetID;
  made.card.worldPosition = point;
  made.card.kind = CardKind::image;
  made.card.label = name;
  made.card.metadata.resolution = resolutionText(image.width(), image.height());
  // Together with the extension below, this must spell the same file name as the destination
  // above.
  made.card.metadata.resourceName = upperCaseID(assetID);
  made.card.metadata.resourceExtension = QStringLiteral("png");
  made.card.worldSize =
      CanvasCard::defaultWorldSize(CardKind::image, WorldSize{double(image.width()), double(image.height())});
  return made;
}

QFuture<MediaImporter::ImportResult> MediaImporter::importFiles(const QList<QString>& paths,
                                                                const std::optional<QString>& projectPath,
                                                                WorldPoint point) {
  // The arguments are captured by value because the job may start after the caller's own objects
  // are gone.
  return QtConcurrent::run(&workpools::longRuns(),
                           [paths, projectPath, point] { return importFilesNow(paths, projectPath, point); });
}

QFuture<std::optional<MediaImporter::Imported>> MediaImporter::importImage(const QImage& image, const QString& name,
                                                                           const std::optional<QString>& projectPath,
                                                                           WorldPoint point) {
  return QtConcurrent::run(&workpools::longRuns(), [image, name, projectPath, point] {
    return importImageNow(image, name, projectPath, point);
  });
}

MediaImporter::VideoInfo MediaImporter::videoInfo(const QString& path) {
  VideoInfo info;
  const MediaResult<MediaFile> opened = MediaFile::open(path);
  if (!opened) return info;
  const MediaFile& file = opened.value();
  // Taken before the video stream is looked for, so a file with sound alone still reports its
  // length.
  if (file.duration().isValid()) info.duration = file.duration().seconds();
  const MediaStream* video = file.bestVideoStream();
  if (!video) return info;
  const QSize size = video->presentationSize();
  // Width and height are set together or not at all; importVideo relies on having both for the
  // card's proportions.
  if (size.width() > 0 && size.height() > 0) {
    info.width = size.width();
    info.height = size.height();
  }
  // NaN, infinite and negative rates are left out, while 0 is kept and left for the caller to
  // judge.
  if (std::isfinite(video->frameRate) && video->frameRate >= 0) info.frameRate = static_cast<float>(video->frameRate);
  return info;
}

std::optional<double> MediaImporter::durationSeconds(const QString& path) {
  const MediaResult<MediaFile> opened = MediaFile::open(path);
  if (!opened || !opened.value().duration().isValid()) return std::nullopt;
  return opened.value().duration().seconds();
}

QFuture<MediaImporter::VideoInfo> MediaImporter::videoInfoAsync(const QString& path) {
  return QtConcurrent::run(&workpools::quickJobs(), [path] { return videoInfo(path); });
}

QFuture<std::optional<double>> MediaImporter::durationSecondsAsync(const QString& path) {
  return QtConcurrent::run(&workpools::quickJobs(), [path] { return durationSeconds(path); });
}

std::optional<QSizeF> MediaImporter::pixelSize(PictureReader& reader) {
  // EXIF orientations 5 to 8 all turn the picture by a quarter.
  const QSize shown = reader.uprightSize();
  // An unknown size shows up as a side that is not positive and becomes none, so callers never
  // divide by or scale from it.
  if (shown.width() <= 0 || shown.height() <= 0) return std::nullopt;
  return QSizeF(shown);
}

std::pair<std::optional<int>, std::optional<int>> MediaImporter::pixelSize(const QString& path) {
  PictureReader reader(path);
  if (!reader.canRead()) return {std::nullopt, std::nullopt};
  const std::optional<QSizeF> size = pixelSize(reader);
  if (!size) return {std::nullopt, std::nullopt};
  // The sides were whole numbers in the QSize they came from, so the cast loses nothing.
  return {static_cast<int>(size->width()), static_cast<int>(size->height())};
}

std::optional<QImage> MediaImporter::orientedImage(const QString& path) {
  PictureReader reader(path);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

void MediaImporter::writePosterFrameNow(const QString& source, const QString& destination, int maxDimension) {
  VideoFrameReader::Options options;
  options.applyRotation = true;
  MediaResult<std::unique_ptr<VideoFrameReader>> opened = VideoFrameReader::open(source, options);
  if (!opened) throw std::runtime_error(opened.error().description.toStdString());
  // Raised to at least 1, so a maxDimension of 0 or less asks for a 1 by 1 box rather than an
  // empty one.
  const QSize bound(std::max(maxDimension, 1), std::max(maxDimension, 1));
  const MediaResult<VideoFrame> frame = opened.value()->frame(RationalTime::fromSeconds(0, 600), bound);
  if (!frame) throw std::runtime_error(frame.error().description.toStdString());
  // The JPEG is encoded in memory first, so a failure to decode or encode is known before the
  // destination's folder or file is touched.
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter encoder(&buffer, "jpeg");
  encoder.setQuality(kPosterJpegQuality);
  // JPEG has no alpha channel, so the frame is brought to an opaque format before encoding.
  if (!encoder.write(frame.value().image.convertToFormat(QImage::Format_RGB32)) || data.isEmpty()) {
    throw std::runtime_error("Could not encode the poster frame: " + encoder.errorString().toStdString());
  }
  const QString folder = QFileInfo(destination).absolutePath();
  if (!QDir().mkpath(folder)) throw std::runtime_error("Could not create " + folder.toStdString());
  QSaveFile file(destination);
  // The order matters: commit is reached only after every byte has been accepted. On a short write
  // the exception leaves the QSaveFile uncommitted, and an earlier poster at the destination stays
  // as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
    throw std::runtime_error(file.errorString().toStdString());
  }
}

QFuture<void> MediaImporter::writePosterFrame(const QString& source, const QString& destination, int maxDimension) {
  // An exception thrown in the job is stored in the future and comes out when the caller waits for
  // it.
  return QtConcurrent::run(&workpools::quickJobs(), [source, destination, maxDimension] {
    writePosterFrameNow(source, destination, maxDimension);
  });
}

std::optional<QString> MediaImporter::copyIntoProject(const QString& source, const QUuid& assetID,
                                                      const std::optional<QString>& projectPath,
                                                      const std::function<bool(std::int64_t)>& keepCopying) {
  if (!projectPath) return std::nullopt;
  const QString folder = assetsFolder(*projectPath);
  QString fileName = upperCaseID(assetID);
  const QString extension = QFileInfo(source).suffix();
  // The suffix keeps its case, so "clip.MOV" ends in ".MOV" under the upper-case id. A source
  // without an extension gets no trailing dot.
  if (!extension.isEmpty()) fileName += QLatin1Char('.') + extension;
  return copyFile(source, QDir(folder).filePath(fileName), folder, keepCopying);
}

std::optional<QString> MediaImporter::copyFile(const QString& source, const QString& destination, const QString& folder,
                                               const std::function<bool(std::int64_t)>& keepCopying) {
  // Only `folder` is created, so the destination has to lie directly in it or in a folder that
  // already exists.
  if (!QDir().mkpath(folder)) return std::nullopt;
  QFile input(source);
  if (!openRegularFileForReading(input)) return std::nullopt;
  // QSaveFile writes beside the destination and renames over it on commit; an abandoned copy is
  // removed, so the destination never holds part of a file.
  QSaveFile output(destination);
  if (!output.open(QIODevice::WriteOnly)) return std::nullopt;
  std::int64_t copied = 0;
  bool complete = true;
  // An empty source skips the loop and is committed as an empty file, without keepCopying being
  // asked.
  while (!input.atEnd()) {
    const QByteArray block = input.read(kCopyBlockBytes);
    // An empty read fails the copy only when the input reports an error, whereas a write that
    // takes fewer bytes than it was given always does.
    if ((block.isEmpty() && input.error() != QFileDevice::NoError) || output.write(block) != block.size()) {
      complete = false;
      break;
    }
    copied += block.size();
    // Asked after the block is written, the last one included, so even a fully written copy can
    // still be called off. A file of 2.5 MiB read in full blocks reports 1048576, 2097152 and
    // 2621440.
    if (keepCopying && !keepCopying(copied)) {
      complete = false;
      break;
    }
  }
  // The input's error is looked at once more because a read can fail after delivering part of a
  // block, which would otherwise pass for the end of the file.
  if (!complete || input.error() != QFileDevice::NoError) {
    output.cancelWriting();
    return std::nullopt;
  }
  // The rename itself can fail, so the destination is returned only once commit has succeeded.
  if (!output.commit()) return std::nullopt;
  return destination;
}

QString MediaImporter::resolutionText(std::int64_t width, std::int64_t height) {
  return QString::number(width) + QStringLiteral(" \u00D7 ") + QString::number(height);
}

QString MediaImporter::frameRateText(float rate) {
  char buffer[64];
  // Without a precision, to_chars writes the shortest digits that read back as the same float,
  // whatever the locale. The argument has to stay a float: widened to double, 29.97003 would print
  // with a long tail of digits. The buffer is far larger than such a text, so the result needs no
  // error check.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, rate);
  QString text = QString::fromLatin1(buffer, written.ptr - buffer);
  // Only a plain whole number gets the suffix: 25 becomes "25.0", while "29.97003", an exponent
  // form such as "1e+10", infinity and NaN stay as written.
  if (std::isfinite(rate) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
    text += QStringLiteral(".0");
  }
  return text;
}

}  // namespace vorn
