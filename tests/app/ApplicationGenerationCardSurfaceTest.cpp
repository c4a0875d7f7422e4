// A card whose generation failed, as a person finds it on the application's canvas: at rest (drawn by the canvas's
// card layers) and under the pointer (drawn live by the overlay), it is the design system's card surface around the
// failed face, in the state the card is in. A card being generated, drawn live, turns its ring.

#include "ApplicationEditorFixture.h"
#include "canvas/cards/CardChrome.h"
#include "canvas/cards/GenerationFaces.h"
#include "canvas/layers/CanvasGenerationCardsReconciler.h"
#include "canvas/layers/CardSnapshotRendering.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "canvas/renderer/CanvasCardOverlayContainer.h"
#include "design/editor/CanvasCardSurface.h"
#include "editor/CanvasEnvironment.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "mediasupport/PictureDifference.h"
#include "platform/layers/Layer.h"
#include "support/Waits.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vorn {
namespace {

using Surface = VornFoundation::Editor::CanvasCardSurface;

const QString kSurfaceFailure = QStringLiteral("The model is busy.");

// The surface of a failed card drawn alone around the failed face, into `face` (points) under the painter's scale.
void paintFailedSurface(QPainter& painter, const QRectF& face, bool selected, bool hovered, double scale,
                        const CanvasEnvironment& environment) {
  Surface::Options options;
  options.isSelected = selected;
  options.isHovered = hovered;
  options.cornerRadius = 16;
  options.selectionColor = fallbackCardSelectionColor();
  options.hoverColor = CanvasCardOverlayContainer::hoverColor();
  Surface::CanvasContext canvas;
  canvas.renderScale = scale;
  Surface::paint(painter, face, options, canvas, std::nullopt, [&](QPainter& p) {
    QWidget host;
    CanvasEnvironment::install(&host, environment);
    GenerationFailedView failed(kSurfaceFailure, {}, &host);
    failed.paintFace(p, face);
  });
}

class ApplicationGenerationCardSurface : public test::ApplicationEditorFixture {
 protected:
  ApplicationGenerationCardSurface() {
    failed.id = QUuid::createUuid();
    failed.assetID = QUuid::createUuid();
    failed.kind = CardKind::image;
    failed.label = QStringLiteral("Lighthouse");
    // Well left of the middle, clear of the right side panel.
    failed.worldPosition = {-600, -150};
    failed.worldSize = {300, 200};
    failed.metadata.prompt = QStringLiteral("A lighthouse at dusk");
    failed.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::failed(kSurfaceFailure);
  }

  EditorCanvasArea* area() const { return qobject_cast<EditorCanvasArea*>(view->canvasSection()); }
  CanvasCARendererHost* rendererHost() const {
    for (QWidget* widget : area()->findChildren<QWidget*>()) {
      if (auto* host = dynamic_cast<CanvasCARendererHost*>(widget)) return host;
    }
    return nullptr;
  }
  // The picture the canvas's card layer shows for the failed card, once it has one.
  QImage layerPicture() const {
    CanvasCARendererHost* host = rendererHost();
    if (!host || !host->coordinator().reconciler()) return {};
    const std::shared_ptr<Layer> layer = host->coordinator().reconciler()->mounted().value(failed.id);
    return layer ? layer->contents() : QImage();
  }

  // The overlay's live view of the failed card, once the overlay shows one.
  CanvasOverlayEntryView* liveEntry() const {
    for (CanvasCardOverlayContainer* container : view->findChildren<CanvasCardOverlayContainer*>()) {
      CanvasOverlayEntryView* entry = container->entryView(failed.id);
      if (entry && entry->isVisible()) return entry;
    }
    return nullptr;
  }

  // Opens a project of `card` with a note laid over its right edge and shows the canvas. A hovered card that
  // nothing covers keeps its layer, while a covered one is drawn live by the overlay, its chrome above the note.
  void openWithCoveringNote(const QString& name, const CanvasCard& card) {
    Project made = project(name, {Track::TrackType::video});
    CanvasCard note;
    note.id = QUuid::createUuid();
    note.kind = CardKind::stickyNote;
    note.label = QStringLiteral("Note");
    note.worldPosition = {-400, -150};
    note.worldSize = {200, 150};
    note.metadata.scriptText = QStringLiteral("Try a warmer sky");
    made.canvas.cards = {card, note};
    ASSERT_NE(open(made), nullptr);
    view->selectSection(EditorSection::canvas);
    board = view->findChild<QWidget*>(QStringLiteral("canvas.renderView"));
    ASSERT_TRUE(board && QTest::qWaitFor([&] { return board->isVisible(); }, test::kHangMilliseconds));
  }

