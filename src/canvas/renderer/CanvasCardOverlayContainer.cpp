/*
 * Keeps one widget per overlay entry and per live region in step with the overlay state, and turns
 * pointer input on them into card drags. A change of the overlay state reloads at once, a change
 * of the canvas state through a queued call; reload() reuses views by id, places them through the
 * host transform and restacks them in card order. An entry view lays its face out at render size
 * and paints it scaled, except for an edited sticky note, which is a real child widget at screen
 * size. The views share one interaction session, held by the container from press to release.
 */
#include "canvas/renderer/CanvasCardOverlayContainer.h"

#include "canvas/cards/AudioCardView.h"
#include "canvas/cards/CardChrome.h"
#include "canvas/cards/CardKindRegistry.h"
#include "canvas/cards/GenerationFaces.h"
#include "canvas/cards/ImageCardMediaSurface.h"
#include "canvas/cards/StickyNoteCardView.h"
#include "canvas/cards/VideoCardMediaSurface.h"
#include "editor/CanvasCardPresentationResolver.h"
#include "editor/CanvasGeometry.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"
#include "platform/DisplayLink.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QDateTime>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vorn {

namespace {

using Router = CanvasCAInteractionRouter;
using GenerationKind = CanvasCardMetadata::GenerationPhase::Kind;

// 0 complete or none, 1 generating, 2 failed.
int overlayPhase(const CanvasCard& card) {
  // A phase of another kind than generating or failed also gives 0, so such a card gets the
  // ordinary face of its kind.
  const auto& phase = card.metadata.generationPhase;
  if (!phase) return 0;
  if (phase->kind == GenerationKind::generating) return 1;
  if (phase->kind == GenerationKind::failed) return 2;
  return 0;
}

QColor overlayRgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b), 1.0f); }

bool overlayIsPicked(const CanvasState& state, const QUuid& id) {
  return state.inputSelection() && state.inputSelection()->picked.contains(id);
}

bool overlayIsEditingStickyNote(const CanvasState* state, const CanvasCard& card) {
  return state && card.kind == CardKind::stickyNote && state->editingCardID() == card.id;
}

LiveRegionKind overlayRegionKind(CanvasOverlayState::LiveRegion::Kind kind) {
  switch (kind) {
    case CanvasOverlayState::LiveRegion::Kind::imageMedia:
      return LiveRegionKind::imageMedia;
    case CanvasOverlayState::LiveRegion::Kind::videoMedia:
      return LiveRegionKind::videoMedia;
    case CanvasOverlayState::LiveRegion::Kind::audioMedia:
      return LiveRegionKind::audioMedia;
  }
  // The switch covers the kinds without a default label, which lets the compiler warn when a new
  // one is missing; this line only serves a value outside the enum.
  return LiveRegionKind::imageMedia;
}

// The chrome of a generating or failed card around the face it holds (hidden: the chrome draws it). A generating
// card's ring stands at the angle of `ringClock`, or at rest while the camera moves.
class OverlayGenerationFace : public QWidget {
 public:
  OverlayGenerationFace(const CanvasCard& card, const CardChrome& chrome, std::function<double()> ringClock,
                        QWidget* parent)
      : QWidget(parent), m_chrome(chrome), m_ringClock(std::move(ringClock)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Just one of the two faces is made: the failed one for a failed phase, else the generating
    // one. Both are children of this widget and are deleted with it.
    const auto& phase = card.metadata.generationPhase;
    if (phase && phase->kind == GenerationKind::failed) {
      m_failed = new GenerationFailedView(phase->message, {}, this);
      m_failed->hide();
    } else {
      m_generating = new GenerationContentView(card.metadata.prompt, card.metadata.estimatedGenerationCredits, this);
      m_generating->hide();
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect());
    // Read on each paint instead of being stored, so after a change of the camera state a repaint
    // is enough to stop the ring or let it turn again.
    const CanvasEnvironment environment = CanvasEnvironment::of(this);
    const bool still = environment.canvasIsZooming || environment.canvasIsPanning;
    const std::optional<double> ringTime = still ? std::nullopt : std::optional<double>(m_ringClock());
    m_chrome.paint(painter, frame, environment.canvasCardRenderScale, false, ringTime,
                   [this, frame](QPainter& content) {
                     if (m_generating) m_generating->paintFace(content, frame);
                     if (m_failed) m_failed->paintFace(content, frame);
                   });
  }

 private:
  CardChrome m_chrome;
  std::function<double()> m_ringClock;
  GenerationContentView* m_generating = nullptr;
  GenerationFailedView* m_failed = nullptr;
};

}  // namespace

// ---- Entry view -----------------------------------------------------------------------------------

CanvasOverlayEntryView::CanvasOverlayEntryView(CanvasCardOverlayContainer& container,
                                               const CanvasOverlayState::Entry& entry, const QTransform& hostTransform)
    : QWidget(&container), m_container(container), m_entry(entry), m_hostScale(hostTransform.m11()) {
  setObjectName(QStringLiteral("canvas.overlay.entry.") + entry.card.id.toString(QUuid::WithoutBraces));
  setAttribute(Qt::WA_NoSystemBackground);
  // Placed before the face is built: a text editor made at a zero size scrolls its text out of view.
  setGeometry(hostTransform.mapRect(entry.screenRect).toAlignedRect());
  rebuildFace();
}

