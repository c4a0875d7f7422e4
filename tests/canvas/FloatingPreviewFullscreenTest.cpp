/*
 * Drives the fullscreen overlay, its seek bar, transport controls and waveform against a card
 * session that runs on a test clock. A presentation with a card configures and plays the session
 * when the overlay opens and pauses it on dismissal; one without a card stands for the timeline
 * and leaves the session alone. The fixture shares one session and window across the rows of a
 * test, so loops that open several cards dismiss and tear down between rows. The seek bar and
 * controls are also built on their own, without an overlay, to check their arithmetic and button
 * effects.
 */
#include "canvas/preview/FloatingPreviewFullscreenOverlay.h"

#include "FloatingPreviewTestSupport.h"
#include "canvas/preview/FloatingPreviewFullscreenControls.h"
#include "canvas/preview/FloatingPreviewFullscreenWaveform.h"
#include "canvas/preview/FloatingPreviewIconButton.h"
#include "design/interaction/BlockingInteractionLayer.h"
#include "design/interaction/EventShield.h"
#include "design/keyboard/HotkeyRegistry.h"
#include "editor/TimelineState.h"

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using OverlayFace = FloatingPreviewFullscreenOverlay::Face;

class FloatingPreviewFullscreenTest : public ::testing::Test {
 protected:
  // The clock and gate already exist here through their member initialisers, so the session can
  // take them. The 1440 by 900 window is the size the click and waveform tests rely on.
  void SetUp() override {
    session = std::make_unique<FloatingPreviewCardSession>(fixedItemSessionOptions(clock, gate));
    window.resize(1440, 900);
  }

  static CanvasCard cardOf(CardKind kind) {
    CanvasCard card;
    card.id = QUuid::createUuid();
    card.kind = kind;
    card.label = QStringLiteral("Card");
    return card;
  }

  FloatingPreviewFullscreenPresentation presenting(std::optional<CanvasCard> card, std::optional<QUrl> url) {
    FloatingPreviewFullscreenPresentation presentation;
    presentation.card = std::move(card);
    presentation.cardURL = std::move(url);
    return presentation;
  }

  // The caller owns the overlay, which has been handed raw pointers to the fixture's session and
  // window and a callback that captures the fixture. It must therefore be destroyed before the
  // fixture, as a local in the test body is.
  std::unique_ptr<FloatingPreviewFullscreenOverlay> open(FloatingPreviewFullscreenPresentation presentation) {
    auto overlay = std::make_unique<FloatingPreviewFullscreenOverlay>(
        std::move(presentation), session.get(), [this] { ++closes; }, &window);
    window.show();
    overlay->show();
    return overlay;
  }

  // Hands the event straight to the shared registry, so the result does not depend on window
  // focus. The return value tells whether a handler took the key.
  static bool pressEscape(Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, modifiers);
    return VornFoundation::HotkeyRegistry::shared()->handle(press);
  }

  const QUrl file = QUrl::fromLocalFile(QStringLiteral("/media/8.mov"));
  // Members are destroyed in reverse order, so the window goes first and the session goes before
  // the fixture drops its clock and gate.
  std::shared_ptr<SessionClock> clock = std::make_shared<SessionClock>();
  std::shared_ptr<StillGate> gate = std::make_shared<StillGate>();
  std::unique_ptr<FloatingPreviewCardSession> session;
  QWidget window;
  int closes = 0;
};

// At 1440 by 900 the preview loses 48 on each side, giving 1344 by 804. At 300 by 250 it is held
// at its 360 by 280 minimum, larger than the window, while the overlay itself still matches the
// window.
TEST_F(FloatingPreviewFullscreenTest, TheFramedPreviewIsSizedToTheWindow) {
  const struct {
    QSize window;
    QSize preview;
  } cases[] = {{{1440, 900}, {1344, 804}}, {{300, 250}, {360, 280}}};
  for (const auto& c : cases) {
    window.resize(c.window);
    auto overlay = open(presenting(std::nullopt, std::nullopt));
    EXPECT_EQ(overlay->size(), c.window);
    EXPECT_EQ(overlay->framedPreview()->size(), c.preview);
    EXPECT_EQ(overlay->objectName(), QStringLiteral("floatingPreview.fullscreenOverlay"));
    EXPECT_EQ(overlay->layer()->shield()->objectName(), QStringLiteral("floatingPreview.fullscreenShield"));
  }
}

