/*
 * Checks that the export preview's source plays, seeks and shows stills through a floating preview
 * card session. The first test configures the session directly and reads the result through the
 * source; the second lets follow() decide when the session has to load again. Loading does not
 * finish at once, so the tests wait for the expected duration or the load callback before they go
 * on.
 */
#include "export/options/FloatingPreviewExportSource.h"

#include "canvas/FloatingPreviewTestSupport.h"
#include "canvas/preview/FloatingPreviewCardSession.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(FloatingPreviewExportSource, TheExportPreviewPlaysThroughACardSession) {
  auto clock = std::make_shared<SessionClock>();
  auto gate = std::make_shared<StillGate>();
  // Declared before the source, and so destroyed after it, because the source is given a plain
  // pointer to the session.
  FloatingPreviewCardSession session(fixedItemSessionOptions(clock, gate));
  FloatingPreviewExportSource source(&session);
  int changes = 0;
  source.onChange = [&] { ++changes; };

  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = CardKind::video;
  EXPECT_FALSE(source.hasPlayer());
  EXPECT_EQ(source.makePlayerView(nullptr), nullptr);
  session.configure(card, QUrl::fromLocalFile(QStringLiteral("/media/6.mov")));
  EXPECT_GT(changes, 0);
  ASSERT_TRUE(waitFor([&] { return source.duration() == 6; }));
  EXPECT_TRUE(source.hasPlayer());
  // A seek past the end stops at the end: 9 in a 6 second movie becomes 6.
  source.seek(9);
  EXPECT_EQ(source.currentTime(), 6);
  source.togglePlayback(card);
  EXPECT_TRUE(source.isPlaying());
  source.pause();
  EXPECT_FALSE(source.isPlaying());
  // Made without a parent, so no other widget will delete the view and the test takes ownership.
  std::unique_ptr<QWidget> view(source.makePlayerView(nullptr));
  EXPECT_NE(view, nullptr);

  // An image card shows its decoded still.
  test::TempDir dir;
  QImage still(3, 2, QImage::Format_ARGB32);
  still.fill(Qt::blue);
  const QString path = dir.path(QStringLiteral("still.png"));
  ASSERT_TRUE(still.save(path));
  CanvasCard image = card;
  image.kind = CardKind::image;
  EXPECT_FALSE(source.displayImage(image));
  bool loaded = false;
  session.configure(image, QUrl::fromLocalFile(path));
  session.loadCardImage(image, QUrl::fromLocalFile(path), [&] { loaded = true; });
  ASSERT_TRUE(waitFor([&] { return loaded; }));
  ASSERT_TRUE(source.displayImage(image));
  EXPECT_EQ(source.displayImage(image)->size(), QSize(3, 2));
}

TEST(FloatingPreviewExportSource, FollowingACardKeepsItsPlayerUntilTheCardOrFileChanges) {
  auto clock = std::make_shared<SessionClock>();
  auto gate = std::make_shared<StillGate>();
  FloatingPreviewCardSession session(fixedItemSessionOptions(clock, gate));
  FloatingPreviewExportSource source(&session);
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = CardKind::video;
  const QUrl url = QUrl::fromLocalFile(QStringLiteral("/media/6.mov"));
  source.follow(card, url);
  ASSERT_TRUE(waitFor([&] { return source.duration() == 6; }));
  // Kept to compare addresses later: the same pointer after an edit means that the player was not
  // rebuilt.
  PlayerController* const first = session.player();
  // A place away from the start, so that a reload would show up as a return to 0.
  source.seek(4);

  // An edit of the card's modifiers re-applies them to the same player at the same place.
  CanvasCard edited = card;
  Modifier opacity;
  opacity.id = QUuid::createUuid();
  opacity.kindID = QStringLiteral("video.opacity");
  edited.modifiers = {opacity};
  source.follow(edited, url);
  EXPECT_EQ(session.player(), first);
  EXPECT_EQ(source.currentTime(), 4);

  // Another file is another load: a fresh player from the start.
  source.follow(edited, QUrl::fromLocalFile(QStringLiteral("/media/8.mov")));
  // Waiting for the new length, 8 and no longer 6, makes sure the time below is read from the new
  // file's player.
  ASSERT_TRUE(waitFor([&] { return source.duration() == 8; }));
  EXPECT_EQ(source.currentTime(), 0);

  // Leaving and coming back loads again; no card leaves no player.
  source.stopFollowing();
  source.follow(std::nullopt, std::nullopt);
  EXPECT_FALSE(source.hasPlayer());
}

}  // namespace
}  // namespace vorn
