/*
 * Supplies the location of a small blank movie, writing it on first need. url() answers from the
 * remembered URL, then from a usable file already on disk, and only then calls generate(), which
 * writes to a temporary path and moves the result to m_cacheURL. The mutex is held throughout, so
 * a second caller waits while the first one writes. Errors are returned but not remembered, so a
 * later call tries again.
 */
#include "render/filler/BlankVideoSource.h"

#include "platform/TemporaryFiles.h"
#include "platform/media/BlankMovieWriter.h"
#include "platform/media/MediaFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace vorn {

namespace {

// Size and frame count are part of the name, so changing either constant leads to a new file
// instead of reusing the old one.
QString fileName() {
  return QStringLiteral("vorn-blank-filler-%1x%2-%3.mov")
      .arg(BlankVideoSource::kWidth)
      .arg(BlankVideoSource::kHeight)
      .arg(BlankVideoSource::kFrameCount);
}

}  // namespace

// The first three kinds give fixed text and ignore `detail`; the others show `detail` as it is.
QString BlankVideoSourceError::description() const {
  switch (kind) {
    case Kind::writerInit:
      return QStringLiteral("AVAssetWriter could not be initialized for the blank filler source");
    case Kind::writerFailed:
      return QStringLiteral("AVAssetWriter failed to produce the blank filler source");
    case Kind::pixelBuffer:
      return QStringLiteral("Could not allocate the blank filler pixel buffer");
    case Kind::writer:
    case Kind::fileSystem:
    case Kind::cancelled:
      return detail;
  }
  return detail;
}

BlankVideoSource& BlankVideoSource::shared() {
  static BlankVideoSource source(defaultCacheURL());
  return source;
}

BlankVideoSource::BlankVideoSource(QUrl cacheURL) : m_cacheURL(std::move(cacheURL)) {}

QUrl BlankVideoSource::defaultCacheURL() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  // mkpath() also succeeds when the folder already exists, so the temporary folder is used only
  // when there is no cache location or it cannot be created.
  if (folder.isEmpty() || !QDir().mkpath(folder)) folder = QDir::tempPath();
  return QUrl::fromLocalFile(QDir(folder).filePath(fileName()));
}

bool BlankVideoSource::isUsableMovie(const QUrl& url) {
  const QString path = url.toLocalFile();
  if (!QFileInfo(path).isFile()) return false;
  auto file = MediaFile::open(path);
  if (!file) return false;
  const MediaStream* video = file.value().bestVideoStream();
  if (!video) return false;
  // The container's duration stands in when the stream states none; a zero or invalid one fails
  // the test below.
  const RationalTime duration = video->duration.isValid() ? video->duration : file.value().duration();
  return duration.isValid() && duration > RationalTime(0, 1);
}

std::variant<QUrl, BlankVideoSourceError> BlankVideoSource::url(const std::atomic<bool>* cancelled) {
  std::lock_guard lock(m_mutex);
  // Once accepted, the movie is only checked for existence, not opened again; if deleted
  // meanwhile, it is written anew.
  if (m_cachedURL && QFileInfo::exists(m_cachedURL->toLocalFile())) return *m_cachedURL;
  if (isUsableMovie(m_cacheURL)) {
    m_cachedURL = m_cacheURL;
    return m_cacheURL;
  }
  if (auto error = generate(cancelled)) return *error;
  if (!isUsableMovie(m_cacheURL)) return BlankVideoSourceError{BlankVideoSourceError::Kind::writerFailed, {}};
  m_cachedURL = m_cacheURL;
  return m_cacheURL;
}

std::optional<BlankVideoSourceError> BlankVideoSource::generate(const std::atomic<bool>* cancelled) {
  using Kind = BlankVideoSourceError::Kind;
  // Written beside nothing else and moved into place whole, so a reader never sees half a movie.
  const QString temporary = temporaryfiles::newPath(temporaryfiles::Kind::blankFiller);
  const QString target = m_cacheURL.toLocalFile();
  QFile::remove(temporary);
  if (auto failure = writeBlankMovie(temporary, QSize(kWidth, kHeight), kFrameCount, kFramesPerSecond, cancelled)) {
    QFile::remove(temporary);
    switch (failure->stage) {
      case BlankMovieFailure::Stage::writerInit:
        return BlankVideoSourceError{Kind::writerInit, failure->description};
      case BlankMovieFailure::Stage::pixelBuffer:
        return BlankVideoSourceError{Kind::pixelBuffer, failure->description};
      case BlankMovieFailure::Stage::cancelled:
        return BlankVideoSourceError{Kind::cancelled, failure->description};
      case BlankMovieFailure::Stage::writing:
        return BlankVideoSourceError{Kind::writer, failure->description};
    }
  }
  // QFile::rename() does not overwrite, so an unusable old file must go first.
  QFile::remove(target);
  // QFile::rename copies across file systems (the temporary folder may be on another one).
  if (!QFile::rename(temporary, target) && !QFileInfo::exists(target)) {
    QFile::remove(temporary);
    return BlankVideoSourceError{Kind::fileSystem,
                                 QStringLiteral("cannot move the blank filler movie to %1").arg(target)};
  }
  // Matters when the rename failed but a target exists, perhaps from another process: url() then
  // checks that file.
  QFile::remove(temporary);
  return std::nullopt;
}

}  // namespace vorn
