#include "render/preview/CompositionMediaFiles.h"

#include "platform/RegularFile.h"
#include "platform/WorkPools.h"
#include "platform/WorkStop.h"
#include "platform/image/PictureReader.h"
#include "render/frame/AssetFingerprint.h"

#include <QDateTime>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace vorn {

namespace {

// What a file or folder is on disk (see settledDiskState).
QByteArray diskState(const QString& path, qint64 nowNs) { return settledDiskState(path, nowNs); }

std::mutex& clockMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<std::int64_t()>& clock() {
  static std::function<std::int64_t()> now;
  return now;
}

qint64 nowNs() {
  {
    const std::lock_guard lock(clockMutex());
    if (clock()) return clock()();
  }
  return QDateTime::currentMSecsSinceEpoch() * 1000000;
}

std::atomic<std::int64_t> filesReadCount{0};

// Reading a container is mostly waiting on the disk and FFmpeg's probing of a few packets: a handful of files at
// once keeps a disk busy without taking every core from the pictures being drawn meanwhile.
constexpr int kMostFilesReadAtOnce = 8;

// What the picture reader finds of a file from its header: whether it is a picture, and the picture it reads.
struct PictureLook {
  bool isPicture = false;
  std::optional<CompositionMediaFiles::Picture> picture;
};

// What open() gives for a file the picture reader takes for a picture, which FFmpeg is never asked about: its
// movie of a picture is not the picture (or, for a HEIF or a camera's raw file, no movie at all, after a probe that
// reads and decodes much of the file).
MediaResult<MediaFile> pictureNotOpened(const QString& path) {
  return MediaError{MediaError::Kind::notMedia, QStringLiteral("%1 is a picture, not a movie").arg(path)};
}

PictureLook lookAsPicture(const QString& path) {
  ++filesReadCount;
  PictureLook look;
  PictureReader reader(path);
  look.isPicture = reader.isPicture();
  if (!look.isPicture) return look;
  const std::optional<FileIdentity> identity = FileIdentity::of(path);
  if (identity && reader.canRead() && reader.fitsAllocationLimit()) {
    const QSize upright = reader.uprightSize();
    if (!upright.isEmpty()) look.picture = CompositionMediaFiles::Picture{upright, *identity};
  }
  return look;
}

}  // namespace

struct CompositionMediaFiles::Known {
  // The file as it was when it was read (see diskState); empty when that cannot be trusted to tell a change.
  QByteArray fileState;
  // Of a file that was not there: its folder as it was then.
  QByteArray folderState;
  std::optional<MediaResult<MediaFile>> opened;
  std::optional<PictureLook> picture;
};

namespace {

// No timeline names more files than this; past it the memory starts again rather than grow.
constexpr qsizetype kMostRemembered = 100000;

}  // namespace

// What builds have read of files, for the builds after them, by path.
static std::mutex& rememberedMutex() {
  static std::mutex mutex;
  return mutex;
}

template <typename Known>
static QHash<QString, Known>& rememberedFiles() {
  static QHash<QString, Known> files;
  return files;
}

CompositionMediaFiles::Known& CompositionMediaFiles::known(const QString& path) {
  auto found = m_known.constFind(path);
  if (found != m_known.constEnd()) return **found;
  const qint64 now = nowNs();
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash > 0 ? path.left(slash) : QStringLiteral("/");
  auto folderFound = m_folders.constFind(folder);
  if (folderFound == m_folders.constEnd()) folderFound = m_folders.insert(folder, diskState(folder, now));
  const QByteArray& folderState = *folderFound;

  std::optional<Known> earlier;
  {
    const std::lock_guard lock(rememberedMutex());
    const QHash<QString, Known>& files = rememberedFiles<Known>();
    const auto remembered = files.constFind(path);
    if (remembered != files.constEnd()) earlier = *remembered;
  }
  auto made = std::make_shared<Known>();
  if (earlier && earlier->fileState == "none" && !folderState.isEmpty() && earlier->folderState == folderState) {
    // Not there, and nothing has come or gone in its folder since: not looked for again.
    *made = *earlier;
  } else {
    const QByteArray fileState = diskState(path, now);
    if (earlier && !fileState.isEmpty() && fileState != "none" && earlier->fileState == fileState) {
      *made = *earlier;
    } else {
      made->fileState = fileState;
      if (fileState == "none") made->folderState = folderState;
    }
  }
  return **m_known.insert(path, std::move(made));
}

// Fills in what open() gives of the file, asking the picture reader first, as everything that tells pictures from
// movies asks it.
static void readOpened(const QString& path, auto& known) {
  if (!known.picture) known.picture = lookAsPicture(path);
  if (known.picture->isPicture) {
    known.opened = pictureNotOpened(path);
    return;
  }
  ++filesReadCount;
  known.opened = MediaFile::open(path);
}

static void rememberKnown(const QString& path, const auto& known) {
  // What cannot be trusted to show a change is not kept for later builds.
  if (known.fileState.isEmpty() || (known.fileState == "none" && known.folderState.isEmpty())) return;
  const std::lock_guard lock(rememberedMutex());
  auto& files = rememberedFiles<std::decay_t<decltype(known)>>();
  if (files.size() >= kMostRemembered && !files.contains(path)) files.clear();
  files.insert(path, known);
}

