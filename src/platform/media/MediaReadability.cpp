#include "platform/media/MediaReadability.h"

#include "platform/Logging.h"
#include "platform/ProcessKeeps.h"
#include "platform/RegularFile.h"
#include "platform/image/PictureReader.h"
#include "platform/media/FfmpegSupport.h"
#include "platform/media/MediaFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <condition_variable>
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
  // A test that judges a file must find it unjudged, whatever an earlier one judged of a file of the same name.
  static const processkeeps::Registration forgettable([] {
    std::lock_guard guard(readabilityMutex());
    answers.clear();
  });
  return answers;
}

std::function<void(const QString&)>& pictureJudgedHook() {
  static std::function<void(const QString&)> hook;
  return hook;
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
std::optional<QString> stillPictureProblem(PictureReader& reader, const QString& path) {
  if (const std::function<void(const QString&)>& hook = pictureJudgedHook()) hook(path);
  // A header that gives no size is not the picture the file's first bytes name.
  const QSize size = reader.canRead() ? reader.size() : QSize();
  // A drawing the SVG pass refuses says why in its own words (nested too deep, cut short, growing past its bound).
  const auto unreadable = [&] {
    if (!reader.isSvgDrawing() || reader.errorString().isEmpty()) {
      return QStringLiteral("not a picture this build can read");
    }
    const QString refusal = reader.errorString();
    logNonFatal(logMedia(), QStringLiteral("A drawing is not read: %1").arg(QFileInfo(path).fileName()), refusal);
    return refusal;
  };
  if (!size.isValid() || size.isEmpty()) return unreadable();
  if (!reader.fitsAllocationLimit()) {
    return QStringLiteral("picture larger than %1 million pixels (it is %2 \u00d7 %3)")
        .arg(millionPixelsText(MediaReadability::maximumPicturePixels(reader.imageFormat())))
        .arg(size.width())
        .arg(size.height());
  }
  // A raw file LibRaw opens is one this build reads: sensor data that do not unpack are damaged or cut short.
  if (!reader.holdsWholePicture())
    return reader.isCameraRaw() ? QStringLiteral("the file is damaged or incomplete") : unreadable();
  return std::nullopt;
}

std::optional<QString> mediaStreamProblem(const MediaResult<MediaFile>& opened, MediaReadability::Expected expected) {
  // A file its open knows for no media of its own (a playlist, a movie whose media another file keeps, a picture)
  // says what it is.
  if (!opened && !opened.error().reason.isEmpty()) return opened.error().reason;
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
      return stillPictureProblem(reader, path);
    }
    case MediaReadability::Expected::anyMedia: {
      // What the picture reader takes for a picture is drawn as a still, by its rules, or not at all (a camera's raw
      // file it refuses is no movie FFmpeg may show); anything else is a movie or a sound.
      PictureReader reader(path);
      if (reader.isPicture()) return stillPictureProblem(reader, path);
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
  QHash<ReadabilityKey, std::optional<QString>>& answers = readabilityAnswers();
  std::lock_guard guard(readabilityMutex());
  const auto found = answers.constFind(key);
  if (found == answers.constEnd()) return std::nullopt;
  return *found;
}

// The files being judged now, by key: a second asker of one of them (the export's check and its own build, both on
// workers, reach a timeline's photos at once) waits for the first one's answer instead of walking the file again.
QSet<ReadabilityKey>& answersUnderWay() {
  static QSet<ReadabilityKey> underWay;
  return underWay;
}

std::condition_variable& answerKept() {
  static std::condition_variable kept;
  return kept;
}

// The kept answer for the file, or the one `judge` gives, kept: each file and version is judged once, however many
// ask of it at the same time.
std::optional<QString> judgedOnce(const ReadabilityKey& key, const std::function<std::optional<QString>()>& judge) {
  QHash<ReadabilityKey, std::optional<QString>>& answers = readabilityAnswers();
  {
    std::unique_lock lock(readabilityMutex());
    answerKept().wait(lock, [&] { return !answersUnderWay().contains(key); });
    const auto found = answers.constFind(key);
    if (found != answers.constEnd()) return *found;
    answersUnderWay().insert(key);
  }
  std::optional<QString> answer;
  try {
    answer = judge();
  } catch (...) {
    std::lock_guard guard(readabilityMutex());
    answersUnderWay().remove(key);
    answerKept().notify_all();
    throw;
  }
  std::lock_guard guard(readabilityMutex());
  if (answers.size() >= kReadabilityAnswersKept) answers.clear();
  answers.insert(key, answer);
  answersUnderWay().remove(key);
  answerKept().notify_all();
  return answer;
}

}  // namespace

std::optional<QString> MediaReadability::problem(const QString& path, Expected expected) {
  const QFileInfo info(path);
  if (std::optional<QString> problem = fileProblem(path, info)) return problem;
  return judgedOnce(readabilityKey(info, expected), [&] { return judgeReadability(path, info, expected); });
}

std::optional<QString> MediaReadability::mediaProblem(const QString& path, const MediaResult<MediaFile>& opened,
                                                      bool isPicture) {
  const QFileInfo info(path);
  if (std::optional<QString> problem = fileProblem(path, info)) return problem;
  // An answer kept from a full look at the file holds as well. What the picture readers say of a picture is the full
  // look's own answer, and is kept: it walks the whole file, and a timeline shows the same photos in many clips and
  // is checked again at every render. What is judged from the caller's reading of a movie or a sound is not kept,
  // since it took the caller's word for the file's streams.
  const ReadabilityKey key = readabilityKey(info, Expected::anyMedia);
  if (std::optional<std::optional<QString>> kept = keptAnswer(key)) return *kept;
  if (info.size() == 0) return QStringLiteral("the file is empty");
  if (isPicture) {
    PictureReader reader(path);
    return judgedOnce(key, [&] { return stillPictureProblem(reader, path); });
  }
  return mediaStreamProblem(opened, Expected::anyMedia);
}

void MediaReadability::setPictureJudgedHook(std::function<void(const QString& path)> hook) {
  pictureJudgedHook() = std::move(hook);
}

std::int64_t MediaReadability::maximumPicturePixels(QImage::Format decodedAs) {
  return PictureReader::maximumPixels(decodedAs);
}

QString MediaReadability::importRefusal(const QString& fileName, const QString& problem) {
  return QStringLiteral("\u201c%1\u201d was not imported: %2.").arg(fileName, problem);
}

}  // namespace vorn
