#pragma once

#include "platform/media/MediaError.h"
#include "platform/media/RationalTime.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace vorn {

// Finds the hard cuts of a video file. Every frame is decoded once and scored against the one
// before it by two cheap measures on a downsampled luma image (mean absolute difference and the
// chi-square distance of luma histograms); a cut is a frame whose score stands out from the recent
// past by an adaptive threshold (median plus a multiple of the median absolute deviation), above an
// absolute floor, and far enough from a stronger cut. Holds no state: detections are independent
// and may run on several threads at once.
class SceneDetector {
 public:
  struct Configuration {
    int downsampleStride = 8;   // sample every 8th pixel both ways; below 1 counts as 1
    int histogramBins = 64;     // below 1 counts as 1
    float diffCeiling = 30.0f;  // mean absolute luma difference that counts as full change
    float chiCeiling = 50.0f;   // chi-square distance that counts as full change
    float diffWeight = 0.4f;
    float chiWeight = 0.6f;
    int windowFrames = 15;        // preceding scores the adaptive threshold looks at
    float tuningK = 6.0f;         // multiple of the median absolute deviation over the median
    float absoluteFloor = 0.35f;  // a cut's score must exceed this
    int minFrameSeparation = 6;   // frames between two cuts, at least
  };

  struct DetectionResult {
    std::vector<RationalTime> cuts;  // ascending, at 1/600 s
    std::vector<float> scores;       // one per decoded frame; the first is 0
    int frameCount = 0;

    friend bool operator==(const DetectionResult&, const DetectionResult&) = default;
  };

  // Errors: noVideoStream for a file without video, decodeFailed when its duration is unknown or
  // decoding cannot start, and the media layer's own error when the file cannot be opened.
  static MediaResult<DetectionResult> detect(const QString& path, const Configuration& configuration);
  static MediaResult<DetectionResult> detect(const QString& path);

  struct LumaImage {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
  };
  // Every `stride`th pixel of an RGBA picture as BT.601-weighted luma bytes.
  static LumaImage lumaThumbnail(const QImage& rgba, int stride);
  static std::vector<std::uint32_t> lumaHistogram(const std::vector<std::uint8_t>& luma, int bins);
  static float chiSquareDistance(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);
  static std::vector<RationalTime> pickCuts(const std::vector<float>& scores, const Configuration& configuration,
                                            double fps);
};

}  // namespace vorn