  CanvasCard failed;
  QWidget* board = nullptr;
};

TEST_F(ApplicationGenerationCardSurface, AFailedCardIsTheCardSurfaceAtRestAndUnderThePointer) {
  openWithCoveringNote(QStringLiteral("Failed generation"), failed);
  if (HasFatalFailure()) return;

  // At rest: the layer's picture is the idle surface, drawn at the raster size of one of the fidelities.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !layerPicture().isNull(); }, test::kHangMilliseconds));
  const QImage atRest = layerPicture();
  // The card as the editor holds it (its size may have been settled on loading).
  const std::optional<CanvasCard> shown = editor()->canvasState().card(failed.id);
  ASSERT_TRUE(shown.has_value());
  std::optional<CardSnapshotRendering::RasterGeometry> geometry;
  for (const CanvasCardFidelity fidelity :
       {CanvasCardFidelity::standard, CanvasCardFidelity::high, CanvasCardFidelity::full}) {
    const auto candidate = CardSnapshotRendering::rasterGeometry(*shown, fidelity, board->devicePixelRatioF());
    if (candidate.pixels == atRest.size()) geometry = candidate;
  }
  ASSERT_TRUE(geometry.has_value()) << atRest.width() << "x" << atRest.height() << " " << shown->worldSize.width << "x"
                                    << shown->worldSize.height;
  QImage restingSurface(geometry->pixels, QImage::Format_ARGB32_Premultiplied);
  restingSurface.fill(Qt::transparent);
  {
    QPainter painter(&restingSurface);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(geometry->pointScale, geometry->pointScale);
    const double s = geometry->renderScale;
    paintFailedSurface(painter, QRectF(16 * s, 16 * s, shown->worldSize.width * s, shown->worldSize.height * s), false,
                       false, s, CanvasEnvironment());
  }
  EXPECT_LE(test::largestChannelDifference(atRest, restingSurface), 2);

  // The pointer on it: as the note covers part of it, the overlay draws it live with the hovered surface's border.
  ASSERT_EQ(liveEntry(), nullptr);
  CanvasState& canvas = editor()->canvasState();
  const QPoint at = canvas.worldToScreen(QPointF(failed.worldPosition.x, failed.worldPosition.y)).toPoint();
  ASSERT_TRUE(board->rect().contains(at));
  QWindow* window = board->window()->windowHandle();
  const QPoint inWindow = board->mapTo(board->window(), at);
  QTest::mouseMove(window, inWindow);
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.hoveredHostObservation() == failed.id; }, test::kHangMilliseconds));
  ASSERT_TRUE(QTest::qWaitFor([&] { return liveEntry() != nullptr; }, test::kHangMilliseconds));
  QCoreApplication::processEvents();
  CanvasOverlayEntryView* entry = liveEntry();
  ASSERT_NE(entry, nullptr);
  auto* container = dynamic_cast<CanvasCardOverlayContainer*>(entry->parentWidget());
  ASSERT_NE(container, nullptr);
  const QImage live = entry->grab().toImage();

  const QSizeF face = entry->renderSize();
  const double s = renderScale(entry->entry().fidelity);
  QImage hoveredSurface(live.size(), QImage::Format_ARGB32_Premultiplied);
  hoveredSurface.fill(Qt::transparent);
  {
    QPainter painter(&hoveredSurface);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(QRectF(entry->rect()).center());
    painter.scale(entry->drawScale(), entry->drawScale());
    painter.translate(-face.width() / 2, -face.height() / 2);
    paintFailedSurface(painter, QRectF(QPointF(0, 0), face), false, true, s,
                       container->entryEnvironment(entry->entry()));
  }
  EXPECT_LE(test::largestChannelDifference(live, hoveredSurface), 2);
}

TEST_F(ApplicationGenerationCardSurface, AGeneratingCardUnderThePointerTurnsItsRingUntilThePointerLeaves) {
  CanvasCard generating = failed;
  generating.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::generating(0.3);
  generating.metadata.estimatedGenerationCredits = 4;
  openWithCoveringNote(QStringLiteral("Generating"), generating);
  if (HasFatalFailure()) return;
  CanvasCardOverlayContainer* container = view->findChild<CanvasCardOverlayContainer*>();
  ASSERT_NE(container, nullptr);
  double clock = 1'800'000'000.0;
  container->setClock([&clock] { return clock; });

  // At rest the card's own layer turns its ring; the overlay has nothing to tick for.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        CanvasCARendererHost* host = rendererHost();
        return host && host->coordinator().generationReconciler() &&
               host->coordinator().generationReconciler()->mountedLayer(generating.id);
      },
      test::kHangMilliseconds));
  QCoreApplication::processEvents();
  EXPECT_FALSE(container->isRingTicking());

  CanvasState& canvas = editor()->canvasState();
  const QPoint at = canvas.worldToScreen(QPointF(generating.worldPosition.x, generating.worldPosition.y)).toPoint();
  ASSERT_TRUE(board->rect().contains(at));
  // Empty canvas left of the card (at the size the editor settled it at), where the pointer starts: a move to where
  // it already is would not count.
  const std::optional<CanvasCard> shown = canvas.card(generating.id);
  ASSERT_TRUE(shown.has_value());
  const QPoint away =
      canvas.worldToScreen(QPointF(shown->worldPosition.x - shown->worldSize.width / 2 - 60, shown->worldPosition.y))
          .toPoint();
  ASSERT_TRUE(board->rect().contains(away));
  QWindow* window = board->window()->windowHandle();
  QTest::mouseMove(window, board->mapTo(board->window(), away));
  QTest::mouseMove(window, board->mapTo(board->window(), at));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return canvas.hoveredHostObservation() == generating.id; }, test::kHangMilliseconds));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        CanvasOverlayEntryView* entry = container->entryView(generating.id);
        return entry && entry->isVisible();
      },
      test::kHangMilliseconds));
  QCoreApplication::processEvents();
  CanvasOverlayEntryView* entry = container->entryView(generating.id);
  ASSERT_NE(entry, nullptr);
  // Shown live, the ring turns with the clock: a half turn on, the picture is another (the face's own
  // decorations held still, so only the ring moves).
  for (GenerationContentView* face : entry->findChildren<GenerationContentView*>()) face->setClock([] { return 0.9; });
  EXPECT_TRUE(container->isRingTicking());
  const QImage before = entry->grab().toImage();
  clock += 0.5;
  const QImage after = entry->grab().toImage();
  EXPECT_GT(test::largestChannelDifference(before, after), 40);

  // The pointer leaves for empty canvas: the card goes back to its layer and the overlay stops ticking.
  QTest::mouseMove(window, board->mapTo(board->window(), away));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return canvas.hoveredHostObservation() != generating.id; }, test::kHangMilliseconds));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !container->isRingTicking(); }, test::kHangMilliseconds));
}

}  // namespace
}  // namespace vorn
