// A movie's levels do not depend on the primaries it is tagged with: an 8-bit movie of grey bars tagged BT.709,
// Display P3 or BT.2020 reads the same on every path that draws it (render_frame, and 8-bit, 10-bit and PQ exports),
// a grey being a grey in every one of those gamuts.

#include "ExportTestSupport.h"
#include "TimelineFixtures.h"
#include "mediasupport/HdrReference.h"
#include "mediasupport/TestClip.h"
#include "render/export/ExportEngine.h"
#include "render/export/RenderFrame.h"
#include "render/export/TimelineExport.h"
#include "render/preview/PreviewEngine.h"
#include "support/TempDir.h"

#include <QColor>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;

constexpr int kBars = 18;
constexpr int kBarWidth = 32;
constexpr QSize kBarsSize(kBars* kBarWidth, 32);
constexpr int kBt709Primaries = 1, kDisplayP3Primaries = 12, kBt2020Primaries = 9;

// Bar b's luma, narrow range from black (16) to white (235); chroma is neutral (128).
int barLuma(int bar) { return 16 + int(std::lround(219.0 * bar / (kBars - 1))); }
// The 8-bit R'G'B' level a bar's codes stand for.
double barLevel(int bar) { return (barLuma(bar) - 16) * 255.0 / 219.0; }

// An 8-bit 4:2:0 movie of the bars, lossless, tagged with `primaries` (H.273), BT.709's matrix and curve.
QString barsMovie(const test::TempDir& dir, int primaries) {
  test::TestClipRecipe desc;
  desc.codec = QStringLiteral("ffv1");
  desc.size = kBarsSize;
  desc.frameCount = 30;
  desc.framesPerSecond = 30;
  desc.matrix = test::TestClipRecipe::Matrix::bt709;
  desc.primaries = primaries;
  desc.pixelCodes = [](int, int x, int) { return std::array<int, 3>{barLuma(x / kBarWidth), 128, 128}; };
  const QString path = dir.path(QStringLiteral("bars-%1.mkv").arg(primaries));
  EXPECT_EQ(test::writeTestClip(path, desc), QString());
  return path;
}

Timeline barsTimeline() {
  Timeline timeline =
      makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 1, ClipKind::media, CardKind::video)})});
  timeline.settings.resolution = {kBarsSize.width(), kBarsSize.height()};
  return timeline;
}

std::function<std::optional<QUrl>(const QUuid&)> assetsOf(const QString& movie) {
  return [movie](const QUuid& id) -> std::optional<QUrl> {
    if (id != fixedId(1001)) return std::nullopt;
    return QUrl::fromLocalFile(movie);
  };
}

// The bars as render_frame draws them, each bar's level from its middle (its green; every channel is checked grey).
std::vector<int> renderedLevels(const QString& movie) {
  std::vector<int> levels;
  auto built = PreviewEngine::buildComposition(barsTimeline(), assetsOf(movie));
  const auto* result = std::get_if<CompositionResult>(&built);
  EXPECT_TRUE(result);
  if (!result) return levels;
  const std::optional<QImage> frame = renderFrame(*result, MediaTime::fromSeconds(0.5));
  EXPECT_TRUE(frame && frame->size() == kBarsSize);
  if (!frame || frame->size() != kBarsSize) return levels;
  for (int bar = 0; bar < kBars; ++bar) {
    const QColor colour = frame->pixelColor(bar * kBarWidth + kBarWidth / 2, kBarsSize.height() / 2);
    EXPECT_LE(std::abs(colour.red() - colour.green()) + std::abs(colour.blue() - colour.green()), 1) << "bar " << bar;
    levels.push_back(colour.green());
  }
  return levels;
}

struct MovieExport {
  const char* name;
  ExportEncoding encoding;
  ExportBitDepth depth;
  ExportColorSpace space;
  // The luma code, unrounded, of an 8-bit SDR level in the file: narrow range at its depth, or the PQ signal of the
  // level's light with SDR white at HDR reference white.
  std::function<double(double level)> codeOf;
  // How far two files' codes of one level may lie apart: an 8-bit level is four 10-bit codes, and one PQ code
  // near SDR white.
  int sameLevel;
};

double narrowCode(double level, int depth) { return (16 + 219 * level / 255) * std::ldexp(1.0, depth - 8); }

double pqCode(double level) {
  const double signal = level / 255;
  const double light = signal <= 0.04045 ? signal / 12.92 : std::pow((signal + 0.055) / 1.055, 2.4);
  return 64 + 876 * test::pqInverseEotf(light * test::kReferenceWhiteNits);
}

