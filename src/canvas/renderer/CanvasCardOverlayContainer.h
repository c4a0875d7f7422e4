#pragma once

#include "canvas/layers/CanvasOverlayState.h"
#include "canvas/renderer/CanvasCAInteractionRouter.h"
#include "editor/CanvasEnvironment.h"
#include "platform/DisplayLink.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class AudioCardMediaSurface;
class CanvasCardOverlayContainer;
class CanvasState;
class ImageCardMediaSurface;
class VideoCardMediaSurface;

// One whole card shown live. The face is laid out once at its render size (the card's world size times
// the render scale of its fidelity) and drawn scaled by zoom / render scale, so a zoom change never
// changes the layout of a live card. The sticky note being edited is the exception: its face, with the
// text editor, is laid out at its screen size and scales its editor's font through the render scale.
class CanvasOverlayEntryView : public QWidget {
 public:
  CanvasOverlayEntryView(CanvasCardOverlayContainer& container, const CanvasOverlayState::Entry& entry,
                         const QTransform& hostTransform);

  const CanvasOverlayState::Entry& entry() const { return m_entry; }
  QWidget* face() const { return m_face; }
  QSizeF renderSize() const;
  // The scale the face is drawn at now: the entry's zoom, times the host's, over the render scale.
  double drawScale() const;
  // False for the card being edited inline or previewed: the pointer goes to its live view alone.
  bool allowsOverlayGesture() const;
  // True while the face is a generating card's whose ring turns: not while the camera zooms or pans.
  bool showsTurningRing() const;
  // The text body of a text card or a sticky note, where a press is left to the card's own view; view
  // coordinates.
  QList<QRectF> textInteractionRects() const;

  // Takes a new entry of the same card and the canvas state of now; rebuilds the face only when what it
  // shows changed.
  void refresh(const CanvasOverlayState::Entry& entry);
  void place(const QTransform& hostTransform);
  // Hands the keyboard to the face's editor (the edited sticky note's) where it is in sight; false when there is
  // none to take it.
  bool takeKeyboard();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct FaceKey {
    int phase = 0;
    bool isSelected = false;
    bool isHovered = false;
    bool isEditing = false;
    bool isPicked = false;
    CanvasCardFidelity fidelity = CanvasCardFidelity::standard;
    friend bool operator==(const FaceKey&, const FaceKey&) = default;
  };
  FaceKey faceKey() const;
  bool facePaintsItself() const;
  void rebuildFace();
  void installEnvironment();
  QPointF canvasPoint(const QMouseEvent* event) const;

  CanvasCardOverlayContainer& m_container;
  CanvasOverlayState::Entry m_entry;
  FaceKey m_faceKey;
  QWidget* m_face = nullptr;
  double m_hostScale = 1;
  QPointF m_pressPoint;
};

// One media region of a card shown live over its layer: an image or video surface that draws no media
// pixels of its own, or the audio waveform surface.
class CanvasOverlayLiveRegionView : public QWidget {
 public:
  CanvasOverlayLiveRegionView(CanvasCardOverlayContainer& container, const CanvasOverlayState::LiveRegion& region);
  ~CanvasOverlayLiveRegionView() override;

  const CanvasOverlayState::LiveRegion& region() const { return m_region; }
  void refresh(const CanvasOverlayState::LiveRegion& region);
  void place(const QTransform& hostTransform);
  ImageCardMediaSurface* imageSurface() const { return m_imageSurface.get(); }
  VideoCardMediaSurface* videoSurface() const { return m_videoSurface.get(); }
  AudioCardMediaSurface* audioSurface() const { return m_audioSurface; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void rebuildSurface();
  void installEnvironment();
  QPointF canvasPoint(const QMouseEvent* event) const;

  CanvasCardOverlayContainer& m_container;
  CanvasOverlayState::LiveRegion m_region;
  std::unique_ptr<ImageCardMediaSurface> m_imageSurface;
  std::unique_ptr<VideoCardMediaSurface> m_videoSurface;
  AudioCardMediaSurface* m_audioSurface = nullptr;
  QPointF m_pressPoint;
};

// The live card overlay: one view per entry and per live region of the overlay state, at their screen
// rectangles, stacked in the canvas's card order (index × 100 for a card, + 70 for its media regions,
// so a card's regions lie above it and below the next card). Drags that start on them go through the
// same interaction router as the render view's, in render-view coordinates (the container covers the
// render view exactly), except where they start on a card's text or a media control. Main thread only.
class CanvasCardOverlayContainer : public QWidget {
  Q_OBJECT

