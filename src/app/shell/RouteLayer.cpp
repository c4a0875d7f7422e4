#include "app/shell/RouteLayer.h"

#include "design/foundation/FoundationAccessibility.h"

#include <QChildEvent>
#include <QEasingCurve>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <utility>

namespace vorn {
namespace {

// Where a layer without input keeps the focus policies of its widgets until input returns.
const char* const kStoredFocusPolicy = "vornRouteLayerFocusPolicy";

// The content as it looks now, over nothing, so whatever lies beneath the layer shows through its
// empty parts. Content that was never on screen has its layouts laid out first: a hidden widget leaves that to
// its first showing.
QPixmap takeLayerSnapshot(QWidget* content) {
  if (!content->isVisible()) {
    if (QLayout* layout = content->layout()) layout->activate();
    const QList<QWidget*> descendants = content->findChildren<QWidget*>();
    for (QWidget* widget : descendants) {
      if (QLayout* layout = widget->layout()) layout->activate();
    }
  }
  const qreal ratio = content->devicePixelRatioF();
  QPixmap snapshot(content->size() * ratio);
  snapshot.setDevicePixelRatio(ratio);
  snapshot.fill(Qt::transparent);
  content->render(&snapshot, QPoint(), QRegion(), QWidget::DrawChildren);
  return snapshot;
}

}  // namespace

RouteLayer::RouteLayer(const QString& identifier, const QString& label, QWidget* content, QWidget* parent)
    : QWidget(parent), m_content(content), m_animation(new QVariantAnimation(this)) {
  VornFoundation::setAccessibility(this, identifier, label);
  m_animation->setStartValue(0.0);
  m_animation->setEndValue(1.0);
  m_animation->setEasingCurve(QEasingCurve::InOutQuad);
  connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const double t = value.toDouble();
    m_scale.current = m_scale.from + (m_scale.to - m_scale.from) * t;
    m_opacity.current = m_opacity.from + (m_opacity.to - m_opacity.from) * t;
    apply();
  });
  connect(m_animation, &QAbstractAnimation::finished, this, &RouteLayer::cameToRest);
  if (m_content) {
    m_content->setParent(this);
    m_content->setGeometry(rect());
    m_content->show();
  }
}

void RouteLayer::setAppearance(double scale, double opacity, bool acceptsInput, double seconds) {
  if (m_acceptsInput != acceptsInput) {
    m_acceptsInput = acceptsInput;
    applyInput();
  }
  if (scale == m_scale.to && opacity == m_opacity.to) return;
  m_animation->stop();
  m_scale = {m_scale.current, scale, m_scale.current};
  m_opacity = {m_opacity.current, opacity, m_opacity.current};
  if (!(seconds > 0)) {
    finishAnimation();
    return;
  }
  m_animation->setDuration(std::max(1, static_cast<int>(std::lround(seconds * 1000))));
  m_animation->start();
}

void RouteLayer::finishAnimation() {
  m_animation->stop();
  m_scale.current = m_scale.to;
  m_opacity.current = m_opacity.to;
  apply();
  cameToRest();
}

bool RouteLayer::isMoving() const { return m_animation->state() == QAbstractAnimation::Running; }

void RouteLayer::afterRest(std::function<void()> then) {
  if (!then) return;
  if (!isMoving()) return then();
  m_afterRest.push_back(std::move(then));
}

void RouteLayer::cameToRest() {
  if (isMoving()) return;
  // Taken out first: what runs may set the layer moving again, and wait once more.
  std::vector<std::function<void()>> waiting = std::exchange(m_afterRest, {});
  for (std::function<void()>& then : waiting) then();
}

void RouteLayer::apply() {
  // A layer off its full size or see-through is drawn from a snapshot of its content, never through a graphics
  // effect: an effect over the content's own effects (the project list's items and account header) makes Qt paint
  // one device with two painters. Scaled, the snapshot is taken once; only faded, it is retaken each frame, so the
  // content's own animations go on playing while the layer fades.
  const bool scaled = m_scale.current != 1;
  const bool faded = m_opacity.current < 1;
  if (m_content) {
    if (scaled || faded) {
      if (m_snapshot.isNull() || (!scaled && m_opacity.current > 0)) m_snapshot = takeLayerSnapshot(m_content);
      if (!m_content->isHidden()) m_content->hide();
    } else if (!m_snapshot.isNull()) {
      m_snapshot = QPixmap();
      m_content->show();
    }
  }
  update();
}

void RouteLayer::applyInput() {
  setAttribute(Qt::WA_TransparentForMouseEvents, !m_acceptsInput);
  const QList<QWidget*> widgets = findChildren<QWidget*>();
  for (QWidget* widget : widgets) {
    if (!m_acceptsInput) {
      if (widget->focusPolicy() == Qt::NoFocus || widget->property(kStoredFocusPolicy).isValid()) continue;
      widget->setProperty(kStoredFocusPolicy, static_cast<int>(widget->focusPolicy()));
      widget->setFocusPolicy(Qt::NoFocus);
    } else {
      const QVariant stored = widget->property(kStoredFocusPolicy);
      if (!stored.isValid()) continue;
      widget->setFocusPolicy(static_cast<Qt::FocusPolicy>(stored.toInt()));
      widget->setProperty(kStoredFocusPolicy, QVariant());
    }
  }
  if (!m_acceptsInput) {
    QWidget* focused = focusWidget();
    if (focused && isAncestorOf(focused)) focused->clearFocus();
  }
}

void RouteLayer::childEvent(QChildEvent* event) {
  QWidget::childEvent(event);
  // Widgets that join a layer without input join without focus too.
  if (event->type() == QEvent::ChildPolished && !m_acceptsInput) applyInput();
}

void RouteLayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_content) m_content->setGeometry(rect());
  if (!m_snapshot.isNull() && m_content) {
    // The snapshot follows the new size; it is taken from the hidden content at once.
    m_snapshot = takeLayerSnapshot(m_content);
  }
}

void RouteLayer::paintEvent(QPaintEvent*) {
  if (m_snapshot.isNull() || !(m_opacity.current > 0)) return;
  QPainter painter(this);
  painter.setOpacity(m_opacity.current);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const QPointF centre = QRectF(rect()).center();
  painter.translate(centre);
  painter.scale(m_scale.current, m_scale.current);
  painter.translate(-centre);
  painter.drawPixmap(QPointF(0, 0), m_snapshot);
}

}  // namespace vorn
