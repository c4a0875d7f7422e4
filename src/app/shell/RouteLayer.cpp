#include "app/shell/RouteLayer.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"

#include <QChildEvent>
#include <QEasingCurve>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

namespace vorn {
namespace {

// Where a layer without input keeps the focus policies of its widgets until input returns.
const char* const kStoredFocusPolicy = "vornRouteLayerFocusPolicy";

// A mask that leaves nothing of a widget on screen (an empty one would clear the mask instead).
QRegion nothingOnScreen() { return QRegion(-2, -2, 1, 1); }

// The content as it looks now, over nothing, so whatever lies beneath the layer shows through its
// empty parts; the mask that keeps shown content off the screen does not hide it here. Content that was never on
// screen has its layouts laid out first: a hidden widget leaves that to its first showing.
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
  content->render(&snapshot, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::IgnoreMask);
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
    // Qt times an animation from its first step, which the work the stage change brought (the editor's first layout
    // and drawing) holds back on a busy main thread: the change is timed from when it was asked for instead, so it
    // ends its length after that, and a picture the fade brings shows as soon as it would have. The step it is moved
    // to shows (and may end the change) from inside; one that lands on the same look shows this one. (The value is
    // the animation's own, which that move changes: it is read first.)
    const double stepped = value.toDouble();
    if (const std::optional<qint64> askedAt = std::exchange(m_askedAt, std::nullopt)) {
      const qint64 behind = VornFoundation::motionClockMilliseconds() - *askedAt - m_animation->currentTime();
      if (behind > 0) {
        m_animation->setCurrentTime(
            static_cast<int>(std::min<qint64>(m_animation->duration(), m_animation->currentTime() + behind)));
        if (m_animation->currentValue().toDouble() != stepped) return;
      }
    }
    const double t = stepped;
    m_scale.current = m_scale.from + (m_scale.to - m_scale.from) * t;
    m_opacity.current = m_opacity.from + (m_opacity.to - m_opacity.from) * t;
    apply();
  });
  connect(m_animation, &QAbstractAnimation::finished, this, [this] {
    // At rest off its full look, the layer draws its last picture of the content, which is hidden until it moves.
    apply();
    cameToRest();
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
    // Taking input or not decides how content on its way in is kept.
    if (scale == m_scale.to && opacity == m_opacity.to) apply();
  }
  if (scale == m_scale.to && opacity == m_opacity.to) return;
  m_animation->stop();
  // Leaving, the layer is drawn from its content as it is now, to the end, whatever the content does meanwhile (the
  // editor closes its project as its layer fades out).
  if (!(opacity > 0) && m_opacity.current > 0 && m_content && !m_content->isHidden()) {
    m_snapshot = takeLayerSnapshot(m_content);
  }
  m_scale = {m_scale.current, scale, m_scale.current};
  m_opacity = {m_opacity.current, opacity, m_opacity.current};
  if (!(seconds > 0)) {
    finishAnimation();
    return;
  }
  m_animation->setDuration(std::max(1, static_cast<int>(std::lround(seconds * 1000))));
  // Set once started: what starting shows is the change's first look, not a step.
  const qint64 askedAt = VornFoundation::motionClockMilliseconds();
  m_animation->start();
  m_askedAt = askedAt;
}

void RouteLayer::finishAnimation() {
  m_animation->stop();
  m_askedAt.reset();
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
  // A layer off its full size or see-through is drawn from a picture of its content, never through a graphics
  // effect: an effect over the content's own effects (the project list's items and account header) makes Qt paint
  // one device with two painters. What comes or stays while the layer moves is drawn as it is at each frame. While
  // a layer taking no input is off its full size (the project list beneath the editor leaving it) its content stays
  // shown in its place, so it builds what it shows (the list's items) and plays its own animations as it would on
  // screen, with a mask that keeps it from drawing there itself, and the layer draws it scaled and faded. What leaves is drawn as it was when it began to leave, and a layer at rest off
  // its full look draws its last picture; their content is hidden.
  const bool scaled = m_scale.current != 1;
  const bool faded = m_opacity.current < 1;
  const bool leaving = !(m_opacity.to > 0);
  if (m_content) {
    if (scaled || faded) {
      if (!leaving && isMoving() && scaled && !m_acceptsInput) {
        showContent(false);
        if (m_opacity.current > 0 || m_snapshot.isNull()) m_snapshot = takeLayerSnapshot(m_content);
      } else if (!leaving && isMoving()) {
        // Content that only fades in (the editor), or already takes input, is shown only once the layer rests, so
        // that what reports itself shown can be pointed at and keeps the keyboard it is given; until then the layer
        // draws it, hidden, as it is at each frame.
        if (m_opacity.current > 0 || m_snapshot.isNull()) m_snapshot = takeLayerSnapshot(m_content);
        hideContent();
      } else {
        if (m_snapshot.isNull()) m_snapshot = takeLayerSnapshot(m_content);
        hideContent();
      }
    } else if (leaving && isMoving()) {
      // The first frame of a leave: the content still draws itself, and the picture of it taken as the leave began
      // is kept for the frames to come.
    } else if (!m_snapshot.isNull() || m_contentMasked || m_content->isHidden()) {
      m_snapshot = QPixmap();
      showContent(true);
    }
  }
  update();
}

void RouteLayer::showContent(bool onScreen) {
  if (m_contentMasked != !onScreen) {
    m_contentMasked = !onScreen;
    if (onScreen) {
      m_content->clearMask();
    } else {
      m_content->setMask(nothingOnScreen());
    }
  }
  if (m_content->isHidden()) m_content->show();
}

void RouteLayer::hideContent() {
  if (!m_content->isHidden()) m_content->hide();
  if (m_contentMasked) {
    m_contentMasked = false;
    m_content->clearMask();
  }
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