// The size the face is laid out at: world size times the render scale of the fidelity. It does not
// depend on the camera, so zooming needs no new layout.
QSizeF CanvasOverlayEntryView::renderSize() const {
  const double s = renderScale(m_entry.fidelity);
  return QSizeF(m_entry.card.worldSize.width * s, m_entry.card.worldSize.height * s);
}

// Brings the face from render size to its size on screen. A card 200 wide with a render scale of 2
// is laid out 400 wide; at viewport zoom 0.5 and host scale 1 this gives 0.25, so it is drawn 100
// wide, which is 200 * 0.5.
double CanvasOverlayEntryView::drawScale() const {
  return m_entry.viewportZoom * m_hostScale / renderScale(m_entry.fidelity);
}

bool CanvasOverlayEntryView::allowsOverlayGesture() const {
  // An edited or previewed card does not start a card drag from here: mousePressEvent() ignores
  // the press. The same holds once the canvas state is gone.
  const CanvasState* state = m_container.canvasState();
  if (!state) return false;
  return state->editingCardID() != m_entry.card.id && state->previewingCardID() != m_entry.card.id;
}

bool CanvasOverlayEntryView::showsTurningRing() const {
  // Decides both whether the display link runs and which views it repaints. The camera flags come
  // from the environment installed on this view, so they are as recent as the last
  // installEnvironment() and not read from the canvas state.
  if (!m_face || m_faceKey.phase != 1) return false;
  const CanvasEnvironment environment = CanvasEnvironment::of(this);
  return !environment.canvasIsZooming && !environment.canvasIsPanning;
}

QList<QRectF> CanvasOverlayEntryView::textInteractionRects() const {
  // The area where a press belongs to the card's text, in the coordinates of screenRect. A text
  // card of 300 x 200 at zoom 0.5 with its corner at (100, 50) has the local area (0, 40, 300,
  // 160), which becomes (100, 70, 150, 80). The kinds that return an empty list can be dragged
  // from any point.
  const double w = m_entry.card.worldSize.width;
  const double h = m_entry.card.worldSize.height;
  QRectF local;
  switch (m_entry.card.kind) {
    case CardKind::text:
      local = QRectF(0, 40, std::max(w, 0.0), std::max(h - 40, 0.0));
      break;
    case CardKind::stickyNote:
      // The inset is 17 on each side, hence 34 off each dimension; a note 30 high gets the height
      // 0 instead of -4.
      local = QRectF(17, 17, std::max(w - 34, 0.0), std::max(h - 34, 0.0));
      break;
    case CardKind::video:
    case CardKind::image:
    case CardKind::audio:
    case CardKind::music:
      return {};
  }
  const QRectF& screen = m_entry.screenRect;
  const double z = m_entry.viewportZoom;
  return {QRectF(screen.x() + local.x() * z, screen.y() + local.y() * z, local.width() * z, local.height() * z)};
}

CanvasOverlayEntryView::FaceKey CanvasOverlayEntryView::faceKey() const {
  // The state a face is built from. refresh() compares it with the key of the built face and
  // builds anew when they differ, so a new input to rebuildFace() that can change on its own
  // belongs in here too.
  FaceKey key;
  key.phase = overlayPhase(m_entry.card);
  key.fidelity = m_entry.fidelity;
  if (const CanvasState* state = m_container.canvasState()) {
    const QUuid& id = m_entry.card.id;
    key.isPicked = overlayIsPicked(*state, id);
    // A picked card counts as selected as well, so it gets the selection chrome, in the picked
    // colour.
    key.isSelected = state->displayedSelectionIDs().contains(id) || key.isPicked;
    key.isHovered = state->hoveredHostObservation() == id;
    key.isEditing = state->editingCardID() == id;
  }
  return key;
}

bool CanvasOverlayEntryView::facePaintsItself() const {
  // Splits the view into two modes. The edited note must be a shown widget to take the keyboard
  // and the mouse; the other faces stay hidden and are drawn by paintEvent(). Code that touches
  // the geometry or the environment of the face has to handle both.
  return overlayIsEditingStickyNote(m_container.canvasState(), m_entry.card);
}

