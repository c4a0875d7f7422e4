/*
 * Turns a video into a list of cut times in two stages. detect decodes the frames in order,
 * reduces each to a small luma image and its histogram, and compares these with the pair kept from
 * the frame before. The two raw measures are gathered for the whole file, then capped, weighted
 * and added into one score per frame. pickCuts works on the finished score list, so the index in
 * that list is the frame number from which a cut's time is computed.
 */
#include "render/analysis/SceneDetector.h"

#include "platform/Logging.h"
#include "platform/media/MediaFile.h"
#include "platform/media/VideoFrameReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace vorn {

namespace {

// Lower bound for the two ceilings, which are divisors: a zero, negative or NaN ceiling is
// replaced by this value instead of being divided by.
constexpr float kSmallestCeiling = 0.000001f;

// Takes its own copy because it sorts. An even count gives the mean of the two middle values, so
// {1, 3, 5, 9} gives 4; an empty list gives 0.
float median(std::vector<float> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

// A null image gives an empty result, which detect takes as nothing to compare with. Sizes round
// down but stay at least 1: 1920 × 1080 at stride 8 becomes 240 × 135.
SceneDetector::LumaImage SceneDetector::lumaThumbnail(const QImage& rgba, int stride) {
  LumaImage luma;
  if (rgba.isNull()) return luma;
  const QImage pixels = rgba.format() == QImage::Format_RGBA8888 ? rgba : rgba.convertToFormat(QImage::Format_RGBA8888);
  stride = std::max(stride, 1);
  luma.width = std::max(pixels.width() / stride, 1);
  luma.height = std::max(pixels.height() / stride, 1);
  luma.bytes.resize(static_cast<std::size_t>(luma.width) * luma.height);
  for (int i = 0; i < luma.height; ++i) {
    const std::uint8_t* row = pixels.constScanLine(std::min(stride * i, pixels.height() - 1));
    for (int j = 0; j < luma.width; ++j) {
      const std::uint8_t* pixel = row + 4 * std::min(stride * j, pixels.width() - 1);
      // The weights add up to 256, so the shift by 8 maps white to 255 and the result can't
      // overflow a byte.
      luma.bytes[static_cast<std::size_t>(i) * luma.width + j] =
          static_cast<std::uint8_t>((76 * pixel[0] + 150 * pixel[1] + 30 * pixel[2]) >> 8);
    }
  }
  return luma;
}

// Counts the 256 possible values first and then folds them into bins, so the division runs 256
// times whatever the picture size. With 64 bins each bin is 4 values wide and 255 lands in bin 63.
// Above 256 bins some stay empty.
std::vector<std::uint32_t> SceneDetector::lumaHistogram(const std::vector<std::uint8_t>& luma, int bins) {
  bins = std::max(bins, 1);
  std::array<std::uint32_t, 256> counts{};
  for (const std::uint8_t value : luma) ++counts[value];
  std::vector<std::uint32_t> histogram(static_cast<std::size_t>(bins), 0);
  const double width = 256.0 / bins;
  for (int value = 0; value < 256; ++value) {
    const int bin = std::min(bins - 1, static_cast<int>(std::floor(value / width)));
    histogram[static_cast<std::size_t>(bin)] += counts[static_cast<std::size_t>(value)];
  }
  return histogram;
}

// Works on raw counts, not shares of the picture, so distances grow with the thumbnail size and
// chiCeiling has to be judged together with downsampleStride.
float SceneDetector::chiSquareDistance(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n == 0) return 0;
  float sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(a[i]), y = static_cast<float>(b[i]);
    // The 1 in the divisor keeps two empty bins from giving 0 / 0. Counts of 10 and 20 add 100 /
    // 31, about 3.2.
    sum += (x - y) * (x - y) / (x + y + 1);
  }
  return sum / static_cast<float>(n);
}

std::vector<RationalTime> SceneDetector::pickCuts(const std::vector<float>& scores, const Configuration& configuration,
                                                  double fps) {
  struct Candidate {
    int frame;
    float score;
  };
  std::vector<Candidate> candidates;
  const int count = static_cast<int>(scores.size());
  for (int i = 0; i < count; ++i) {
    const int lo = std::max(i - configuration.windowFrames, 0);
    // A median of fewer than three earlier scores says little, so frames 0 to 2 are never
    // candidates. A windowFrames below 3 therefore yields no cuts at all.
    if (i - lo < 3) continue;
    // The window ends before frame i, so a peak doesn't raise the threshold it is tested against.
    const std::vector<float> window(scores.begin() + lo, scores.begin() + i);
    const float m = median(window);
    std::vector<float> deviations;
    deviations.reserve(window.size());
    for (const float value : window) deviations.push_back(std::fabs(value - m));
    const float a = median(std::move(deviations));
    const float score = scores[static_cast<std::size_t>(i)];
    // Scores of 0.02, 0.03, 0.02, 0.04, 0.03 have median 0.03 and deviation 0.01, so with tuningK
    // 6 the adaptive threshold is 0.09. In a still scene the deviation can be 0 and the floor
    // alone holds back small noise.
    if (score > m + configuration.tuningK * a && score > configuration.absoluteFloor) candidates.push_back({i, score});
  }
  // Strongest first, so a weaker neighbour can't displace a stronger cut; equal scores keep the
  // earlier frame first. With a separation of 6 and frames 100 (0.9), 104 (0.7) and 110 (0.5), 104
  // is refused and 110 is accepted, as only accepted cuts block others.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& x, const Candidate& y) { return x.score > y.score; });
  std::vector<int> accepted;
  for (const Candidate& candidate : candidates) {
    const bool farEnough = std::all_of(accepted.begin(), accepted.end(), [&](int cut) {
      return std::abs(candidate.frame - cut) >= configuration.minFrameSeparation;
    });
    if (farEnough) accepted.push_back(candidate.frame);
  }
  std::sort(accepted.begin(), accepted.end());
  std::vector<RationalTime> cuts;
  cuts.reserve(accepted.size());
  // Assumes evenly spaced frames: frame 45 at 30 fps is placed at 1.5 s.
  for (const int frame : accepted)
    cuts.push_back(RationalTime::fromSeconds(frame / fps, RationalTime::kDefaultTimescale));
  return cuts;
}

