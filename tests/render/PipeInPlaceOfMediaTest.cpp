// A named pipe where a clip's file was: nothing that reads media waits on it, and the clip is missing media.

#include "TimelineFixtures.h"
#include "mediasupport/MediaProbe.h"
#include "mediasupport/NamedPipe.h"
#include "mediasupport/TestClip.h"
#include "render/export/ExportEngine.h"
#include "render/export/RenderFrame.h"
#include "render/export/TimelineExport.h"
#include "render/frame/AssetProbe.h"
#include "render/frame/FrameRenderer.h"
#include "render/plan/RenderPlanBuilder.h"
#include "render/preview/CompositionMediaFiles.h"
#include "render/preview/PreviewEngine.h"
#include "render/preview/TransitionFrameRenderer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;
using test::makeTransition;

class PipeInPlaceOfMediaTest : public ::testing::Test {
 protected:
  void SetUp() override { CompositionMediaFiles::forgetRemembered(); }
  void TearDown() override { CompositionMediaFiles::forgetRemembered(); }

  QString redMovie(const QString& name, double seconds) {
    const QString path = m_dir.path(name);
    test::TestClipRecipe recipe;
    recipe.size = {64, 36};
    recipe.framesPerSecond = 12;
    recipe.frameCount = int(seconds * 12);
    recipe.pixel = [](int, int, int) { return QColor(255, 0, 0); };
    EXPECT_EQ(test::writeTestClip(path, recipe), QString());
    return path;
  }

  PreviewEngine::AssetURLResolver resolver() const {
    return [paths = m_paths](const QUuid& id) -> std::optional<QUrl> {
      if (!paths.contains(id)) return std::nullopt;
      return QUrl::fromLocalFile(paths.value(id));
    };
  }

  test::TempDir m_dir;
  QHash<QUuid, QString> m_paths;
};

// A clip's file replaced by a named pipe: no writer ever comes, so an open of it waits for good, on whichever
// thread makes it (the main thread builds the export's composition). Every reader of media looks before it
// opens: the clip is missing media, and everything ends.
TEST_F(PipeInPlaceOfMediaTest, APipeInPlaceOfAClipsFileIsMissingMediaAndNothingWaitsOnIt) {
  m_paths.insert(fixedId(1001), redMovie(QStringLiteral("red.mp4"), 2));
  const QString pipe = m_dir.path(QStringLiteral("green.mp4"));
  ASSERT_TRUE(test::makeNamedPipe(pipe));
  m_paths.insert(fixedId(1002), pipe);
  // A dissolve between the two reads each side's end picture too.
  Timeline timeline = makeTimeline(
      {makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 2), makeClip(2, 2, 2)}, {makeTransition(10, 1, 2, 1)})});
  timeline.settings.resolution = {64, 36};
  const QUrl pipeURL = QUrl::fromLocalFile(pipe);

  const auto readEverything = [&] {
    CompositionMediaFiles files;
    EXPECT_FALSE(files.isPicture(pipe));
    EXPECT_FALSE(files.canReadImage(pipe));
    EXPECT_FALSE(files.open(pipe).ok());
    EXPECT_FALSE(files.mediaSeconds(pipe));
    EXPECT_FALSE(AssetProbe::read(fixedId(1002), pipeURL));
    // Asked as a still picture too, as if its header had said it was one.
    EXPECT_FALSE(TransitionFrameRenderer::loadEndpointImage(
        pipe, TransitionFrameRenderer::StillFile{FileIdentity{}, QSizeF(64, 36)}, 0, QSizeF(64, 36), makeClip(2, 2, 2)));

    const std::vector<ExportMissingMedia> told = TimelineExport::missingMedia(timeline, resolver());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].name, QStringLiteral("clip 2"));
    EXPECT_EQ(told[0].start, 2.0);

    auto built = PreviewEngine::buildComposition(timeline, resolver());
    const auto* result = std::get_if<CompositionResult>(&built);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(renderFrame(*result, MediaTime::fromSeconds(3)));

    AssetProbeCache probes(2);
    SourceFrameDecoder decoder(probes, 2);
    EXPECT_FALSE(decoder.frame(fixedId(1002), pipeURL, 0.5, std::nullopt));
    FrameRenderer renderer(probes, decoder);
    EXPECT_TRUE(renderer.render(RenderPlanBuilder::build(timeline), 90, PreviewQuality::full,
                                FrameSourceIndex(timeline, resolver())));

    ExportOptions options;
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(64, 36);
    TimelineExport movie(timeline, options, resolver());
    ExportEngine::run(movie.request(m_dir.path("out.mp4")));
    EXPECT_NEAR(test::probeFile(m_dir.path("out.mp4")).duration, 4.0, 0.05);
  };
  EXPECT_TRUE(test::endsWithoutWaitingOn({pipe}, readEverything)) << "something waited on the pipe";
}

}  // namespace
}  // namespace vorn