void CanvasOverlayEntryView::rebuildFace() {
  // The keyboard stays in an edited note whose face is built anew (the hover or the selection changed); it is
  // never taken by one built while it was elsewhere.
  const QWidget* focus = QApplication::focusWidget();
  // Must be worked out before the delete below: once the focused widget is destroyed, the
  // application no longer reports it as the focus widget.
  const bool keyboardInFace = m_face && focus && (m_face == focus || m_face->isAncestorOf(focus));
  delete m_face;
  m_face = nullptr;
  // Stored before the face is made, because the building below reads its flags from this key.
  m_faceKey = faceKey();
  CanvasState* state = m_container.canvasState();
  const CanvasCard& card = m_entry.card;
  const std::optional<QColor> pickedColor =
      m_faceKey.isPicked ? std::optional<QColor>(CanvasCardOverlayContainer::pickedInputSelectionColor())
                         : std::nullopt;
  // The environment goes in first: faces read it as they are built.
  installEnvironment();
  // Generating and failed cards share one face whatever their kind; the registry makes the face
  // only for the other cards.
  if (m_faceKey.phase != 0) {
    CardChrome chrome;
    chrome.isSelected = m_faceKey.isSelected;
    chrome.isHovered = m_faceKey.isHovered;
    chrome.isGenerating = m_faceKey.phase == 1;
    chrome.cornerRadius = 16;
    chrome.selectionColor = pickedColor;
    chrome.hoverColor = CanvasCardOverlayContainer::hoverColor();
    // The face asks for the ring clock on each paint, so a clock set later applies without a
    // rebuild. The pointer stays valid because the entry view that owns the face is a child of the
    // container.
    CanvasCardOverlayContainer* container = &m_container;
    m_face = new OverlayGenerationFace(
        card, chrome, [container] { return container->ringClockSeconds(); }, this);
  } else {
    CardContentContext context;
    context.card = card;
    context.canvasState = state;
    context.isHovered = m_faceKey.isHovered;
    context.isSelected = m_faceKey.isSelected;
    context.isEditing = m_faceKey.isEditing;
    context.isPickedForInput = m_faceKey.isPicked;
    context.drawsSelectionChrome = true;
    // The picked colour wins over the colour of the card's kind.
    context.selectionColor = pickedColor ? pickedColor : CanvasCardOverlayContainer::selectionColor(card.kind);
    context.snapshotMedia = m_entry.snapshotMedia;
    m_face = CardKindRegistry::descriptor(card.kind).makeContentView(context, this);
  }
  // Without a face the entry draws nothing. The key is already stored, so refresh() tries again
  // only when the key, the card or the fidelity changes.
  if (!m_face) return;
  if (facePaintsItself()) {
    m_face->setGeometry(rect());
    m_face->show();
    // Comes after show(), since a hidden widget does not get the focus in Qt until it is shown.
    if (keyboardInFace) takeKeyboard();
  } else {
    // Laid out at render size and drawn scaled by this view; it never shows on its own.
    m_face->resize(renderSize().toSize());
    m_face->hide();
  }
  update();
}

bool CanvasOverlayEntryView::takeKeyboard() {
  // The cast gives null for a missing face as well as for another kind, so the call is harmless on
  // any entry; it returns true only if the edited note accepts the keyboard.
  auto* note = dynamic_cast<StickyNoteCardView*>(m_face);
  return note && facePaintsItself() && note->takeKeyboard();
}

void CanvasOverlayEntryView::installEnvironment() {
  // Builds the whole environment anew from the current entry, host scale and canvas state. It has
  // to run again whenever one of these changes, which is why refresh() and place() both call it.
  CanvasEnvironment environment = m_container.entryEnvironment(m_entry);
  if (facePaintsItself()) {
    // Laid out at screen size, the edited note scales its text through the render scale instead.
    environment.canvasCardRenderScale = m_entry.viewportZoom * m_hostScale;
  }
  CanvasEnvironment::install(this, environment);
}

void CanvasOverlayEntryView::refresh(const CanvasOverlayState::Entry& entry) {
  // Compared before m_entry is overwritten. The steps then go from dear to cheap: a changed key
  // builds a new face, a changed card or fidelity does so too unless the face is a note, and a
  // change of the camera alone keeps the face and only renews the environment.
  const bool cardChanged = !(entry.card == m_entry.card) || entry.fidelity != m_entry.fidelity;
  m_entry = entry;
  if (faceKey() != m_faceKey) {
    // No installEnvironment() is needed on this path, as rebuildFace() does it before making the
    // face.
    rebuildFace();
    return;
  }
  installEnvironment();
  if (cardChanged) {
    if (auto* note = dynamic_cast<StickyNoteCardView*>(m_face)) {
      // The note keeps its editor (and the focus) while its text changes under it.
      note->setCard(entry.card);
    } else {
      rebuildFace();
      return;
    }
  }
  // A note that kept its view may have a new world size or fidelity, so its layout size is set
  // again here.
  if (m_face && !facePaintsItself()) m_face->resize(renderSize().toSize());
  update();
}

void CanvasOverlayEntryView::place(const QTransform& hostTransform) {
  // The horizontal scale stands for both axes, so the host transform is expected to scale evenly
  // and not to rotate.
  m_hostScale = hostTransform.m11();
  // Rounded outward to whole pixels, so the view can be slightly larger than the card;
  // paintEvent() allows for that by centring the face.
  setGeometry(hostTransform.mapRect(m_entry.screenRect).toAlignedRect());
  // The edited note gets the host scale through its environment, which has to be renewed here. A
  // painted face picks it up from drawScale() at the next paint.
  if (m_face && facePaintsItself()) {
    installEnvironment();
    m_face->setGeometry(rect());
  }
  update();
}