// The close callback must run once per overlay, however many requests arrive. Escape with Control
// or Shift is left unhandled, so the count stays 0 until the plain key raises it to 1; the later
// key press and button click find the overlay already dismissing.
TEST_F(FloatingPreviewFullscreenTest, EscapeWithoutModifiersClosesOnceAndPausesTheCard) {
  const CanvasCard card = cardOf(CardKind::video);
  auto overlay = open(presenting(card, file));
  // Opening plays the card.
  ASSERT_NE(session->player(), nullptr);
  EXPECT_TRUE(session->isPlaying());

  EXPECT_FALSE(pressEscape(Qt::ControlModifier));
  EXPECT_FALSE(pressEscape(Qt::ShiftModifier));
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(pressEscape(Qt::NoModifier));
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(overlay->isDismissing());
  EXPECT_FALSE(session->isPlaying());
  // A second request during the fade does nothing.
  pressEscape(Qt::NoModifier);
  QTest::mouseClick(overlay->closeButton(), Qt::LeftButton);
  EXPECT_EQ(closes, 1);

  // The handler is still registered after dismissal, so its settings can be read here while the
  // overlay object lives.
  const auto& handlers = VornFoundation::HotkeyRegistry::shared()->handlers();
  const auto escape = std::find_if(handlers.begin(), handlers.end(), [](const VornFoundation::HotkeyHandler& handler) {
    return handler.label == QStringLiteral("Close fullscreen preview");
  });
  ASSERT_NE(escape, handlers.end());
  EXPECT_EQ(escape->priority, 100);
  EXPECT_TRUE(escape->bypassTypingContext);
  // Destroying the overlay must unregister its handler. The registry is shared by the whole
  // process, so a leftover entry would keep taking Escape and hold a callback to a dead overlay.
  overlay.reset();
  EXPECT_FALSE(pressEscape(Qt::NoModifier));
}

