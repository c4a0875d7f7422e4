/*
 * Checks which cards an input selection accepts, how staging changes its list of picked ids, and
 * when CanvasState announces a change. Small builders make the cards and two sorts of mode: one
 * that gathers references up to an image capacity, and one that wants a single video frame. Each
 * table row carries its own mode, so no row influences another. The last test reaches the same
 * picked list through the marquee of a CanvasState instead of calling togglePick.
 */
#include "editor/InputSelectionMode.h"

#include "CanvasTestCards.h"
#include "editor/CanvasState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;
using Target = InputSelectionMode::VideoFrameTarget;

// Without a phase the card has no generation state at all, which is a different case from
// Phase::complete(). Each call makes a new id, so two cards built here count as two separate
// picks.
CanvasCard pickCard(CardKind kind, std::optional<Phase> phase = std::nullopt) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = kind;
  card.metadata.generationPhase = phase;
  return card;
}

// A capacity of -1 sets no limit, while 0 takes no image at all. videoFrameTarget keeps its
// default here, which is what tells this mode apart from a frame pick.
InputSelectionMode referencePick(int capacity, QSet<CardKind> kinds = {CardKind::image, CardKind::text}) {
  InputSelectionMode mode;
  mode.acceptedInputKinds = std::move(kinds);
  mode.imageCapacity = capacity;
  return mode;
}

// A start frame accepts an image or a video, an end frame an image only. Toggling a new card in
// this mode replaces the pick instead of appending to it.
InputSelectionMode framePick(Target target) {
  InputSelectionMode mode;
  mode.forCardKind = CardKind::video;
  mode.acceptedInputKinds = target == Target::startFrame ? QSet<CardKind>{CardKind::image, CardKind::video}
                                                         : QSet<CardKind>{CardKind::image};
  mode.imageCapacity = 1;
  mode.videoFrameTarget = target;
  return mode;
}

