/*
 * Exercises the small floating preview pane: which face it shows, how tall it becomes, what its
 * header buttons report and when it touches the card session. The pane takes its whole state as
 * one options record, and later changes arrive by passing a new record to setOptions. It compares
 * that record with what it already shows, so the same card and file keep their player while
 * another file replaces it. The session is configured on show, not on construction, which is why
 * tests that need a player show the pane first.
 */
#include "canvas/preview/FloatingPreviewPane.h"

#include "FloatingPreviewTestSupport.h"
#include "canvas/preview/CardPlayerView.h"
#include "canvas/preview/FloatingPreviewIconButton.h"
#include "canvas/preview/FloatingPreviewTransportBar.h"
#include "design/tokens/Palette.h"
#include "editor/EditorInterfaceFlags.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using PaneFace = FloatingPreviewPane::Face;

class FloatingPreviewPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<FloatingPreviewCardSession>(fixedItemSessionOptions(clock, gate));
  }

  static CanvasCard cardOf(CardKind kind) {
    CanvasCard card;
    card.id = QUuid::createUuid();
    card.kind = kind;
    card.label = QStringLiteral("Clip label");
    return card;
  }

  // The fixed width of 400 is what the height checks build on: at 16:9 it gives a media area of
  // 400 * 9 / 16 = 225. The callbacks capture the fixture, so a pane using these options must not
  // outlive it.
  FloatingPreviewPaneOptions optionsFor(std::optional<CanvasCard> card, std::optional<QUrl> url) {
    FloatingPreviewPaneOptions options;
    options.card = std::move(card);
    options.cardURL = std::move(url);
    options.width = 400;
    options.onToggleSize = [this] { ++toggles; };
    options.onClose = [this] { ++closes; };
    return options;
  }

  std::shared_ptr<SessionClock> clock = std::make_shared<SessionClock>();
  std::shared_ptr<StillGate> gate = std::make_shared<StillGate>();
  // Declared after the clock and gate, so it is destroyed before the fixture lets go of them.
  // Panes hold a raw pointer to it and are locals of the test bodies, which end earlier still.
  std::unique_ptr<FloatingPreviewCardSession> session;
  int toggles = 0;
  int closes = 0;
};

// The title symbol depends on the kind alone, while the face also needs the URL: a video shows a
// placeholder without one and a player with one. The transport bar appears for each card kind here
// except the image, and not for the timeline.
TEST_F(FloatingPreviewPaneTest, TheFaceFollowsTheCardAndItsPlayer) {
  const QUrl file = QUrl::fromLocalFile(QStringLiteral("/media/4.mov"));
  const struct {
    std::optional<CardKind> kind;
    bool url;
    PaneFace face;
    const char* placeholder;
    bool bar;
    const char* symbol;
  } cases[] = {
      {std::nullopt, false, PaneFace::timeline, "film", false, "play.rectangle"},
      {CardKind::image, true, PaneFace::image, "photo", false, "photo"},
      {CardKind::video, false, PaneFace::placeholder, "play.fill", true, "video"},
      {CardKind::video, true, PaneFace::player, "", true, "video"},
      {CardKind::text, true, PaneFace::player, "", true, "textformat"},
      {CardKind::audio, true, PaneFace::audio, "", true, "waveform"},
      {CardKind::music, true, PaneFace::audio, "", true, "music.note"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.face));
    const std::optional<CanvasCard> card = c.kind ? std::optional(cardOf(*c.kind)) : std::nullopt;
    FloatingPreviewPane pane(optionsFor(card, c.url ? std::optional(file) : std::nullopt), session.get());
    pane.show();
    EXPECT_EQ(pane.face(), c.face);
    EXPECT_EQ(pane.placeholderSymbol(), QLatin1String(c.placeholder));
    EXPECT_EQ(pane.transportBar() != nullptr, c.bar);
    EXPECT_EQ(pane.titleSymbol(), QLatin1String(c.symbol));
    EXPECT_EQ(pane.titleText(), card ? QStringLiteral("Clip label") : QStringLiteral("Preview"));
    // A sound card still needs a player to be heard, so the view must exist for the audio face as
    // well as the player face.
    auto* player = pane.mediaArea()->findChild<CardPlayerView*>();
    EXPECT_EQ(player != nullptr, c.face == PaneFace::player || c.face == PaneFace::audio);
    // The sound card's player is present but takes no room.
    if (c.face == PaneFace::audio) {
      EXPECT_EQ(player->size(), QSize(0, 0));
    }
  }
  FloatingPreviewPane timeline(optionsFor(std::nullopt, std::nullopt), session.get());
  EXPECT_EQ(timeline.placeholderText(), QStringLiteral("Building preview..."));
  EXPECT_EQ(timeline.titleAccent(), Palette::tintBlue());
}

