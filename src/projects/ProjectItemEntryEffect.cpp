#include "projects/ProjectItemEntryEffect.h"

#include "design/foundation/ReduceMotion.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPauseAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

#include <cmath>

namespace vorn {

ProjectItemEntryEffect::ProjectItemEntryEffect(int index, bool isVisible, QObject* parent)
    : QGraphicsEffect(parent),
      m_index(index),
      m_isVisible(isVisible),
      m_visibility(isVisible ? 1 : 0),
      m_group(new QSequentialAnimationGroup(this)),
      m_fade(new QVariantAnimation(this)) {
  m_fade->setEasingCurve(QEasingCurve::OutCubic);
  m_fade->setDuration(static_cast<int>(std::lround(ProjectItemPresentation::kEntryDurationSeconds * 1000)));
  connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_visibility = value.toDouble();
    update();
  });
  // Settled in view the item draws as itself: no offscreen copy per item while a long list scrolls.
  connect(m_group, &QAbstractAnimation::finished, this, [this] { setEnabled(!m_isVisible); });
  setEnabled(!isVisible);
}

ProjectItemEntryEffect::~ProjectItemEntryEffect() = default;

void ProjectItemEntryEffect::setShown(bool isVisible) {
  if (isVisible == m_isVisible) return;
  m_isVisible = isVisible;
  m_group->stop();
  // The group owns what it holds; only the previous delay goes, the fade is reused.
  while (m_group->animationCount() > 0) {
    QAbstractAnimation* taken = m_group->takeAnimation(0);
    if (taken != m_fade) delete taken;
  }
  if (VornFoundation::reducesMotion()) {
    // With less motion asked for, the item is where it ends at once, as every other motion of the views.
    m_visibility = isVisible ? 1.0 : 0.0;
    setEnabled(!isVisible);
    update();
    return;
  }
  const int delay = static_cast<int>(std::lround(ProjectItemPresentation::entryDelaySeconds(m_index) * 1000));
  if (delay > 0) m_group->addPause(delay);
  m_fade->setStartValue(m_visibility);
  m_fade->setEndValue(isVisible ? 1.0 : 0.0);
  m_group->addAnimation(m_fade);
  setEnabled(true);
  m_group->start();
}

QRectF ProjectItemEntryEffect::boundingRectFor(const QRectF& sourceRect) const {
  // Room for the lowered position; the smaller scale stays inside the source.
  return sourceRect.adjusted(0, 0, 0, 10);
}

void ProjectItemEntryEffect::draw(QPainter* painter) {
  const ProjectItemPresentation::EntryLook entry = look();
  if (entry.opacity <= 0) return;
  // Drawn from the item's picture even where the look is whole (the pause before a change): drawn straight through
  // the source, an item inside a picture of the list taken by a route layer lands away from its place.
  QPoint offset;
  const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
  if (pixmap.isNull()) return;
  const QSizeF logical = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
  const QPointF centre = QPointF(offset) + QPointF(logical.width() / 2, logical.height() / 2);
  painter->save();
  painter->setOpacity(painter->opacity() * entry.opacity);
  painter->translate(centre.x(), centre.y() + entry.offsetY);
  painter->scale(entry.scale, entry.scale);
  painter->translate(-centre.x(), -centre.y());
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawPixmap(offset, pixmap);
  painter->restore();
}

}  // namespace vorn