TEST(InputSelectionMode, EligibilityFollowsTheKindsAndAVideosGenerationOnlyWhileAFrameIsWanted) {
  // The phase counts only together with a frame target: a video at generating(0.4) is accepted as
  // a reference and refused as a start frame. The end frame row fails on the kind alone, since its
  // card has no phase.
  const struct {
    const char* name;
    InputSelectionMode mode;
    CanvasCard card;
    bool eligible;
  } cases[] = {
      {"a kind the draft takes", referencePick(2), pickCard(CardKind::text), true},
      {"a kind it does not take", referencePick(2), pickCard(CardKind::audio), false},
      {"a generating video as references", referencePick(-1, {CardKind::video}),
       pickCard(CardKind::video, Phase::generating(0.4)), true},
      {"a generating video as a start frame", framePick(Target::startFrame),
       pickCard(CardKind::video, Phase::generating(0.4)), false},
      {"a failed video as a start frame", framePick(Target::startFrame),
       pickCard(CardKind::video, Phase::failed(QStringLiteral("x"))), false},
      {"a finished video as a start frame", framePick(Target::startFrame), pickCard(CardKind::video, Phase::complete()),
       true},
      {"a plain video as a start frame", framePick(Target::startFrame), pickCard(CardKind::video), true},
      {"a video as an end frame", framePick(Target::endFrame), pickCard(CardKind::video), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.mode.isEligible(c.card), c.eligible) << c.name;
}

TEST(InputSelectionMode, TogglesUnstageFirstAndCountOnlyImagesAgainstTheCapacity) {
  const CanvasCard imageA = pickCard(CardKind::image);
  const CanvasCard imageB = pickCard(CardKind::image);
  const CanvasCard imageC = pickCard(CardKind::image);
  const CanvasCard text = pickCard(CardKind::text);
  // No card in the list below has this id. It keeps its place among the picked ids but adds
  // nothing to the image count.
  const QUuid deleted = QUuid::createUuid();
  const QList<CanvasCard> cards = {imageA, imageB, imageC, text};
  // A row fixes both the return value and the list, because a refusal must return false and also
  // leave the list as it was. With imageA and imageB staged at capacity 2, imageC is refused, yet
  // toggling imageA succeeds because removal needs no room.
  struct Case {
    const char* name;
    InputSelectionMode mode;
    QList<QUuid> before;
    CanvasCard card;
    bool changed;
    QList<QUuid> after;
  };
  const Case cases[] = {
      {"a kind the draft does not take", referencePick(-1, {CardKind::image}), {}, text, false, {}},
      {"a pick is appended", referencePick(-1), {imageA.id}, text, true, {imageA.id, text.id}},
      {"no limit takes any number of images", referencePick(-1), {imageA.id, imageB.id}, imageC, true,
       {imageA.id, imageB.id, imageC.id}},
      {"a third image is refused at 2", referencePick(2), {imageA.id, imageB.id}, imageC, false,
       {imageA.id, imageB.id}},
      {"a text card passes a full capacity", referencePick(2), {imageA.id, imageB.id}, text, true,
       {imageA.id, imageB.id, text.id}},
      {"a staged card leaves a full selection, the rest in order", referencePick(2), {imageA.id, text.id, imageB.id},
       imageA, true, {text.id, imageB.id}},
      {"capacity 0 takes no image", referencePick(0), {}, imageA, false, {}},
      {"capacity 0 still takes text", referencePick(0), {}, text, true, {text.id}},
      {"a deleted staged id takes no room", referencePick(1), {deleted}, imageA, true, {deleted, imageA.id}},
      {"a frame pick replaces the pick", framePick(Target::endFrame), {imageA.id}, imageB, true, {imageB.id}},
      {"a frame pick drops its own card", framePick(Target::endFrame), {imageA.id}, imageA, true, {}},
  };
  for (const Case& c : cases) {
    InputSelectionMode mode = c.mode;
    // Set directly instead of by toggles, so a row can start from an id that has no card.
    mode.picked = c.before;
    EXPECT_EQ(mode.togglePick(c.card.id, c.card, cards), c.changed) << c.name;
    EXPECT_EQ(mode.picked, c.after) << c.name;
  }
}

TEST(InputSelectionMode, CountsLookEachStagedIdUpAsItsFirstCard) {
  const CanvasCard image = pickCard(CardKind::image);
  CanvasCard shadow = image;
  shadow.kind = CardKind::text;  // a later card with the same id does not count
  const CanvasCard text = pickCard(CardKind::text);
  InputSelectionMode mode = referencePick(2);
  // Three ids are staged, but one has no card and one is text, so a single image counts.
  mode.picked = {image.id, QUuid::createUuid(), text.id};
  EXPECT_EQ(mode.pickedImageCount({image, shadow, text}), 1);
  // With the text copy in front, the shared id resolves to text and the count drops to 0.
  EXPECT_EQ(mode.pickedImageCount({shadow, image, text}), 0);
  // One image of two is staged, so another fits; once the capacity is lowered to 1, the same call
  // is refused.
  EXPECT_TRUE(mode.hasRoom(pickCard(CardKind::image), mode.picked, {image, text}));
  mode.imageCapacity = 1;
  EXPECT_FALSE(mode.hasRoom(pickCard(CardKind::image), mode.picked, {image, text}));
  // A frame counts every staged id, cards or not.
  InputSelectionMode frame = framePick(Target::startFrame);
  // The card list is empty, so the staged id cannot be looked up, and it still fills the only
  // place.
  EXPECT_FALSE(frame.hasRoom(text, {QUuid::createUuid()}, {}));
  EXPECT_TRUE(frame.hasRoom(text, {}, {}));
}

TEST(InputSelectionMode, EqualAssignmentsAreSilentAndChangesInPlaceAlwaysNotify) {
  CanvasState canvas;
  QSignalSpy changed(&canvas, &CanvasState::inputSelectionChanged);
  InputSelectionMode mode = referencePick(2);
  mode.sourceDraftID = QUuid::createUuid();
  canvas.setInputSelection(mode);
  InputSelectionMode same = mode;
  same.acceptedInputKinds = {CardKind::text, CardKind::image};  // a set: order does not matter
  // This mode equals the stored one, so the count stays at 1 from the first assignment.
  canvas.setInputSelection(same);
  EXPECT_EQ(changed.count(), 1);
  // The callback changes nothing and the signal still comes, so a mutation in place notifies
  // without comparing before and after.
  canvas.mutateInputSelection([](InputSelectionMode&) {});
  EXPECT_EQ(changed.count(), 2);
  InputSelectionMode other = mode;
  other.sourceDraftID = std::nullopt;
  canvas.setInputSelection(other);
  EXPECT_EQ(changed.count(), 3);
}

// The marquee stages through the same rule: the base stays, the band adds what it crosses with room, and cards
// leave again when the band shrinks away from them.
TEST(InputSelectionMode, TheMarqueeKeepsItsBaseAndFollowsTheBand) {
  using canvastest::makeCard;
  const CanvasCard base = makeCard(-400, 0);
  const CanvasCard a = makeCard(0, 0), b = makeCard(200, 0), third = makeCard(400, 0);
  const CanvasCard text = makeCard(600, 0, 100, 80, CardKind::text);
  CanvasCard running = makeCard(800, 0, 100, 80, CardKind::video);
  running.metadata.generationPhase = Phase::generating(0.5);
  // The bands are read along x: -100 to 300 reaches a and b, -100 to 50 only a, and 750 to 850
  // only the running video. At capacity 2 the base and a use up the room, so b and third are
  // passed over while text still joins.
  const struct {
    const char* name;
    InputSelectionMode mode;
    QList<QUuid> base;
    QRectF band;
    QList<QUuid> picked;
  } cases[] = {
      {"the band stages what it crosses after the base", referencePick(-1), {base.id}, QRectF(-100, -100, 400, 200),
       {base.id, a.id, b.id}},
      {"a shrunk band lets go, the base stays", referencePick(-1), {base.id}, QRectF(-100, -100, 150, 200),
       {base.id, a.id}},
      {"images stop at the capacity, text goes on", referencePick(2), {base.id}, QRectF(-100, -100, 800, 200),
       {base.id, a.id, text.id}},
      {"a frame takes one card", framePick(Target::startFrame), {}, QRectF(-100, -100, 1000, 200), {a.id}},
      {"a frame with a base takes none", framePick(Target::startFrame), {base.id}, QRectF(-100, -100, 1000, 200),
       {base.id}},
      {"a running video is no frame", framePick(Target::startFrame), {}, QRectF(750, -100, 100, 200), {}},
  };
  for (const auto& c : cases) {
    CanvasState canvas;
    canvas.setCards({base, a, b, third, text, running});
    canvas.setInputSelection(c.mode);
    // The wide band comes first so that the second call has cards to release. Both calls pass the
    // same base, and the result must depend on the base and the current band, not on what the wide
    // band had staged.
    canvas.updateMarqueeSelection(c.base, std::nullopt, QRectF(-100, -100, 1000, 200));
    canvas.updateMarqueeSelection(c.base, std::nullopt, c.band);
    EXPECT_EQ(canvas.inputSelection()->picked, c.picked) << c.name;
  }
}

}  // namespace
}  // namespace vorn
