#pragma once

#include <QPointer>
#include <QWidget>

namespace vorn::VornFoundation {

class OverlayHost;
class PopupPortal;

// Wraps a window's content for its popup portal: the content fills the container, sees the portal and the
// container (whose coordinates the popups' rectangles are in) in its environment, and the portal's layer lies over
// it. The layer ("popup-portal-overlay-layer", "Popup overlay") is empty and takes no input while the portal is
// idle; while a popup is active it holds one transient overlay host for the item, which an outside press or
// scroll or Escape closes through the portal (naming the item, so it never closes a later one). The layer is
// masked to the popup surface, so everything else still reaches the content. A popup whose opener held the keyboard
// takes it, and gives it back to the opener when it closes holding it. A presented popup fades in and a
// dismissed one fades out (0.2 s at full effects intensity); a replaced one moves at once.
class PopupPortalContainer : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kFadeSeconds = 0.2;

  // Takes `content` as its child. The portal is kept for the container's life (it becomes the container's child
  // when it has no parent).
  PopupPortalContainer(PopupPortal* portal, QWidget* content, QWidget* parent = nullptr);
  ~PopupPortalContainer() override;

  PopupPortal* portal() const { return m_portal; }
  QWidget* content() const { return m_content; }
  QWidget* layer() const { return m_layer; }
  // Moves the popup layer into `host` (filling it), so a window can stack its own layers between its content and its
  // popups. The items' rectangles stay in the container's coordinates and are offset by the container's place in
  // the host.
  void setLayerHost(QWidget* host);
  OverlayHost* host() const { return m_host; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void followSurface(const QRectF& frame);

  QPointer<PopupPortal> m_portal;
  QWidget* m_content;
  QPointer<QWidget> m_layer;
  QPointer<QWidget> m_layerHost;
  QPointer<OverlayHost> m_host;
};

}  // namespace vorn::VornFoundation
