/*
 * Runs the export options screen against a real preview session and checks what its card preview
 * shows. Each test writes a still, clip or sound into a temporary directory, builds a card for it
 * and passes both to show(), which hands the screen the session held by the owner. Loading and
 * filtering finish later on worker threads and the event loop, so the tests wait for a condition
 * before they look at pixels or durations.
 */
#include "canvas/FloatingPreviewTestSupport.h"
#include "canvas/preview/CardPlayerView.h"
#include "canvas/preview/FloatingPreviewCardSession.h"
#include "design/playback/SeekTransportBar.h"
#include "export/options/ExportOptionsScreen.h"
#include "export/options/FloatingPreviewExportSource.h"
#include "mediasupport/TestAudio.h"
#include "mediasupport/TestClip.h"
#include "modifiers/clip/OpacityModifier.h"
#include "platform/WorkPools.h"
#include "platform/audio/NullAudioOutput.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vorn {
namespace {

// The export screen shown over a real card session that opens real files, with a silent audio output.
class ExportCardPreviewTest : public ::testing::Test {
 protected:
  // The player and the audio outputs it asks for share one clock. The lambda holds its own shared
  // pointer to it, so it does not depend on the fixture.
  void SetUp() override {
    FloatingPreviewCardSession::Options options;
    options.player.clock = clock;
    options.player.audioOutput = [clock = clock](const std::optional<QString>&) {
      return std::make_unique<NullAudioOutput>(clock);
    };
    owner = std::make_unique<ExportCardPreviewOwner>(std::make_unique<FloatingPreviewCardSession>(options));
  }

  // The order matters: the screen draws on the owner's session, so it goes first. Pool jobs may
  // still be running after both are gone; they are waited for, and then whatever they posted is
  // delivered, so that nothing spills into the next test.
  void TearDown() override {
    screen.reset();
    owner.reset();
    vorn::workpools::waitForDone();
    QCoreApplication::processEvents();
  }

  // Each call makes new ids, so a test that wants an edited version of the same card copies the
  // card instead of calling this again.
  static CanvasCard cardOf(CardKind kind, QList<Modifier> modifiers = {}) {
    CanvasCard card;
    card.id = QUuid::createUuid();
    card.assetID = QUuid::createUuid();
    card.kind = kind;
    card.label = QStringLiteral("Harbour");
    card.modifiers = std::move(modifiers);
    return card;
  }

  static Modifier halfOpacity(bool enabled = true) {
    Modifier base;
    base.id = QUuid::createUuid();
    base.kindID = QStringLiteral("video.opacity");
    base.isEnabled = enabled;
    return OpacityModifier::settingOpacity(base, 0.5);
  }

  QUrl writeStill(const QString& name, const QColor& color) {
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = dir.path(name);
    EXPECT_TRUE(image.save(path));
    return QUrl::fromLocalFile(path);
  }

  // Unless `settle`, the screen is shown without running the event loop, so nothing it started has
  // landed yet.
  ExportOptionsScreen& show(const CanvasCard& card, const QUrl& url, bool settle = true) {
    ExportOptionsScreenInputs in;
    in.projectResolution = ProjectResolution{1920, 1080};
    in.duration = 10;
    in.scope = ExportScope::canvasCard(card.id);
    in.previewCard = card;
    in.previewCardURL = url;
    in.cardPreviewSession = owner->source();
    // No output type is set here, so the types the tests expect have to come from the kind of the
    // card.
    ExportOptions options(ProjectResolution{1920, 1080}, ExportRange{});
    screen = std::make_unique<ExportOptionsScreen>(std::move(in), options);
    screen->resize(1440, 900);
    screen->show();
    if (settle) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    }
    return *screen;
  }

  ExportCardPreview* preview() const { return screen->findChild<ExportCardPreview*>(); }
  // The middle of the card as the screen paints it.
  QColor shownColor() const {
    // The centre is taken from the grabbed image and not from the widget, so it also holds when
    // the display scale gives the image more pixels than the widget has points.
    const QImage picture = preview()->grab().toImage();
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
  }

  std::shared_ptr<SessionClock> clock = std::make_shared<SessionClock>();
  test::TempDir dir;
  std::unique_ptr<ExportCardPreviewOwner> owner;
  std::unique_ptr<ExportOptionsScreen> screen;
};