// The pane first has a timeline player without an item and shows the film placeholder. Setting an
// item must switch the face through the player's own notification, with no call to setOptions in
// between.
TEST_F(FloatingPreviewPaneTest, TheTimelineFaceCoversAGapWithBlackAndShowsTheLiveFrameAbove) {
  PlayerController::Options playerOptions;
  playerOptions.clock = clock;
  playerOptions.audioOutput = [this](const std::optional<QString>&) {
    return std::make_unique<NullAudioOutput>(clock);
  };
  PlayerController timeline(playerOptions);
  FloatingPreviewPaneOptions options = optionsFor(std::nullopt, std::nullopt);
  options.playerController = &timeline;
  FloatingPreviewPane pane(options, session.get());
  // Qt reports a child as visible only when its ancestors are shown, so the later isVisible checks
  // need the pane on screen.
  pane.show();
  EXPECT_EQ(pane.placeholderSymbol(), QStringLiteral("film"));
  // The player becoming ready replaces the placeholder.
  timeline.setItem(std::make_shared<FixedItem>(3, gate));
  EXPECT_EQ(pane.placeholderSymbol(), QString());
  ASSERT_TRUE(pane.mediaArea()->findChild<QWidget*>(QStringLiteral("floatingPreview.timelinePlayer")));
  auto* gap = pane.mediaArea()->findChild<QWidget*>(QStringLiteral("floatingPreview.gap"));
  auto* live = pane.mediaArea()->findChild<QWidget*>(QStringLiteral("floatingPreview.liveFrame"));
  ASSERT_TRUE(gap && live);
  EXPECT_FALSE(gap->isVisible());
  EXPECT_FALSE(live->isVisible());

  QImage frame(16, 9, QImage::Format_ARGB32);
  frame.fill(Qt::red);
  // Both flags are set in one update, so the gap cover and the live frame must be able to show
  // together; neither may hide the other.
  options.isInGap = true;
  options.livePreviewFrame = frame;
  pane.setOptions(options);
  EXPECT_TRUE(gap->isVisible());
  EXPECT_TRUE(live->isVisible());
}

// Without a given height the pane adds its 36-point header to the media's 225. With a height of
// 300 the media takes what is left, 264, and the content's shape no longer decides.
TEST_F(FloatingPreviewPaneTest, TheMediaTakesTheShapeOfItsContentOrTheRoomLeft) {
  FloatingPreviewPaneOptions options = optionsFor(std::nullopt, std::nullopt);
  options.projectResolution = {1920, 1080};
  FloatingPreviewPane pane(options, session.get());
  EXPECT_DOUBLE_EQ(pane.aspectRatio(), 16.0 / 9.0);
  EXPECT_EQ(pane.height(), 36 + 225);
  options.height = 300;
  pane.setOptions(options);
  EXPECT_EQ(pane.height(), 300);
  EXPECT_EQ(pane.mediaArea()->height(), 300 - 36);

  CanvasCard audio = cardOf(CardKind::audio);
  // A portrait text and a square project are set on purpose: a sound card must ignore both and
  // stay at 16:9, giving 225 again. The rebuilt options also drop the height of 300 set above.
  audio.metadata.resolution = QStringLiteral("1080 \u00D7 1920");
  options = optionsFor(audio, QUrl::fromLocalFile(QStringLiteral("/media/4.mov")));
  options.projectResolution = {1000, 1000};
  pane.setOptions(options);
  EXPECT_DOUBLE_EQ(pane.aspectRatio(), 16.0 / 9.0);
  ASSERT_TRUE(pane.transportBar());
  EXPECT_EQ(pane.mediaArea()->height(), 225);
}