void CanvasOverlayEntryView::paintEvent(QPaintEvent*) {
  // The edited note is a shown child and paints itself; drawing it here too would put a second,
  // scaled copy beneath it.
  if (!m_face || facePaintsItself()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF size = renderSize();
  const double k = drawScale();
  // Read from the last call up: the middle of the face goes to the origin, is scaled there, then
  // moves to the middle of the view. A card that spans 10.3 to 110.7 has a view from 10 to 111;
  // both have their middle at 60.5, so the rounding does not shift the card.
  painter.translate(QRectF(rect()).center());
  painter.scale(k, k);
  painter.translate(-size.width() / 2, -size.height() / 2);
  // Rendering works on a hidden widget. Passing DrawChildren without DrawWindowBackground leaves
  // the area around the card's shape clear instead of filling it.
  m_face->render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
}

QPointF CanvasOverlayEntryView::canvasPoint(const QMouseEvent* event) const {
  // Given in the container's coordinates because the view itself can move under the pointer during
  // a drag; positions local to the view would shift along with it.
  return mapTo(&m_container, event->position());
}

void CanvasOverlayEntryView::mousePressEvent(QMouseEvent* event) {
  // Qt offers an ignored press to the parent widget, so a right click or a press on an edited card
  // is not swallowed here.
  if (event->button() != Qt::LeftButton || !allowsOverlayGesture()) {
    event->ignore();
    return;
  }
  m_pressPoint = canvasPoint(event);
  // A drag of minimum distance 0: the press is its first change.
  m_container.handleOverlayDragChanged(m_entry.card.id, textInteractionRects(), m_pressPoint, m_pressPoint);
  event->accept();
}

void CanvasOverlayEntryView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) {
    event->ignore();
    return;
  }
  // The press point remains the start for the whole drag. The text areas are sent along each time,
  // but the container looks at them only while it has neither a session nor a block.
  m_container.handleOverlayDragChanged(m_entry.card.id, textInteractionRects(), m_pressPoint, canvasPoint(event));
  event->accept();
}

void CanvasOverlayEntryView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // Called even when the press was blocked: this is what lifts the block, so leaving it out would
  // keep later drags from starting.
  m_container.finishOverlayInteraction();
  event->accept();
}

// ---- Live region view -----------------------------------------------------------------------------

CanvasOverlayLiveRegionView::CanvasOverlayLiveRegionView(CanvasCardOverlayContainer& container,
                                                         const CanvasOverlayState::LiveRegion& region)
    : QWidget(&container), m_container(container), m_region(region) {
  setAttribute(Qt::WA_NoSystemBackground);
  setObjectName(canvasLiveRegionIdentifier(region.card.id, overlayRegionKind(region.kind)));
  setAccessibleName(region.card.label + QLatin1Char(' ') + CanvasOverlayState::LiveRegion::kindName(region.kind) +
                    QStringLiteral(" live region"));
  rebuildSurface();
}

// Defaulted here, where the surface types are complete, as std::unique_ptr requires for deleting
// them.
CanvasOverlayLiveRegionView::~CanvasOverlayLiveRegionView() = default;

void CanvasOverlayLiveRegionView::installEnvironment() {
  CanvasEnvironment::install(this, m_container.regionEnvironment(m_region));
}

void CanvasOverlayLiveRegionView::rebuildSurface() {
  // Clears all three surfaces before making the one for the region's kind, so at most one is set.
  // The image and video surfaces are objects that paintEvent() draws; the audio surface is a child
  // widget that paints itself.
  m_imageSurface.reset();
  m_videoSurface.reset();
  delete m_audioSurface;
  m_audioSurface = nullptr;
  // Installed before the surface is made, so the new surface finds the region's zoom and fidelity
  // already in place.
  installEnvironment();
  const std::optional<QImage> thumbnail =
      m_region.snapshotMedia ? m_region.snapshotMedia->thumbnail : std::optional<QImage>();
  switch (m_region.kind) {
    case CanvasOverlayState::LiveRegion::Kind::imageMedia: {
      ImageCardMediaInputs inputs;
      inputs.card = m_region.card;
      inputs.snapshotThumbnail = thumbnail;
      inputs.rendersMediaPixels = false;
      m_imageSurface = std::make_unique<ImageCardMediaSurface>(this, std::move(inputs));
      break;
    }
    case CanvasOverlayState::LiveRegion::Kind::videoMedia: {
      VideoCardMediaInputs inputs;
      inputs.card = m_region.card;
      inputs.snapshotThumbnail = thumbnail;
      inputs.rendersMediaPixels = false;
      const CanvasState* state = m_container.canvasState();
      inputs.isHovered = state && state->hoveredHostObservation() == m_region.card.id;
      m_videoSurface = std::make_unique<VideoCardMediaSurface>(this, std::move(inputs));
      break;
    }
    case CanvasOverlayState::LiveRegion::Kind::audioMedia: {
      m_audioSurface = new AudioCardMediaSurface(
          m_region.card, m_region.snapshotMedia ? m_region.snapshotMedia->waveformEnvelope : std::nullopt, this);
      m_audioSurface->setGeometry(rect());
      // The audio widget covers the whole view; without this it would be the target of presses
      // that mousePressEvent() here has to see.
      m_audioSurface->setAttribute(Qt::WA_TransparentForMouseEvents);
      m_audioSurface->show();
      break;
    }
  }
}

void CanvasOverlayLiveRegionView::refresh(const CanvasOverlayState::LiveRegion& region) {
  // Compared before the member is overwritten. An equal region keeps its surface and only gets the
  // current camera and drag flags through the environment.
  const bool same = region == m_region;
  m_region = region;
  if (!same) {
    rebuildSurface();
  } else {
    installEnvironment();
  }
  update();
}

