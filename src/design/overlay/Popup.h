#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/overlay/OverlayHost.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace vorn::VornFoundation {

class PopupPortal;

// The portal item's placement values derived from a trigger's frame.
struct PopupItemGeometry {
  QRectF anchor;             // the frame moved right by the offset's width
  QRectF interactiveAnchor;  // the frame itself
  OverlayPlacement placement = OverlayPlacement::below;
  double gap = 0.0;
  bool operator==(const PopupItemGeometry&) const = default;
};

// Fields of a Popup, in order.
struct PopupOptions {
  Binding<bool> isPresented;  // the caller's; true while the popup should be open
  // Only the horizontal part counts: leading, trailing or anything else (centred).
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
  // Width shifts the anchor; the height's sign chooses below (≥ 0) or above, its size measured from the trigger's
  // top edge sets the gap: a list 3 points under a 28-point trigger passes 31.
  QSizeF popupOffset;
  std::function<void(bool)> onPopupHover;
  bool keepsAnchorInteractive = false;
  std::optional<std::uint64_t> hoverDismissalDelayNanoseconds;  // also turns the trigger's hover handling on
  bool presentsOnAnchorHover = false;
  std::function<QWidget*()> content;
};

// Opens a popup next to a trigger widget through the window's popup portal (from the trigger's environment). It
// follows the trigger's frame in the portal container's coordinates through an event filter on the trigger and
// its ancestors, replacing the portal's item once per real change; closes the popup when the binding turns false
// (refresh()) or the trigger is hidden or destroyed; and writes false into the binding when the portal closes the
// popup for any other reason. Lives as a child of the trigger. A popup opened while its trigger holds the focus
// gives its content the focus, and gives it back to the trigger when it closes.
class Popup final : public QObject {
 public:
  static Popup* attach(QWidget* trigger, PopupOptions options);
  ~Popup() override;

  static PopupItemGeometry itemGeometry(const QRectF& triggerFrame, Qt::Alignment alignment, const QSizeF& popupOffset);

  const PopupOptions& options() const { return m_options; }
  void setOptions(PopupOptions options);
  // Re-reads isPresented: presents or dismisses.
  void refresh();

  const QString& popupID() const { return m_popupID; }
  // The trigger's last measured frame in the container's coordinates.
  const QRectF& anchor() const { return m_anchor; }
  PopupPortal* portal() const;
  // Gives the keyboard back to the trigger while the content holds it. A choice made in the content with the keys
  // calls this before it changes anything, so the keyboard goes straight to the trigger that now shows the choice,
  // not through whatever the change lays out anew (the content, the window behind).
  void returnFocusToTrigger();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Popup(QWidget* trigger, PopupOptions options);
  void watchAncestors();
  QRectF currentFrame() const;
  void measure();
  // `now` moves an open popup at once; otherwise a move while the keyboard is in the content waits for the turn of
  // the event loop to end.
  void updateAnchor(const QRectF& frame, bool now = false);
  void presentInPortal();
  void dismissInPortal();
  void handleHover(bool hovered);

  QWidget* m_trigger;
  PopupOptions m_options;
  QString m_popupID;
  QRectF m_anchor;
  bool m_measured = false;
  bool m_lastPresented = false;
  bool m_moveWaits = false;
  QList<QPointer<QObject>> m_watched;
  QPointer<PopupPortal> m_presentedIn;  // where it last presented, for closing while the trigger is torn down
  QPointer<QWidget> m_content;          // the content shown last
};

}  // namespace vorn::VornFoundation
