/*
 * Holds what the live overlay shows, together with the running gesture, and signals changes to its
 * views. Setters store the new value before emitting, so a listener reads current data, and equal
 * input emits nothing.
 */
#include "canvas/layers/CanvasOverlayState.h"

#include "platform/MainThread.h"

namespace vorn {

QString CanvasOverlayState::LiveRegion::kindName(Kind kind) {
  switch (kind) {
    case Kind::imageMedia:
      return QStringLiteral("imageMedia");
    case Kind::videoMedia:
      return QStringLiteral("videoMedia");
    case Kind::audioMedia:
      return QStringLiteral("audioMedia");
  }
  // Reached only by a value outside the enumerators.
  return QString();
}

// The kind is part of the ID, so regions of different kinds on one card stay distinct.
QString CanvasOverlayState::LiveRegion::id() const {
  return card.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') + kindName(kind);
}

CanvasOverlayState::CanvasOverlayState(QObject* parent) : QObject(parent) {}

CanvasOverlayState::~CanvasOverlayState() = default;

void CanvasOverlayState::setEntries(const QList<Entry>& entries) {
  assertMainThread();
  // Compared before the assignment, which overwrites the old list.
  const bool changed = !(entries == m_entries);
  // Stored either way: newly loaded snapshot media reach the views at their next redraw.
  m_entries = entries;
  if (changed) Q_EMIT entriesChanged();
}

void CanvasOverlayState::setLiveRegions(const QList<LiveRegion>& regions) {
  assertMainThread();
  const bool changed = !(regions == m_liveRegions);
  m_liveRegions = regions;
  if (changed) Q_EMIT liveRegionsChanged();
}

// Entries come first, then live regions. Only the gesture's translation is applied, not its scale.
QList<QRectF> CanvasOverlayState::hitTestFrames() const {
  QList<QRectF> frames;
  frames.reserve(m_entries.size() + m_liveRegions.size());
  const double dx = m_gestureTranslation.width();
  const double dy = m_gestureTranslation.height();
  for (const Entry& entry : m_entries) frames.append(entry.screenRect.translated(dx, dy));
  for (const LiveRegion& region : m_liveRegions) frames.append(region.screenRect.translated(dx, dy));
  return frames;
}

void CanvasOverlayState::setGestureTranslation(const QSizeF& translation) {
  assertMainThread();
  // Compared by component because QSizeF's own operator is fuzzy and could swallow a tiny move.
  if (translation.width() == m_gestureTranslation.width() && translation.height() == m_gestureTranslation.height()) {
    return;
  }
  m_gestureTranslation = translation;
  Q_EMIT gestureTranslationChanged();
}

// Scale is stored and signalled before the anchor, so a listener to gestureScaleChanged still sees
// the old anchor.
void CanvasOverlayState::setGesture(double scale, const QPointF& anchor) {
  assertMainThread();
  if (scale != m_gestureScale) {
    m_gestureScale = scale;
    Q_EMIT gestureScaleChanged();
  }
  if (anchor.x() != m_gestureAnchor.x() || anchor.y() != m_gestureAnchor.y()) {
    m_gestureAnchor = anchor;
    Q_EMIT gestureAnchorChanged();
  }
}

// Goes through the setters, so only the parts that were not at rest emit.
void CanvasOverlayState::resetGesture() {
  setGesture(1, QPointF(0, 0));
  setGestureTranslation(QSizeF(0, 0));
}

// Null when there is no host view or the view does not implement CanvasOverlayHost.
CanvasOverlayHost* CanvasOverlayState::overlayHost() const {
  return dynamic_cast<CanvasOverlayHost*>(m_overlayHostView.data());
}

}  // namespace vorn
