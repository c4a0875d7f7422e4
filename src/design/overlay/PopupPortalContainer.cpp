#include "design/overlay/PopupPortalContainer.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/interaction/EventShield.h"
#include "design/interaction/FocusScope.h"
#include "design/interaction/PassThroughOutsideInteractionObserver.h"
#include "design/overlay/OverlayHost.h"
#include "design/overlay/PopupPortal.h"

#include <QRegion>

namespace vorn::VornFoundation {

PopupPortalContainer::PopupPortalContainer(PopupPortal* portal, QWidget* content, QWidget* parent)
    : QWidget(parent), m_portal(portal), m_content(content), m_layer(new QWidget(this)) {
  if (!portal->parent()) portal->setParent(this);
  m_content->setParent(this);
  ViewEnvironment::set(this, Environment::popupPortal, QPointer<PopupPortal>(portal));
  ViewEnvironment::set(this, Environment::popupCoordinateSpace, QPointer<QWidget>(this));
  setAccessibility(m_layer, QStringLiteral("popup-portal-overlay-layer"), tr("Popup overlay"));
  m_layer->setProperty("vornOverlayLayer", true);
  m_layer->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  m_content->show();
  m_layer->show();
  m_layer->raise();
  QObject::connect(portal, &PopupPortal::activeItemChanged, this, [this] { rebuild(); });
}

PopupPortalContainer::~PopupPortalContainer() {
  if (m_portal) QObject::disconnect(m_portal, nullptr, this, nullptr);
  // A layer lent to another host goes with the container.
  if (m_layerHost) {
    m_layerHost->removeEventFilter(this);
    delete m_layer.data();
  }
}

QSize PopupPortalContainer::sizeHint() const { return m_content->sizeHint(); }
QSize PopupPortalContainer::minimumSizeHint() const { return m_content->minimumSizeHint(); }

void PopupPortalContainer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_content->setGeometry(rect());
  if (m_layer && !m_layerHost) m_layer->setGeometry(rect());
}

void PopupPortalContainer::setLayerHost(QWidget* host) {
  if (!m_layer || !host || host == m_layerHost) return;
  if (m_layerHost) m_layerHost->removeEventFilter(this);
  m_layerHost = host;
  m_layer->setParent(host);
  m_layer->setGeometry(host->rect());
  m_layer->show();
  m_layer->raise();
  host->installEventFilter(this);
  rebuild();
}

bool PopupPortalContainer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_layerHost && event->type() == QEvent::Resize && m_layer) m_layer->setGeometry(m_layerHost->rect());
  return QWidget::eventFilter(watched, event);
}

void PopupPortalContainer::rebuild() {
  const bool presenting = m_portal && m_portal->isPresented() && m_portal->activeItem();
  const bool replacing = presenting && m_host;
  // A replaced item (the same owner moving its popup) rebuilds the host with the new anchor: the surface moves
  // rather than fading. The old host goes once the new one is up, so that the keyboard in it goes straight to the
  // new content rather than on through the window as the old one hides.
  QPointer<OverlayHost> replaced;
  if (m_host) {
    OverlayHost* leaving = m_host;
    m_host = nullptr;
    if (presenting) {
      replaced = leaving;
    } else {
      // A dismissed popup fades out; meanwhile it takes no input, so the content under it is live at once.
      leaving->leave(ownPresenceTransition(leaving->surface(), PresenceTransition::fade()),
                     effectsScaledMilliseconds(kFadeSeconds));
    }
  }
  const auto letGoOfReplaced = [&replaced] {
    if (replaced) letGo(replaced);
  };
  followSurface(QRectF());
  if (!presenting || !m_layer) {
    letGoOfReplaced();
    return;
  }
  const PopupOverlayItem& item = *m_portal->activeItem();
  const QString id = item.id;
  QPointer<PopupPortal> portal = m_portal;
  // The rectangles are measured in the container; a layer moved into another host sees them shifted by the
  // container's place there.
  const QPointF offset = m_layerHost ? QPointF(m_layerHost->mapFromGlobal(mapToGlobal(QPoint(0, 0)))) : QPointF();
  Binding<bool> isPresented([portal] { return portal && portal->isPresented(); },
                            [portal, id](const bool& value) {
                              if (!value && portal) portal->dismiss(id);
                            });
  auto ownHover = item.onSurfaceHover;
  OverlayHostOptions options{isPresented,
                             item.anchor.translated(offset),
                             item.interactiveAnchor.translated(offset),
                             item.placement,
                             item.gap,
                             {OverlayInteractionMode::transient, true},
                             [portal, id, ownHover](bool hovered) {
                               if (portal) portal->setSurfaceHovered(hovered, id);
                               if (ownHover) ownHover(hovered);
                             },
                             item.keepsAnchorInteractive};
  QWidget* content = item.content ? item.content() : new QWidget;
  // A popup its opener opened with the keyboard in it takes the keyboard, as soon as it is on screen; a new content
  // takes it from the one it replaces.
  if ((!replacing && item.opener && item.opener->hasFocus()) || (replaced && FocusScope::holdsFocus(replaced)))
    FocusScope::focusFirstWhenShown(content);
  m_host = new OverlayHost(std::move(options), content, m_layer);
  m_host->setFocusReturn(item.opener);
  m_host->setSurfaceFrameObserver([this](const QRectF& frame) { followSurface(frame); });
  followSurface(m_host->surfaceFrame());
  // A content that brings its own transition comes and goes with it; any other fades.
  const PresenceTransition transition = ownPresenceTransition(content, PresenceTransition::fade());
  setOwnPresenceTransition(m_host->surface(), transition);
  if (!replacing) m_host->enter(transition, effectsScaledMilliseconds(kFadeSeconds));
  letGoOfReplaced();
}

void PopupPortalContainer::followSurface(const QRectF& frame) {
  if (!m_layer) return;
  if (frame.isEmpty()) {
    m_layer->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_layer->clearMask();
    return;
  }
  m_layer->setMask(QRegion(frame.toAlignedRect()));
  m_layer->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

}  // namespace vorn::VornFoundation
