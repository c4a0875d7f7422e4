/*
 * Measures how the camera moves through a video and derives a limited correction for each frame.
 * analyze decodes the frames in order, registers each against its predecessor on a reduced grey
 * copy and chains the results into a camera path. Smoothing and compensation run only after
 * decoding, because the smoothing window looks ahead as well as back. A frame that can't be
 * registered counts as no movement, so the path keeps one entry per counted frame.
 */
#include "render/analysis/StabilizationAnalyzer.h"

#include "platform/Logging.h"
#include "platform/media/VideoFrameReader.h"

#include <QElapsedTimer>
#include <QSizeF>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <cmath>

namespace vorn {
namespace {

// Pictures wider than this are shrunk before registration, 1920 by a factor of 1/3; narrower ones
// keep their size.
constexpr int kRegistrationWidth = 640;

cv::Mat grayMat(const QImage& image, double scale) {
  const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  // Borrows the pixels of `gray` without copying and passes its row length because QImage pads
  // rows. Both branches below write to a separate Mat, since this view dangles once `gray` is
  // gone.
  cv::Mat view(gray.height(), gray.width(), CV_8UC1, const_cast<uchar*>(gray.constBits()), gray.bytesPerLine());
  cv::Mat out;
  if (scale < 1) {
    cv::resize(view, out, cv::Size(), scale, scale, cv::INTER_AREA);
  } else {
    out = view.clone();
  }
  return out;
}

// The homography taking points of `current` to where they were in `previous`, in full-size pixels;
// nothing when too little of the picture can be followed.
std::optional<cv::Matx33f> registerFrames(const cv::Mat& previous, const cv::Mat& current, double scale) {
  std::vector<cv::Point2f> previousPoints;
  cv::goodFeaturesToTrack(previous, previousPoints, 400, 0.01, 6);
  // A homography needs at least four point pairs; asking for eight, here and after tracking,
  // leaves RANSAC some to reject.
  if (previousPoints.size() < 8) return std::nullopt;
  std::vector<cv::Point2f> currentPoints;
  std::vector<unsigned char> status;
  std::vector<float> errors;
  cv::calcOpticalFlowPyrLK(previous, current, previousPoints, currentPoints, status, errors);
  std::vector<cv::Point2f> from, to;
  for (std::size_t i = 0; i < status.size(); ++i) {
    // A status of 0 marks a point the tracker lost. Both ends are dropped together so that `from`
    // and `to` stay paired by index.
    if (!status[i]) continue;
    from.push_back(currentPoints[i]);
    to.push_back(previousPoints[i]);
  }
  if (from.size() < 8) return std::nullopt;
  // The argument order sets the direction, current to previous, on which the chained path relies.
  // The inlier limit of 2 is in reduced pixels, which is 6 full-size pixels at a scale of 1/3.
  const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 2.0);
  if (h.empty()) return std::nullopt;
  // Measured on a scaled copy: S⁻¹ H S in full-size pixels.
  const cv::Matx33d small(h);
  const cv::Matx33d s(scale, 0, 0, 0, scale, 0, 0, 0, 1);
  // At a scale of 1/3 a measured shift of 5 pixels becomes 15; the upper left 2 × 2 part is
  // unchanged and the perspective terms shrink to a third.
  const cv::Matx33d full = s.inv() * small * s;
  return cv::Matx33f(full);
}

}  // namespace

// The identity has no translation, so the shift scales exactly by q: 50 pixels at q = 0.4 become
// 20.
cv::Matx33f StabilizationAnalyzer::blendTowardIdentity(const cv::Matx33f& m, float q) {
  return cv::Matx33f::eye() * (1 - q) + m * q;
}

QList<cv::Matx33f> StabilizationAnalyzer::smoothPath(const QList<cv::Matx33f>& path, float sigma) {
  // Written as a negation so that a NaN sigma also returns the path unchanged.
  if (path.size() < 2 || !(sigma > 0)) return path;
  // Beyond three sigma the Gaussian is close to nothing. A sigma of 15 gives a radius of 45 and 91
  // weights.
  const int radius = std::max(1, int(std::ceil(3 * sigma)));
  // Weights and sums in double precision, so a constant path (a still camera) comes back exactly.
  std::vector<double> weights(std::size_t(2 * radius + 1));
  double sum = 0;
  for (int k = -radius; k <= radius; ++k) {
    weights[std::size_t(k + radius)] = std::exp(-double(k) * k / (2.0 * double(sigma) * sigma));
    sum += weights[std::size_t(k + radius)];
  }
  // Without this the cut-off Gaussian wouldn't sum to 1 and every matrix would come out scaled.
  for (double& w : weights) w /= sum;
  QList<cv::Matx33f> smoothed;
  smoothed.reserve(path.size());
  const int last = int(path.size()) - 1;
  for (int i = 0; i <= last; ++i) {
    cv::Matx33d acc = cv::Matx33d::zeros();
    // Indices past either end repeat the first or last entry, so the full set of weights is used
    // there too. The matrices are averaged element by element.
    for (int k = -radius; k <= radius; ++k)
      acc += cv::Matx33d(path[std::clamp(i + k, 0, last)]) * weights[std::size_t(k + radius)];
    smoothed.append(cv::Matx33f(acc));
  }
  return smoothed;
}

