#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/interaction/WindowInteractionCoordinator.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn::VornFoundation {

class EscapeKeyMonitor;
class EventShield;
class PassThroughOutsideInteractionObserver;

// Side of the anchor on which a floating surface sits.
enum class OverlayPlacement {
  above,
  below,
  belowLeading,
  belowTrailing,
  aboveLeading,
  aboveTrailing,
  leading,
  trailing,
  leadingTop,
  trailingTop,
  center,
};

// transient: an outside press or scroll closes the overlay and still lands; blocking: the backdrop swallows them.
enum class OverlayInteractionMode { transient, blocking };

struct OverlayDismissal {
  OverlayInteractionMode interactionMode = OverlayInteractionMode::transient;
  bool escape = true;  // the Escape key in the overlay's window dismisses
  bool operator==(const OverlayDismissal&) const = default;
};

// Level of the surface and the backdrop for a mode: popup for transient, modal for blocking.
InteractionLevel overlayInteractionLevel(OverlayInteractionMode mode);

// Top-left corner of a surface of `size` on `placement` of `anchor` at `gap`, before clamping; `center` uses the
// container and ignores anchor and gap. There is no flipping when space runs out.
QPointF overlayUnclampedOrigin(OverlayPlacement placement, const QRectF& anchor, double gap, const QSizeF& size,
                               const QSizeF& container);
// Keeps the surface 8 points inside the container; a surface larger than the container less 16 sits at 8.
QPointF clampOverlayOrigin(const QPointF& origin, const QSizeF& size, const QSizeF& container);

// Fields of an OverlayHost, in order. Rectangles are in the host's (its container's) coordinates.
struct OverlayHostOptions {
  Binding<bool> isPresented;  // the host only ever writes false into it
  QRectF anchor;
  std::optional<QRectF> interactiveAnchor;  // region that stays clickable; absent: anchor. Never used to place.
  OverlayPlacement placement = OverlayPlacement::below;
  double gap = 0.0;
  OverlayDismissal dismissal;
  std::function<void(bool)> onSurfaceHover;
  bool keepsAnchorInteractive = false;  // blocking only: the anchor region passes clicks through the backdrop
};

// One floating surface next to an anchor, laid over a container: the host is a raised child covering the whole
// container. It places a surface holding the caller's content at the content's size hint, kept within the content's
// minimum and maximum sizes (re-read whenever the content asks for a new layout) by the placement table and the
// 8-point clamp, draws it as the library's floating
// panel (radius 12, hairline border, two soft shadows under it), and registers the surface and a backdrop with the
// window's coordinator under one id: a pass-through observer when transient (the first outside press or scroll
// dismisses and still lands), an event shield when blocking (presses and scrolls outside are swallowed). Escape in
// the host's own window dismisses when the dismissal allows it. Dismissing only writes false into isPresented;
// the owner removes the host. While the focus is inside the surface, Tab and Shift+Tab go round the surface's
// stops; when it leaves holding the focus, the focus goes back to what opened it (setFocusReturn).
class OverlayHost : public QWidget {
  Q_OBJECT

 public:
  // Takes `content` as the surface's child; `container` is the widget the host covers.
  OverlayHost(OverlayHostOptions options, QWidget* content, QWidget* container);
  ~OverlayHost() override;

  const OverlayHostOptions& options() const { return m_options; }
  void setOptions(OverlayHostOptions options);

  void dismiss();
  // Goes for good: from now on it takes no input and blocks nothing, its surface leaves with `transition` over
  // `milliseconds` (the host itself carries a mask, which an effect would draw from), its shadow with it, then the
  // host is deleted.
  void leave(const PresenceTransition& transition, int milliseconds);
  // Comes in: its surface, and the shadow under it with it, from absent with `transition` over `milliseconds`.
  void enter(const PresenceTransition& transition, int milliseconds);
  // What opened the surface (its trigger, or what held the keyboard then): a surface that leaves while it holds the
  // keyboard gives it back there, rather than to whatever comes next in the window once it is gone.
  void setFocusReturn(QWidget* opener) { m_focusReturn = opener; }
  QWidget* focusReturn() const { return m_focusReturn; }

  const QUuid& interactionID() const { return m_interactionID; }
  InteractionLevel level() const { return overlayInteractionLevel(m_options.dismissal.interactionMode); }
  // The last placed surface rectangle; the zero rectangle until the content has a non-empty size.
  const QRectF& surfaceFrame() const { return m_surfaceFrame; }
  QList<QRectF> surfaceExclusionRects() const;
  QList<QRectF> passThroughExcludedRects() const;
  QList<QRectF> blockerExcludedRects() const;
  QPointF surfaceOrigin(const QSizeF& size, const QSizeF& container) const;

  // Told each new surface frame (a layer that masks itself to the surface follows it).
  void setSurfaceFrameObserver(std::function<void(const QRectF&)> observer) {
    m_onSurfaceFrameChanged = std::move(observer);
  }

  QWidget* surface() const { return m_surface; }
  QWidget* content() const { return m_content; }
  EventShield* shield() const { return m_shield; }
  PassThroughOutsideInteractionObserver* observer() const { return m_observer; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void relayout();
  void rebuildBackdrop();
  void updateBackdropRects();
  void updateMask();

  OverlayHostOptions m_options;
  QUuid m_interactionID;
  QRectF m_surfaceFrame;
  QPointer<QWidget> m_container;
  QWidget* m_content;
  QWidget* m_surface;
  QPointer<QWidget> m_focusReturn;
  QPointer<QWidget> m_shadow;  // a sibling under the host, so the shadows are drawn where the mask lets clicks through
  EventShield* m_shield = nullptr;
  PassThroughOutsideInteractionObserver* m_observer = nullptr;
  EscapeKeyMonitor* m_escape = nullptr;
  std::function<void(const QRectF&)> m_onSurfaceFrameChanged;
};

// The attaching form: lays an OverlayHost over `target` while presented, fading it in and out over 0.14 s. The
// anchor is in the target's coordinates. The content factory runs each time the overlay opens. An overlay that
// holds the keyboard gives its content's first control the focus when it opens (Tab then goes round the content,
// as in every host), and gives the focus back to where it was when it closes with the focus still inside.
class OverlayAttachment final : public QObject {
 public:
  struct Options {
    Binding<bool> isPresented;
    QRectF anchor;
    OverlayPlacement placement = OverlayPlacement::below;
    double gap = 0.0;
    OverlayDismissal dismissal;
    std::function<QWidget*()> content;
    bool holdsKeyboard = false;
  };
  OverlayAttachment(Options options, QWidget* target);
  ~OverlayAttachment() override;

  void setOptions(Options options);
  // Re-reads the binding: shows or hides the host.
  void refresh();
  OverlayHost* host() const { return m_host; }

 private:
  void fade(OverlayHost* host, bool in);
  void returnFocus(OverlayHost* leaving);

  Options m_options;
  QWidget* m_target;
  QPointer<OverlayHost> m_host;
  // Where the focus was when an overlay that holds the keyboard opened.
  QPointer<QWidget> m_focusBefore;
};

}  // namespace vorn::VornFoundation
