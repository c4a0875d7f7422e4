// The outputs of a succeeded job: signed download addresses, the attempt loop, and the import of each output as
// project media (images through memory, video and audio streamed to disk) or as text.
#include "generation/records/GenerationRequestOperations.h"
#include "generation/service/GenerationMimeType.h"
#include "generation/service/GenerationService.h"
#include "media/MediaImporter.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/TemporaryFiles.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace vorn {
namespace {

// Signed output addresses are fetched only over the network: a back end that hands out "file:" (or any other)
// addresses must not be able to make the importer copy local files into the project, which sync would then upload.
bool isFetchable(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  // All three conditions must hold. A "file:" address with three slashes, for instance, has no
  // host and the wrong scheme.
  return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

URLRequest outputRequest(const QUrl& url, std::optional<qint64> maxBodyBytes) {
  URLRequest request;
  request.url = url;
  request.timeout = URLRequest::kDefaultTimeout;
  request.maxBodyBytes = maxBodyBytes;
  return request;
}

bool isSuccessStatus(const URLResponse& response) {
  // A response without a status counts as a failure. Both ends of the range are included, so 299
  // passes and 304 does not.
  return response.statusCode && *response.statusCode >= 200 && *response.statusCode <= 299;
}

QString assetFileName(const QUuid& assetID, const QString& extension) {
  // The same upper-case, brace-free form is used for the asset's name, so the stored file can be
  // matched to its asset by eye.
  return assetID.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + extension;
}

// Off the main thread: the folder, then the bytes under the asset's name, replacing what is there.
std::optional<QString> storeImageBytes(const QByteArray& bytes, const QString& folder, const QString& fileName) {
  if (!QDir().mkpath(folder)) return std::nullopt;
  const QString path = QDir(folder).filePath(fileName);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return std::nullopt;
  // write returns the number of bytes it took, so anything short of the full size is reported as a
  // failure.
  if (file.write(bytes) != bytes.size()) return std::nullopt;
  return path;
}

// Off the main thread: the downloaded file takes the asset's name in `folder`; a move across volumes becomes the
// media importer's copy, which takes the final name only when complete. The download is gone afterwards, whatever
// happened.
std::optional<QString> moveDownloadedMedia(const QString& download, const QString& folder, const QString& fileName) {
  // Stays empty through each failing step, which lets all paths meet at the single removal of the
  // download at the end.
  std::optional<QString> stored;
  if (QDir().mkpath(folder)) {
    const QString destination = QDir(folder).filePath(fileName);
    // QFile::rename does not overwrite, so an existing destination must be removed first. If that
    // fails, nothing is moved.
    if (!QFile::exists(destination) || QFile::remove(destination)) {
      if (QFile::rename(download, destination)) {
        stored = destination;
      } else {
        stored = MediaImporter::copyFile(download, destination, folder);
      }
    }
  }
  // After a successful rename there is nothing left under this path and the call simply returns
  // false; after a copy or a failure it deletes the leftover.
  QFile::remove(download);
  return stored;
}

QString optionalNumberText(const std::optional<qint64>& value) {
  return value ? QString::number(*value) : QStringLiteral("nil");
}

}  // namespace

// A signed address carries its access grant in the query, so the query must stay out of the logs.
// An address ending in /a.png?sig=1#x is logged only up to /a.png.
QString GenerationService::loggableURL(const QUrl& url) {
  return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

QString GenerationService::outputFolder(const std::optional<QString>& projectPath) {
  // An absent and an empty project path are treated alike: the media goes to a folder under the
  // system's temporary directory.
  if (projectPath && !projectPath->isEmpty()) return QDir(*projectPath).filePath(QStringLiteral("assets"));
  return QDir(QDir::tempPath()).filePath(QStringLiteral("vorn-assets"));
}

void GenerationService::logFailedDownloadAttempt(int attempt, int attempts, const QString& label) {
  qCCritical(logGeneration).noquote()
      << QStringLiteral("Generation download attempt %1/%2 failed — %3").arg(attempt).arg(attempts).arg(label);
}

// Turns each kind of failure (an exception, an empty address, a malformed one) into nullopt, so
// callers have one case to handle and the attempt loop can try again.
QCoro::Task<std::optional<QUrl>> GenerationService::signedDownloadURL(QString fileID, APIClient client) {
  qCInfo(logGeneration).noquote() << QStringLiteral("Generation signed download-url request — fileId: %1").arg(fileID);
  std::optional<FileDownloadURLResponse> answer;
  // An exception leaves answer empty, and the check below then logs and returns for it together
  // with the unusable addresses.
  try {
    QCoro::Task<FileDownloadURLResponse> asking = fileDownloadURL(client, fileID);
    answer = co_await asking;
  } catch (...) {
  }
  // Strict parsing makes a malformed address invalid, where the default mode would try to repair
  // it.
  const QUrl url = answer ? QUrl(answer->url, QUrl::StrictMode) : QUrl();
  if (!answer || answer->url.isEmpty() || !url.isValid()) {
    qCCritical(logGeneration).noquote() << QStringLiteral("Generation signed download-url FAILED — fileId: %1").arg(fileID);
    co_return std::nullopt;
  }
  qCInfo(logGeneration).noquote() << QStringLiteral("Generation signed download-url received — fileId: %1, expiresAt: %2")
                                         .arg(fileID, answer->expiresAt);
  co_return url;
}

// One full attempt at an image: ask for an address, then import from it. Because both steps are in
// here, a repeated attempt gets a newly requested address.
QCoro::Task<std::optional<GenerationService::ImportedImage>> GenerationService::downloadImageOutput(
    JobOutput output, APIClient client, std::optional<QString> projectPath, WorldPoint position) {
  QPointer<GenerationService> self(this);
  QCoro::Task<std::optional<QUrl>> signing = signedDownloadURL(output.fileId, std::move(client));
  const std::optional<QUrl> url = co_await signing;
  // The service is checked after the wait because the next step is a member call on it.
  if (!url || !self) co_return std::nullopt;
  QCoro::Task<std::optional<ImportedImage>> importing =
      importImageOutput(*url, output.mime, std::move(projectPath), position);
  co_return co_await importing;
}

// Also acts as the check that the bytes are a picture at all: something else sent with a success
// status, such as an error page, gives nullopt and ends the attempt.
std::optional<QSizeF> GenerationService::imagePixelSize(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  PictureReader reader(&buffer);
  if (!reader.canRead()) return std::nullopt;
  // The header's size; no pixel is decoded.
  return MediaImporter::pixelSize(reader);
}

// Fetches, identifies, measures and stores one image, then returns the asset with a template card.
// Nothing is added to the project's canvas here; handleJobSuccess does that, since it alone knows
// whether the image fills the generating card or becomes an extra one.
QCoro::Task<std::optional<GenerationService::ImportedImage>> GenerationService::importImageOutput(
    QUrl url, QString mime, std::optional<QString> projectPath, WorldPoint position) {
  assertMainThread();
  if (!isFetchable(url)) {
    qCCritical(logGeneration).noquote()
        << QStringLiteral("Image download FAILED — not an http address: %1").arg(loggableURL(url));
    co_return std::nullopt;
  }
  // The service may go while this waits; nothing of it is touched after that.
  QPointer<GenerationService> self(this);
  URLDataResult fetched;
  try {
    // The whole body is held in memory, hence the fixed upper limit on its size.
    QCoro::Task<URLDataResult> fetching = m_dependencies.downloadSession().data(outputRequest(url, kMaxImageOutputBytes));
    fetched = co_await fetching;
  } catch (...) {
    qCCritical(logGeneration).noquote() << QStringLiteral("Image download FAILED — network error");
    co_return std::nullopt;
  }
  if (!self) co_return std::nullopt;
  if (!isSuccessStatus(fetched.response)) {
    qCCritical(logGeneration).noquote()
        << QStringLiteral("Image download FAILED — bad HTTP status, bytes: %1").arg(fetched.data.size());
    co_return std::nullopt;
  }
  qCInfo(logGeneration).noquote() << QStringLiteral("Image download finished — bytes: %1").arg(fetched.data.size());
  // The bytes outrank the declared type: JPEG data announced as image/png is stored as "jpg". The
  // declared type counts only when the bytes are not recognised, and "png" is used if that type
  // has no known extension.
  const QString type = mimeTypeSniffing(fetched.data).value_or(mime);
  const QString extension = fileExtensionForMimeType(type).value_or(QStringLiteral("png"));
  const std::optional<QSizeF> size = imagePixelSize(fetched.data);
  if (!size) {
    qCCritical(logGeneration).noquote() << QStringLiteral("Image download FAILED — undecodable image bytes");
    co_return std::nullopt;
  }
  // Halves round away from zero.
  const qint64 width = std::llround(size->width());
  const qint64 height = std::llround(size->height());
  const QUuid assetID = QUuid::createUuid();
  const QString name = assetID.toString(QUuid::WithoutBraces).toUpper();
  // The image bytes are moved into the task, so fetched.data must not be read after this point;
  // the type and pixel size were taken from it beforehand. The folder and file name are worked out
  // here, before the worker starts.
  QFuture<std::optional<QString>> storing = QtConcurrent::run(
      &workpools::longRuns(),
      [bytes = std::move(fetched.data), folder = outputFolder(projectPath),
       fileName = assetFileName(assetID, extension)] { return storeImageBytes(bytes, folder, fileName); });
  const std::optional<QString> stored = co_await storing;
  if (!stored || !self) co_return std::nullopt;

  ImportedImage imported;
  Asset& asset = imported.asset;
  asset.id = assetID;
  asset.type = Asset::AssetType::image;
  asset.name = name;
  asset.url = QUrl::fromLocalFile(*stored);
  asset.width = width;
  asset.height = height;
  asset.createdAt = m_dependencies.now();
  CanvasCard& card = imported.templateCard;
  card.id = QUuid::createUuid();
  card.assetID = assetID;
  card.worldPosition = position;
  // The card's size on the canvas is derived from the pixel dimensions and is not equated with
  // them here.
  card.worldSize = CanvasCard::defaultWorldSize(CardKind::image,
                                                WorldSize{static_cast<double>(width), static_cast<double>(height)});
  card.kind = CardKind::image;
  // The label shows the extension in upper case, as in ".PNG", while the file on disk and
  // resourceExtension keep it in lower case.
  card.label = name + QLatin1Char('.') + extension.toUpper();
  card.metadata.resolution = MediaImporter::resolutionText(width, height);
  card.metadata.resourceName = name;
  card.metadata.resourceExtension = extension;
  qCInfo(logGeneration).noquote() << QStringLiteral("Image imported — assetId: %1, width: %2, height: %3")
                                         .arg(name)
                                         .arg(width)
                                         .arg(height);
  co_return imported;
}

// The shared path of video, voice and music, which differ only in the asset type passed in. The
// size stated in the job's output goes along and later limits the download.
QCoro::Task<std::optional<Asset>> GenerationService::importSignedMedia(JobOutput output, APIClient client,
                                                                       std::optional<QString> projectPath,
                                                                       Asset::AssetType type) {
  QPointer<GenerationService> self(this);
  QCoro::Task<std::optional<QUrl>> signing = signedDownloadURL(output.fileId, std::move(client));
  const std::optional<QUrl> url = co_await signing;
  if (!url || !self) co_return std::nullopt;
  QCoro::Task<std::optional<Asset>> importing =
      importMediaOutput(url->toString(), output.mime, std::move(projectPath), type, output.sizeBytes);
  co_return co_await importing;
}

QCoro::Task<std::optional<Asset>> GenerationService::importVideoOutput(JobOutput output, APIClient client,
                                                                       std::optional<QString> projectPath) {
  // Not a coroutine itself: it returns the inner task, and the moved arguments live in that task's
  // frame.
  return importSignedMedia(std::move(output), std::move(client), std::move(projectPath), Asset::AssetType::video);
}

QCoro::Task<std::optional<Asset>> GenerationService::importAudioOutput(JobOutput output, APIClient client,
                                                                       std::optional<QString> projectPath) {
  return importSignedMedia(std::move(output), std::move(client), std::move(projectPath), Asset::AssetType::audio);
}

// Music is stored as audio, like a voice.
QCoro::Task<std::optional<Asset>> GenerationService::importMusicOutput(JobOutput output, APIClient client,
                                                                       std::optional<QString> projectPath) {
  return importSignedMedia(std::move(output), std::move(client), std::move(projectPath), Asset::AssetType::audio);
}

// Streams the output to a temporary file, moves it into the project's folder on a worker and reads
// its media facts for the asset. Once the temporary file is open, each failing exit deletes it,
// until moveDownloadedMedia takes over that duty.
QCoro::Task<std::optional<Asset>> GenerationService::importMediaOutput(QString urlString, QString mime,
                                                                       std::optional<QString> projectPath,
                                                                       Asset::AssetType type,
                                                                       std::optional<qint64> announcedBytes) {
  assertMainThread();
  const QUrl url(urlString, QUrl::StrictMode);
  if (!isFetchable(url)) {
    qCCritical(logGeneration).noquote()
        << QStringLiteral("Media download FAILED — invalid url: %1").arg(loggableURL(url));
    co_return std::nullopt;
  }
  const QString typeName = JsonEnumTraits<Asset::AssetType>::toText(type);
  qCInfo(logGeneration).noquote() << QStringLiteral("Media download starting — type: %1").arg(typeName);

  QPointer<GenerationService> self(this);
  const QString download = temporaryfiles::newPath(temporaryfiles::Kind::generationDownload);
  URLResponse response;
  {
    // The sink lives in the coroutine frame while the download writes to it. The surrounding block
    // ends its life before the file is measured and moved.
    QFile sink(download);
    if (!sink.open(QIODevice::WriteOnly)) {
      qCCritical(logGeneration).noquote() << QStringLiteral("Media download FAILED — url: %1").arg(loggableURL(url));
      co_return std::nullopt;
    }
    bool failed = false;
    try {
      // The cap is derived from the announced size; without one, no cap is set on the request.
      QCoro::Task<URLResponse> downloading = m_dependencies.downloadSession().download(
          outputRequest(url, announcedBytes ? std::optional(URLRequest::capForAnnouncedSize(*announcedBytes))
                                            : std::nullopt),
          sink);
      response = co_await downloading;
    } catch (...) {
      // Only noted here, so that both outcomes pass through the same close before the file is
      // removed or used.
      failed = true;
    }
    // Writes out what is still buffered, so the size read from disk below is complete, and
    // releases the file, since some platforms refuse to delete or rename an open one.
    sink.close();
    if (failed) {
      QFile::remove(download);
      qCCritical(logGeneration).noquote() << QStringLiteral("Media download FAILED — url: %1").arg(loggableURL(url));
      co_return std::nullopt;
    }
  }
  if (!self) {
    QFile::remove(download);
    co_return std::nullopt;
  }
  // The body of an error answer has been written to the file as well, so it is deleted and not
  // taken for media.
  if (!isSuccessStatus(response)) {
    QFile::remove(download);
    qCCritical(logGeneration).noquote() << QStringLiteral("Media download FAILED — bad HTTP status, type: %1").arg(typeName);
    co_return std::nullopt;
  }
  qint64 bytes = response.headers.value("Content-Length").value_or(QByteArray()).toLongLong();
  // A missing or unreadable Content-Length becomes 0, and the size on disk is used instead. This
  // has to happen before the move, after which the temporary path no longer exists.
  if (bytes < 1) bytes = QFileInfo(download).size();
  qCInfo(logGeneration).noquote()
      << QStringLiteral("Media download finished — type: %1, bytes: %2").arg(typeName).arg(bytes);

  // Unlike images, the content is not sniffed: the declared type decides, with a default extension
  // for each asset type.
  const QString extension = fileExtensionForMimeType(mime).value_or(
      type == Asset::AssetType::video ? QStringLiteral("mp4") : QStringLiteral("mp3"));
  const QUuid assetID = QUuid::createUuid();
  // Run on a worker because a move between volumes turns into a full copy of the file.
  QFuture<std::optional<QString>> moving =
      QtConcurrent::run(&workpools::longRuns(),
                        [download, folder = outputFolder(projectPath), fileName = assetFileName(assetID, extension)] {
                          return moveDownloadedMedia(download, folder, fileName);
                        });
  const std::optional<QString> stored = co_await moving;
  // No clean-up is needed here, as moveDownloadedMedia has already deleted the download.
  if (!stored) co_return std::nullopt;
  if (!self) {
    // With the service gone no asset will refer to the stored file, so it is taken out again.
    QFile::remove(*stored);
    co_return std::nullopt;
  }

  Asset asset;
  asset.id = assetID;
  asset.type = type;
  asset.name = assetID.toString(QUuid::WithoutBraces).toUpper();
  asset.url = QUrl::fromLocalFile(*stored);
  // Read before the waits below on purpose: after them only locals are used, which is why self is
  // not checked again.
  asset.createdAt = m_dependencies.now();
  asset.fileSize = bytes;
  if (type == Asset::AssetType::video) {
    const MediaImporter::VideoInfo info = co_await MediaImporter::videoInfoAsync(*stored);
    asset.duration = info.duration;
    // A dimension that could not be read stays unset, and the video is imported all the same.
    if (info.width) asset.width = *info.width;
    if (info.height) asset.height = *info.height;
  } else {
    asset.duration = co_await MediaImporter::durationSecondsAsync(*stored);
  }
  qCInfo(logGeneration).noquote()
      << QStringLiteral("Media imported — type: %1, assetId: %2, duration: %3, width: %4, height: %5")
             .arg(typeName, asset.name,
                  asset.duration ? QString::number(*asset.duration) : QStringLiteral("nil"),
                  optionalNumberText(asset.width), optionalNumberText(asset.height));
  co_return asset;
}

// Takes the session as a parameter and uses no state of the service, so it needs no guard across
// its wait. Every failure, including text that is not valid UTF-8, gives nullopt.
QCoro::Task<std::optional<QString>> GenerationService::fetchUTF8Text(QUrl url, URLSession session) {
  if (!isFetchable(url)) co_return std::nullopt;
  URLDataResult fetched;
  try {
    QCoro::Task<URLDataResult> fetching = session.data(outputRequest(url, kMaxTextOutputBytes));
    fetched = co_await fetching;
  } catch (...) {
    co_return std::nullopt;
  }
  if (!isSuccessStatus(fetched.response)) co_return std::nullopt;
  // Stateless makes a multi-byte character cut off at the end count as an error, where a stateful
  // decoder would keep it for the next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode returns a lazy result, and the conversion to QString does the work. With auto here,
  // hasError would be asked before anything had been decoded.
  QString text = decoder.decode(fetched.data);
  if (decoder.hasError()) co_return std::nullopt;
  co_return text;
}

QCoro::Task<std::optional<QString>> GenerationService::fetchTextOutput(JobOutput output, APIClient client,
                                                                      JobStatusResponse job) {
  assertMainThread();
  QPointer<GenerationService> self(this);
  QCoro::Task<std::optional<QUrl>> signing = signedDownloadURL(output.fileId, std::move(client));
  const std::optional<QUrl> url = co_await signing;
  // The service is needed once more, for its download session. After that only locals are used, so
  // no second check follows the fetch.
  if (!url || !self) co_return std::nullopt;
  QCoro::Task<std::optional<QString>> fetching = fetchUTF8Text(*url, m_dependencies.downloadSession());
  const std::optional<QString> text = co_await fetching;
  if (!text) co_return std::nullopt;
  qCInfo(logGeneration).noquote()
      << QStringLiteral("Generation text output received — jobId: %1, fileId: %2, bytes: %3, chars: %4")
             .arg(job.id, output.fileId)
             .arg(text->toUtf8().size())
             .arg(text->toUcs4().size());
  co_return text;
}

}  // namespace vorn