TEST_F(ExportCardPreviewTest, AnImageCardsStillIsLoadedAndShownThroughItsModifiers) {
  const QUrl url = writeStill(QStringLiteral("still.png"), QColor(200, 40, 40));
  const CanvasCard card = cardOf(CardKind::image, {halfOpacity()});
  ExportOptionsScreen& shown = show(card, url);
  FloatingPreviewCardSession& session = owner->session();
  EXPECT_EQ(shown.options().outputType, ExportOutputType::image);

  // Decoding and filtering follow from showing the screen alone.
  ASSERT_TRUE(waitFor([&] { return session.filteredCardImage().has_value(); }));
  EXPECT_EQ(preview()->placeholderSymbol(), QString());
  EXPECT_EQ(preview()->accessibleName(), card.label);
  const QColor filtered = shownColor();
  // Half of 200 is 100 plus half of the dark backdrop, which falls between 60 and 150; the
  // unfiltered still would show its full 200.
  EXPECT_LT(filtered.red(), 150) << "half opacity over the dark backdrop";
  EXPECT_GT(filtered.red(), 60);

  // Any other edit of the card keeps the still filtered (the session keys its copy by the card's
  // whole content); switching the modifier off shows the plain still.
  CanvasCard renamed = card;
  renamed.label = QStringLiteral("Quay");
  renamed.modifiers.append(halfOpacity(false));
  shown.setPreviewCard(renamed);
  // Waits for the key of the edited card, because the filtered image of the earlier version may
  // still be there and would satisfy a plain presence check.
  ASSERT_TRUE(waitFor([&] {
    return session.lastCardImageFilterKey() ==
           FloatingPreviewCardSession::filterKey(renamed, QSize(8, 6), session.cardImageSourceState());
  }));
  EXPECT_LT(shownColor().red(), 150);
  EXPECT_EQ(preview()->accessibleName(), QStringLiteral("Quay")) << "the preview draws the card as it is now";
  CanvasCard plain = card;
  // The opacity of 0.5 is still stored but switched off, so no filtered image is due and the wait
  // has to watch the colour instead.
  plain.modifiers = {halfOpacity(false)};
  shown.setPreviewCard(plain);
  ASSERT_TRUE(waitFor([&] { return shownColor().red() > 190; }));
  EXPECT_FALSE(session.filteredCardImage());
}

TEST_F(ExportCardPreviewTest, PlayableCardsPlayThroughTheSessionAndAudioShowsItsLabel) {
  const QString clipPath = dir.path(QStringLiteral("clip.mov"));
  test::TestClipRecipe clip;
  clip.withAudio = true;
  ASSERT_EQ(test::writeTestClip(clipPath, clip), QString());
  const QString soundPath = dir.path(QStringLiteral("sound.wav"));
  // The samples are interleaved: 2 × 48000 values over two channels are 48000 frames, which is one
  // second at 48 kHz.
  ASSERT_EQ(test::writeTestAudio(soundPath, std::vector<float>(2 * 48000, 0.1f), 2, 48000), QString());

  struct Case {
    CardKind kind;
    QString path;
    double length;
    ExportOutputType type;
    bool pictureShown;
  };
  for (const Case& c : {Case{CardKind::video, clipPath, 2, ExportOutputType::video, true},
                        Case{CardKind::audio, soundPath, 1, ExportOutputType::audio, false}}) {
    SCOPED_TRACE(toStoredText(c.kind).toStdString());
    ExportOptionsScreen& shown = show(cardOf(c.kind), QUrl::fromLocalFile(c.path));
    EXPECT_EQ(shown.options().outputType, c.type);
    ASSERT_TRUE(waitFor([&] { return std::abs(owner->session().duration() - c.length) < 0.1; }));
    auto* view = preview()->findChild<CardPlayerView*>();
    ASSERT_NE(view, nullptr);
    // The player view exists for both kinds; for audio it is only hidden.
    EXPECT_EQ(view->isVisible(), c.pictureShown);
    EXPECT_EQ(preview()->placeholderSymbol(), QString());
    auto* bar =
        shown.findChild<VornFoundation::Playback::SeekTransportBar*>(QStringLiteral("editor.export.cardPreview.bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_NEAR(bar->options().duration, c.length, 0.1);
    bar->options().onPlayPause();
    EXPECT_TRUE(owner->session().isPlaying());
    // The next show() would otherwise construct its screen before the assignment destroys this
    // one, leaving two screens on one session for a moment.
    screen.reset();
  }
}

TEST_F(ExportCardPreviewTest, AScreenThatGoesAwayDropsTheStillItWasLoading) {
  const CanvasCard card = cardOf(CardKind::image);
  show(card, writeStill(QStringLiteral("still.png"), Qt::green), false);
  screen.reset();
  // Lets the load finish and delivers anything it posted before the check; without these two steps
  // the source could be empty simply because the result had not arrived yet.
  vorn::workpools::waitForDone();
  QCoreApplication::processEvents();
  EXPECT_FALSE(owner->session().cardImageSource());

  // Shown again, the screen loads it afresh.
  show(card, writeStill(QStringLiteral("still.png"), Qt::green));
  ASSERT_TRUE(waitFor([&] { return owner->session().cardImageSource().has_value(); }));
  EXPECT_EQ(preview()->placeholderSymbol(), QString());
}

}  // namespace
}  // namespace vorn
