// Which clip every frame shows, on every path the editor draws a frame: the movie export, the agent's render_frame,
// the paused program monitor and the player's frames. A frame shows a clip exactly when the frame's start lies in
// [clip start, clip end), wherever an agent placed the clip and however long it made it.

#include "AgentApplicationFixture.h"
#include "PausedMonitorFrame.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/EditorViewObjects.h"
#include "app/MainWindow.h"
#include "editor/EditorExport.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/PausedPreviewFramePipeline.h"
#include "mediasupport/TestClip.h"
#include "platform/media/VideoFrameReader.h"
#include "render/export/ExportOptions.h"
#include "storage/ProjectDocumentIO.h"
#include "timeline/PreviewQualityPicker.h"
#include "timeline/monitor/PlayerController.h"
#include "support/Waits.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace vorn {
namespace {

// Times are whole units of 1/600000 s: every frame of the project rates starts on one, as do the hundredths of
// a second an agent writes, so the test states the rule in exact integers while the editor works in seconds.
constexpr std::int64_t kUnitsPerSecond = 600000;
constexpr QSize kFrame(64, 36);

double seconds(std::int64_t units) { return double(units) / kUnitsPerSecond; }

// The clips' colours; a frame that shows no clip is black.
const QColor kColours[] = {QColor(220, 40, 40),  QColor(40, 200, 40),  QColor(40, 60, 220),
                           QColor(220, 210, 40), QColor(210, 40, 210), QColor(40, 210, 210)};
constexpr int kColourCount = int(std::size(kColours));

// Which colour the middle of a picture shows: a clip's index, -1 for black, -2 for anything else.
int colourIndexOf(const QImage& picture) {
  if (picture.isNull()) return -2;
  const QColor seen = picture.pixelColor(picture.width() / 2, picture.height() / 2);
  if (std::max({seen.red(), seen.green(), seen.blue()}) < 40) return -1;
  for (int i = 0; i < kColourCount; ++i) {
    const QColor& c = kColours[i];
    if (std::abs(seen.red() - c.red()) + std::abs(seen.green() - c.green()) + std::abs(seen.blue() - c.blue()) < 60)
      return i;
  }
  return -2;
}

struct SourceRate {
  int frames = 24;
  int divisor = 1;
};

struct PlacedClip {
  std::int64_t start = 0;   // units
  std::int64_t length = 0;  // units
  std::int64_t sourceStart = 0;
  SourceRate rate;
};

// A timeline of clips one after another on one track from about `from` on, at times an agent might give:
// hundredths of a second, frame starts, and times on neither; touching their neighbours or apart. The clips
// last one to three and a half frames, so that each frame looked at is near an edge.
std::vector<PlacedClip> randomClips(std::uint32_t seed, int fps, const std::vector<SourceRate>& rates,
                                    std::int64_t from) {
  std::mt19937 random(seed);
  const std::int64_t frame = kUnitsPerSecond / fps;
  const auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
  };
  // A time near `at`: a frame start, a hundredth of a second, or any unit.
  const auto near = [&](std::int64_t at) {
    switch (pick(0, 2)) {
      case 0:
        return (at + frame / 2) / frame * frame;
      case 1:
        return (at + kUnitsPerSecond / 200) / (kUnitsPerSecond / 100) * (kUnitsPerSecond / 100);
      default:
        return at;
    }
  };
  std::vector<PlacedClip> clips;
  std::int64_t at = near(from + pick(0, 2 * frame));
  for (int i = 0; i < kColourCount; ++i) {
    PlacedClip clip;
    clip.start = at;
    const std::int64_t end = near(at + pick(frame, 3 * frame + frame / 2));
    clip.length = std::max<std::int64_t>(end - at, frame);
    clip.sourceStart = pick(0, 1) ? 0 : near(pick(0, kUnitsPerSecond / 5));
    clip.rate = rates[std::size_t(i) % rates.size()];
    clips.push_back(clip);
    at = clip.start + clip.length;
    if (pick(0, 1) > 0) at = near(at + pick(1, frame + frame / 2));
  }
  return clips;
}