 public:
  // A generating card's ring is redrawn at most this many times a second.
  static constexpr double kRingFrameRate = 30;

  CanvasCardOverlayContainer(CanvasState& canvasState, CanvasOverlayState& overlayState, QWidget* parent = nullptr);
  ~CanvasCardOverlayContainer() override;

  // Selection colours of the chrome and faces, and the chrome's hover colour.
  static QColor pickedInputSelectionColor();
  static QColor selectionColor(CardKind kind);
  static QColor hoverColor();

  CanvasState* canvasState() const;
  CanvasOverlayState* overlayState() const { return m_overlayState.data(); }

  // The views by card id and by region id; null when not drawn.
  CanvasOverlayEntryView* entryView(const QUuid& cardID) const;
  CanvasOverlayLiveRegionView* liveRegionView(const QString& regionID) const;
  // The stacking index of a drawn view; none for a view the container does not hold.
  std::optional<int> zIndex(const QWidget* view) const;
  // The card's index in the canvas's cards; none when it is not there.
  std::optional<int> cardIndex(const QUuid& cardID) const;

  // The host transform (pan and pinch between rebuilds) the views are placed through.
  void setHostTransform(const QTransform& transform);
  const QTransform& hostTransform() const { return m_hostTransform; }

  // Environment values of a live card view, and of a live region's surface.
  CanvasEnvironment entryEnvironment(const CanvasOverlayState::Entry& entry) const;
  CanvasEnvironment regionEnvironment(const CanvasOverlayState::LiveRegion& region) const;
  // The media control frames of the region's card in the presentations of now, where a drag is left to
  // the live view.
  QList<QRectF> mediaInteractionFrames(const CanvasOverlayState::LiveRegion& region) const;

  // ---- Pointer routing ----------------------------------------------------------------------------
  void handleOverlayDragChanged(const QUuid& cardID, const QList<QRectF>& blockedRects, const QPointF& startLocation,
                                const QPointF& location);
  void finishOverlayInteraction();
  void cancelOverlayInteraction();
  const std::optional<CanvasCAInteractionRouter::InteractionSession>& overlayInteractionSession() const {
    return m_overlayInteractionSession;
  }
  bool overlayInteractionStartIsBlocked() const { return m_overlayInteractionStartIsBlocked; }

  // Re-reads the overlay state and the canvas state: at once when the overlay changes, once per turn of
  // the event loop after canvas changes.
  void reload();

  // ---- The generating ring ------------------------------------------------------------------------
  // The clock the generating cards' rings read (seconds since the epoch); tests and pictures pin it.
  void setClock(std::function<double()> clock);
  double ringClockSeconds() const;
  // How the rings' display link delivers its refreshes, for the links made from now on: on the main thread by
  // default; tests that step the refreshes themselves make it manual, so no real refresh comes between theirs.
  void setRingLinkDelivery(DisplayLink::Delivery delivery) { m_ringLinkDelivery = delivery; }
  // True while the display link runs: only while a generating card's turning ring is on screen.
  bool isRingTicking() const { return m_ringLink != nullptr; }
  DisplayLink* ringLink() const { return m_ringLink.get(); }
  // One display refresh at `hostTime`: redraws the turning rings unless the last redraw was too recent. The
  // display link calls it; tests call it with times of their own.
  void refreshGeneratingRings(double hostTime);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void restack();
  QList<CanvasOverlayEntryView*> turningRingViews() const;
  void updateRingTicking();

  QPointer<CanvasState> m_canvasState;
  QPointer<CanvasOverlayState> m_overlayState;
  QHash<QUuid, CanvasOverlayEntryView*> m_entryViews;
  QHash<QString, CanvasOverlayLiveRegionView*> m_regionViews;
  QHash<const QWidget*, int> m_zIndexes;
  QTransform m_hostTransform;
  std::optional<CanvasCAInteractionRouter::InteractionSession> m_overlayInteractionSession;
  bool m_overlayInteractionStartIsBlocked = false;
  bool m_reloadScheduled = false;
  // The card being edited when the views were last built, and the one whose editing began since and whose face has
  // not been built yet: its editor takes the keyboard once it is built, if it is in sight.
  std::optional<QUuid> m_builtEditingCardID;
  std::optional<QUuid> m_keyboardGoesTo;
  std::function<double()> m_clock;
  DisplayLink::Delivery m_ringLinkDelivery = DisplayLink::Delivery::mainThread;
  std::unique_ptr<DisplayLink> m_ringLink;
  std::optional<double> m_lastRingRefresh;
};

}  // namespace vorn
