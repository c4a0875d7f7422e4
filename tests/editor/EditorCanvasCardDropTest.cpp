/*
 * Covers dropping a canvas card on the timeline: how long the clip lasts, which track takes it,
 * and when the drop is declined. Each test opens the sample project with a chosen asset duration,
 * then passes a drag payload to the editor and checks the returned track id, the clips and the
 * undo labels.
 */
#include "editor/EditorStateFixture.h"
#include "support/TestUuid.h"

#include <QDir>

#include <cmath>

namespace vorn::test {
namespace {

// Canvas cards dropped on the timeline of the sample project: one video card over a 0-4 s clip on VIDEO 1.
class EditorCanvasCardDrop : public EditorStateFixture {
 protected:
  // Replaces the bundle on disk, then builds an editor and advances the manual scheduler to run
  // its load. The duration has to be set before the bundle is written, as the editor loads from
  // there.
  EditorState& open(std::optional<double> assetDuration) {
    Project project = sampleProject();
    project.assets[0].duration = assetDuration;
    QDir(bundlePath).removeRecursively();
    writeBundle(project);
    editor =
        std::make_unique<EditorState>(stubFor(project, true), EditorWorkspaceSectionStore{settings}, environment());
    editor->startInitialLoad();
    scheduler->advance(3000ms);
    return *editor;
  }
  // Names the sample project's own card and asset, so a test can spoil one field and know why the
  // drop is declined.
  CanvasCardDragPayload payload() const {
    CanvasCardDragPayload payload;
    payload.cardID = uuid(kCardID);
    payload.kind = CardKind::video;
    payload.assetID = uuid(kAssetID);
    payload.label = QStringLiteral("Card");
    return payload;
  }
  qsizetype clipCount() const {
    qsizetype count = 0;
    for (const Track& track : editor->timelineState().timeline().tracks) count += track.clips.size();
    return count;
  }
};

TEST_F(EditorCanvasCardDrop, ADroppedCardLastsAsLongAsItsAsset) {
  // A missing, zero or negative asset duration falls back to 5 s; a positive one, such as 6.5, is
  // used as it is.
  const struct {
    std::optional<double> assetDuration;
    double expected;
  } cases[] = {
      {6.5, 6.5},
      {std::nullopt, 5},
      {0.0, 5},
      {-1.0, 5},
  };
  for (const auto& c : cases) {
    open(c.assetDuration);
    EXPECT_DOUBLE_EQ(editor->timelineDropDuration(payload()), c.expected);
    // The old editor goes before the next round deletes the bundle it was opened on.
    editor.reset();
  }
}

TEST_F(EditorCanvasCardDrop, ADropPlacesOneClipAsOneUndoStep) {
  open(6.0);
  const QUuid videoTrack = uuid(kTrackID);
  // Where VIDEO 1 has room the clip goes there.
  const std::optional<QUuid> used = editor->dropCanvasCard(payload(), videoTrack, 5);
  EXPECT_EQ(used, videoTrack);
  const std::optional<Track> track = editor->timelineState().track(videoTrack);
  ASSERT_TRUE(track);
  // Stops the test unless both clips are there, as last() must not be called on an empty list.
  ASSERT_EQ(track->clips.size(), 2);
  const Clip& placed = track->clips.last();
  EXPECT_EQ(placed.sourceCanvasCardID, uuid(kCardID));
  EXPECT_EQ(placed.name, QStringLiteral("Card"));
  EXPECT_DOUBLE_EQ(placed.startTime, 5);
  EXPECT_DOUBLE_EQ(placed.duration, 6);
  // Track, clip and name arrive under a single undo label, so the one undo below brings the count
  // back to 1.
  EXPECT_EQ(editor->historyStore().undoLabels().size(), 1);
  editor->undo();
  EXPECT_EQ(clipCount(), 1);

  // Without a track, over the existing clip, a new track takes it.
  const std::optional<QUuid> moved = editor->dropCanvasCard(payload(), std::nullopt, 1);
  ASSERT_TRUE(moved);
  // A 6 s clip at 1 s would cover 1 to 7 s and overlap the clip at 0 to 4 s, so VIDEO 1 cannot
  // take it.
  EXPECT_NE(*moved, videoTrack);
  EXPECT_EQ(editor->timelineState().timeline().tracks.size(), 2);
}

TEST_F(EditorCanvasCardDrop, CardsThatCannotGoArePlacedNowhere) {
  open(6.0);
  CanvasCardDragPayload otherAsset = payload();
  otherAsset.assetID = QUuid::createUuid();
  CanvasCardDragPayload goneCard = payload();
  goneCard.cardID = QUuid::createUuid();
  CanvasCardDragPayload sticky = payload();
  sticky.kind = CardKind::stickyNote;
  for (const CanvasCardDragPayload& declined : {otherAsset, goneCard, sticky}) {
    EXPECT_FALSE(editor->dropCanvasCard(declined, std::nullopt, 5));
  }
  // Read-only mode is set after the loop, so the refusals above come from the payloads alone and
  // this one from the mode.
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Other Mac")));
  EXPECT_FALSE(editor->dropCanvasCard(payload(), std::nullopt, 5));
  EXPECT_EQ(clipCount(), 1);
  EXPECT_TRUE(editor->historyStore().undoLabels().isEmpty());
}

}  // namespace
}  // namespace vorn::test