// The bars as the export writes them: each bar's luma in the written file's first frame.
std::vector<int> exportedLumas(const test::TempDir& dir, const QString& movie, const MovieExport& kind) {
  ExportOptions options;
  options.useNativeAssetSize = true;
  options.nativeAssetSize = QSizeF(kBarsSize);
  options.encoding = kind.encoding;
  options.container = ExportContainer::mov;
  options.colorSpace = kind.space;
  options.bitDepth = kind.depth;
  options.writeHDRMetadata = isHDR(kind.space);
  TimelineExport exporting(barsTimeline(), options, assetsOf(movie));
  static int made = 0;
  const QString path = dir.path(QStringLiteral("out-%1.mov").arg(made++));
  ExportEngine::run(exporting.request(path));
  std::vector<int> lumas;
  for (int bar = 0; bar < kBars; ++bar) {
    const int luma = test::firstFrameLuma(path, bar * kBarWidth + kBarWidth / 2, kBarsSize.height() / 2);
    EXPECT_GE(luma, 0) << kind.name;
    lumas.push_back(luma);
  }
  return lumas;
}

QString listed(const std::vector<int>& codes) {
  QStringList texts;
  for (const int code : codes) texts << QString::number(code);
  return texts.join(QStringLiteral(" "));
}

// One path that draws the movie: what it reads of each bar, the code of a level in it and how far apart two codes
// of one level may lie.
struct DrawingPath {
  const char* name;
  std::function<std::vector<int>(const QString& movie)> codes;
  std::function<double(double level)> codeOf;
  int sameLevel;
};

// Tagged Display P3 or BT.2020, the bars read within a level of the BT.709-tagged ones on each path, and those
// within a level of what their codes stand for. The tagged movies went through swscale's packed 16-bit RGB, up to
// two levels dark: white at 253 in render_frame, 233 in an 8-bit export, 933 of 940 in a 10-bit one, 199 cd/m² in a
// PQ one.
TEST(TaggedMovieLevels, GreyBarsReadTheSameWhateverPrimariesTheMovieIsTaggedWith) {
  if (!test::hasEncoder(QStringLiteral("ffv1"))) GTEST_SKIP() << "encoder missing";
  test::TempDir dir;
  std::vector<MovieExport> exports = {{"an 8-bit Rec. 709 export", ExportEncoding::h264, ExportBitDepth::eight,
                                       ExportColorSpace::rec709, [](double level) { return narrowCode(level, 8); }, 1}};
  if (test::hasEncoder(QStringLiteral("libx265"))) {
    exports.push_back({"a 10-bit Rec. 709 export", ExportEncoding::hevc, ExportBitDepth::ten, ExportColorSpace::rec709,
                       [](double level) { return narrowCode(level, 10); }, 4});
    exports.push_back(
        {"a Rec. 2020 PQ export", ExportEncoding::hevc, ExportBitDepth::ten, ExportColorSpace::rec2020PQ, pqCode, 1});
  }
  std::vector<DrawingPath> paths = {{"render_frame", renderedLevels, [](double level) { return level; }, 1}};
  for (const MovieExport& kind : exports) {
    paths.push_back({kind.name, [&dir, kind](const QString& movie) { return exportedLumas(dir, movie, kind); },
                     kind.codeOf, kind.sameLevel});
  }

  const QString bt709 = barsMovie(dir, kBt709Primaries);
  const struct {
    const char* name;
    QString movie;
  } tagged[] = {{"Display P3", barsMovie(dir, kDisplayP3Primaries)}, {"BT.2020", barsMovie(dir, kBt2020Primaries)}};
  for (const DrawingPath& path : paths) {
    SCOPED_TRACE(path.name);
    const std::vector<int> reference = path.codes(bt709);
    ASSERT_EQ(reference.size(), std::size_t(kBars));
    RecordProperty(std::string(path.name) + " BT.709", listed(reference).toStdString());
    for (int bar = 0; bar < kBars; ++bar) {
      const double level = barLevel(bar);
      // A level of the bars, and the rounding of the file's own code.
      const double aLevel = std::max(1.0, path.codeOf(level + 0.5) - path.codeOf(level - 0.5)) + 0.5;
      EXPECT_NEAR(reference[std::size_t(bar)], path.codeOf(level), aLevel) << "bar " << bar;
    }
    for (const auto& other : tagged) {
      SCOPED_TRACE(other.name);
      const std::vector<int> codes = path.codes(other.movie);
      ASSERT_EQ(codes.size(), std::size_t(kBars));
      RecordProperty(std::string(path.name) + " " + other.name, listed(codes).toStdString());
      for (int bar = 0; bar < kBars; ++bar) {
        EXPECT_LE(std::abs(codes[std::size_t(bar)] - reference[std::size_t(bar)]), path.sameLevel)
            << "bar " << bar << ": " << listed(codes).toStdString() << " for " << listed(reference).toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace vorn
