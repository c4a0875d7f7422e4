/*
 * Estimates per-pixel motion between a video frame and its successor and keeps the result as a
 * binary file per frame and direction. A request tries that file first; when loading throws, it
 * decodes the two frames, runs OpenCV's DIS solver on grey copies of them and writes the field
 * before returning it. The writer and the loader share one fixed byte layout, so a change to one
 * must be matched in the other. The mutex is recursive because flow() holds it while the steps it
 * calls lock it again.
 */
#include "render/analysis/OpticalFlowProvider.h"

#include "platform/Logging.h"
#include "platform/media/VideoFrameReader.h"
#include "render/retime/RetimeCache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <cmath>
#include <cstring>

namespace vorn {
namespace {

// The samples start at this offset: 32 leading bytes, then width, height and frame index at 4
// bytes each, one direction byte and three zero bytes (32 + 12 + 1 + 3 = 48).
constexpr int kFlowHeaderSize = 48;
// The loader refuses entries with any other number, and flow() then computes them afresh, so raise
// it whenever the meaning of the stored bytes changes.
constexpr std::uint32_t kPayloadVersion = 1;

// Lowest byte first whatever the host's byte order: the 32-bit value 0x01020304 is appended as 04
// 03 02 01.
template <typename T>
void appendLittleEndian(QByteArray& bytes, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes.append(char((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF));
}

// The bounds are the caller's job: offset + sizeof(T) must not exceed the array's size.
template <typename T>
T readLittleEndian(const QByteArray& bytes, qsizetype offset) {
  std::uint64_t value = 0;
  // The cast to unsigned char stops bytes from 0x80 up from sign-extending into the higher bytes
  // of the result.
  for (std::size_t i = 0; i < sizeof(T); ++i)
    value |= std::uint64_t(static_cast<unsigned char>(bytes[offset + qsizetype(i)])) << (8 * i);
  return static_cast<T>(value);
}

// The Mat view only borrows the pixels of `gray`, which are released on return, hence the clone.
// The row stride must be passed because QImage pads rows to 4 bytes: a grey row 10 pixels wide
// takes 12.
cv::Mat grayMat(const QImage& image) {
  const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  cv::Mat view(gray.height(), gray.width(), CV_8UC1, const_cast<uchar*>(gray.constBits()), gray.bytesPerLine());
  return view.clone();
}

}  // namespace

// `m_what` is built from `m_message` because the parameter has been moved from by then, which
// relies on the order the members are declared in. Keeping the UTF-8 bytes as a member makes the
// pointer from what() last as long as the exception.
OpticalFlowProvider::FlowError::FlowError(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_what(m_message.toUtf8()) {}

std::optional<OpticalFlowProvider::Direction> OpticalFlowProvider::directionFromRawValue(int raw) {
  if (raw == 0) return Direction::forward;
  if (raw == 1) return Direction::backward;
  return std::nullopt;
}

QString OpticalFlowProvider::tag(Direction direction) {
  return direction == Direction::forward ? QStringLiteral("fwd") : QStringLiteral("bwd");
}

OpticalFlowProvider::OpticalFlowProvider(QString assetHash, std::optional<QString> cacheRoot)
    : m_assetHash(std::move(assetHash)), m_cacheRoot(cacheRoot.value_or(RetimeCache::defaultRootPath())) {}

// Defined here because the header only forward-declares the reader, and unique_ptr needs the
// complete type to delete it.
OpticalFlowProvider::~OpticalFlowProvider() = default;

// A leading dot is not accepted, so "." and ".." go to the digest, as do names longer than 128
// characters. A digest name is "h-" followed by 64 hex digits.
QString OpticalFlowProvider::folderName(const QString& assetHash) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,127}$"));
  if (plain.match(assetHash).hasMatch()) return assetHash;
  return QStringLiteral("h-") +
         QString::fromLatin1(QCryptographicHash::hash(assetHash.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::uint64_t OpticalFlowProvider::keyHash(const QString& text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (char byte : text.toUtf8()) {
    // Without the unsigned cast, a non-ASCII byte could sign-extend and disturb the upper 56 bits
    // too. The multiplication is meant to wrap modulo 2^64.
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Frame 42 forward gives "0000042_fwd.flowf32". Seven digits is a minimum width, so longer indices
// are written in full and stay distinct.
QString OpticalFlowProvider::cacheFilePath(qint64 frameIndex, Direction direction) const {
  const QString name = QStringLiteral("%1_%2.flowf32").arg(frameIndex, 7, 10, QLatin1Char('0')).arg(tag(direction));
  return QDir(m_cacheRoot).filePath(folderName(m_assetHash) + QStringLiteral("/flow/") + name);
}

OpticalFlowProvider::FlowField OpticalFlowProvider::flow(qint64 frameIndex, Direction direction,
                                                         const QString& assetPath, Accuracy accuracy) {
  std::lock_guard lock(m_mutex);
  try {
    return loadCachedFlow(frameIndex, direction);
  } catch (const std::exception&) {
    // Missing, unreadable or foreign entries are simply computed again.
  }
  const auto [frameN, frameNext] = decodeAdjacentFrames(assetPath, frameIndex);
  // Backward flow is the same solve with the images swapped, so its field is indexed by the pixels
  // of the later frame.
  const FlowField field = direction == Direction::forward ? computeFlow(frameN, frameNext, accuracy)
                                                          : computeFlow(frameNext, frameN, accuracy);
  storeCachedFlow(field, frameIndex, direction);
  return field;
}

std::pair<QImage, QImage> OpticalFlowProvider::decodeAdjacentFrames(const QString& assetPath, qint64 frameIndex) {
  std::lock_guard lock(m_mutex);
  // One decoder per asset, kept across requests: adjacent requests then decode forward cheaply.
  if (!m_reader || m_readerPath != assetPath) {
    auto opened = VideoFrameReader::open(assetPath);
    if (!opened) {
      const bool noVideo = opened.error().kind == MediaError::Kind::noVideoStream;
      throw FlowError(FlowError::Kind::visionFailed,
                      noVideo ? QStringLiteral("no video track") : opened.error().description);
    }
    // Reader and path change together and only after a successful open, so a failed open leaves
    // the previous pair matching.
    m_reader = opened.take();
    m_readerPath = assetPath;
  }
  const double fps = m_reader->stream().frameRate > 0 ? m_reader->stream().frameRate : 30.0;
  const auto failed = [&] {
    return FlowError(FlowError::Kind::visionFailed,
                     QStringLiteral("could not decode two adjacent frames at index ") + QString::number(frameIndex));
  };
  if (frameIndex < 0) throw failed();
  // Aims at the middle of a frame so that rounding cannot slip to a neighbour: at 25 fps index 10
  // gives 10.5 / 25 = 0.42 s, inside the frame that spans 0.40 to 0.44 s.
  auto timeOf = [&](qint64 index) { return RationalTime::fromSeconds((double(index) + 0.5) / fps, 600000); };
  auto first = m_reader->frame(timeOf(frameIndex));
  if (!first) throw failed();
  auto second = m_reader->frame(timeOf(frameIndex + 1));
  // Past the last frame the reader hands the last frame again: there is no successor then.
  if (!second || !(first.value().time < second.value().time)) throw failed();
  return {first.value().image, second.value().image};
}

OpticalFlowProvider::FlowField OpticalFlowProvider::computeFlow(const QImage& from, const QImage& to,
                                                                Accuracy accuracy) const {
  if (from.isNull() || to.isNull() || from.size() != to.size())
    throw FlowError(FlowError::Kind::visionFailed, QStringLiteral("no flow observation"));
  // High keeps this preset; veryHigh keeps it too and adds refinement iterations below.
  int preset = cv::DISOpticalFlow::PRESET_MEDIUM;
  if (accuracy == Accuracy::low) preset = cv::DISOpticalFlow::PRESET_ULTRAFAST;
  if (accuracy == Accuracy::medium) preset = cv::DISOpticalFlow::PRESET_FAST;
  cv::Ptr<cv::DISOpticalFlow> solver = cv::DISOpticalFlow::create(preset);
  if (accuracy == Accuracy::veryHigh) solver->setVariationalRefinementIterations(10);
  cv::Mat flowMat;
  // OpenCV's exception is turned into a FlowError so that callers can tell the failure by its
  // kind.
  try {
    solver->calc(grayMat(from), grayMat(to), flowMat);
  } catch (const cv::Exception& error) {
    throw FlowError(FlowError::Kind::visionFailed, QString::fromStdString(error.what()));
  }
  FlowField field;
  field.width = flowMat.cols;
  field.height = flowMat.rows;
  const qsizetype n = qsizetype(field.width) * field.height;
  field.dx.resize(n);
  field.dy.resize(n);
  qint64 degenerate = 0;
  for (int y = 0; y < field.height; ++y) {
    const auto* row = flowMat.ptr<cv::Vec2f>(y);
    for (int x = 0; x < field.width; ++x) {
      float dx = row[x][0];
      float dy = row[x][1];
      // One non-finite component voids both, so the pixel counts as not moving and no NaN or
      // infinity reaches the field.
      if (!std::isfinite(dx) || !std::isfinite(dy)) {
        dx = dy = 0;
        ++degenerate;
      }
      field.dx[qsizetype(y) * field.width + x] = dx;
      field.dy[qsizetype(y) * field.width + x] = dy;
    }
  }
  // Integer division sets the limit at one percent: a 1920 × 1080 field has 2073600 samples and is
  // logged from 20737 bad ones on. The field is returned either way.
  if (degenerate > n / 100)
    qCCritical(logMedia).noquote() << QStringLiteral("OpticalFlowProvider: %1 degenerate flow samples for asset %2")
                                          .arg(degenerate)
                                          .arg(m_assetHash);
  return field;
}

void OpticalFlowProvider::storeCachedFlow(const FlowField& field, qint64 frameIndex, Direction direction) const {
  std::lock_guard lock(m_mutex);
  const qint64 n = qint64(field.width) * field.height;
  // Sizes and indices the file format cannot hold are refused rather than written wrapped.
  if (field.width < 0 || field.height < 0 || frameIndex < 0 || frameIndex > 0xFFFFFFFFll ||
      field.width > 0xFFFF || field.height > 0xFFFF || field.dx.size() != n || field.dy.size() != n)
    throw FlowError(FlowError::Kind::ioError, QStringLiteral("write: field cannot be stored"));
  const QString path = cacheFilePath(frameIndex, direction);
  QString reason;
  if (!RetimeCache::ensureDirectory(QFileInfo(path).absolutePath(), &reason))
    throw FlowError(FlowError::Kind::ioError, QStringLiteral("create directory: ") + reason);
  QByteArray bytes;
  bytes.reserve(kFlowHeaderSize + 8 * n);
  bytes += RetimeCache::encodeHeader(1, keyHash(m_assetHash), kPayloadVersion,
                                     std::uint64_t(QDateTime::currentSecsSinceEpoch()));
  // This zero word has to end at byte 32, where the loader expects the width.
  appendLittleEndian<std::uint32_t>(bytes, 0);
  appendLittleEndian<std::uint32_t>(bytes, std::uint32_t(field.width));
  appendLittleEndian<std::uint32_t>(bytes, std::uint32_t(field.height));
  appendLittleEndian<std::uint32_t>(bytes, std::uint32_t(frameIndex));
  bytes.append(char(direction));
  bytes.append(3, '\0');
  // Each pixel takes 8 bytes, dx then dy, as raw float bits, so a reloaded field has exactly the
  // stored values. A 1920 × 1080 field makes a file of 48 + 8 × 2073600 = 16588848 bytes.
  for (qint64 i = 0; i < n; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, &field.dx[i], 4);
    appendLittleEndian(bytes, bits);
    std::memcpy(&bits, &field.dy[i], 4);
    appendLittleEndian(bytes, bits);
  }
  // Written beside the target and renamed at the end, so a write that fails halfway leaves no
  // partial file under the name the loader opens.
  const QString temporary = path + QStringLiteral(".tmp");
  QFile file(temporary);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
    // Fetched before close(), which resets the error text.
    const QString error = file.errorString();
    file.close();
    QFile::remove(temporary);
    throw FlowError(FlowError::Kind::ioError, QStringLiteral("write: ") + error);
  }
  file.close();
  // QFile::rename does not overwrite an existing file, so an older entry must go first.
  if (QFile::exists(path)) QFile::remove(path);
  if (!QFile::rename(temporary, path)) {
    QFile::remove(temporary);
    throw FlowError(FlowError::Kind::ioError, QStringLiteral("write: could not move the flow into place"));
  }
}

OpticalFlowProvider::FlowField OpticalFlowProvider::loadCachedFlow(qint64 frameIndex, Direction direction) const {
  std::lock_guard lock(m_mutex);
  QFile file(cacheFilePath(frameIndex, direction));
  if (!file.open(QIODevice::ReadOnly))
    throw FlowError(FlowError::Kind::ioError, QStringLiteral("read: ") + file.errorString());
  const QByteArray bytes = file.readAll();
  const auto corrupt = [] { return FlowError(FlowError::Kind::corruptCache, QStringLiteral("corrupt cache")); };
  // Has to precede the reads below, which use fixed offsets up to byte 44 without checking bounds
  // themselves.
  if (bytes.size() < kFlowHeaderSize) throw corrupt();
  const auto header = RetimeCache::decodeHeader(bytes.left(32));
  if (!header || header->payloadVersion != kPayloadVersion) throw corrupt();
  const auto width = readLittleEndian<std::uint32_t>(bytes, 32);
  const auto height = readLittleEndian<std::uint32_t>(bytes, 36);
  const auto storedIndex = readLittleEndian<std::uint32_t>(bytes, 40);
  const auto storedDirection = static_cast<unsigned char>(bytes[44]);
  // Compared as 64-bit values, so a negative index or one beyond 32 bits cannot match a stored
  // one.
  if (qint64(storedIndex) != frameIndex || storedDirection > 1 || storedDirection != std::uint8_t(direction))
    throw corrupt();
  // The header's size is checked against the file before anything is allocated, by division so that
  // no product of two damaged sizes can overflow.
  const qint64 payload = qint64(bytes.size()) - kFlowHeaderSize;
  // With 800 payload bytes there is room for 100 samples, so width 20 allows a height of at most
  // 800 / 8 / 20 = 5. A zero width skips the division and yields an empty field.
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || (width != 0 && qint64(height) > payload / 8 / qint64(width))) {
    throw corrupt();
  }
  const qint64 n = qint64(width) * qint64(height);
  FlowField field;
  field.width = int(width);
  field.height = int(height);
  field.dx.resize(n);
  field.dy.resize(n);
  for (qint64 i = 0; i < n; ++i) {
    const std::uint32_t dxBits = readLittleEndian<std::uint32_t>(bytes, kFlowHeaderSize + 8 * i);
    const std::uint32_t dyBits = readLittleEndian<std::uint32_t>(bytes, kFlowHeaderSize + 8 * i + 4);
    std::memcpy(&field.dx[i], &dxBits, 4);
    std::memcpy(&field.dy[i], &dyBits, 4);
  }
  return field;
}

}  // namespace vorn
