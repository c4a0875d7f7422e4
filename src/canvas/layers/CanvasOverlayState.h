#pragma once

#include "canvas/cards/CardKindRegistry.h"
#include "editor/CanvasCardFidelity.h"
#include "model/CanvasCard.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

namespace vorn {

class Layer;

// Component-wise exact equality; QRectF's own operator compares fuzzily.
inline bool overlayRectsEqual(const QRectF& a, const QRectF& b) {
  return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// The view that holds the live card views; the apply pass moves its layer with the camera between
// rebuilds of the entries.
class CanvasOverlayHost {
 public:
  virtual ~CanvasOverlayHost() = default;
  // The transform that maps positions laid out for the entries' camera onto the current camera.
  virtual Layer& overlayHostLayer() = 0;
  virtual QSizeF overlayHostSize() const = 0;
  // Called after the pass changed the host layer's transform.
  virtual void overlayHostLayerDidChange() = 0;
};

// The model between the renderer coordinator, which writes it, and the live card overlay above the
// layers, which reads it: which cards are shown whole as live views (`entries`), which media regions of
// cards need live views (`liveRegions`), where on screen, and the camera change the coordinator applies
// to the overlay host while it skips rebuilding the entries during a pan or pinch. Setters store a value
// equal to the current one silently (entry and region equality leave out the snapshot media), so an
// unchanged pass causes no work in the views. Main thread only.
class CanvasOverlayState : public QObject {
  Q_OBJECT

 public:
  struct Entry {
    CanvasCard card;
    QRectF screenRect;
    double viewportZoom = 1;
    CanvasCardFidelity fidelity = CanvasCardFidelity::standard;
    std::optional<CardSnapshotMedia> snapshotMedia;

    // Exact comparison: a NaN zoom is never equal, so a list holding one always notifies.
    friend bool operator==(const Entry& a, const Entry& b) {
      return a.card == b.card && overlayRectsEqual(a.screenRect, b.screenRect) && a.viewportZoom == b.viewportZoom &&
             a.fidelity == b.fidelity;
    }
  };

  struct LiveRegion {
    enum class Kind { imageMedia, videoMedia, audioMedia };

    Kind kind = Kind::imageMedia;
    CanvasCard card;
    QRectF screenRect;
    QRectF cardScreenRect;
    double viewportZoom = 1;
    CanvasCardFidelity fidelity = CanvasCardFidelity::standard;
    std::optional<CardSnapshotMedia> snapshotMedia;

    // The card id, "-" and the kind's name: regions of one card and kind share it.
    QString id() const;
    static QString kindName(Kind kind);

    friend bool operator==(const LiveRegion& a, const LiveRegion& b) {
      return a.kind == b.kind && a.card == b.card && overlayRectsEqual(a.screenRect, b.screenRect) &&
             overlayRectsEqual(a.cardScreenRect, b.cardScreenRect) && a.viewportZoom == b.viewportZoom &&
             a.fidelity == b.fidelity;
    }
  };

  explicit CanvasOverlayState(QObject* parent = nullptr);
  ~CanvasOverlayState() override;

  const QList<Entry>& entries() const { return m_entries; }
  void setEntries(const QList<Entry>& entries);
  const QList<LiveRegion>& liveRegions() const { return m_liveRegions; }
  void setLiveRegions(const QList<LiveRegion>& regions);
  double gestureScale() const { return m_gestureScale; }
  QPointF gestureAnchor() const { return m_gestureAnchor; }
  QSizeF gestureTranslation() const { return m_gestureTranslation; }

  // Where the overlay takes the pointer: the entries' then the regions' screen rectangles, moved by the
  // gesture translation (a pan between rebuilds); scale and anchor are not applied.
  QList<QRectF> hitTestFrames() const;

  void setGestureTranslation(const QSizeF& translation);
  void setGesture(double scale, const QPointF& anchor);
  void resetGesture();

  // Held weakly; assigning it notifies nobody.
  QWidget* overlayHostView() const { return m_overlayHostView.data(); }
  CanvasOverlayHost* overlayHost() const;
  void setOverlayHostView(QWidget* view) { m_overlayHostView = view; }

 Q_SIGNALS:
  void entriesChanged();
  void liveRegionsChanged();
  void gestureScaleChanged();
  void gestureAnchorChanged();
  void gestureTranslationChanged();

 private:
  QList<Entry> m_entries;
  QList<LiveRegion> m_liveRegions;
  QPointer<QWidget> m_overlayHostView;
  double m_gestureScale = 1;
  QPointF m_gestureAnchor{0, 0};
  QSizeF m_gestureTranslation{0, 0};
};

}  // namespace vorn