MediaResult<SceneDetector::DetectionResult> SceneDetector::detect(const QString& path) {
  return detect(path, Configuration());
}

MediaResult<SceneDetector::DetectionResult> SceneDetector::detect(const QString& path,
                                                                  const Configuration& configuration) {
  auto file = MediaFile::open(path);
  if (!file) return file.error();
  const RationalTime duration = file.value().duration();
  // The duration only gates the run and isn't used afterwards. Since this comes before the stream
  // check, a file failing both tests reports decodeFailed.
  if (!duration.isValid() || duration <= RationalTime(0, 1)) {
    qCCritical(logMedia).noquote()
        << QStringLiteral("SceneDetector: MediaProbe returned unknown duration for %1").arg(path);
    return MediaError{MediaError::Kind::decodeFailed, QStringLiteral("unknown duration for %1").arg(path)};
  }
  const MediaStream* video = file.value().bestVideoStream();
  if (!video) return MediaError{MediaError::Kind::noVideoStream, QStringLiteral("%1 has no video stream").arg(path)};
  // An unknown rate counts as 30 fps, and rates below 1 are raised to 1.
  const double fps = video->frameRate > 0 ? std::max(video->frameRate, 1.0) : 30.0;

  // The luma is measured on the picture as stored, not turned for display.
  VideoFrameReader::Options options;
  options.applyRotation = false;
  auto opened = VideoFrameReader::open(path, options);
  if (!opened) {
    if (opened.error().kind == MediaError::Kind::noVideoStream) return opened.error();
    return MediaError{MediaError::Kind::decodeFailed, opened.error().description};
  }
  const auto reader = opened.take();

  std::vector<float> differences, distances;
  LumaImage previous;
  std::vector<std::uint32_t> previousHistogram;
  while (true) {
    auto next = reader->nextFrame();
    // A read error discards the scores gathered so far; an empty value below is the normal end of
    // the stream.
    if (!next) return next.error();
    if (!next.value()) break;
    LumaImage luma = lumaThumbnail(next.value()->image, configuration.downsampleStride);
    std::vector<std::uint32_t> histogram = lumaHistogram(luma.bytes, configuration.histogramBins);
    float difference = 0, distance = 0;
    // The first frame, an empty image or a change of size leaves both measures at 0. They are
    // still appended, which keeps the scores aligned with the frame numbers.
    if (!previous.bytes.empty() && previous.width == luma.width && previous.height == luma.height) {
      std::uint64_t sum = 0;
      for (std::size_t i = 0; i < luma.bytes.size(); ++i) {
        sum += static_cast<std::uint64_t>(std::abs(int(luma.bytes[i]) - int(previous.bytes[i])));
      }
      difference = static_cast<float>(sum) / static_cast<float>(luma.bytes.size());
      distance = chiSquareDistance(previousHistogram, histogram);
    }
    differences.push_back(difference);
    distances.push_back(distance);
    previous = std::move(luma);
    previousHistogram = std::move(histogram);
  }

  const float diffCeiling = configuration.diffCeiling > kSmallestCeiling ? configuration.diffCeiling : kSmallestCeiling;
  const float chiCeiling = configuration.chiCeiling > kSmallestCeiling ? configuration.chiCeiling : kSmallestCeiling;
  DetectionResult result;
  result.frameCount = static_cast<int>(differences.size());
  result.scores.reserve(differences.size());
  for (std::size_t i = 0; i < differences.size(); ++i) {
    // Each measure is capped at 1 before weighting. With the defaults, a difference of 15 and a
    // distance of 100 give 0.4 × 0.5 + 0.6 × 1 = 0.8.
    result.scores.push_back(configuration.diffWeight * std::min(differences[i] / diffCeiling, 1.0f) +
                            configuration.chiWeight * std::min(distances[i] / chiCeiling, 1.0f));
  }
  result.cuts = pickCuts(result.scores, configuration, fps);
  return result;
}

}  // namespace vorn