// The icon and tooltip describe what a click will do, while the accessible description gives the
// current size. A large pane therefore offers "Make preview small" but describes itself as
// "Large".
TEST_F(FloatingPreviewPaneTest, TheHeaderButtonsReportAndTheToggleNamesTheOtherSize) {
  FloatingPreviewPaneOptions options = optionsFor(std::nullopt, std::nullopt);
  for (const bool large : {true, false}) {
    options.previewSize =
        large ? EditorInterfaceFlags::CanvasPreviewSize::large : EditorInterfaceFlags::CanvasPreviewSize::small;
    FloatingPreviewPane pane(options, session.get());
    pane.show();
    EXPECT_EQ(pane.sizeToggle()->symbol(), large ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                                 : QStringLiteral("arrow.up.left.and.arrow.down.right"));
    EXPECT_EQ(pane.sizeToggle()->toolTip(),
              large ? QStringLiteral("Make preview small") : QStringLiteral("Make preview large"));
    EXPECT_EQ(pane.sizeToggle()->accessibleDescription(), large ? QStringLiteral("Large") : QStringLiteral("Small"));
    EXPECT_EQ(pane.sizeToggle()->objectName(), QStringLiteral("floatingPreview.sizeToggle"));
    // A click only reports through the callback; the pane is rebuilt for the other size by the
    // loop. Two passes with one click on each button give the two counts of 2.
    QTest::mouseClick(pane.sizeToggle(), Qt::LeftButton);
    QTest::mouseClick(pane.closeButton(), Qt::LeftButton);
  }
  EXPECT_EQ(toggles, 2);
  EXPECT_EQ(closes, 2);
}

// Configuring again would replace the player and lose the playhead, so an update that differs only
// in modifiers has to reach the existing player. The seek to 2 seconds makes a needless restart
// show up as a jump to 0.
TEST_F(FloatingPreviewPaneTest, ThePaneConfiguresOnceForACardAndReappliesOnlyChangedModifiers) {
  const QUrl file = QUrl::fromLocalFile(QStringLiteral("/media/4.mov"));
  CanvasCard card = cardOf(CardKind::video);
  FloatingPreviewPane pane(optionsFor(card, file), session.get());
  EXPECT_EQ(session->player(), nullptr);  // nothing before it is on screen
  pane.show();
  ASSERT_NE(session->player(), nullptr);
  PlayerController* player = session->player();
  // The player becomes ready some time after show, so the test waits before seeking.
  ASSERT_TRUE(waitFor([&] { return session->player()->isReady(); }));
  session->seek(2);

  // A change of modifiers keeps the player and its place.
  Modifier speed;
  speed.id = QUuid::createUuid();
  speed.kindID = QStringLiteral("audio.gain");
  card.modifiers = {speed};
  pane.setOptions(optionsFor(card, file));
  EXPECT_EQ(session->player(), player);
  EXPECT_EQ(session->currentTime(), 2);

  // Another file is another player.
  pane.setOptions(optionsFor(card, QUrl::fromLocalFile(QStringLiteral("/media/6.mov"))));
  EXPECT_NE(session->player(), nullptr);
  // The playhead dropping from 2 to 0 is the sign of a fresh player, since the card's id is
  // unchanged and only the URL differs.
  EXPECT_EQ(session->currentTime(), 0);
}

}  // namespace
}  // namespace vorn