void CompositionMediaFiles::forgetRemembered() {
  const std::lock_guard lock(rememberedMutex());
  rememberedFiles<Known>().clear();
}

std::int64_t CompositionMediaFiles::filesRead() { return filesReadCount.load(); }

void CompositionMediaFiles::setClock(std::function<std::int64_t()> nowNanoseconds) {
  const std::lock_guard lock(clockMutex());
  clock() = std::move(nowNanoseconds);
}

void CompositionMediaFiles::readAhead(const QList<QString>& paths, const std::atomic<bool>* cancelled) {
  // What this build knows of each file is settled here, on the build's thread; the readers only fill in what it
  // lacks, each its own file's.
  std::vector<std::pair<QString, Known*>> unread;
  for (const QString& path : paths) {
    if (m_known.contains(path)) continue;
    Known& file = known(path);
    if (!file.opened) unread.emplace_back(path, &file);
  }
  const int readers = std::min<int>(int(unread.size()), std::min(QThread::idealThreadCount(), kMostFilesReadAtOnce));
  if (readers > 0) {
    std::atomic<std::size_t> next{0};
    workpools::OwnPool pool;
    pool.setMaxThreadCount(readers);
    for (int reader = 0; reader < readers; ++reader) {
      pool.start([&] {
        for (std::size_t at = next++; at < unread.size(); at = next++) {
          if (WorkStop::joining(cancelled).stopRequested()) return;
          auto& [path, file] = unread[at];
          readOpened(path, *file);
        }
      });
    }
    pool.waitForDone();
  }
  // Kept for later builds as open() keeps them; a file left unread is read when the build asks for it.
  for (const auto& [path, file] : unread) {
    if (file->opened) rememberKnown(path, *file);
  }
}

const MediaResult<MediaFile>& CompositionMediaFiles::open(const QString& path) {
  Known& file = known(path);
  if (!file.opened) {
    readOpened(path, file);
    rememberKnown(path, file);
  }
  return *file.opened;
}

QList<CompositionSourceTrack> CompositionMediaFiles::sourceTracks(const MediaFile& file,
                                                                  CompositionMediaType mediaType) {
  QList<CompositionSourceTrack> tracks;
  const MediaStream::Kind kind =
      mediaType == CompositionMediaType::audio ? MediaStream::Kind::audio : MediaStream::Kind::video;
  for (const MediaStream& stream : file.streams()) {
    if (stream.kind != kind) continue;
    const RationalTime length = stream.duration.isValid() ? stream.duration : file.duration();
    tracks.append(
        CompositionSourceTrack{file.path(), stream.index, mediaType,
                               length.isValid() ? MediaTime(length.value, length.timescale) : MediaTime::invalid(),
                               kind == MediaStream::Kind::audio ? std::max(stream.channelCount, 0) : 0});
  }
  return tracks;
}

QList<CompositionSourceTrack> CompositionMediaFiles::tracks(const QString& path, CompositionMediaType mediaType) {
  const MediaResult<MediaFile>& file = open(path);
  if (!file) return {};
  return sourceTracks(file.value(), mediaType);
}

QList<CompositionSourceTrack> CompositionMediaFiles::movieVideoTracks(const QString& path) {
  const MediaResult<MediaFile>& file = open(path);
  if (!file) return {};
  if (file.value().isStillPicture()) return {};
  // FFmpeg opens an AVIF picture as a one-frame movie of its coded image, not turned by its orientation, a camera's
  // raw file as its undeveloped mosaic or its small preview, and plays an animated GIF: what the picture reader takes
  // for a picture, as the paused preview's probe and the filmstrip ask it, is drawn as the picture or not at all.
  if (isPicture(path)) return {};
  return sourceTracks(file.value(), CompositionMediaType::video);
}

std::optional<double> CompositionMediaFiles::durationSeconds(const QString& path) {
  const MediaResult<MediaFile>& file = open(path);
  if (!file || !file.value().duration().isValid()) return std::nullopt;
  return file.value().duration().seconds();
}

std::optional<double> CompositionMediaFiles::mediaSeconds(const QString& path) {
  const std::optional<double> duration = durationSeconds(path);
  if (!duration || !std::isfinite(*duration) || *duration <= 0) return std::nullopt;
  // A picture lasts as long as its clip: FFmpeg's one-frame length of it says nothing.
  if (movieVideoTracks(path).isEmpty() && tracks(path, CompositionMediaType::audio).isEmpty()) return std::nullopt;
  if (isPicture(path)) return std::nullopt;
  return duration;
}

const CompositionMediaFiles::Known& CompositionMediaFiles::lookedAsPicture(const QString& path) {
  Known& file = known(path);
  if (!file.picture) {
    file.picture = lookAsPicture(path);
    rememberKnown(path, file);
  }
  return file;
}

bool CompositionMediaFiles::isPicture(const QString& path) { return lookedAsPicture(path).picture->isPicture; }

const std::optional<CompositionMediaFiles::Picture>& CompositionMediaFiles::picture(const QString& path) {
  return lookedAsPicture(path).picture->picture;
}

bool CompositionMediaFiles::canReadImage(const QString& path) { return picture(path).has_value(); }

}  // namespace vorn
