/*
 * Turns a time in a clip into one packed BGRA picture. An output time goes through the retime
 * curve to a source time, which becomes a fractional frame position; one or two frames are decoded
 * around it, mixed if needed and packed. The decoder is opened on the first decode, not when the
 * renderer is created. The mutex is recursive because frameAtSourceTime() holds it across calls to
 * decodeFrame(), which locks it again.
 */
#include "render/analysis/RetimeRenderer.h"

#include "platform/Logging.h"
#include "platform/media/MediaFile.h"
#include "platform/media/VideoFrameReader.h"

#include <opencv2/core.hpp>

#include <cmath>

namespace vorn {
namespace {

// Borrows the image's pixels without copying, so the image must outlive the Mat and have 4 bytes
// per pixel.
cv::Mat wrap(const QImage& image) {
  return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()), image.bytesPerLine());
}

}  // namespace

std::unique_ptr<RetimeRenderer> RetimeRenderer::open(const QString& path) {
  auto file = MediaFile::open(path);
  if (!file) {
    if (file.error().kind == MediaError::Kind::noVideoStream) throw RenderError(RenderError::Kind::noVideoTrack);
    qCCritical(logMedia).noquote()
        << QStringLiteral("RetimeRenderer: MediaProbe returned unknown duration/dimensions for %1").arg(path);
    throw RenderError(RenderError::Kind::decodeFailed);
  }
  const MediaStream* video = file.value().bestVideoStream();
  if (!video) throw RenderError(RenderError::Kind::noVideoTrack);
  // The video stream's own duration wins; the file's is used when the stream has none.
  const RationalTime duration = video->duration.isValid() ? video->duration : file.value().duration();
  if (!duration.isValid() || video->size.isEmpty()) {
    qCCritical(logMedia).noquote()
        << QStringLiteral("RetimeRenderer: MediaProbe returned unknown duration/dimensions for %1").arg(path);
    throw RenderError(RenderError::Kind::decodeFailed);
  }
  double fps = video->frameRate;
  // NaN must be replaced before the sign test, since every comparison with NaN is false and it
  // would pass.
  if (fps == 0 || std::isnan(fps)) fps = 30;  // an unknown rate
  if (fps < 0) {
    qCCritical(logMedia).noquote() << QStringLiteral("RetimeRenderer: MediaProbe returned zero fps for %1").arg(path);
    throw RenderError(RenderError::Kind::decodeFailed);
  }
  return std::make_unique<RetimeRenderer>(path,
                                          AssetSummary{duration.seconds(), fps, video->displaySize().width(),
                                                       video->displaySize().height()});
}

RetimeRenderer::RetimeRenderer(QString path, AssetSummary summary) : m_path(std::move(path)), m_summary(summary) {}

RetimeRenderer::~RetimeRenderer() = default;

// The range check applies to the time after the curve, so an outOfRange error carries the source
// time, not `outputTime`.
RetimeRenderer::RenderedFrame RetimeRenderer::frame(double outputTime, const RetimeCurve& curve, Quality quality) {
  return frameAtSourceTime(curve.sourceTime(outputTime), quality);
}

