#include "platform/media/MediaReadability.h"

#include "platform/RegularFile.h"
#include "platform/image/PictureReader.h"
#include "platform/media/FfmpegSupport.h"
#include "platform/media/MediaFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace vorn {

namespace {

// Answers kept before the table is emptied and filled again.
constexpr qsizetype kReadabilityAnswersKept = 4096;

struct ReadabilityKey {
  QString path;
  qint64 size = 0;
  qint64 modified = 0;
  int expected = 0;
  friend bool operator==(const ReadabilityKey&, const ReadabilityKey&) = default;
};

size_t qHash(const ReadabilityKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.path, key.size, key.modified, key.expected);
}

std::mutex& readabilityMutex() {
  static std::mutex mutex;
  return mutex;
}

QHash<ReadabilityKey, std::optional<QString>>& readabilityAnswers() {
  static QHash<ReadabilityKey, std::optional<QString>> answers;
  return answers;
}

bool streamHasDecoder(const MediaStream& stream) {
  const QByteArray name = stream.codecName.toUtf8();
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(name.constData());
  return descriptor && avcodec_find_decoder(descriptor->id);
}

bool hasDecodableStreamOf(const MediaFile& file, MediaStream::Kind kind) {
  for (const MediaStream& stream : file.streams()) {
    if (stream.kind != kind || !streamHasDecoder(stream)) continue;
    if (kind == MediaStream::Kind::video && stream.size.isEmpty()) continue;
    if (kind == MediaStream::Kind::audio && soundFormatProblem(stream)) continue;
    return true;
  }
  return false;
}

QString millionPixelsText(std::int64_t pixels) {
  return QString::number(static_cast<double>(pixels) / 1e6, 'f', 0);
}

// The picture's problem, judged by the reader that decodes it: what it cannot read, a picture whose decoded pixels,
// at the depth it decodes to, exceed the reader's limit, and a file that does not hold its whole picture.
std::optional<QString> stillPictureProblem(PictureReader& reader) {
  // A header that gives no size is not the picture the file's first bytes name.
  const QSize size = reader.canRead() ? reader.size() : QSize();
  const QString unreadable = QStringLiteral("not a picture this build can read");
  if (!size.isValid() || size.isEmpty()) return unreadable;
  if (!reader.fitsAllocationLimit()) {
    return QStringLiteral("picture larger than %1 million pixels (it is %2 \u00d7 %3)")
        .arg(millionPixelsText(MediaReadability::maximumPicturePixels(reader.imageFormat())))
        .arg(size.width())
        .arg(size.height());
  }
  if (!reader.holdsWholePicture()) return unreadable;
  return std::nullopt;
}

std::optional<QString> mediaStreamProblem(const MediaResult<MediaFile>& opened, MediaReadability::Expected expected) {
  const bool movie =
      opened && !opened.value().isStillPicture() && hasDecodableStreamOf(opened.value(), MediaStream::Kind::video);
  const bool sound = opened && hasDecodableStreamOf(opened.value(), MediaStream::Kind::audio);
  switch (expected) {
    case MediaReadability::Expected::video:
      if (movie) return std::nullopt;
      return QStringLiteral("not a video this build can read");
    case MediaReadability::Expected::audio:
      if (sound) return std::nullopt;
      return QStringLiteral("not a sound this build can read");
    case MediaReadability::Expected::picture:
    case MediaReadability::Expected::anyMedia:
      break;
  }
  if (movie || sound) return std::nullopt;
  return QStringLiteral("not media this build can read");
}

std::optional<QString> judgeReadability(const QString& path, const QFileInfo& info, MediaReadability::Expected expected) {
  if (info.size() == 0) return QStringLiteral("the file is empty");
  switch (expected) {
    case MediaReadability::Expected::picture: {
      PictureReader reader(path);
      return stillPictureProblem(reader);
    }
    case MediaReadability::Expected::anyMedia: {
      // What the picture readers recognise is drawn as a still, by their rules; anything else is a movie or a sound.
      PictureReader reader(path);
      if (reader.canRead()) return stillPictureProblem(reader);
      return mediaStreamProblem(MediaFile::open(path), expected);
    }
    case MediaReadability::Expected::video:
    case MediaReadability::Expected::audio:
      return mediaStreamProblem(MediaFile::open(path), expected);
  }
  return std::nullopt;
}

// Why the file at `path` cannot be opened at all, if it cannot.
std::optional<QString> fileProblem(const QString& path, const QFileInfo& info) {
  switch (fileAtPath(path)) {
    case FileAtPath::absent:
      return QStringLiteral("the file is not there");
    case FileAtPath::notRegular:
      return QStringLiteral("it is not a regular file");
    case FileAtPath::regular:
      break;
  }
  if (!info.isReadable()) return QStringLiteral("the file cannot be opened");
  return std::nullopt;
}

ReadabilityKey readabilityKey(const QFileInfo& info, MediaReadability::Expected expected) {
  return {info.absoluteFilePath(), info.size(), info.lastModified().toMSecsSinceEpoch(), static_cast<int>(expected)};
}

std::optional<std::optional<QString>> keptAnswer(const ReadabilityKey& key) {
  std::lock_guard guard(readabilityMutex());
  const auto found = readabilityAnswers().constFind(key);
  if (found == readabilityAnswers().constEnd()) return std::nullopt;
  return *found;
}

}  // namespace

std::optional<QString> MediaReadability::problem(const QString& path, Expected expected) {
  const QFileInfo info(path);
  if (std::optional<QString> problem = fileProblem(path, info)) return problem;
  const ReadabilityKey key = readabilityKey(info, expected);
  if (std::optional<std::optional<QString>> kept = keptAnswer(key)) return *kept;
  std::optional<QString> answer = judgeReadability(path, info, expected);
  std::lock_guard guard(readabilityMutex());
  if (readabilityAnswers().size() >= kReadabilityAnswersKept) readabilityAnswers().clear();
  readabilityAnswers().insert(key, answer);
  return answer;
}

std::optional<QString> MediaReadability::mediaProblem(const QString& path, const MediaResult<MediaFile>& opened,
                                                      bool mayBePicture) {
  const QFileInfo info(path);
  if (std::optional<QString> problem = fileProblem(path, info)) return problem;
  // An answer kept from a full look at the file holds as well; what is judged from the caller's reading is not kept,
  // since it took the header's word for what the picture readers would say.
  if (std::optional<std::optional<QString>> kept = keptAnswer(readabilityKey(info, Expected::anyMedia))) return *kept;
  if (info.size() == 0) return QStringLiteral("the file is empty");
  if (mayBePicture) {
    PictureReader reader(path);
    if (reader.canRead()) return stillPictureProblem(reader);
  }
  return mediaStreamProblem(opened, Expected::anyMedia);
}

std::int64_t MediaReadability::maximumPicturePixels(QImage::Format decodedAs) {
  return PictureReader::maximumPixels(decodedAs);
}

QString MediaReadability::importRefusal(const QString& fileName, const QString& problem) {
  return QStringLiteral("\u201c%1\u201d was not imported: %2.").arg(fileName, problem);
}

}  // namespace vorn
