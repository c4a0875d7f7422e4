#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/overlay/OverlayHost.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vorn::VornFoundation {

// One popup as its owner describes it to the window's portal. Rectangles are in the portal container's content
// coordinates.
struct PopupOverlayItem {
  QString id;  // the owner; operations that name an id act only on the active item with that id
  QRectF anchor;
  QRectF interactiveAnchor;  // presses here are not outside presses
  OverlayPlacement placement = OverlayPlacement::below;
  double gap = 0.0;
  std::function<void()> onDismiss;  // told once when the portal dismisses this item
  std::function<void(bool)> onSurfaceHover;
  bool keepsAnchorInteractive = false;
  std::optional<std::uint64_t> hoverDismissalDelayNanoseconds;  // absent: hovering never closes it
  std::function<QWidget*()> content;  // builds the popup's content each time the layer shows it
  // Where the keyboard goes back to when the popup closes holding it; absent: what held the keyboard when the popup
  // was presented.
  QPointer<QWidget> opener;
};

// Runs a callback once after a delay, cancellably. The portal's hover countdown goes through it so tests can
// advance time themselves.
class PopupCountdownTimer {
 public:
  virtual ~PopupCountdownTimer() = default;
  // Schedules `callback` after `delay`, replacing (cancelling) a pending one.
  virtual void start(std::chrono::nanoseconds delay, std::function<void()> callback) = 0;
  virtual void cancel() = 0;
  virtual bool isPending() const = 0;
};

// The per-window owner of the one popup that may be open in that window. Controls hand it an item and its layer
// (PopupPortalContainer) shows it over the whole window content; presenting a second owner's popup closes the
// first, telling that owner through onDismiss before present() returns. A popup with a hover delay closes itself
// that long after the pointer has left both the anchor and the surface. A popup that closes with the keyboard in it
// gives the keyboard back to its opener. Main thread only.
class PopupPortal : public QObject {
  Q_OBJECT

 public:
  explicit PopupPortal(QObject* parent = nullptr);
  // With a timer of the caller's (tests); the default runs on a single-shot QTimer.
  PopupPortal(std::unique_ptr<PopupCountdownTimer> timer, QObject* parent = nullptr);
  ~PopupPortal() override;

  bool isPresented() const { return m_isPresented; }
  const std::optional<PopupOverlayItem>& activeItem() const { return m_activeItem; }
  // Replaces the active item as it is (an owner moving its popup); nothing else changes. Notifies.
  void setActiveItem(std::optional<PopupOverlayItem> item);
  bool isAnchorHovered() const { return m_isAnchorHovered; }
  bool isSurfaceHovered() const { return m_isSurfaceHovered; }
  bool isHoverCountdownPending() const { return m_timer->isPending(); }

  // Makes the item active. `item.interactiveAnchor` empty means the anchor. Another owner's active item is
  // dismissed first; the same owner's is replaced in place without its onDismiss.
  void present(PopupOverlayItem item, bool hasInteractiveAnchor = true);
  // Closes the active item, when `id` is absent or names it; its onDismiss runs after the state is cleared.
  void dismiss(const std::optional<QString>& id = std::nullopt);
  bool isPresenting(const QString& id) const;
  void setAnchorHovered(bool hovered, const QString& id);
  void setSurfaceHovered(bool hovered, const QString& id);

 Q_SIGNALS:
  // Only when the value changes.
  void isPresentedChanged(bool presented);
  // After every present, replacement and dismissal of an item; isPresented is current by then.
  void activeItemChanged();

 private:
  void scheduleHoverDismissal();
  void publish(bool presented);

  bool m_isPresented = false;
  std::optional<PopupOverlayItem> m_activeItem;
  bool m_isAnchorHovered = false;
  bool m_isSurfaceHovered = false;
  std::unique_ptr<PopupCountdownTimer> m_timer;
};

namespace Environment {
// The window's popup portal, handed down by its PopupPortalContainer; absent outside any.
inline const EnvironmentKey<QPointer<PopupPortal>> popupPortal{"popupPortal", {}};
// The widget whose coordinates the portal's rectangles are in (the container's content).
inline const EnvironmentKey<QPointer<QWidget>> popupCoordinateSpace{"popupCoordinateSpace", {}};
}  // namespace Environment

}  // namespace vorn::VornFoundation