void CanvasOverlayLiveRegionView::place(const QTransform& hostTransform) {
  setGeometry(hostTransform.mapRect(m_region.screenRect).toAlignedRect());
  // The audio widget has no layout to size it, so it follows the view by hand. The other two
  // surfaces are not given a geometry and are told of the placement through refresh().
  if (m_audioSurface) m_audioSurface->setGeometry(rect());
  if (m_imageSurface) m_imageSurface->refresh();
  if (m_videoSurface) m_videoSurface->refresh();
}

void CanvasOverlayLiveRegionView::paintEvent(QPaintEvent*) {
  // An audio region has nothing to draw here, since its child widget does the painting.
  if (!m_imageSurface && !m_videoSurface) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  // Rounds the corners of the media with a radius of 6 screen units, which does not grow with the
  // zoom.
  clip.addRoundedRect(QRectF(rect()), 6, 6);
  painter.setClipPath(clip);
  if (m_imageSurface) m_imageSurface->paint(painter, QRectF(rect()));
  if (m_videoSurface) m_videoSurface->paint(painter, QRectF(rect()));
}

QPointF CanvasOverlayLiveRegionView::canvasPoint(const QMouseEvent* event) const {
  return mapTo(&m_container, event->position());
}

void CanvasOverlayLiveRegionView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  m_pressPoint = canvasPoint(event);
  // Finding the control frames resolves the presentations of the whole canvas, so it is done only
  // when this press can open a session. In the other cases the container does not read the list,
  // and an empty one will do.
  const bool resolve = !m_container.overlayInteractionSession() && !m_container.overlayInteractionStartIsBlocked();
  m_container.handleOverlayDragChanged(m_region.card.id,
                                       resolve ? m_container.mediaInteractionFrames(m_region) : QList<QRectF>{},
                                       m_pressPoint, m_pressPoint);
  event->accept();
}

void CanvasOverlayLiveRegionView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) {
    event->ignore();
    return;
  }
  // The control frames are resolved at the first change of a drag only.
  m_container.handleOverlayDragChanged(m_region.card.id, {}, m_pressPoint, canvasPoint(event));
  event->accept();
}

void CanvasOverlayLiveRegionView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // Also needed after a press on a media control, which opened no session but left the block set.
  m_container.finishOverlayInteraction();
  event->accept();
}

// ---- Container ------------------------------------------------------------------------------------

CanvasCardOverlayContainer::CanvasCardOverlayContainer(CanvasState& canvasState, CanvasOverlayState& overlayState,
                                                       QWidget* parent)
    : QWidget(parent),
      m_canvasState(&canvasState),
      m_overlayState(&overlayState),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; }) {
  assertMainThread();
  setObjectName(QStringLiteral("canvas.overlay.container"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  // Runs inside the emitting call, so the views already match the new entries or regions when that
  // call returns.
  const auto reloadNow = [this] { reload(); };
  connect(&overlayState, &CanvasOverlayState::entriesChanged, this, reloadNow);
  connect(&overlayState, &CanvasOverlayState::liveRegionsChanged, this, reloadNow);
  // The canvas state can announce a change per card (a drag commit moves thousands): one reload per
  // turn of the event loop follows them all.
  const auto scheduleReload = [this] {
    // reload() clears the flag at its start, so a change made while a reload runs gets a reload of
    // its own.
    if (m_reloadScheduled) return;
    m_reloadScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { reload(); }, Qt::QueuedConnection);
  };
  // These signals cover what reload() and the views read: the order and presence of cards, the
  // flags of the face key, and the camera and drag flags of the environments. The braced list
  // needs signals of one signature; one with other parameters needs its own connect().
  for (auto signal :
       {&CanvasState::cardsChanged, &CanvasState::selectionObservationChanged,
        &CanvasState::hoveredHostObservationChanged, &CanvasState::editingObservationChanged,
        &CanvasState::draggingObservationChanged, &CanvasState::previewingCardIDChanged,
        &CanvasState::inputSelectionChanged, &CanvasState::isZoomingChanged, &CanvasState::isPanningChanged}) {
    connect(&canvasState, signal, this, scheduleReload);
  }
  reload();
}

CanvasCardOverlayContainer::~CanvasCardOverlayContainer() {
  // The link goes first, so no tick calls into a container that is being torn down. The cancel has
  // to run here as well, while the session and the canvas pointer still exist.
  m_ringLink.reset();
  cancelOverlayInteraction();
}

QColor CanvasCardOverlayContainer::pickedInputSelectionColor() { return overlayRgb(0.706, 0.416, 0.796); }

QColor CanvasCardOverlayContainer::selectionColor(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return overlayRgb(0.541, 0.471, 0.722);
    case CardKind::image:
      return overlayRgb(0.365, 0.678, 0.459);
    case CardKind::audio:
      return overlayRgb(0.353, 0.541, 0.71);
    case CardKind::music:
      return overlayRgb(0.831, 0.529, 0.227);
    case CardKind::text:
      return overlayRgb(0.929, 0.91, 0.878);
    case CardKind::stickyNote:
      return overlayRgb(0.961, 0.812, 0.267);
  }
  return fallbackCardSelectionColor();
}

