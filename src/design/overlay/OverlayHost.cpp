#include "design/overlay/OverlayHost.h"

#include "design/foundation/PresenceTransition.h"
#include "design/interaction/EventShield.h"
#include "design/interaction/FocusScope.h"
#include "design/interaction/InteractionSurface.h"
#include "design/interaction/PassThroughOutsideInteractionObserver.h"
#include "design/overlay/EscapeKeyMonitor.h"
#include "design/tokens/Palette.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vorn::VornFoundation {
namespace {

constexpr double kOverlayMargin = 8.0;
constexpr double kSurfaceRadius = 12.0;
constexpr double kSurfaceBorderWidth = 0.5;
// Room around the surface for its larger shadow (radius 36, 18 down).
constexpr int kShadowRoom = 60;

// The panel under the content: background, hairline border, and a press that stops here.
class OverlaySurfaceWidget final : public QWidget {
 public:
  OverlaySurfaceWidget(QWidget* parent, std::function<void(bool)>* onHover) : QWidget(parent), m_onHover(onHover) {
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::surfaceRaised());
    painter.drawRoundedRect(box, kSurfaceRadius, kSurfaceRadius);
    const double inset = kSurfaceBorderWidth / 2.0;
    QPen pen(Palette::withOpacity(Palette::textTertiary(), 0.55), kSurfaceBorderWidth, Qt::SolidLine, Qt::FlatCap,
             Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), kSurfaceRadius - inset, kSurfaceRadius - inset);
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void wheelEvent(QWheelEvent* event) override { event->accept(); }
  void enterEvent(QEnterEvent*) override {
    if (*m_onHover) (*m_onHover)(true);
  }
  void leaveEvent(QEvent*) override {
    if (*m_onHover) (*m_onHover)(false);
  }

 private:
  std::function<void(bool)>* m_onHover;
};

