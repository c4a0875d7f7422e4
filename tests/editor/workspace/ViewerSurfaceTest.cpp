/*
 * Checks what the viewer surface shows for a selected card or for the timeline, and what it tells
 * others about its picture. Inputs go in through setInputs; the shared card session loads stills
 * on worker threads, and the results come back through the event loop, so tests wait for the pools
 * and settle before they look. Loading and reporting begin when the surface is shown. The fixture
 * gathers the reported widths, and colours are read from a grab of the real widget.
 */
#include "WorkspaceFixture.h"

#include "canvas/preview/FloatingPreviewCardSession.h"
#include "design/ManualAnimationClock.h"
#include "design/shared/LivePreviewLayerView.h"
#include "editor/workspace/EditorViewerSurface.h"
#include "platform/WorkPools.h"
#include "support/TestUuid.h"
#include "timeline/monitor/ProgramMonitorGeometry.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace vorn {
namespace {

// Leaving the resolution out gives a card with no resolution text at all, which is one of the
// cases for the aspect ratio.
CanvasCard viewerTestCard(int id, CardKind kind, std::optional<QString> resolution = std::nullopt) {
  CanvasCard card;
  card.id = test::uuid(id);
  card.kind = kind;
  card.label = QStringLiteral("Card %1").arg(id);
  card.metadata.resolution = std::move(resolution);
  return card;
}

TEST(ViewerSurfaceAspectTest, CardsAreFramedByTheirResolutionTextOrTheProjectRatio) {
  struct Case {
    ViewerSource source;
    std::optional<CanvasCard> card;
    double expected;
  };
  const ProjectResolution project{1920, 1080};
  const double projectRatio = 1920.0 / 1080.0;
  // The separator is the multiplication sign with a space on both sides. An ordinary x, with or
  // without spaces, does not split the text.
  const QString times = QStringLiteral(" \u00D7 ");
  // The timeline ignores the card's own size. For a selected image or video, two numbers give
  // width over height, with spaces around them trimmed: 1080 over 1920 is 0.5625. Text that does
  // not split into two numbers, or a height of 0, which cannot divide, falls back to the project
  // ratio. A width of 0 is still a valid division and gives 0. Audio and music use 16:9 whatever
  // their text says.
  const std::vector<Case> cases = {
      {ViewerSource::timeline,
       viewerTestCard(1, CardKind::image, QStringLiteral("1080") + times + QStringLiteral("1920")), projectRatio},
      {ViewerSource::selection, std::nullopt, projectRatio},
      {ViewerSource::selection,
       viewerTestCard(1, CardKind::image, QStringLiteral("1080") + times + QStringLiteral("1920")), 0.5625},
      {ViewerSource::selection,
       viewerTestCard(1, CardKind::video, QStringLiteral(" 1000 ") + times + QStringLiteral(" 500 ")), 2.0},
      {ViewerSource::selection, viewerTestCard(1, CardKind::image, QStringLiteral("1080x1920")), projectRatio},
      {ViewerSource::selection, viewerTestCard(1, CardKind::image, QStringLiteral("1080 x 1920")), projectRatio},
      {ViewerSource::selection,
       viewerTestCard(1, CardKind::image,
                      QStringLiteral("1") + times + QStringLiteral("2") + times + QStringLiteral("3")),
       projectRatio},
      {ViewerSource::selection,
       viewerTestCard(1, CardKind::image, QStringLiteral("wide") + times + QStringLiteral("10")), projectRatio},
      {ViewerSource::selection,
       viewerTestCard(1, CardKind::image, QStringLiteral("1080") + times + QStringLiteral("0")), projectRatio},
      {ViewerSource::selection,
       viewerTestCard(1, CardKind::image, QStringLiteral("0") + times + QStringLiteral("1080")), 0},
      {ViewerSource::selection, viewerTestCard(1, CardKind::image), projectRatio},
      {ViewerSource::selection,
       viewerTestCard(1, CardKind::audio, QStringLiteral("1080") + times + QStringLiteral("1920")), 16.0 / 9.0},
      {ViewerSource::selection, viewerTestCard(1, CardKind::music), 16.0 / 9.0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_NEAR(EditorViewerSurface::displayAspectRatio(cases[i].source, cases[i].card, project), cases[i].expected,
                1e-9)
        << "case " << i;
  }
  // A ratio of 0 leaves no picture.
  EXPECT_TRUE(programMonitorFittedRect({1000, 700}, 0).isEmpty());
}

class ViewerSurfaceTest : public test::WorkspaceFixture {
 protected:
  void SetUp() override {
    // The base goes first because it provides the card session that the surface is built on. The
    // size of 1000 × 700 is what the expected picture rectangle further down is worked out from.
    WorkspaceFixture::SetUp();
    surface = std::make_unique<EditorViewerSurface>(*cardSession, nullptr,
                                                    [this](const PreviewSurfaceID& id, std::optional<double> width) {
                                                      reports.push_back({id.rawValue, width});
                                                    });
    surface->resize(1000, 700);
  }
  void TearDown() override {
    // The surface goes before the session it refers to. Work still running is then waited for and
    // its results delivered, so that nothing arrives after the base has taken the fixture apart.
    surface.reset();
    vorn::workpools::waitForDone();
    settle();
    WorkspaceFixture::TearDown();
  }

  // Lets every still load and filter finish and their results arrive.
  void finishImageWork() {
    // A result that arrives in settle() can start the next piece of work, such as a filter after a
    // load, so one round of waiting is not enough.
    for (int round = 0; round < 4; ++round) {
      vorn::workpools::waitForDone();
      settle();
    }
  }

  QColor centreColour() {
    const QImage picture = surface->grab().toImage();
    // The picture rectangle is in logical points while the grabbed image is in device pixels, so
    // the point is scaled. At a ratio of 2 it would otherwise land in the upper left quarter.
    return picture.pixelColor(surface->pictureRect().center().toPoint() * picture.devicePixelRatio());
  }

  struct Report {
    QString surface;
    std::optional<double> width;
  };
  std::vector<Report> reports;
  std::unique_ptr<EditorViewerSurface> surface;
};

TEST_F(ViewerSurfaceTest, SoloingAnotherImageMidLoadShowsOnlyTheNewStill) {
  CanvasCard red = viewerTestCard(1, CardKind::image);
  CanvasCard blue = viewerTestCard(2, CardKind::image);
  const QUrl redFile = QUrl::fromLocalFile(writeImage(QStringLiteral("red.png"), {64, 36}, Qt::red));
  const QUrl blueFile = QUrl::fromLocalFile(writeImage(QStringLiteral("blue.png"), {64, 36}, Qt::blue));
  surface->show();
  surface->setInputs({ViewerSource::selection, red, redFile, nullptr, std::nullopt, {1920, 1080}, false});
  EXPECT_EQ(surface->contentName(), QStringLiteral("photo"));
  // The red still has been asked for, but its result has had no settle() to arrive in. Whichever
  // load finishes last, the red one must not replace the blue. Both the session's image and the
  // drawn pixel are checked, so a stale picture on screen shows up too.
  surface->setInputs({ViewerSource::selection, blue, blueFile, nullptr, std::nullopt, {1920, 1080}, false});
  finishImageWork();
  ASSERT_TRUE(cardSession->cardImageSource().has_value());
  EXPECT_EQ(cardSession->cardImageSource()->pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(surface->contentName(), QStringLiteral("image"));
  EXPECT_EQ(centreColour(), QColor(Qt::blue));
}

TEST_F(ViewerSurfaceTest, AModifierChangeDoesNotReloadTheStill) {
  CanvasCard card = viewerTestCard(1, CardKind::image);
  const QUrl file = QUrl::fromLocalFile(writeImage(QStringLiteral("still.png"), {64, 36}, Qt::green));
  surface->show();
  surface->setInputs({ViewerSource::selection, card, file, nullptr, std::nullopt, {1920, 1080}, false});
  finishImageWork();
  // The generation number tells whether the source image was set again. Comparing pixels would not
  // show it, since the same file gives the same colours.
  const std::uint64_t generation = cardSession->cardImageSourceGeneration();
  Modifier modifier;
  modifier.id = test::uuid(60);
  modifier.kindID = QStringLiteral("color.adjust");
  card.modifiers.append(modifier);
  // Card id and file are the same as before and just the modifiers differ, so the still already
  // loaded has to be used again.
  surface->setInputs({ViewerSource::selection, card, file, nullptr, std::nullopt, {1920, 1080}, false});
  finishImageWork();
  EXPECT_EQ(cardSession->cardImageSourceGeneration(), generation);
  EXPECT_EQ(surface->contentName(), QStringLiteral("image"));
}

TEST_F(ViewerSurfaceTest, ShownAgainAfterTheSharedSessionServedAnotherViewTheCardLoadsAfresh) {
  CanvasCard card = viewerTestCard(1, CardKind::image);
  const QUrl file = QUrl::fromLocalFile(writeImage(QStringLiteral("still.png"), {64, 36}, Qt::green));
  surface->setInputs({ViewerSource::selection, card, file, nullptr, std::nullopt, {1920, 1080}, false});
  finishImageWork();
  // Nothing loads for a surface that is not shown.
  EXPECT_FALSE(cardSession->cardImageSource().has_value());
  surface->show();
  finishImageWork();
  ASSERT_TRUE(cardSession->cardImageSource().has_value());

  surface->hide();
  // This is what another view does to the shared session: it points it elsewhere and empties its
  // image. The surface's own inputs have not changed.
  cardSession->configure(std::nullopt, std::nullopt);
  cardSession->loadCardImage(std::nullopt, std::nullopt);
  ASSERT_FALSE(cardSession->cardImageSource().has_value());
  // Showing it again has to compare with what the session holds now. A surface that relied on its
  // inputs being unchanged would skip the load and stay empty.
  surface->show();
  finishImageWork();
  ASSERT_TRUE(cardSession->cardImageSource().has_value());
  EXPECT_EQ(cardSession->configuredCardID(), card.id);
  EXPECT_EQ(surface->contentName(), QStringLiteral("image"));
}

TEST_F(ViewerSurfaceTest, TheTimelineInAGapIsBlackWithTheLiveFrameAboveIt) {
  // Time moves just when the test advances it, so a fade can be looked at halfway.
  VornFoundation::ManualAnimationClock clock;
  surface->show();
  surface->setInputs({ViewerSource::timeline, std::nullopt, std::nullopt, nullptr, std::nullopt, {1920, 1080}, false});
  EXPECT_EQ(surface->contentName(), QStringLiteral("building"));
  // The last input is what turns the building placeholder into a gap; the rest are as before.
  surface->setInputs({ViewerSource::timeline, std::nullopt, std::nullopt, nullptr, std::nullopt, {1920, 1080}, true});
  EXPECT_EQ(surface->contentName(), QStringLiteral("gap"));
  EXPECT_EQ(centreColour(), QColor(Qt::black));

  QImage live(32, 18, QImage::Format_RGB32);
  live.fill(Qt::yellow);
  surface->setInputs({ViewerSource::timeline, std::nullopt, std::nullopt, nullptr, live, {1920, 1080}, true});
  ASSERT_NE(surface->livePreviewView(), nullptr);
  // Black has a green of 0 and yellow of 255, so the green of the centre pixel measures how far
  // the fade has come. After 90 it has to be in between; after 200 more the fade is over.
  clock.advanceBy(90);
  const QColor fading = centreColour();
  EXPECT_GT(fading.green(), 0) << "the still fades in over the black";
  EXPECT_LT(fading.green(), 255);
  clock.advanceBy(200);
  EXPECT_EQ(centreColour(), QColor(Qt::yellow));
  // The view is let go at once, but its picture has to stay on screen for the fade out, so the
  // centre still has some green after 90.
  surface->setInputs({ViewerSource::timeline, std::nullopt, std::nullopt, nullptr, std::nullopt, {1920, 1080}, true});
  EXPECT_EQ(surface->livePreviewView(), nullptr);
  clock.advanceBy(90);
  EXPECT_GT(centreColour().green(), 0) << "and out again";
  clock.advanceBy(200);
  EXPECT_EQ(centreColour(), QColor(Qt::black));
}

TEST_F(ViewerSurfaceTest, OnlyTheTimelineReportsAWidthAndTheRectangleFollowsTheRatio) {
  std::vector<std::optional<QRectF>> rects;
  QObject::connect(surface.get(), &EditorViewerSurface::fittedRectChanged,
                   [&](std::optional<QRectF> rect) { rects.push_back(rect); });
  // Setting inputs on a hidden surface must neither emit a rectangle nor report a width; both come
  // with show().
  surface->setInputs({ViewerSource::timeline, std::nullopt, std::nullopt, nullptr, std::nullopt, {1920, 1080}, false});
  // Nothing before the surface is shown.
  EXPECT_TRUE(rects.empty());
  EXPECT_TRUE(reports.empty());
  surface->show();
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(rects.back(), QRectF(18, 65.875, 964, 542.25));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().surface, QStringLiteral("viewer.workspace"));
  ASSERT_TRUE(reports.back().width.has_value());

  // The project is portrait here, so a rectangle of 16:9 can come just from the card being audio.
  // Leaving the timeline also has to send a report without a width, which takes back the one sent
  // before.
  surface->setInputs({ViewerSource::selection,
                      viewerTestCard(3, CardKind::audio),
                      std::nullopt,
                      nullptr,
                      std::nullopt,
                      {1080, 1920},
                      false});
  EXPECT_FALSE(reports.back().width.has_value());
  EXPECT_NEAR(rects.back()->width() / rects.back()->height(), 16.0 / 9.0, 1e-9);
}

}  // namespace
}  // namespace vorn