// Where the path and its smoothed version agree, the result is the identity. Both lists need at
// least one entry when frameCount is positive, because the index is held to the last one
// available.
QList<cv::Matx33f> StabilizationAnalyzer::compensations(const QList<cv::Matx33f>& cumulative,
                                                        const QList<cv::Matx33f>& smoothed, int frameCount,
                                                        float cropBudget, QSizeF naturalSize, int* clampHits) {
  // A budget of 0.1 on 1920 × 1080 allows 192 pixels across and 108 down. A negative budget skips
  // both tests below, while 0 turns any frame with a shift into the identity.
  const float bx = cropBudget * float(std::max(naturalSize.width(), 1.0));
  const float by = cropBudget * float(std::max(naturalSize.height(), 1.0));
  QList<cv::Matx33f> result;
  int hits = 0;
  const int available = int(std::min(cumulative.size(), smoothed.size()));
  for (int i = 0; i < frameCount; ++i) {
    // A path shorter than the frame count (the first frame registers nothing) repeats its last entry.
    const int j = std::min(i, available - 1);
    cv::Matx33f c = smoothed[j] * cumulative[j].inv();
    const float tx = c(0, 2);
    const float ty = c(1, 2);
    float q = 1;
    if (bx >= 0 && std::abs(tx) > bx) q = std::min(bx / std::max(std::abs(tx), 0.000001f), 1.0f);
    // The stricter axis decides and the whole matrix is blended, so the direction of the shift is
    // kept. With limits of 192 and 108, a shift of (-240, 54) gives q = 0.8 and becomes (-192,
    // 43.2).
    if (by >= 0 && std::abs(ty) > by) q = std::min(q, by / std::max(std::abs(ty), 0.000001f));
    if (q < 1) {
      c = blendTowardIdentity(c, q);
      ++hits;
    }
    result.append(c);
  }
  if (clampHits) *clampHits = hits;
  return result;
}

// Failing to open the file or finding no usable frame throws. A read error later only ends the
// loop, and the track then covers the frames measured up to there.
StabilizationTrack StabilizationAnalyzer::analyze(const QString& assetPath, std::optional<float> smoothingSigma,
                                                  float cropBudget) {
  QElapsedTimer clock;
  clock.start();
  auto opened = VideoFrameReader::open(assetPath);
  if (!opened) {
    if (opened.error().kind == MediaError::Kind::noVideoStream)
      throw StabilizationError(StabilizationError::Kind::noVideoTrack);
    qCCritical(logMedia).noquote() << QStringLiteral("StabilizationAnalyzer: AVAssetReader startReading failed for %1")
                                          .arg(assetPath);
    throw StabilizationError(StabilizationError::Kind::decodeFailed);
  }
  std::unique_ptr<VideoFrameReader> reader = opened.take();
  const double fps = reader->stream().frameRate > 0 ? reader->stream().frameRate : 30.0;

  StabilizationTrack track;
  track.cropBudget = cropBudget;
  // Rounded to whole 1/600 s: 24 fps gives 25 units, and 29.97 fps gives 20, the same as 30 fps.
  track.frameDuration = MediaTime(std::llround(600.0 / fps), 600);
  QList<cv::Matx33f> transforms;
  transforms.reserve(64);
  cv::Mat previous;
  double scale = 1;
  for (;;) {
    auto next = reader->nextFrame();
    if (!next) {
      qCCritical(logMedia).noquote()
          << QStringLiteral("StabilizationAnalyzer: homography registration failed at frame %1 — %2")
                 .arg(track.frameCount + 1)
                 .arg(next.error().description);
      break;
    }
    if (!next.value()) break;
    const QImage& image = next.value()->image;
    // Null images aren't counted, so the next frame is registered against the last usable one.
    if (image.isNull()) continue;
    ++track.frameCount;
    // Fixed by the first frame and kept for the rest, so that equally sized frames stay equal
    // after reduction.
    if (track.frameCount == 1) scale = std::min(1.0, double(kRegistrationWidth) / std::max(image.width(), 1));
    const cv::Mat current = grayMat(image, scale);
    if (track.frameCount == 1) {
      previous = current;
      continue;
    }
    const auto h = registerFrames(previous, current, scale);
    if (!h)
      qCCritical(logMedia).noquote()
          << QStringLiteral("StabilizationAnalyzer: homography registration failed at frame %1 — %2")
                 .arg(track.frameCount)
                 .arg(QStringLiteral("too few features to follow"));
    transforms.append(h.value_or(cv::Matx33f::eye()));
    // Moves on even when registration failed, so one bad frame doesn't spoil the comparisons after
    // it. Assignment shares the pixels, which works because `current` is a new Mat on each round.
    previous = current;
  }
  if (track.frameCount == 0) throw StabilizationError(StabilizationError::Kind::empty);

  // The leading identity stands for the first frame, so n frames with n - 1 transforms give n
  // entries. Each new transform multiplies on the right: frame 2 goes to frame 1 first, then to
  // frame 0.
  track.cumulativeTransforms.append(cv::Matx33f::eye());
  for (const cv::Matx33f& t : transforms) track.cumulativeTransforms.append(track.cumulativeTransforms.back() * t);
  track.smoothedTransforms = smoothPath(track.cumulativeTransforms, smoothingSigma.value_or(float(fps * 0.5)));
  // The size of the pictures the transforms were measured on.
  const QSize natural = reader->stream().displaySize();
  track.compensationTransforms = compensations(track.cumulativeTransforms, track.smoothedTransforms,
                                               track.frameCount, cropBudget, QSizeF(natural), &track.cropClampHits);

  const double elapsed = double(clock.nsecsElapsed()) / 1e6;
  const double perFrame = track.frameCount > 0 ? elapsed / track.frameCount : 0;
  qCInfo(logMedia).noquote() << QStringLiteral("StabilizationAnalyzer: analyzed %1 frames in %2ms (%3ms/frame), clampHits=%4")
                                    .arg(track.frameCount)
                                    .arg(elapsed, 0, 'f', 1)
                                    .arg(perFrame, 0, 'f', 1)
                                    .arg(track.cropClampHits);
  return track;
}

}  // namespace vorn