TEST_F(FloatingPreviewFullscreenTest, AClickOnTheShieldClosesButOneInsideThePreviewDoesNot) {
  auto overlay = open(presenting(cardOf(CardKind::video), file));
  QTest::mouseClick(overlay->framedPreview(), Qt::LeftButton, {}, QPoint(200, 200));
  EXPECT_EQ(closes, 0);
  // The point (10, 10) lies within the 48-pixel margin around the preview, so the click lands on
  // the shield.
  QTest::mouseClick(overlay->layer()->shield(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(closes, 1);
}

// The kind and the presence of a URL together pick the face: a video without a URL falls back to a
// placeholder, yet keeps its seek bar and transport controls. An image has nothing to play and
// gets neither, and a missing card means the timeline.
TEST_F(FloatingPreviewFullscreenTest, TheFaceAndControlsFollowTheCard) {
  const struct {
    std::optional<CardKind> kind;
    bool url;
    OverlayFace face;
    const char* placeholder;
    bool controls;
  } cases[] = {
      {std::nullopt, false, OverlayFace::timeline, "film", true},
      {CardKind::image, true, OverlayFace::image, "photo", false},
      {CardKind::video, false, OverlayFace::placeholder, "play.fill", true},
      {CardKind::video, true, OverlayFace::player, "", true},
      {CardKind::music, true, OverlayFace::audio, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.face));
    const std::optional<CanvasCard> card = c.kind ? std::optional(cardOf(*c.kind)) : std::nullopt;
    auto overlay = open(presenting(card, c.url ? std::optional(file) : std::nullopt));
    EXPECT_EQ(overlay->face(), c.face);
    EXPECT_EQ(overlay->placeholderSymbol(), QLatin1String(c.placeholder));
    EXPECT_EQ(overlay->seekBar() != nullptr, c.controls);
    EXPECT_EQ(overlay->transportControls() != nullptr, c.controls);
    overlay->dismiss();
    // The session outlives the overlay, so it is emptied here; otherwise the next row would start
    // with this row's player.
    session->teardown();
  }
}

TEST_F(FloatingPreviewFullscreenTest, TheAudioWaveformSitsCentredBelowTheCardsTitleRow) {
  auto overlay = open(presenting(cardOf(CardKind::music), file));
  ASSERT_EQ(overlay->face(), OverlayFace::audio);
  const auto* waveform = overlay->findChild<FloatingPreviewFullscreenWaveform*>();
  ASSERT_NE(waveform, nullptr);
  const QRect area = waveform->parentWidget()->rect();
  const QRect placed = waveform->geometry();
  EXPECT_FALSE(placed.isEmpty());
  EXPECT_LE(placed.width(), 900);
  EXPECT_LE(placed.height(), 180);
  EXPECT_NEAR(placed.center().x(), area.center().x(), 1);
  // The title row above takes its share of the centred block, so the waveform sits lower than centred alone.
  EXPECT_GT(placed.center().y(), area.center().y() + 10);
  EXPECT_LT(placed.bottom(), area.bottom());
  overlay->dismiss();
  session->teardown();
}

// The session is already playing a card when the timeline overlay opens. Opening must keep that
// card configured, and dismissing must not pause it, unlike the dismissal of a card's own overlay.
TEST_F(FloatingPreviewFullscreenTest, TheTimelineIsNeitherConfiguredNorPaused) {
  const CanvasCard card = cardOf(CardKind::video);
  session->configure(card, file);
  session->play(card);
  auto overlay = open(presenting(std::nullopt, std::nullopt));
  EXPECT_EQ(session->configuredCardID(), card.id);
  overlay->dismiss();
  EXPECT_TRUE(session->isPlaying());
}

TEST_F(FloatingPreviewFullscreenTest, TheSeekBarScrubsTheCardAndHoldsThePlayheadWhileDragging) {
  const CanvasCard card = cardOf(CardKind::video);
  session->configure(card, file);
  // Positions map to times through the duration, so scrubbing has to wait until the 8 seconds are
  // known.
  ASSERT_TRUE(waitFor([&] { return session->duration() == 8; }));
  FloatingPreviewFullscreenSeekBar bar({card, session.get(), nullptr, nullptr});
  bar.resize(414, 28);  // a 400-point track
  const struct {
    // The track starts 7 points in, half of the 14 taken off the width. So x = 207 gives (207 - 7)
    // / 400 * 8 = 4 seconds, x = 0 falls before the track and is clamped to 0, and x = 500 runs
    // past its end and is clamped to 8.
    double x;
    double time;
  } cases[] = {{207, 4}, {0, 0}, {7, 0}, {500, 8}};
  for (const auto& c : cases) {
    bar.scrubTo(c.x);
    EXPECT_TRUE(session->isSeeking());
    EXPECT_DOUBLE_EQ(session->currentTime(), c.time) << c.x;
  }
  bar.endScrub();
  EXPECT_FALSE(session->isSeeking());
  // The argument is a fraction of the whole duration, not a step from the playhead: from 8
  // seconds, 0.25 lands on 0.25 * 8 = 2. Unlike scrubTo, it leaves no seek open, so no endScrub is
  // needed.
  bar.adjust(0.25);
  EXPECT_DOUBLE_EQ(session->currentTime(), 2);
  EXPECT_FALSE(session->isSeeking());
  EXPECT_EQ(bar.accessibilityValue(), QStringLiteral("00:02"));

  // The knob grows about its centre under the pointer.
  const double centre = bar.knobCentre();
  bar.setHovered(true);
  EXPECT_EQ(bar.knobDiameter(), 14);
  EXPECT_EQ(bar.knobCentre(), centre);
  bar.setHovered(false);
  EXPECT_EQ(bar.knobDiameter(), 10);
  // A width of 14 or less leaves a 1-point track.
  bar.resize(10, 28);
  EXPECT_EQ(bar.trackWidth(), 1);
}

// The controls receive the timeline player in both passes, but mute may touch it only when there
// is no card. The session is muted either way.
TEST_F(FloatingPreviewFullscreenTest, MuteReachesTheTimelinePlayerOnlyInTimelineMode) {
  PlayerController::Options options;
  options.clock = clock;
  options.audioOutput = [this](const std::optional<QString>&) { return std::make_unique<NullAudioOutput>(clock); };
  PlayerController timeline(options);
  const CanvasCard card = cardOf(CardKind::video);
  for (const bool cardMode : {true, false}) {
    SCOPED_TRACE(cardMode);
    FloatingPreviewFullscreenTransportControls controls(
        {cardMode ? std::optional(card) : std::nullopt, session.get(), nullptr, &timeline});
    FloatingPreviewIconButton* mute = controls.button(QStringLiteral("floatingPreview.fullscreen.mute"));
    ASSERT_TRUE(mute);
    mute->click();
    EXPECT_TRUE(session->isMuted());
    EXPECT_EQ(timeline.isMuted(), !cardMode);
    EXPECT_EQ(mute->symbol(), QStringLiteral("speaker.slash"));
    EXPECT_EQ(mute->accessibleName(), QStringLiteral("Unmute"));
    // The second click checks unmuting and also returns both players to the unmuted state that the
    // next pass starts from.
    mute->click();
    EXPECT_FALSE(session->isMuted());
    EXPECT_FALSE(timeline.isMuted());
  }
}

TEST_F(FloatingPreviewFullscreenTest, TransportButtonsDriveTheCardSession) {
  const CanvasCard card = cardOf(CardKind::video);
  session->configure(card, file);
  ASSERT_TRUE(waitFor([&] { return session->duration() == 8; }));
  FloatingPreviewFullscreenTransportControls controls({card, session.get(), nullptr, nullptr});
  auto click = [&](const char* name) {
    controls.button(QLatin1String("floatingPreview.fullscreen.") + QLatin1String(name))->click();
  };
  // The seeks to 2 and 6 are chosen so that the skips land exactly on the ends of the 8-second
  // item, 0 and 8.
  session->seek(2);
  click("skipBack");
  EXPECT_EQ(session->currentTime(), 0);
  session->seek(6);
  click("skipForward");
  EXPECT_EQ(session->currentTime(), 8);
  EXPECT_EQ(controls.currentTimeText(), QStringLiteral("00:08"));
  EXPECT_EQ(controls.durationText(), QStringLiteral("00:08"));
  controls.playButton()->click();
  EXPECT_TRUE(session->isPlaying());
  EXPECT_EQ(controls.playButton()->symbol(), QStringLiteral("pause.fill"));
  EXPECT_EQ(controls.playButton()->toolTip(), QStringLiteral("Pause"));
  // Stepping by a frame pauses playback, so this click must come after the play check.
  click("previousFrame");
  EXPECT_FALSE(session->isPlaying());
  // One click leaves looping off, which relies on the session starting with it on.
  click("loop");
  EXPECT_FALSE(session->isLooping());
  EXPECT_EQ(controls.button(QStringLiteral("floatingPreview.fullscreen.loop"))->symbol(),
            QStringLiteral("repeat.circle"));

  // Without a player play/pause does nothing.
  session->teardown();
  controls.playButton()->click();
  EXPECT_FALSE(session->isPlaying());
  EXPECT_EQ(controls.playButton()->symbol(), QStringLiteral("play.fill"));
}

// Progress 0.5 of a 400-wide strip puts the boundary at x = 200. A bar counts as played when its
// right edge is at or before that line, so one that straddles it stays dim. The third column has
// zero peaks and yields no bar, hence the height check, while zero width or an empty envelope
// yields an empty list.
TEST(FloatingPreviewFullscreenWaveformTest, PlayedBarsAreBrightAndFlatColumnsAreLeftOut) {
  WaveformEnvelope envelope;
  envelope.maxPeaks = {0.5f, 0.5f, 0.0f, 0.5f};
  envelope.minPeaks = {-0.5f, -0.5f, 0.0f, -0.5f};
  const auto half = FloatingPreviewFullscreenWaveform::bars(envelope, 400, 100, 0.5);
  ASSERT_FALSE(half.isEmpty());
  for (const auto& bar : half) {
    EXPECT_GT(bar.rect.height(), 0.5);
    EXPECT_EQ(bar.opacity, bar.rect.right() <= 200 ? 0.92 : 0.38) << bar.rect.x();
  }
  for (const auto& bar : FloatingPreviewFullscreenWaveform::bars(envelope, 400, 100, 0)) EXPECT_EQ(bar.opacity, 0.38);
  EXPECT_TRUE(FloatingPreviewFullscreenWaveform::bars(envelope, 0, 100, 0.5).isEmpty());
  EXPECT_TRUE(FloatingPreviewFullscreenWaveform::bars(WaveformEnvelope{}, 400, 100, 0.5).isEmpty());
}

}  // namespace
}  // namespace vorn
