#include "app/shell/RouteLayer.h"

#include "design/foundation/FoundationAccessibility.h"

#include <QChildEvent>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>

namespace vorn {
namespace {

// Where a layer without input keeps the focus policies of its widgets until input returns.
const char* const kStoredFocusPolicy = "vornRouteLayerFocusPolicy";

// The content as it looks now, over nothing, so whatever lies beneath the layer shows through its
// empty parts.
QPixmap takeLayerSnapshot(QWidget* content) {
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
}

void RouteLayer::apply() {
  // Opacity: an effect only while the layer is see-through, so a resting layer paints directly.
  if (m_opacity.current < 1) {
    if (!m_opacityEffect) {
      m_opacityEffect = new QGraphicsOpacityEffect(this);
      setGraphicsEffect(m_opacityEffect);
    }
    m_opacityEffect->setOpacity(m_opacity.current);
  } else if (m_opacityEffect) {
    setGraphicsEffect(nullptr);  // deletes the effect
    m_opacityEffect = nullptr;
  }
  // Scale: the content is drawn from one snapshot while the layer is off its full size.
  const bool scaled = m_scale.current != 1;
  if (m_content) {
    if (scaled && m_snapshot.isNull()) {
      m_snapshot = takeLayerSnapshot(m_content);
      m_content->hide();
    } else if (!scaled && !m_snapshot.isNull()) {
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
  if (m_snapshot.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const QPointF centre = QRectF(rect()).center();
  painter.translate(centre);
  painter.scale(m_scale.current, m_scale.current);
  painter.translate(-centre);
  painter.drawPixmap(QPointF(0, 0), m_snapshot);
}

}  // namespace vorn