RetimeRenderer::RenderedFrame RetimeRenderer::frameAtSourceTime(double s, Quality quality) {
  std::lock_guard lock(m_mutex);
  const double fps = m_summary.fps;
  // One frame of slack past the end is accepted, and sourceFrame() clamps the resulting index.
  if (std::isnan(s) || s < 0 || s > m_summary.duration + 1 / fps) throw RenderError(RenderError::Kind::outOfRange, s);
  const double position = s * fps;
  // At 25 fps, s = 1.02 gives position 25.5, so lower is 25 and frac 0.5: blend mixes frames 25
  // and 26 equally, while nearest rounds the half up to 26.
  const auto lower = static_cast<qint64>(std::max(0.0, std::floor(position)));
  const double frac = std::clamp(position - double(lower), 0.0, 1.0);
  if (quality == Quality::nearest) {
    const auto index = std::max<qint64>(0, std::llround(position));
    return package(sourceFrame(index));
  }
  if (quality == Quality::opticalFlow)
    qCCritical(logRendering).noquote() << QStringLiteral(
        "RetimeRenderer: optical-flow tier requested but not implemented in the foundation slice — falling back to blend");
  // A weight below 1e-4 shifts an 8-bit channel by less than 0.03 of a level, so the second decode
  // is skipped.
  if (frac < 1e-4) return package(sourceFrame(lower));
  const QImage a = sourceFrame(lower);
  const QImage b = sourceFrame(lower + 1);
  return package(blend(a, b, float(std::clamp(s * fps - double(lower), 0.0, 1.0))));
}

QImage RetimeRenderer::sourceFrame(qint64 index) {
  // Ten seconds at 25 fps give 250, one past the last frame 249; decodeFrame() tolerates that
  // single step.
  const auto maxIndex = static_cast<qint64>(std::floor(m_summary.duration * m_summary.fps));
  return decodeFrame(std::max<qint64>(std::min(index, maxIndex), 0));
}

QImage RetimeRenderer::decodeFrame(qint64 index) {
  std::lock_guard lock(m_mutex);
  if (!m_reader) {
    auto opened = VideoFrameReader::open(m_path);
    if (!opened)
      throw RenderError(opened.error().kind == MediaError::Kind::noVideoStream ? RenderError::Kind::noVideoTrack
                                                                                : RenderError::Kind::decodeFailed);
    m_reader = opened.take();
  }
  const double fps = m_summary.fps;
  auto decoded = m_reader->frame(RationalTime::fromSeconds((double(index) + 0.5) / fps, 600000));
  if (!decoded || decoded.value().image.isNull()) throw RenderError(RenderError::Kind::decodeFailed);
  // Past the end the reader repeats the last frame; a frame from well before the asked one means
  // the asked frame doesn't exist.
  const double shown = decoded.value().time.seconds();
  // With 249 the last frame, shown at 9.96 s, index 250 passes because its bound is 249 / 25 =
  // 9.96 s, while index 251 needs 10 s and fails.
  if (shown < (double(index) - 1) / fps) throw RenderError(RenderError::Kind::decodeFailed);
  return decoded.value().image.convertToFormat(QImage::Format_RGBA8888);
}

QImage RetimeRenderer::blend(const QImage& a, const QImage& b, float fraction) {
  if (a.size() != b.size()) throw RenderError(RenderError::Kind::decodeFailed);
  const QImage ca = a.convertToFormat(QImage::Format_RGBA8888);
  const QImage cb = b.convertToFormat(QImage::Format_RGBA8888);
  QImage out(ca.size(), QImage::Format_RGBA8888);
  // `out` is not shared and already has the right size and type, so addWeighted writes straight
  // into its pixels instead of allocating a new buffer.
  cv::Mat result = wrap(out);
  cv::addWeighted(wrap(ca), 1.0 - fraction, wrap(cb), fraction, 0.0, result);
  return out;
}

RetimeRenderer::RenderedFrame RetimeRenderer::package(const QImage& image) {
  // Format_ARGB32 is B, G, R, A in memory on little-endian machines, as the frame is documented.
  const QImage bgra = image.convertToFormat(QImage::Format_ARGB32);
  RenderedFrame frame;
  frame.width = bgra.width();
  frame.height = bgra.height();
  frame.bytesPerRow = int(bgra.bytesPerLine());
  // A null image has no pixels and gives an empty array; otherwise the bytes are copied, so the
  // frame does not depend on `bgra` living on.
  if (bgra.constBits())
    frame.bgra = QByteArray(reinterpret_cast<const char*>(bgra.constBits()), qsizetype(bgra.sizeInBytes()));
  return frame;
}

}  // namespace vorn
