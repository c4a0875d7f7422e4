#include "editor/InputSelectionMode.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

CanvasCard pickCard(CardKind kind, bool failedGeneration = false) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = kind;
  if (failedGeneration)
    card.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::failed(QStringLiteral("x"));
  return card;
}

TEST(InputSelectionMode, TogglePickFollowsTheKindsTheTargetAndTheCapacity) {
  const CanvasCard imageA = pickCard(CardKind::image);
  const CanvasCard imageB = pickCard(CardKind::image);
  const CanvasCard video = pickCard(CardKind::video);
  const CanvasCard failedVideo = pickCard(CardKind::video, true);
  const CanvasCard text = pickCard(CardKind::text);
  const QList<CanvasCard> cards = {imageA, imageB, video, failedVideo, text};
  struct Case {
    const char* name;
    bool frameTarget;
    int capacity;
    QList<QUuid> before;
    CanvasCard card;
    bool changed;
    QList<QUuid> after;
  };
  const Case cases[] = {
      {"a kind the draft does not take", false, -1, {}, text, false, {}},
      {"a pick is appended", false, -1, {imageA.id}, video, true, {imageA.id, video.id}},
      {"a picked card is dropped", false, -1, {imageA.id, video.id}, imageA, true, {video.id}},
      {"images stop at the capacity", false, 1, {imageA.id}, imageB, false, {imageA.id}},
      {"other kinds pass the image capacity", false, 1, {imageA.id}, video, true, {imageA.id, video.id}},
      {"a frame target holds one pick", true, 1, {imageA.id}, imageB, true, {imageB.id}},
      {"a failed video is no frame", true, 1, {}, failedVideo, false, {}},
  };
  for (const Case& c : cases) {
    InputSelectionMode mode;
    mode.acceptedInputKinds = {CardKind::image, CardKind::video};
    mode.imageCapacity = c.capacity;
    if (c.frameTarget) mode.videoFrameTarget = InputSelectionMode::VideoFrameTarget::startFrame;
    mode.picked = c.before;
    EXPECT_EQ(mode.togglePick(c.card.id, c.card, cards), c.changed) << c.name;
    EXPECT_EQ(mode.picked, c.after) << c.name;
  }
}

}  // namespace
}  // namespace vorn
