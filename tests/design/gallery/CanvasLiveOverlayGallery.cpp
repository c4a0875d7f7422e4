// The canvas's live card overlay: cards drawn as live views over the layers, at a zoom, scaled by a pinch
// between rebuilds, and a sticky note edited in place.
#include "DesignGallery.h"
#include "canvas/layers/CanvasOverlayState.h"
#include "canvas/renderer/CanvasCardOverlayContainer.h"
#include "editor/CanvasState.h"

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
}

const bool liveOverlayRegistered = DesignGallery::addSection(QStringLiteral("51-canvas-live-overlay"), &addLiveOverlay);

}  // namespace
}  // namespace vorn
