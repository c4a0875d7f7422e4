// The canvas's live card overlay: cards drawn as live views over the layers, at a zoom, scaled by a pinch
// between rebuilds, a sticky note edited in place, and cards being generated or whose generation failed.
#include "DesignGallery.h"
#include "canvas/cards/GenerationFaces.h"
#include "canvas/layers/CanvasOverlayState.h"
#include "canvas/renderer/CanvasCardOverlayContainer.h"
#include "editor/CanvasState.h"
#include "editor/InputSelectionMode.h"

#include <QTransform>
#include <QWidget>

namespace vorn {
namespace {

CanvasCard liveOverlayCard(CardKind kind, double x, double y, double w, double h, const QString& text) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = kind;
  card.label = text;
  card.worldPosition = WorldPoint{x, y};
  card.worldSize = WorldSize{w, h};
  card.metadata.scriptText = text;
  return card;
}

// The container with the canvas and overlay models it draws, which live as long as it does.
QWidget* buildLiveOverlay(double zoom, double pinch, bool editNote) {
  auto* frame = new QWidget;
  frame->setObjectName(QStringLiteral("vorn-canvas-live-overlay"));
  frame->resize(620, 360);
  frame->setMinimumSize(620, 360);
  auto* state = new CanvasState(frame);
  auto* overlay = new CanvasOverlayState(frame);
  const CanvasCard text = liveOverlayCard(CardKind::text, 220, 180, 320, 220,
                                          QStringLiteral("# Opening\nThe harbour at dawn, gulls over the water."));
  const CanvasCard note = liveOverlayCard(CardKind::stickyNote, 470, 230, 200, 200, QStringLiteral("Cut to the boat"));
  state->setCards({text, note});
  state->setSelectedCardIDs({text.id});
  if (editNote) state->setEditingCardID(note.id);
  QList<CanvasOverlayState::Entry> entries;
  for (const CanvasCard& card : state->cards()) {
    CanvasOverlayState::Entry entry;
    entry.card = card;
    entry.viewportZoom = zoom;
    entry.fidelity = card.kind == CardKind::stickyNote ? CanvasCardFidelity::full : CanvasCardFidelity::standard;
    entry.screenRect = QRectF(zoom * (card.worldPosition.x - card.worldSize.width / 2),
                              zoom * (card.worldPosition.y - card.worldSize.height / 2), zoom * card.worldSize.width,
                              zoom * card.worldSize.height);
    entries.append(entry);
  }
  auto* container = new CanvasCardOverlayContainer(*state, *overlay, frame);
  container->setGeometry(frame->rect());
  overlay->setEntries(entries);
  // A pinch about the view's centre between two rebuilds.
  container->setHostTransform(QTransform::fromTranslate(310 * (1 - pinch), 180 * (1 - pinch)).scale(pinch, pinch));
  return frame;
}

// Generating and failed cards in each state the canvas draws them in: idle, hovered, selected and picked as an
// input (the hovered one is the failed card: a generating card shows its ring whatever the pointer does).
QWidget* buildGenerationStates() {
  auto* frame = new QWidget;
  frame->setObjectName(QStringLiteral("vorn-canvas-live-overlay"));
  frame->resize(760, 420);
  frame->setMinimumSize(760, 420);
  auto* state = new CanvasState(frame);
  auto* overlay = new CanvasOverlayState(frame);
  using Phase = CanvasCardMetadata::GenerationPhase;
  QList<CanvasCard> cards;
  for (int i = 0; i < 4; ++i) {
    CanvasCard generating = liveOverlayCard(CardKind::image, 95 + 190 * i, 105, 150, 150, QString());
    generating.metadata.generationPhase = Phase::generating(0.4);
    generating.metadata.prompt = QStringLiteral("A lighthouse at dusk");
    generating.metadata.estimatedGenerationCredits = 4;
    CanvasCard failed = liveOverlayCard(CardKind::image, 95 + 190 * i, 305, 150, 150, QString());
    failed.metadata.generationPhase = Phase::failed(QStringLiteral("The model is busy."));
    cards << generating << failed;
  }
  state->setCards(cards);
  // Columns: idle, hovered, selected, picked as an input.
  state->setHoveredCardID(cards[3].id);
  state->setSelectedCardIDs({cards[4].id, cards[5].id});
  InputSelectionMode picking;
  picking.acceptedInputKinds = {CardKind::image};
  picking.picked = {cards[6].id, cards[7].id};
  state->setInputSelection(picking);
  QList<CanvasOverlayState::Entry> entries;
  for (const CanvasCard& card : state->cards()) {
    CanvasOverlayState::Entry entry;
    entry.card = card;
    entry.viewportZoom = 1;
    entry.fidelity = CanvasCardFidelity::full;
    entry.screenRect =
        QRectF(card.worldPosition.x - card.worldSize.width / 2, card.worldPosition.y - card.worldSize.height / 2,
               card.worldSize.width, card.worldSize.height);
    entries.append(entry);
  }
  auto* container = new CanvasCardOverlayContainer(*state, *overlay, frame);
  container->setGeometry(frame->rect());
  overlay->setEntries(entries);
  // The generating faces' sparkles and rings move with the clock; fixed ones keep the picture the same on every run.
  for (GenerationContentView* face : frame->findChildren<GenerationContentView*>()) face->setClock([] { return 0.9; });
  container->setClock([] { return 0.0; });
  return frame;
}

void addLiveOverlay(QList<DesignGallery::Entry>& entries) {
  const struct {
    const char* state;
    double zoom;
    double pinch;
    bool editNote;
  } cases[] = {
      {"selected-text-under-note", 0.75, 1.0, false},
      {"pinched-between-rebuilds", 0.75, 1.12, false},
      {"editing-sticky-note", 1.0, 1.0, true},
  };
  for (const auto& c : cases) {
    const double zoom = c.zoom;
    const double pinch = c.pinch;
    const bool editNote = c.editNote;
    entries.append({QStringLiteral("Canvas live overlay"),
                    QString::fromLatin1(c.state),
                    [zoom, pinch, editNote] { return buildLiveOverlay(zoom, pinch, editNote); },
                    {}});
  }
  entries.append({QStringLiteral("Canvas live overlay"),
                  QStringLiteral("generation-states"),
                  [] { return buildGenerationStates(); },
                  {}});
}

const bool liveOverlayRegistered = DesignGallery::addSection(QStringLiteral("51-canvas-live-overlay"), &addLiveOverlay);

}  // namespace
}  // namespace vorn