QColor CanvasCardOverlayContainer::hoverColor() { return overlayRgb(0.275, 0.255, 0.239); }

CanvasState* CanvasCardOverlayContainer::canvasState() const { return m_canvasState.data(); }

CanvasOverlayEntryView* CanvasCardOverlayContainer::entryView(const QUuid& cardID) const {
  return m_entryViews.value(cardID, nullptr);
}

CanvasOverlayLiveRegionView* CanvasCardOverlayContainer::liveRegionView(const QString& regionID) const {
  return m_regionViews.value(regionID, nullptr);
}

std::optional<int> CanvasCardOverlayContainer::zIndex(const QWidget* view) const {
  // Answers as of the last restack(). The pointer is only compared with the stored keys and not
  // followed, so asking about a view that has been deleted gives no value.
  const auto it = m_zIndexes.constFind(view);
  if (it == m_zIndexes.constEnd()) return std::nullopt;
  return *it;
}

std::optional<int> CanvasCardOverlayContainer::cardIndex(const QUuid& cardID) const {
  // The index is the card's place in the canvas order. No value means that the card is not on the
  // canvas, or that the state is gone, and reload() uses it as that test.
  if (!m_canvasState) return std::nullopt;
  // The state's id index: reload and restack ask once per overlay, and a hover can trigger them.
  const QHash<QUuid, qsizetype>& index = m_canvasState->cardIndex();
  const auto it = index.constFind(cardID);
  if (it == index.constEnd()) return std::nullopt;
  return static_cast<int>(*it);
}

CanvasEnvironment CanvasCardOverlayContainer::entryEnvironment(const CanvasOverlayState::Entry& entry) const {
  // Starts from the container's own environment and replaces what differs per card. Without a
  // canvas state, the camera and drag flags are false.
  CanvasEnvironment environment = CanvasEnvironment::of(this);
  const CanvasState* state = m_canvasState.data();
  // A failed card shows its message still, whatever the camera does.
  const bool failed = overlayPhase(entry.card) == 2;
  environment.canvasZoom = entry.viewportZoom;
  // Overlay cards keep full detail and the standard bucket at every zoom, independent of the zoom
  // classes that the layers beneath them use.
  environment.canvasLOD = CanvasLOD::detail;
  environment.canvasIsZooming = state && state->isZooming() && !failed;
  environment.canvasIsPanning = state && state->isPanning() && !failed;
  environment.canvasShowCaptions = false;
  environment.canvasImageZoomBucket = ImageZoomBucket::standard;
  environment.canvasCardFidelity = entry.fidelity;
  environment.canvasCardRenderScale = renderScale(entry.fidelity);
  environment.canvasCardIsDragging = state && state->draggingCardIDs().contains(entry.card.id);
  return environment;
}

CanvasEnvironment CanvasCardOverlayContainer::regionEnvironment(const CanvasOverlayState::LiveRegion& region) const {
  CanvasEnvironment environment = CanvasEnvironment::of(this);
  const CanvasState* state = m_canvasState.data();
  environment.canvasZoom = region.viewportZoom;
  environment.canvasLOD = CanvasLOD::detail;
  environment.canvasIsZooming = state && state->isZooming();
  environment.canvasIsPanning = state && state->isPanning();
  environment.canvasShowCaptions = false;
  environment.canvasImageZoomBucket = ImageZoomBucket::standard;
  environment.canvasCardFidelity = region.fidelity;
  // A region is laid out at its size on screen, so its render scale is the viewport zoom. An entry
  // uses the scale of its fidelity instead.
  environment.canvasCardRenderScale = region.viewportZoom;
  environment.canvasCardIsDragging = state && state->draggingCardIDs().contains(region.card.id);
  return environment;
}

QList<QRectF> CanvasCardOverlayContainer::mediaInteractionFrames(const CanvasOverlayState::LiveRegion& region) const {
  if (!m_canvasState) return {};
  // Resolved afresh from the canvas state on each call, so the frames fit the canvas at the moment
  // of the press. The cost grows with the number of cards, which makes this unfit for every move
  // of a drag. A card without a presentation gives no frames, and then nothing in the region
  // blocks a drag.
  const auto input = CanvasCardPresentationResolver::input(*m_canvasState);
  for (const auto& presentation : CanvasCardPresentationResolver::resolveAll(input)) {
    if (presentation.card.id == region.card.id) return presentation.mediaInteractionFrames;
  }
  return {};
}

void CanvasCardOverlayContainer::setHostTransform(const QTransform& transform) {
  // Kept for the views that reload() makes later, not only for those placed now.
  m_hostTransform = transform;
  for (CanvasOverlayEntryView* view : std::as_const(m_entryViews)) view->place(m_hostTransform);
  for (CanvasOverlayLiveRegionView* view : std::as_const(m_regionViews)) view->place(m_hostTransform);
  // A new placement can bring a turning ring into the overlay's area or take it out.
  updateRingTicking();
}

