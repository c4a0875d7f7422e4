#include "canvas/layers/CanvasRegionBoardBackdropReconciler.h"
#include "canvas/layers/CanvasSelectionChromeReconciler.h"
#include "canvas/layers/CanvasTextCardActionReconciler.h"
#include "canvas/renderer/CanvasCARenderView.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "editor/CanvasState.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vorn {
namespace {

CanvasCard wiredCard(CardKind kind, double x, double y, bool generating = false) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = kind;
  card.worldPosition = WorldPoint{x, y};
  card.worldSize = WorldSize{400, 300};
  if (generating) card.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::generating(0.1);
  return card;
}

struct WiringFixture {
  CanvasState state;
  CanvasCard image = wiredCard(CardKind::image, -500, 0);
  CanvasCard text = wiredCard(CardKind::text, 0, 0);
  CanvasCard generating = wiredCard(CardKind::image, 500, 0, true);
  CanvasRegionBoard board;
  std::unique_ptr<CanvasCARendererHost> host;

  WiringFixture() {
    state.setCards({image, text, generating});
    board.id = QUuid::createUuid();
    board.worldOrigin = WorldPoint{-800, -400};
    board.worldSize = WorldSize{1600, 800};
    state.setRegionBoards({board});
    state.setViewportOffset(QPointF(400, 300));
    host = std::make_unique<CanvasCARendererHost>(state, true, CanvasCardEntryAnimation::none);
    host->coordinator().snapshotCache().setFaceRenderer([](const CanvasCard&, CanvasCardFidelity,
                                                           const CardSnapshotRenderContext&,
                                                           const std::optional<CardSnapshotMedia>&) {
      QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::red);
      return image;
    });
    host->resize(800, 600);
    settle();
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  CanvasCARenderView& view() { return *host->renderView(); }
};

TEST(CanvasLayerReconcilerWiring, ThePassDrawsBackdropsGenerationCardsChromeAndTheTextButton) {
  WiringFixture fx;
  CanvasCARendererCoordinator& coordinator = fx.host->coordinator();
  ASSERT_TRUE(coordinator.regionBoardBackdropReconciler());
  EXPECT_TRUE(coordinator.doodleReconciler());
  EXPECT_EQ(fx.view().maximumAnimationFrameRate(), 60);
  ASSERT_EQ(fx.view().regionBoardsLayer()->sublayers().size(), 1u);
  EXPECT_EQ(fx.view().regionBoardsLayer()->sublayers()[0],
            coordinator.regionBoardBackdropReconciler()->mountedLayer(fx.board.id));
  ASSERT_EQ(fx.view().generationLayer()->sublayers().size(), 1u);
  EXPECT_TRUE(fx.view().selectionChromeLayer()->sublayers().empty());

  fx.state.selectCard(fx.image.id, false);
  fx.state.setHoveredCardID(fx.text.id);
  fx.settle();
  // The selected card gets its outline, the hovered text card its button.
  EXPECT_TRUE(coordinator.chromeReconciler()->outline(fx.image.id));
  EXPECT_FALSE(coordinator.textCardActionReconciler()->buttonLayer()->isHidden());

  // No driver watches the tool; the next pass hides the button.
  fx.state.setActiveTool(CanvasState::CanvasTool::arrow);
  coordinator.applyCurrent();
  EXPECT_TRUE(coordinator.textCardActionReconciler()->buttonLayer()->isHidden());

  // A board change alone reaches the backdrops through their own driver.
  CanvasRegionBoard moved = fx.board;
  moved.worldOrigin = WorldPoint{0, 0};
  fx.state.setRegionBoards({moved});
  fx.settle();
  EXPECT_EQ(coordinator.regionBoardBackdropReconciler()->mountedLayer(fx.board.id)->frame(), QRectF(0, 0, 1600, 800));
}

}  // namespace
}  // namespace vorn