// The two soft shadows of the surface, drawn in the container under the host and taking no input.
class OverlayShadowWidget final : public QWidget {
 public:
  explicit OverlayShadowWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void place(const QRectF& surface) {
    m_surface = surface;
    setGeometry(surface.toAlignedRect().adjusted(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (m_surface.isEmpty()) return;
    QPainter painter(this);
    const QRectF shape = m_surface.translated(-QPointF(geometry().topLeft()));
    SoftShadow::paint(painter, shape, kSurfaceRadius, QColor::fromRgbF(0, 0, 0, 0.45f), 36, QPointF(0, 18));
    SoftShadow::paint(painter, shape, kSurfaceRadius, QColor::fromRgbF(0, 0, 0, 0.35f), 6, QPointF(0, 2));
  }

 private:
  QRectF m_surface;
};

}  // namespace

InteractionLevel overlayInteractionLevel(OverlayInteractionMode mode) {
  return mode == OverlayInteractionMode::transient ? InteractionLevel::popup : InteractionLevel::modal;
}

QPointF overlayUnclampedOrigin(OverlayPlacement placement, const QRectF& a, double g, const QSizeF& size,
                               const QSizeF& container) {
  const double w = size.width();
  const double h = size.height();
  switch (placement) {
    case OverlayPlacement::above:
      return {a.center().x() - w / 2.0, a.top() - g - h};
    case OverlayPlacement::below:
      return {a.center().x() - w / 2.0, a.bottom() + g};
    case OverlayPlacement::belowLeading:
      return {a.left(), a.bottom() + g};
    case OverlayPlacement::belowTrailing:
      return {a.right() - w, a.bottom() + g};
    case OverlayPlacement::aboveLeading:
      return {a.left(), a.top() - g - h};
    case OverlayPlacement::aboveTrailing:
      return {a.right() - w, a.top() - g - h};
    case OverlayPlacement::leading:
      return {a.left() - g - w, a.center().y() - h / 2.0};
    case OverlayPlacement::trailing:
      return {a.right() + g, a.center().y() - h / 2.0};
    case OverlayPlacement::leadingTop:
      return {a.left() - g - w, a.top()};
    case OverlayPlacement::trailingTop:
      return {a.right() + g, a.top()};
    case OverlayPlacement::center:
      return {container.width() / 2.0 - w / 2.0, container.height() / 2.0 - h / 2.0};
  }
  return {};
}

QPointF clampOverlayOrigin(const QPointF& origin, const QSizeF& size, const QSizeF& container) {
  const double x = std::min(std::max(origin.x(), kOverlayMargin),
                            std::max(kOverlayMargin, container.width() - kOverlayMargin - size.width()));
  const double y = std::min(std::max(origin.y(), kOverlayMargin),
                            std::max(kOverlayMargin, container.height() - kOverlayMargin - size.height()));
  return {x, y};
}

OverlayHost::OverlayHost(OverlayHostOptions options, QWidget* content, QWidget* container)
    : QWidget(container),
      m_options(std::move(options)),
      m_interactionID(QUuid::createUuid()),
      m_container(container),
      m_content(content) {
  setObjectName(QStringLiteral("vorn-foundation-overlay-host"));
  // A layer that masks itself to the surface (the popup portal's) would clip the shadows: they go under it.
  const bool underLayer = container->property("vornOverlayLayer").toBool() && container->parentWidget();
  m_shadow = new OverlayShadowWidget(underLayer ? container->parentWidget() : container);
  m_surface = new OverlaySurfaceWidget(this, &m_options.onSurfaceHover);
  auto* layout = new QVBoxLayout(m_surface);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  m_content->setParent(m_surface);
  layout->addWidget(m_content);
  m_content->installEventFilter(this);
  m_surface->installEventFilter(this);
  InteractionSurface::attach(m_surface, m_interactionID, level());
  container->installEventFilter(this);
  m_escape = EscapeKeyMonitor::attach(this, [this] { dismiss(); });
  m_escape->setEnabled(m_options.dismissal.escape);
  rebuildBackdrop();
  setGeometry(container->rect());
  relayout();
  show();
  raise();
  m_shadow->show();
  if (m_shadow->parentWidget() == container)
    m_shadow->stackUnder(this);
  else
    m_shadow->stackUnder(container);
}

OverlayHost::~OverlayHost() {
  // The container may have deleted the shadow already, being its parent too.
  delete m_shadow.data();
}

void OverlayHost::setOptions(OverlayHostOptions options) {
  const bool modeChanged = options.dismissal.interactionMode != m_options.dismissal.interactionMode;
  m_options = std::move(options);
  m_escape->setEnabled(m_options.dismissal.escape);
  if (modeChanged) {
    if (auto* surface = m_surface->findChild<InteractionSurface*>(QString(), Qt::FindDirectChildrenOnly))
      surface->setLayer(m_interactionID, level());
    rebuildBackdrop();
  }
  relayout();
}

void OverlayHost::dismiss() { m_options.isPresented.set(false); }

void OverlayHost::leave(const PresenceTransition& transition, int milliseconds) {
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  if (m_shield) m_shield->hide();
  if (m_observer) m_observer->hide();
  // At once: the surface is still there, fading, and the keyboard would otherwise stay in it until it hides and then
  // fall to the window's first control.
  if (m_focusReturn && FocusScope::holdsFocus(m_surface) && m_focusReturn->isVisible() && m_focusReturn->isEnabled()) {
    m_focusReturn->setFocus(Qt::OtherFocusReason);
  }
  QPointer<OverlayHost> guard(this);
  // The shadow lies outside the host, under the layer: it fades with the surface it belongs to and goes with it,
  // rather than staying dark on the page until the host is deleted.
  QPointer<QWidget> shadow(m_shadow);
  if (shadow) playPresence(shadow, false, transition, milliseconds);
  // Played out, both are drawn at nothing until the host goes, with the shadow.
  playPresence(m_surface, false, transition, milliseconds, [guard] {
    if (guard) letGo(guard);
  });
}

void OverlayHost::enter(const PresenceTransition& transition, int milliseconds) {
  if (m_shadow) playPresence(m_shadow, true, transition, milliseconds);
  playPresence(m_surface, true, transition, milliseconds);
}

QList<QRectF> OverlayHost::surfaceExclusionRects() const {
  if (m_surfaceFrame == QRectF()) return {};
  return {m_surfaceFrame};
}

QList<QRectF> OverlayHost::passThroughExcludedRects() const {
  QList<QRectF> rects = surfaceExclusionRects();
  const QRectF anchor = m_options.interactiveAnchor.value_or(m_options.anchor);
  if (!anchor.isEmpty()) rects.append(anchor);
  return rects;
}

QList<QRectF> OverlayHost::blockerExcludedRects() const {
  QList<QRectF> rects = surfaceExclusionRects();
  const QRectF anchor = m_options.interactiveAnchor.value_or(m_options.anchor);
  if (m_options.keepsAnchorInteractive && !anchor.isEmpty()) rects.append(anchor);
  return rects;
}

QPointF OverlayHost::surfaceOrigin(const QSizeF& size, const QSizeF& container) const {
  return clampOverlayOrigin(
      overlayUnclampedOrigin(m_options.placement, m_options.anchor, m_options.gap, size, container), size, container);
}

void OverlayHost::rebuildBackdrop() {
  delete m_shield;
  m_shield = nullptr;
  delete m_observer;
  m_observer = nullptr;
  if (m_options.dismissal.interactionMode == OverlayInteractionMode::transient) {
    m_observer = new PassThroughOutsideInteractionObserver(
        {m_interactionID, InteractionLevel::popup, passThroughExcludedRects(), true, true, [this] { dismiss(); }},
        this);
    m_observer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_observer->setGeometry(rect());
    m_observer->lower();
    m_observer->show();
  } else {
    m_shield = new EventShield({m_interactionID, InteractionLevel::modal, true, blockerExcludedRects(), {}}, this);
    m_shield->setGeometry(rect());
    m_shield->lower();
    m_shield->show();
  }
  updateMask();
}

void OverlayHost::updateBackdropRects() {
  if (m_observer) {
    PassThroughObserverOptions options = m_observer->options();
    options.excludedHitRects = passThroughExcludedRects();
    m_observer->setOptions(std::move(options));
  }
  if (m_shield) {
    EventShieldOptions options = m_shield->options();
    options.excludedHitRects = blockerExcludedRects();
    m_shield->setOptions(std::move(options));
  }
}

void OverlayHost::relayout() {
  if (!m_container) return;
  if (geometry() != m_container->rect()) setGeometry(m_container->rect());
  if (m_observer) m_observer->setGeometry(rect());
  if (m_shield) m_shield->setGeometry(rect());
  // A content of fixed size (or with bounds) is placed at that size, as a layout would.
  const QSize hint = m_content->sizeHint()
                         .expandedTo(m_content->minimumSize())
                         .boundedTo(m_content->maximumSize())
                         .expandedTo(QSize(0, 0));
  QRectF frame;
  if (hint.width() > 0 || hint.height() > 0) {
    const QSizeF size(hint);
    frame = QRectF(surfaceOrigin(size, QSizeF(rect().size())), size);
    m_surface->setGeometry(frame.toAlignedRect());
    m_surface->show();
  } else {
    m_surface->hide();
  }
  const bool changed = frame != m_surfaceFrame;
  if (changed) {
    m_surfaceFrame = frame;
    updateBackdropRects();
  }
  if (m_shadow) static_cast<OverlayShadowWidget*>(m_shadow.data())->place(m_surfaceFrame);
  updateMask();
  if (changed && m_onSurfaceFrameChanged) m_onSurfaceFrameChanged(m_surfaceFrame);
}

void OverlayHost::updateMask() {
  // Transient: only the surface takes input, so everything else reaches the widgets beneath (the observer sees
  // it through the coordinator). Blocking: the whole host, where the shield cuts its own holes.
  if (m_options.dismissal.interactionMode == OverlayInteractionMode::transient) {
    // An empty region would clear the mask, so a host without a surface takes no input at all instead.
    setMask(m_surfaceFrame.isEmpty() ? QRegion(0, 0, 1, 1) : QRegion(m_surfaceFrame.toAlignedRect()));
    setAttribute(Qt::WA_TransparentForMouseEvents, m_surfaceFrame.isEmpty());
  } else {
    // Blocking: everything but the anchor hole that keepsAnchorInteractive opens, so a press there reaches the
    // anchor beneath instead of stopping at the host.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    QRegion region(rect());
    const QRectF anchor = m_options.interactiveAnchor.value_or(m_options.anchor);
    if (m_options.keepsAnchorInteractive && !anchor.isEmpty()) region -= QRegion(anchor.toAlignedRect());
    if (!m_surfaceFrame.isEmpty()) region += QRegion(m_surfaceFrame.toAlignedRect());
    if (region == QRegion(rect()))
      clearMask();
    else
      setMask(region);
  }
}

bool OverlayHost::focusNextPrevChild(bool next) {
  if (FocusScope::holdsFocus(m_surface) && FocusScope::moveFocus(m_surface, next)) return true;
  return QWidget::focusNextPrevChild(next);
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_container && event->type() == QEvent::Resize) {
    relayout();
  } else if ((watched == m_content || watched == m_surface) && event->type() == QEvent::LayoutRequest) {
    // A leaf content asks its parent (the surface) for a new layout; a content with a layout asks itself.
    relayout();
  }
  return QWidget::eventFilter(watched, event);
}