void CanvasCardOverlayContainer::reload() {
  assertMainThread();
  // Cleared before the early return below; otherwise a reload that finds no state would leave the
  // flag set and no further one would be queued.
  m_reloadScheduled = false;
  if (!m_overlayState || !m_canvasState) return;
  // Compared with the editing card of the last build, so a reload for another reason, such as a
  // hover, does not ask for the keyboard again. When the editing ends, this also drops a request
  // that was not met.
  if (const std::optional<QUuid> editing = m_canvasState->editingCardID(); editing != m_builtEditingCardID) {
    m_builtEditingCardID = editing;
    m_keyboardGoesTo = editing;
  }
  // The new map is filled while views are taken out of the old one, so what remains in the old map
  // afterwards are the views no longer wanted.
  QHash<QUuid, CanvasOverlayEntryView*> entryViews;
  for (const CanvasOverlayState::Entry& entry : m_overlayState->entries()) {
    // A card no longer on the canvas is not drawn.
    if (!cardIndex(entry.card.id) || entryViews.contains(entry.card.id)) continue;
    // take() gives null for a card that had no view yet, which leads to a new one.
    CanvasOverlayEntryView* view = m_entryViews.take(entry.card.id);
    if (view) {
      view->refresh(entry);
    } else {
      view = new CanvasOverlayEntryView(*this, entry, m_hostTransform);
    }
    // refresh() stores the new entry without moving the view, so a changed screenRect takes effect
    // only here.
    view->place(m_hostTransform);
    view->show();
    entryViews.insert(entry.card.id, view);
  }
  // Deferred: a view may be in the middle of its own pointer event when the pass drops its entry.
  for (CanvasOverlayEntryView* gone : std::as_const(m_entryViews)) {
    gone->hide();
    gone->deleteLater();
  }
  m_entryViews = entryViews;
  // The editing began since the last build: the note's editor takes the keyboard once, as it first shows, where it
  // is in sight. A note out of sight then (its section hidden) leaves the keyboard where it is, also when it shows.
  if (m_keyboardGoesTo) {
    if (CanvasOverlayEntryView* edited = m_entryViews.value(*m_keyboardGoesTo)) {
      // Cleared before the attempt and whatever its result, so there is one try per edit. While
      // the card has no entry view, the request waits for a later reload.
      m_keyboardGoesTo.reset();
      edited->takeKeyboard();
    }
  }

  QHash<QString, CanvasOverlayLiveRegionView*> regionViews;
  for (const CanvasOverlayState::LiveRegion& region : m_overlayState->liveRegions()) {
    const QString id = region.id();
    // Regions are told apart by their own id, while the test for presence goes by the card they
    // belong to.
    if (!cardIndex(region.card.id) || regionViews.contains(id)) continue;
    CanvasOverlayLiveRegionView* view = m_regionViews.take(id);
    if (view) {
      view->refresh(region);
    } else {
      view = new CanvasOverlayLiveRegionView(*this, region);
    }
    view->place(m_hostTransform);
    view->show();
    regionViews.insert(id, view);
  }
  for (CanvasOverlayLiveRegionView* gone : std::as_const(m_regionViews)) {
    gone->hide();
    gone->deleteLater();
  }
  m_regionViews = regionViews;
  // Needs both maps in their final form, since the stacking spans entries and regions together.
  restack();
  updateRingTicking();
}

void CanvasCardOverlayContainer::restack() {
  m_zIndexes.clear();
  QList<std::pair<int, QWidget*>> order;
  for (auto it = m_entryViews.constBegin(); it != m_entryViews.constEnd(); ++it) {
    // The optional is read without a check: reload() has just kept only views whose card has an
    // index, so restacking must follow that filter. The card at index 3 gets 300.
    const int z = *cardIndex(it.key()) * 100;
    m_zIndexes.insert(*it, z);
    order.append({z, *it});
  }
  for (CanvasOverlayLiveRegionView* view : std::as_const(m_regionViews)) {
    // The offset puts a region above its own card and below the next one: for index 3 it is 370,
    // between 300 and the 400 of the card at index 4.
    const int z = *cardIndex(view->region().card.id) * 100 + 70;
    m_zIndexes.insert(view, z);
    order.append({z, view});
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // raise() lifts a widget above its siblings, so going in ascending order leaves the highest on
  // top.
  for (const auto& [z, view] : order) view->raise();
}

// ---- Pointer routing ------------------------------------------------------------------------------

void CanvasCardOverlayContainer::handleOverlayDragChanged(const QUuid& cardID, const QList<QRectF>& blockedRects,
                                                          const QPointF& startLocation, const QPointF& location) {
  assertMainThread();
  // Serves both the press and the moves after it. The call that finds no session tries to open
  // one; the later calls only update it and no longer use the card id or the blocked areas. Once
  // blocked, they do nothing until the drag is finished or cancelled.
  if (m_overlayInteractionStartIsBlocked || !m_canvasState) return;
  CanvasState& state = *m_canvasState;
  if (!m_overlayInteractionSession) {
    // A start on a card's text or a media control is left to the live view for the whole drag; while inputs are
    // picked the card's own gestures are off and a press anywhere on it picks it.
    const bool onLiveControl = !state.inputSelection() && std::any_of(blockedRects.begin(), blockedRects.end(), [&](const QRectF& rect) {
      return canvasgeometry::containsHalfOpen(rect, startLocation);
    });
    if (onLiveControl) {
      m_overlayInteractionStartIsBlocked = true;
      return;
    }
    const std::optional<CanvasCard> card = state.card(cardID);
    if (!card) {
      // Set on a failed start too, so the moves that follow do not try to open a session halfway
      // through the drag.
      m_overlayInteractionStartIsBlocked = true;
      return;
    }
    auto session = Router::beginCardInteraction(cardID, *card, state, startLocation);
    if (!session) {
      m_overlayInteractionStartIsBlocked = true;
      return;
    }
    // There is no return after this: the call that opens the session also makes its first update
    // below. On a press, location still equals startLocation there.
    m_overlayInteractionSession = Router::InteractionSession(*session);
  }
  // The session is updated in place, so what the router records in it during one move is there for
  // the next.
  if (auto* cardSession = std::get_if<Router::CardInteractionSession>(&*m_overlayInteractionSession)) {
    Router::updateCardDrag(*cardSession, location, state);
  } else {
    Router::updatePlanningDrag(std::get<Router::PlanningInteractionSession>(*m_overlayInteractionSession), location,
                               state);
  }
}

void CanvasCardOverlayContainer::finishOverlayInteraction() {
  assertMainThread();
  std::optional<Router::InteractionSession> session;
  // The member is emptied before the router runs, so signals sent while the interaction ends find
  // the container idle, and a second release cannot end the same session twice.
  std::swap(session, m_overlayInteractionSession);
  m_overlayInteractionStartIsBlocked = false;
  if (!session || !m_canvasState) return;
  if (const auto* cardSession = std::get_if<Router::CardInteractionSession>(&*session)) {
    Router::endCardInteraction(*cardSession, *m_canvasState);
  } else {
    Router::endPlanningInteraction(std::get<Router::PlanningInteractionSession>(*session), *m_canvasState);
  }
}

void CanvasCardOverlayContainer::cancelOverlayInteraction() {
  std::optional<Router::InteractionSession> session;
  // Emptied first for the same reason as when finishing; with no session open, only the block is
  // lifted.
  std::swap(session, m_overlayInteractionSession);
  m_overlayInteractionStartIsBlocked = false;
  if (session && m_canvasState) Router::cancelInteraction(session, *m_canvasState);
}

void CanvasCardOverlayContainer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateRingTicking();
}

