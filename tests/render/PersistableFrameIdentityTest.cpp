/*
 * Checks when a rendered frame gets a key for the disk cache and what changes that key. The
 * fixture holds two small files, the clips that use them, and a plan with one segment drawing a
 * clip and one joining both. The tests edit the files or the source index between calls to key(),
 * which rebuilds an identity from their current state and asks it for one frame. Comparing segment
 * digests then shows which inputs each segment depends on.
 */
#include "render/frame/PersistableFrameIdentity.h"
#include "support/ModelBuilders.h"

#include "TimelineFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vorn {
namespace {

using test::fixedId;

Clip clipOf(int id, int asset, double start) {
  return test::clipAt(start, 1).withID(fixedId(id)).withAsset(fixedId(asset));
}

// The two segments share clip 1 and its file, while clip 2 and its file belong to the transition
// alone. A change can therefore be made to reach both segments or just one.
struct Fixture {
  test::TempDir dir;
  FrameSourceIndex sources;
  RenderPlan plan;
  RenderSegment mediaSegment;
  RenderSegment transitionSegment;

  Fixture() {
    const Clip a = clipOf(1, 100, 0), b = clipOf(2, 101, 1);
    sources.clips = {{a.id, a}, {b.id, b}};
    sources.assetURLs = {{a.assetID, QUrl::fromLocalFile(dir.write("a.mov", "aaaa"))},
                         {b.assetID, QUrl::fromLocalFile(dir.write("b.mov", "bbbb"))}};
    mediaSegment = {
        {0, 30},
        {RenderLayer(RenderLayerSource::media(fixedId(9), a.id), a, RenderGeometry::standard(), false, false)}};
    RenderTransitionSpec desc;
    desc.transition.id = fixedId(50);
    desc.transition.fromClipID = a.id;
    desc.transition.toClipID = b.id;
    desc.transitionID = desc.transition.id;
    // At 30 fps the cut at 1 s is frame 30, the first of the transition's segment, so frame 31
    // below lies inside it.
    desc.cutTime = 1;
    Clip placeholder = clipOf(51, 0, 0.5);
    // With a null asset the layer's own clip leads to no file. The transition's key can depend on
    // files only through the from and to clip IDs, looked up in the sources.
    placeholder.assetID = QUuid();
    transitionSegment = {{30, 45},
                         {RenderLayer(RenderLayerSource::transition(fixedId(9), desc), placeholder,
                                      RenderGeometry::standard(), false, false)}};
    plan.fps = 30;
    plan.renderSize = QSizeF(1920, 1080);
    plan.segments = {mediaSegment, transitionSegment};
  }

  std::optional<PersistableRenderFrameKey> key(const RenderSegment& segment, std::int64_t frame) {
    // A fresh identity for each call carries nothing over from an earlier one, so equal keys mean
    // equal inputs and edits to the fixture are seen.
    PersistableFrameIdentity identity;
    identity.rebuild(plan, sources, ImageColorSpace::deviceRGB());
    const auto made = identity.persistableKey(segment, frame, PreviewQuality::half, true);
    if (!made) return std::nullopt;
    return made->first;
  }
};

TEST(PersistableFrameIdentity, KeysDependOnTheFilesAndTheClipsATransitionJoins) {
  Fixture f;
  const auto media = f.key(f.mediaSegment, 3);
  const auto transition = f.key(f.transitionSegment, 31);
  ASSERT_TRUE(media && transition);
  EXPECT_EQ(media->colorSpaceToken, QStringLiteral("m:1:3"));
  // Half quality halves each side of the plan's 1920 × 1080.
  EXPECT_EQ(media->renderWidth, 960);
  EXPECT_EQ(media->renderHeight, 540);
  EXPECT_EQ(f.key(f.mediaSegment, 3), media);  // the same files give the same key again

  // A new modification time of the drawn file changes its segment's digest.
  const auto path = f.sources.assetURLs.value(fixedId(100)).toLocalFile().toStdString();
  // Only the time moves, by a whole hour so that coarse file clocks still register it; the path
  // and the four bytes stay the same. The transition changes too, since its outgoing clip draws
  // this file.
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
  EXPECT_NE(f.key(f.mediaSegment, 3)->segmentDigest, media->segmentDigest);
  EXPECT_NE(f.key(f.transitionSegment, 31)->segmentDigest, transition->segmentDigest);

  // Changing the incoming clip changes the transition's digest.
  const auto before = f.key(f.transitionSegment, 31);
  // The key to compare with was taken after the time change, so this clip edit is the sole
  // difference between the two.
  f.sources.clips[fixedId(2)].sourceStartTime = 0.5;
  const auto changed = f.key(f.transitionSegment, 31);
  ASSERT_TRUE(before && changed);
  EXPECT_NE(changed->segmentDigest, before->segmentDigest);

  // A file that cannot be identified keeps every segment drawing it off the disk.
  QFile::remove(f.sources.assetURLs.value(fixedId(101)).toLocalFile());
  // The media segment draws clip 1 alone, so losing clip 2's file does not cost it its key.
  EXPECT_TRUE(f.key(f.mediaSegment, 3));
  EXPECT_FALSE(f.key(f.transitionSegment, 31));
  // A clip without a file on record needs no identity.
  f.sources.assetURLs.remove(fixedId(101));
  EXPECT_TRUE(f.key(f.transitionSegment, 31));

  PersistableFrameIdentity identity;
  EXPECT_FALSE(identity.persistableKey(f.mediaSegment, 3, PreviewQuality::half, true));  // before the first swap
  identity.rebuild(f.plan, f.sources, ImageColorSpace::deviceRGB());
  EXPECT_FALSE(identity.persistableKey(f.mediaSegment, 3, PreviewQuality::half, false));  // no disk cache
}

}  // namespace
}  // namespace vorn
