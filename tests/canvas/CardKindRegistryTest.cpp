/*
 * Checks the table that maps each card kind to a descriptor, which supplies the outline geometry
 * and builds the content widget. A test fills a CardContentContext, has the descriptor build a
 * face from it, and casts the result to the expected widget class. The context carries the card,
 * optional snapshot pictures and an optional CanvasState through which a face writes back. Looking
 * up a kind that has no descriptor ends the process, which the death test covers.
 */
#include "canvas/cards/AudioCardView.h"
#include "canvas/cards/CardKindRegistry.h"
#include "canvas/cards/ImageCardView.h"
#include "canvas/cards/StickyNoteCardView.h"
#include "canvas/cards/TextCardView.h"
#include "canvas/cards/VideoCardView.h"
#include "editor/CanvasState.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vorn {
namespace {

TEST(CardKindRegistryTest, OutlineRadiiFollowTheScaleAndTheRectangle) {
  // The base radius is multiplied by the scale, then limited to half the shorter side left after
  // the line's inset. Video at scale 4 asks for 16 × 4 = 64, but a 2-wide line leaves a height of
  // 98, so it gets 49. Text 20 wide with no line is limited to 10 in the same way. A negative or
  // NaN scale gives 0.
  const struct {
    CardKind kind;
    QSizeF size;
    double scale;
    double lineWidth;
    double radius;
  } cases[] = {
      {CardKind::video, {200, 100}, 1, 2, 16},  {CardKind::stickyNote, {200, 100}, 1, 2, 12},
      {CardKind::image, {200, 100}, 0.5, 2, 8}, {CardKind::stickyNote, {200, 100}, 0.5, 2, 6},
      {CardKind::text, {20, 200}, 1, 0, 10},    {CardKind::audio, {200, 10}, 1, 0, 5},
      {CardKind::music, {200, 100}, -1, 2, 0},  {CardKind::stickyNote, {200, 100}, NAN, 2, 0},
      {CardKind::video, {200, 100}, 4, 2, 49},  // held to half the inset height
  };
  for (const auto& c : cases) {
    const CardKindDescriptor& descriptor = CardKindRegistry::descriptor(c.kind);
    const QRectF rect(QPointF(0, 0), c.size);
    EXPECT_DOUBLE_EQ(descriptor.outlineRadius(rect, c.scale, c.lineWidth), c.radius)
        << toStoredText(c.kind).toStdString() << " " << c.size.width() << "x" << c.size.height() << " @" << c.scale;
  }
  // The path is inset by half the line width on each side, so a 2-wide stroke stays inside the 200
  // × 100 rectangle.
  const QPainterPath outline = CardKindRegistry::descriptor(CardKind::video).outlinePath(QRectF(0, 0, 200, 100), 1, 2);
  EXPECT_EQ(outline.boundingRect(), QRectF(1, 1, 198, 98));
}

TEST(CardKindRegistryTest, EveryKindBuildsItsFace) {
  for (const CardKind kind : kAllCardKinds) {
    // Compares addresses: repeated lookups must return the same stored descriptor, not a fresh
    // copy.
    EXPECT_EQ(&CardKindRegistry::descriptor(kind), &CardKindRegistry::descriptor(kind));
  }
  // Adding a kind means changing this count and adding a cast check below.
  EXPECT_EQ(CardKindRegistry::descriptors().size(), 6);
  // Takes ownership of the faces built below, which the lambda returns as raw pointers.
  QWidget parent;
  const auto face = [&](CardKind kind) {
    CardContentContext context;
    context.card.id = QUuid::createUuid();
    context.card.kind = kind;
    context.card.worldSize = {300, 200};
    return CardKindRegistry::descriptor(kind).makeContentView(context, &parent);
  };
  EXPECT_NE(qobject_cast<VideoCardView*>(face(CardKind::video)), nullptr);
  EXPECT_NE(qobject_cast<ImageCardView*>(face(CardKind::image)), nullptr);
  EXPECT_NE(qobject_cast<AudioCardView*>(face(CardKind::audio)), nullptr);
  // Music has no widget class of its own and shares the audio face.
  EXPECT_NE(qobject_cast<AudioCardView*>(face(CardKind::music)), nullptr);
  EXPECT_NE(qobject_cast<TextCardView*>(face(CardKind::text)), nullptr);
  EXPECT_NE(qobject_cast<StickyNoteCardView*>(face(CardKind::stickyNote)), nullptr);
}

TEST(CardKindRegistryTest, SnapshotMediaReachesTheMediaFacesOnly) {
  CardContentContext context;
  context.card.kind = CardKind::video;
  context.card.assetID = QUuid::createUuid();
  // Built without a parent, so the unique_ptr is the owner. This face is the control: an asset ID
  // without snapshot media gives no picture to display.
  std::unique_ptr<QWidget> bare(CardKindRegistry::descriptor(CardKind::video).makeContentView(context));
  EXPECT_FALSE(qobject_cast<VideoCardView*>(bare.get())->mediaSurface().displayImage().has_value());
  QImage poster(16, 9, QImage::Format_RGB32);
  poster.fill(Qt::red);
  // Only the first field is filled. The same picture serves as the video's poster here and as the
  // image card's picture below, so the context is reused with just the kind changed.
  context.snapshotMedia = CardSnapshotMedia{poster, std::nullopt, std::nullopt, false};
  std::unique_ptr<QWidget> video(CardKindRegistry::descriptor(CardKind::video).makeContentView(context));
  ASSERT_TRUE(qobject_cast<VideoCardView*>(video.get())->mediaSurface().displayImage().has_value());
  EXPECT_EQ(qobject_cast<VideoCardView*>(video.get())->mediaSurface().displayImage()->size(), QSize(16, 9));
  context.card.kind = CardKind::image;
  std::unique_ptr<QWidget> image(CardKindRegistry::descriptor(CardKind::image).makeContentView(context));
  EXPECT_EQ(qobject_cast<ImageCardView*>(image.get())->mediaSurface().displayedImage()->size(), QSize(16, 9));
}

TEST(CardKindRegistryTest, TheStickyNoteFaceWritesItsTextThroughTheCanvas) {
  CanvasState state;
  CanvasCard note;
  note.id = QUuid::createUuid();
  note.kind = CardKind::stickyNote;
  note.label = QStringLiteral("Note");
  note.worldSize = {200, 200};
  // The card must be in the state before the callback runs, because the new text is stored on the
  // state's card with this ID.
  state.setCards({note});
  CardContentContext context;
  context.card = note;
  // The context holds a plain pointer, so the state is declared before the face and outlives it.
  context.canvasState = &state;
  std::unique_ptr<QWidget> face(CardKindRegistry::descriptor(CardKind::stickyNote).makeContentView(context));
  auto* sticky = qobject_cast<StickyNoteCardView*>(face.get());
  ASSERT_NE(sticky, nullptr);
  ASSERT_TRUE(sticky->options().onTextChange);
  sticky->options().onTextChange(QStringLiteral("Buy film"));
  // Read back from the state, since the local note is a separate copy that the callback does not
  // touch.
  EXPECT_EQ(state.card(note.id)->metadata.scriptText, QStringLiteral("Buy film"));
}

TEST(CardKindRegistryDeathTest, AKindWithoutARegistrationStops) {
  // Makes the death test start the test binary afresh for its child process instead of continuing
  // from a fork, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EQ(CardKindRegistry::missingRegistrationMessage(CardKind::stickyNote),
            QStringLiteral("No CardKindDescriptor registered for stickyNote. Add a registration to "
                           "CardKindRegistrations.registerAll()."));
  // An empty table is passed in, so the failure can be provoked without altering the real
  // registrations. The pattern is a regular expression, hence the escaped dot.
  EXPECT_DEATH(CardKindRegistry::descriptor(CardKindRegistry::Table{}, CardKind::music),
               "No CardKindDescriptor registered for music\\. Add a registration");
}

}  // namespace
}  // namespace vorn