// The clip frame k shows by the rule, or -1.
int expectedClip(const std::vector<PlacedClip>& clips, std::int64_t k, int fps) {
  const std::int64_t frameStart = k * (kUnitsPerSecond / fps);
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (clips[i].start <= frameStart && frameStart < clips[i].start + clips[i].length) return int(i);
  }
  return -1;
}

class ApplicationClipFrames : public AgentProjectApplication {
 protected:
  // The project, written with a source file of its own for every clip, opened the way a person opens it.
  EditorState* openTimeline(const std::vector<PlacedClip>& clips, FrameRate rate) {
    Project project;
    project.id = QUuid::createUuid();
    project.revisionID = QUuid::createUuid();
    project.name = QStringLiteral("Frames %1").arg(++m_opened);
    project.shortID = QStringLiteral("FR-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    Track track;
    track.id = QUuid::createUuid();
    track.type = Track::TrackType::video;
    track.name = QStringLiteral("VIDEO 1");
    project.timeline.tracks.append(track);
    project.resolution = {kFrame.width(), kFrame.height()};
    project.timeline.settings.resolution = {kFrame.width(), kFrame.height()};
    project.timeline.settings.frameRate = rate;
    QDir().mkpath(home.path("media"));
    for (std::size_t i = 0; i < clips.size(); ++i) {
      const PlacedClip& placed = clips[i];
      const double rateValue = double(placed.rate.frames) / placed.rate.divisor;
      const QString path = home.path(QStringLiteral("media/clip%1.mp4").arg(i));
      test::TestClipRecipe recipe;
      recipe.size = kFrame;
      recipe.framesPerSecond = placed.rate.frames;
      recipe.frameRateDivisor = placed.rate.divisor;
      const double needed = seconds(placed.sourceStart + placed.length) + 0.25;
      recipe.frameCount = int(std::ceil(needed * rateValue));
      recipe.keyframeInterval = 12;
      const QColor colour = kColours[i % kColourCount];
      recipe.pixel = [colour](int, int, int) { return colour; };
      EXPECT_EQ(test::writeTestClip(path, recipe), QString());
      Asset asset;
      asset.id = QUuid::createUuid();
      asset.type = Asset::AssetType::video;
      asset.name = QStringLiteral("clip%1").arg(i);
      asset.url = QUrl::fromLocalFile(path);
      asset.createdAt = project.createdAt;
      asset.fileSize = QFileInfo(path).size();
      asset.duration = recipe.frameCount / rateValue;
      asset.width = kFrame.width();
      asset.height = kFrame.height();
      project.assets.append(asset);
      Clip clip;
      clip.id = QUuid::createUuid();
      clip.assetID = asset.id;
      clip.mediaKind = CardKind::video;
      clip.name = asset.name;
      clip.startTime = seconds(placed.start);
      clip.duration = seconds(placed.length);
      clip.sourceStartTime = seconds(placed.sourceStart);
      clip.sourceDuration = clip.duration;
      project.timeline.tracks[0].clips.append(clip);
    }
    return launchOn(project);
  }

  // Every frame of the movie the editor exports.
  std::vector<QImage> exportedMovie(EditorState& state, double fps) {
    ExportOptions options(state.fullProject().resolution, ExportRange{});
    options.outputType = ExportOutputType::video;
    options.projectFrameRate = fps;
    options.quality = ExportQuality::low;
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(kFrame);
    QDir().mkpath(home.path("out"));
    const QString path = home.path(QStringLiteral("out/frames%1.mp4").arg(m_opened));
    QFile::remove(path);
    state.exports().beginExport(QUrl::fromLocalFile(path), options);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.exports().exportState().isRunning(); }, 300000));
    EXPECT_EQ(state.exports().exportState().kind, EditorExport::ExportState::Kind::finished)
        << state.exports().exportState().message.toStdString();
    std::vector<QImage> frames;
    auto reader = VideoFrameReader::open(path);
    if (!reader) return frames;
    for (;;) {
      auto next = reader.value()->nextFrame();
      if (!next || !next.value()) break;
      frames.push_back(next.value()->image);
    }
    return frames;
  }

  // The PNG the agent's render_frame writes for `time`.
  QImage renderedFrame(double time) {
    const QJsonObject result = call(QStringLiteral("render_frame"), {{"time", time}, {"max_dimension", 64}});
    return QImage(result.value("path").toString());
  }

  // The frame the player's source draws at `time`, as playback shows it.
  QImage playedFrame(EditorState& state, double time) {
    PlayerController* player = EditorViewObjects::of(state)->player();
    std::optional<std::optional<QImage>> answer;
    player->captureFrame(time, [&](std::optional<QImage> image) { answer = std::move(image); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, test::kHangMilliseconds)) << time;
    return answer && *answer ? **answer : QImage();
  }

  int m_opened = 0;
};

