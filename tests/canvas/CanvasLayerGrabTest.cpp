/*
 * Renders layers to an image and inspects single pixels, to check how a selected card's outline
 * and a region board's border really look. Reconcilers fill the view's layers, then the fixture
 * grabs the view. Palette, clock and camera are fixed, so the pixel positions can be worked out
 * from the world coordinates.
 */
#include "canvas/cards/CardChrome.h"
#include "canvas/layers/CanvasRegionBoardBackdropReconciler.h"
#include "canvas/layers/CanvasSelectionChromeReconciler.h"
#include "canvas/renderer/CanvasCARenderView.h"

#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vorn {
namespace {

// A 480 × 300 render view at zoom 1 with the world origin at its top-left, in the studio palette.
struct GrabFixture {
  // Member order matters: the settings file lies in the folder, and the view uses the settings, so
  // destruction has to run from the view back to the folder.
  QTemporaryDir folder;
  QSettings settings{folder.filePath(QStringLiteral("grab.ini")), QSettings::IniFormat};
  CanvasCARenderView view;

  GrabFixture() {
    // Stored in a temporary file, so the result does not depend on the user's own settings.
    settings.setValue(QStringLiteral("DebugCanvasAppearance.warmLinenCanvasEnabled"), false);
    view.setDefaults(&settings);
    view.setClock([] { return 0.0; });
    view.resize(480, 300);
    view.applyCamera(1, QPointF(0, 0), QSizeF(480, 300));
  }
  QImage grab() { return view.grab().toImage(); }
};

// Compares channel by channel and ignores alpha; a difference equal to the tolerance still counts
// as near.
bool grabColourNear(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(CanvasLayerGrab, ASelectedImageCardShowsAThreePointAccentOutlineAlongItsEdge) {
  GrabFixture fx;
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = CardKind::image;
  // The position is the card's centre: 200 - 120 = 80 and 150 - 80 = 70 give the top-left corner
  // of the face below.
  card.worldPosition = WorldPoint{200, 150};
  card.worldSize = WorldSize{240, 160};
  // A dark stand-in for the card's picture, from (80, 70) to (320, 230).
  auto face = std::make_shared<Layer>();
  face->setFrame(QRectF(80, 70, 240, 160));
  face->setBackgroundColor(QColor(40, 40, 40));
  fx.view.cardsLayer()->addSublayer(face);
  CanvasSelectionChromeReconciler chrome(fx.view.marqueeLayer(), fx.view.selectionChromeLayer());
  chrome.setEffectsBudget({[] { return 0.0; }, [] { return false; }});
  CanvasSelectionChromeReconciler::Input input;
  input.selectedCards = {card};
  chrome.apply(input);

  const QImage image = fx.grab();
  const QColor accent = layerAccentColor(CardKind::image);
  // The stroke is centred on the edge: 1.5 points either side of x = 80 and y = 70.
  for (const QPoint& onEdge : {QPoint(79, 150), QPoint(80, 150), QPoint(200, 69), QPoint(319, 150)}) {
    // Packs the point into one number for the failure message: (79, 150) becomes 79150.
    SCOPED_TRACE(onEdge.x() * 1000 + onEdge.y());
    EXPECT_TRUE(grabColourNear(image.pixelColor(onEdge), accent, 30)) << image.pixelColor(onEdge).name().toStdString();
  }
  // Just outside the stroke, which spans 78.5 to 81.5 in x, and at the card's centre. The wider
  // tolerance of 60 makes this check stricter, as even a faint accent tint fails it.
  for (const QPoint& off : {QPoint(84, 150), QPoint(75, 150), QPoint(200, 74), QPoint(200, 150)}) {
    SCOPED_TRACE(off.x() * 1000 + off.y());
    EXPECT_FALSE(grabColourNear(image.pixelColor(off), accent, 60)) << image.pixelColor(off).name().toStdString();
  }
}

TEST(CanvasLayerGrab, ARegionBoardShowsADashedBorder) {
  GrabFixture fx;
  CanvasRegionBoard board;
  board.id = QUuid::createUuid();
  // Unlike a card's position, this is the top-left corner, so the left edge lies at x = 40.
  board.worldOrigin = WorldPoint{40, 30};
  board.worldSize = WorldSize{400, 240};
  CanvasRegionBoardBackdropReconciler backdrops(fx.view.regionBoardsLayer());
  backdrops.reconcile({board}, board.id, std::nullopt, 1);

  const QImage image = fx.grab();
  const QColor inside = image.pixelColor(200, 150);
  // Along the left edge, away from the corners: dashes of 7 with gaps of 5.
  int lit = 0;
  int longestRun = 0;
  int run = 0;
  // 180 rows, starting and ending about 30 points inside the board, which spans y = 30 to 270.
  for (int y = 60; y < 240; ++y) {
    const bool isLit = !grabColourNear(image.pixelColor(40, y), inside, 12);
    lit += isLit ? 1 : 0;
    run = isLit ? run + 1 : 0;
    longestRun = std::max(longestRun, run);
  }
  // Dashes should cover 7/12 of the rows, about 105; the limits are 72 and 144.
  EXPECT_GT(lit, 180 * 4 / 10);
  EXPECT_LT(lit, 180 * 8 / 10);
  // A dash of 7 that starts between two pixels touches 8, while a solid line would give a run of
  // 180.
  EXPECT_LE(longestRun, 8);
}

}  // namespace
}  // namespace vorn