void CanvasCardOverlayContainer::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A spontaneous hide comes from the window system, for example when the window is minimised, and
  // keeps the session. A hide by the application cancels it, because the release may then not
  // reach the view that was pressed.
  if (!event->spontaneous()) cancelOverlayInteraction();
  updateRingTicking();
}

void CanvasCardOverlayContainer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The visible area decides which rings count as on screen, so a new size can start or stop the
  // link.
  updateRingTicking();
}

// ---- The generating ring --------------------------------------------------------------------------

void CanvasCardOverlayContainer::setClock(std::function<double()> clock) {
  m_clock = std::move(clock);
  // Repaints at once, so a turning ring takes its angle from the new clock without waiting for the
  // next tick.
  for (CanvasOverlayEntryView* view : turningRingViews()) view->update();
}

// The clock must hold a function, as calling an empty std::function throws. It gives the angle of
// the ring, while the display link's time only decides when to repaint.
double CanvasCardOverlayContainer::ringClockSeconds() const { return m_clock(); }

QList<CanvasOverlayEntryView*> CanvasCardOverlayContainer::turningRingViews() const {
  QList<CanvasOverlayEntryView*> views;
  // Also false while a parent is hidden, so a hidden overlay has no turning rings and
  // updateRingTicking() drops the link.
  if (!isVisible()) return views;
  for (CanvasOverlayEntryView* view : std::as_const(m_entryViews)) {
    // A card placed off the overlay's area is out of view even when its entry stays.
    if (view->showsTurningRing() && view->geometry().intersects(rect())) views.append(view);
  }
  return views;
}

void CanvasCardOverlayContainer::updateRingTicking() {
  // Like the render view's animations: a display link runs only while a ring turns on screen, so an overlay
  // without one costs nothing per frame.
  if (turningRingViews().isEmpty()) {
    m_ringLink.reset();
    // Forgetting the last time makes the first tick after a restart draw at once, however soon it
    // comes.
    m_lastRingRefresh.reset();
    return;
  }
  if (!m_ringLink) {
    m_ringLink = std::make_unique<DisplayLink>(
        m_ringLinkDelivery, [this](double hostTime, double) { refreshGeneratingRings(hostTime); }, screen());
  }
}

void CanvasCardOverlayContainer::refreshGeneratingRings(double hostTime) {
  // Thins out the ticks of a display that is faster than the ring's rate. With a rate of 30, the
  // interval would be about 0.0323 s: on a 60 Hz display the tick after 0.0167 s is skipped and
  // the one after 0.0333 s draws.
  if (m_lastRingRefresh) {
    // A millisecond of slack keeps a refresh that arrives a little early from skipping a whole frame.
    const double interval = 1.0 / kRingFrameRate - 0.001;
    if (hostTime - *m_lastRingRefresh < interval) return;
  }
  // The time of the actual refresh is kept, not a planned one, so after a pause one repaint
  // follows and no missed ones are made up.
  m_lastRingRefresh = hostTime;
  for (CanvasOverlayEntryView* view : turningRingViews()) view->update();
}

}  // namespace vorn