OverlayAttachment::OverlayAttachment(Options options, QWidget* target)
    : QObject(target), m_options(std::move(options)), m_target(target) {
  refresh();
}

OverlayAttachment::~OverlayAttachment() { delete m_host; }

void OverlayAttachment::setOptions(Options options) {
  m_options = std::move(options);
  if (m_host) {
    OverlayHostOptions hostOptions = m_host->options();
    hostOptions.anchor = m_options.anchor;
    hostOptions.placement = m_options.placement;
    hostOptions.gap = m_options.gap;
    hostOptions.dismissal = m_options.dismissal;
    m_host->setOptions(std::move(hostOptions));
  }
  refresh();
}

void OverlayAttachment::refresh() {
  const bool presented = m_options.isPresented.get();
  const bool showing = m_host && !m_host->property("vornOverlayLeaving").toBool();
  if (presented == showing) return;
  if (presented) {
    QWidget* content = m_options.content ? m_options.content() : new QWidget;
    if (m_options.holdsKeyboard) {
      QWidget* focus = QApplication::focusWidget();
      m_focusBefore = focus && focus->window() == m_target->window() ? focus : m_target->window()->focusWidget();
      FocusScope::focusFirstWhenShown(content);
    }
    m_host = new OverlayHost({m_options.isPresented,
                              m_options.anchor,
                              std::nullopt,
                              m_options.placement,
                              m_options.gap,
                              m_options.dismissal,
                              {},
                              false},
                             content, m_target);
    fade(m_host, true);
  } else {
    OverlayHost* leaving = m_host;
    leaving->setProperty("vornOverlayLeaving", true);
    m_host = nullptr;
    returnFocus(leaving);
    fade(leaving, false);
  }
}

void OverlayAttachment::returnFocus(OverlayHost* leaving) {
  const QPointer<QWidget> before = std::exchange(m_focusBefore, nullptr);
  // The focus moved on (a press outside that landed on a control) stays where it went.
  if (!m_options.holdsKeyboard || !FocusScope::holdsFocus(leaving)) return;
  // Straight to where it was, in one move: Qt tells a cleared focus as the widget's own focus, so clearing it first
  // had a screen reader hear the overlay's control once more as it went.
  if (before && before->isVisible() && before->isEnabled()) before->setFocus(Qt::OtherFocusReason);
  // Out of the overlay at once, rather than on to whatever follows it in the window.
  if (QWidget* focus = QApplication::focusWidget(); focus && FocusScope::holdsFocus(leaving)) focus->clearFocus();
}

void OverlayAttachment::fade(OverlayHost* host, bool in) {
  constexpr double kFadeSeconds = 0.14;
  const int milliseconds = motionMilliseconds(kFadeSeconds);
  if (in) {
    host->enter(PresenceTransition::fade(), milliseconds);
  } else {
    host->leave(PresenceTransition::fade(), milliseconds);
  }
}

}  // namespace vorn::VornFoundation