struct RuleCase {
  FrameRate rate;
  int fps;
  std::vector<SourceRate> sources;
  std::uint32_t seed;
  double from;  // seconds; the clips lie a little after it
};

// Timelines of clips at random times and lengths, seeded, over each project rate with sources at film and NTSC
// rates and others, early and late in the timeline: every frame of the export, of render_frame, of the paused
// monitor and of playback shows the clip the rule names, or black where no clip is. The export is read whole;
// the other paths from the frame before the first clip on, as the frames before it show nothing but black.
TEST_F(ApplicationClipFrames, EveryFrameShowsTheClipItsStartLiesIn) {
  const RuleCase cases[] = {
      {FrameRate::fps24, 24, {{24000, 1001}, {24, 1}, {30000, 1001}}, 11, 0},
      {FrameRate::fps25, 25, {{25, 1}, {30000, 1001}, {50, 1}}, 12, 4},
      {FrameRate::fps30, 30, {{30000, 1001}, {24000, 1001}, {30, 1}}, 13, 18},
      {FrameRate::fps48, 48, {{24, 1}, {48, 1}, {60000, 1001}}, 14, 9},
      {FrameRate::fps60, 60, {{60, 1}, {30000, 1001}, {25, 1}}, 15, 2},
  };
  for (const RuleCase& row : cases) {
    SCOPED_TRACE(testing::Message() << row.fps << " fps, seed " << row.seed << " from " << row.from << " s");
    const std::vector<PlacedClip> clips =
        randomClips(row.seed, row.fps, row.sources, std::int64_t(row.from * kUnitsPerSecond));
    std::int64_t end = 0;
    for (const PlacedClip& clip : clips) end = std::max(end, clip.start + clip.length);
    const std::int64_t frame = kUnitsPerSecond / row.fps;
    const std::int64_t frameCount = (end + frame - 1) / frame;
    const std::int64_t firstLookedAt = std::max<std::int64_t>(0, clips.front().start / frame - 1);

    EditorState* state = openTimeline(clips, row.rate);
    ASSERT_NE(state, nullptr);
    state->setActiveSection(EditorSection::editor);
    PlayerController* player = EditorViewObjects::of(*state)->player();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isReady() && !player->isSeekInFlight(); }, 20000));

    const std::vector<QImage> movie = exportedMovie(*state, row.fps);
    EXPECT_EQ(std::int64_t(movie.size()), frameCount);
    for (std::int64_t k = 0; k < std::min(frameCount, std::int64_t(movie.size())); ++k)
      EXPECT_EQ(colourIndexOf(movie[std::size_t(k)]), expectedClip(clips, k, row.fps)) << "export frame " << k;
    // From the last frame back, so that every frame is a move of the playhead away from where it stood.
    for (std::int64_t k = frameCount - 1; k >= firstLookedAt; --k) {
      SCOPED_TRACE(testing::Message() << "frame " << k << " at " << double(k) / row.fps << " s");
      const int expected = expectedClip(clips, k, row.fps);
      const double time = double(k) / row.fps;
      EXPECT_EQ(colourIndexOf(renderedFrame(time)), expected) << "render_frame";
      EXPECT_EQ(colourIndexOf(test::pausedMonitorFrame(*state, time)), expected) << "paused monitor";
      EXPECT_EQ(colourIndexOf(playedFrame(*state, time)), expected) << "playback";
    }
    app.reset();
  }
}

}  // namespace
}  // namespace vorn
