#pragma once

#include "model/MediaTime.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <opencv2/core/matx.hpp>

#include <exception>
#include <optional>

namespace vorn {

// Per-frame correction transforms that steady a shaky video. Transforms are 3 × 3 homographies in
// the frame's pixel coordinates, translation in (0, 2) and (1, 2).
//
// Conventions: frame-to-frame transform i maps points of frame i + 1 to where they were in frame i,
// so the camera path maps each frame into the first frame's coordinates. A compensation transform is
// applied as a sampling map: the stabilised picture at p takes the source frame's pixel at C × p.
struct StabilizationTrack {
  int frameCount = 0;
  MediaTime frameDuration;
  QList<cv::Matx33f> cumulativeTransforms;
  QList<cv::Matx33f> smoothedTransforms;
  QList<cv::Matx33f> compensationTransforms;
  float cropBudget = 0;
  int cropClampHits = 0;
};

class StabilizationAnalyzer {
 public:
  class StabilizationError : public std::exception {
   public:
    enum class Kind { noVideoTrack, decodeFailed, empty, unsupportedPlatform };
    explicit StabilizationError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    const char* what() const noexcept override { return "stabilization failed"; }

   private:
    Kind m_kind;
  };

  // Decodes the file once, registers each frame against the previous one (feature tracking and a
  // RANSAC homography), smooths the camera path with a Gaussian of `smoothingSigma` frames (half the
  // frame rate when absent) and limits each correcting translation to `cropBudget` of the frame size
  // (no limit when negative).
  StabilizationTrack analyze(const QString& assetPath, std::optional<float> smoothingSigma, float cropBudget);

  static QList<cv::Matx33f> smoothPath(const QList<cv::Matx33f>& path, float sigma);
  // (1 − q) × identity + q × m, element by element.
  static cv::Matx33f blendTowardIdentity(const cv::Matx33f& m, float q);
  // Compensations of a camera path and its smoothed path, limited by the crop budget.
  static QList<cv::Matx33f> compensations(const QList<cv::Matx33f>& cumulative, const QList<cv::Matx33f>& smoothed,
                                          int frameCount, float cropBudget, QSizeF naturalSize, int* clampHits);
};

}  // namespace vorn
