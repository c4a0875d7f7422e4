/*
 * Keeps the one active popup item of a portal and announces its changes by signal; nothing here
 * draws. Presenting, replacing and dismissing all end in publish(), while hover reports feed a
 * countdown that ends in dismiss(). Calls that carry an id do nothing unless that item is still
 * active, so a late report from a replaced popup can't touch its successor.
 */
#include "design/overlay/PopupPortal.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace vorn::VornFoundation {
namespace {

class QtPopupCountdownTimer final : public PopupCountdownTimer {
 public:
  QtPopupCountdownTimer() {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      // Moved out and cleared before the call, so a callback that starts the timer again doesn't
      // have its new callback wiped.
      auto callback = std::move(m_callback);
      m_callback = {};
      if (callback) callback();
    });
  }
  void start(std::chrono::nanoseconds delay, std::function<void()> callback) override {
    m_callback = std::move(callback);
    // The cast drops fractions of a millisecond: 1,500,000 ns waits 1 ms, and 900,000 ns becomes
    // 0, which still fires from the event loop rather than inside start().
    m_timer.start(std::chrono::duration_cast<std::chrono::milliseconds>(delay));
  }
  void cancel() override {
    m_timer.stop();
    m_callback = {};
  }
  bool isPending() const override { return m_timer.isActive(); }

 private:
  QTimer m_timer;
  std::function<void()> m_callback;
};

}  // namespace

PopupPortal::PopupPortal(QObject* parent) : PopupPortal(std::make_unique<QtPopupCountdownTimer>(), parent) {}

PopupPortal::PopupPortal(std::unique_ptr<PopupCountdownTimer> timer, QObject* parent)
    : QObject(parent), m_timer(std::move(timer)) {}

PopupPortal::~PopupPortal() { m_timer->cancel(); }

// Leaves the countdown and hover flags alone and calls no onDismiss, even when the item is
// emptied.
void PopupPortal::setActiveItem(std::optional<PopupOverlayItem> item) {
  m_activeItem = std::move(item);
  publish(m_activeItem.has_value());
}

// Both observed values are updated before anyone is told, so a listener never sees one without the other.
void PopupPortal::publish(bool presented) {
  const bool presentedChanged = presented != m_isPresented;
  m_isPresented = presented;
  Q_EMIT activeItemChanged();
  if (presentedChanged) Q_EMIT isPresentedChanged(presented);
}

void PopupPortal::present(PopupOverlayItem item, bool hasInteractiveAnchor) {
  // Settled before the dismissal below, which clears the active item and whose listeners may move
  // the focus.
  if (!item.opener) {
    // The same owner moving its popup keeps the opener it had; a new popup remembers who held the keyboard.
    item.opener = m_activeItem && m_activeItem->id == item.id ? m_activeItem->opener.data() : QApplication::focusWidget();
  }
  if (m_activeItem && m_activeItem->id != item.id) dismiss(m_activeItem->id);
  // Also needed when the same owner presents again, since no dismissal has then stopped its
  // countdown.
  m_timer->cancel();
  if (!hasInteractiveAnchor) item.interactiveAnchor = item.anchor;
  m_activeItem = std::move(item);
  publish(true);
}

void PopupPortal::dismiss(const std::optional<QString>& id) {
  if (id && (!m_activeItem || m_activeItem->id != *id)) return;
  m_timer->cancel();
  m_isAnchorHovered = false;
  m_isSurfaceHovered = false;
  std::optional<PopupOverlayItem> dismissed = std::move(m_activeItem);
  // A moved-from optional still counts as holding a value, so it must be reset for listeners to
  // see no item.
  m_activeItem.reset();
  if (dismissed || m_isPresented) publish(false);
  // Told last, once the portal is idle, so it may present another popup.
  if (dismissed && dismissed->onDismiss) dismissed->onDismiss();
}

bool PopupPortal::isPresenting(const QString& id) const {
  return m_isPresented && m_activeItem && m_activeItem->id == id;
}

void PopupPortal::setAnchorHovered(bool hovered, const QString& id) {
  if (!m_activeItem || m_activeItem->id != id) return;
  m_isAnchorHovered = hovered;
  scheduleHoverDismissal();
}

void PopupPortal::setSurfaceHovered(bool hovered, const QString& id) {
  if (!m_activeItem || m_activeItem->id != id) return;
  m_isSurfaceHovered = hovered;
  scheduleHoverDismissal();
}

void PopupPortal::scheduleHoverDismissal() {
  // Each hover report starts the wait afresh; with either flag set, no countdown runs.
  m_timer->cancel();
  if (!m_activeItem || !m_activeItem->hoverDismissalDelayNanoseconds || m_isAnchorHovered || m_isSurfaceHovered) return;
  const QString id = m_activeItem->id;
  QPointer<PopupPortal> self(this);
  m_timer->start(std::chrono::nanoseconds(*m_activeItem->hoverDismissalDelayNanoseconds), [self, id] {
    // Other work may have replaced or hovered the popup since the countdown began.
    if (!self || !self->m_activeItem || self->m_activeItem->id != id) return;
    if (!self->m_activeItem->hoverDismissalDelayNanoseconds) return;
    if (self->m_isAnchorHovered || self->m_isSurfaceHovered) return;
    self->dismiss(id);
  });
}

}  // namespace vorn::VornFoundation
