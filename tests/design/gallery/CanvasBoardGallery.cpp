// The canvas board and its overlays: the empty-canvas hint, the zoom bar, snapping guides over a card
// drag, a marquee over cards, cards picked as a draft's inputs, and the drop placeholder for files from outside.
#include "DesignGallery.h"
#include "canvas/board/CanvasBoard.h"
#include "canvas/board/CanvasEmptyState.h"
#include "canvas/board/CanvasZoomControls.h"
#include "canvas/board/FileDropPlaceholder.h"
#include "editor/CanvasState.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <vector>

namespace vorn {
namespace {

// The states outlive the gallery's widgets, which only borrow them.
CanvasState& galleryBoardState() {
  static std::vector<std::unique_ptr<CanvasState>> states;
  states.push_back(std::make_unique<CanvasState>());
  return *states.back();
}

CanvasCard galleryBoardCard(CardKind kind, double x, double y) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = kind;
  card.label = QStringLiteral("Shot");
  card.worldPosition = WorldPoint{x, y};
  card.worldSize = WorldSize{160, 100};
  return card;
}

QWidget* buildBoard(CanvasState& state, const char* name) {
  auto* board = new CanvasBoard(state, CanvasBoard::Options{});
  board->setObjectName(QString::fromLatin1(name));
  board->resize(640, 400);
  board->setMinimumSize(640, 400);
  return board;
}

QWidget* buildEmptyState(bool railDragArmed) {
  auto* hint = new CanvasEmptyState;
  hint->setDragArmed(railDragArmed);
  hint->resize(640, 300);
  hint->setMinimumSize(640, 300);
  return hint;
}

QWidget* buildZoomControls(double zoom) {
  CanvasState& state = galleryBoardState();
  state.setViewport(QPointF(0, 0), zoom);
  auto* bar = new CanvasZoomControlsBar(state);
  bar->resize(bar->sizeHint());
  return bar;
}

QWidget* buildGuides() { return buildBoard(galleryBoardState(), "canvas.board.alignmentGuides"); }

// The content arrives once the board observes the state, as it does while a card is dragged.
void dragWithGuides(QWidget* widget) {
  CanvasState& state = static_cast<CanvasBoard*>(widget)->canvasState();
  const CanvasCard dragged = galleryBoardCard(CardKind::video, 440, 290);
  state.setCards({galleryBoardCard(CardKind::image, 160, 120), dragged});
  state.setSelectedCardIDs({dragged.id});
  CanvasAlignmentGuide edge;
  edge.axis = CanvasAlignmentGuide::Axis::vertical;
  edge.worldCoordinate = 360;
  edge.perpMin = 40;
  edge.perpMax = 360;
  edge.snapped = true;
  CanvasAlignmentGuide centre;
  centre.axis = CanvasAlignmentGuide::Axis::horizontal;
  centre.worldCoordinate = 290;
  centre.perpMin = 80;
  centre.perpMax = 520;
  state.setAlignmentGuides({edge, centre});
}

QWidget* buildMarquee() {
  CanvasState& state = galleryBoardState();
  state.setCards({galleryBoardCard(CardKind::image, 160, 120), galleryBoardCard(CardKind::audio, 400, 140),
                  galleryBoardCard(CardKind::text, 470, 310)});
  return buildBoard(state, "canvas.board.marquee");
}

// A drag on the empty canvas from the top left towards the middle: the first two cards are touched.
void dragMarquee(QWidget* board) {
  const QPointF from(40, 30);
  const QPointF to(420, 220);
  QMouseEvent press(QEvent::MouseButtonPress, from, board->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(board, &press);
  QMouseEvent move(QEvent::MouseMove, to, board->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(board, &move);
}

// A draft picking images and texts: the picked image wears the pick colour, the sound card is grey and faint.
QWidget* buildInputPick() {
  CanvasState& state = galleryBoardState();
  const CanvasCard picked = galleryBoardCard(CardKind::image, 160, 120);
  state.setCards({picked, galleryBoardCard(CardKind::audio, 400, 140), galleryBoardCard(CardKind::text, 470, 310)});
  InputSelectionMode picking;
  picking.acceptedInputKinds = {CardKind::image, CardKind::text};
  picking.imageCapacity = 2;
  picking.picked = {picked.id};
  state.setInputSelection(picking);
  return buildBoard(state, "canvas.board.inputPick");
}

QWidget* buildDropPlaceholder(bool supported) {
  auto* area = new QWidget;
  area->setObjectName(supported ? QStringLiteral("canvas.fileDropPlaceholder.supported")
                                : QStringLiteral("canvas.fileDropPlaceholder.unsupported"));
  area->resize(320, 300);
  area->setMinimumSize(320, 300);
  auto* placeholder = new FileDropPlaceholder(area);
  CanvasExternalFileDrop::Preview preview;
  preview.title = supported ? QStringLiteral("interview.mov") : QStringLiteral("archive.zip");
  if (supported) preview.kind = CardKind::video;
  placeholder->setDrop(supported, preview, 0.5);
  placeholder->move((area->width() - placeholder->width()) / 2, (area->height() - placeholder->height()) / 2);
  placeholder->setPresented(true);
  QVariantAnimation* fade = placeholder->fadeAnimation();
  fade->setCurrentTime(fade->duration());
  return area;
}

void addCanvasBoard(QList<DesignGallery::Entry>& entries) {
  entries.append(
      {QStringLiteral("canvas.emptyState"), QStringLiteral("idle"), [] { return buildEmptyState(false); }, {}});
  entries.append({QStringLiteral("canvas.emptyState"),
                  QStringLiteral("rail-drag-armed"),
                  [] { return buildEmptyState(true); },
                  {}});
  for (const auto& [state, zoom] : {std::pair{"actual-size", 1.0}, std::pair{"zoomed-out", 0.347}}) {
    const double z = zoom;
    entries.append(
        {QStringLiteral("canvas.zoom.controls"), QString::fromLatin1(state), [z] { return buildZoomControls(z); }, {}});
  }
  entries.append(
      {QStringLiteral("canvas.board.alignmentGuides"), QStringLiteral("snapping"), &buildGuides, &dragWithGuides});
  entries.append({QStringLiteral("canvas.board.marquee"), QStringLiteral("dragging"), &buildMarquee, &dragMarquee});
  entries.append(
      {QStringLiteral("canvas.board.inputPick"), QStringLiteral("ineligible-dimmed"), &buildInputPick, {}});
  for (const bool supported : {true, false}) {
    entries.append({QStringLiteral("canvas.fileDropPlaceholder"),
                    supported ? QStringLiteral("supported") : QStringLiteral("unsupported"),
                    [supported] { return buildDropPlaceholder(supported); },
                    {}});
  }
}

const bool canvasBoardRegistered = DesignGallery::addSection(QStringLiteral("52-canvas-board"), &addCanvasBoard);

}  // namespace
}  // namespace vorn
