#pragma once

#include "design/foundation/EasedValue.h"
#include "design/foundation/PresenceTransition.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/view/canvas/MovablePreviewPaneGeometry.h"
#include "model/CanvasCard.h"
#include "model/ProjectResolution.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

class CanvasState;
class FloatingPreviewCardSession;
class FloatingPreviewPane;
class PlayerController;

// What the owner hands the movable preview pane on every update.
struct MovablePreviewPaneOptions {
  std::optional<CanvasCard> card;  // none: the timeline composition
  std::optional<QUrl> cardURL;
  QPointer<CanvasState> canvasState;
  PlayerController* playerController = nullptr;
  std::optional<QImage> livePreviewFrame;
  ProjectResolution projectResolution;
  bool isInGap = false;
  double trailingInset = 0;  // room kept free at the trailing edge (a side panel)
  double bottomInset = 0;
  FloatingPreviewCardSession* cardSession = nullptr;
  EditorInterfaceFlags::CanvasPreviewSize previewSize = EditorInterfaceFlags::CanvasPreviewSize::small;
  // Asks the owner to store a preset the pane already applied; once per press of the size toggle.
  std::function<void(EditorInterfaceFlags::CanvasPreviewSize)> onPreviewSizeChange;
  // The pane's frame at its anchor in `overlaySpace`; the zero rectangle when the pane goes away.
  std::function<void(const QRectF&)> onFrameChange;
  std::function<void()> onClose;
  // The widget whose coordinates the measured frame is given in; none: the pane's window.
  QPointer<QWidget> overlaySpace;
};

// The floating player pane over the canvas area: the floating preview pane placed in the host's top-trailing
// corner, dragged by an invisible strip along its top, resized from its bottom-leading corner with the content's
// shape kept, switched between the small and large presets by its size toggle, and kept inside the host. It
// fills the host it is given but takes pointer input only on the pane, and publishes the rectangle it covers to
// the canvas state (the zero rectangle once it goes away). Main thread only.
class MovablePreviewPane : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kMoveStripHeight = 36;
  static constexpr double kMoveStripTrailingGap = 100;
  static constexpr double kResizeHandleSide = 28;

  explicit MovablePreviewPane(MovablePreviewPaneOptions options, QWidget* parent = nullptr);
  ~MovablePreviewPane() override;

  const MovablePreviewPaneOptions& options() const { return m_options; }
  void setOptions(MovablePreviewPaneOptions options);

  FloatingPreviewPane* innerPane() const { return m_inner; }
  QWidget* moveStrip() const { return m_moveStrip; }
  QWidget* resizeHandle() const { return m_resizeHandle; }

  QSizeF position() const { return m_position; }
  double paneWidth() const { return m_paneWidth; }
  std::optional<double> paneHeight() const { return m_paneHeight; }
  // The pane's rectangle in this widget at the displayed offset.
  QRectF paneRect() const;
  MovablePreviewPaneGeometry geometryRules() const;

  // Shows the pane sliding in from the host's trailing edge while it fades in, over `milliseconds`.
  void appear(int milliseconds);
  // Withdraws the pane's rectangle from the canvas at once and slides it out to the trailing edge while it fades
  // out; it is deleted once it has gone. Its owner forgets it now.
  void leave(int milliseconds);
  bool isLeaving() const { return m_isLeaving; }

  // The size toggle's action: the other preset, applied at once (the pane eases to its size), then reported to the
  // owner.
  void togglePreviewSize();
  // Gesture steps, in global coordinates; the widgets' mouse handlers call them.
  void moveBy(const QSizeF& translation);
  void endMove(const QSizeF& translation);
  void resizeBy(const QSizeF& translation);
  void endResize();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuildInner();
  void applyPreviewSize(EditorInterfaceFlags::CanvasPreviewSize size);
  void refitSize();
  void respondToHostChange();
  QSizeF currentPaneSize() const;
  void layoutPane();
  void publishFrames();
  void publishRemoval();
  VornFoundation::PresenceTransition presenceTransition() const;
  // The size the pane is drawn at while it eases to a new preset, else none.
  std::optional<QSizeF> easedSize() const;

  MovablePreviewPaneOptions m_options;
  FloatingPreviewPane* m_inner = nullptr;
  QWidget* m_moveStrip = nullptr;
  QWidget* m_resizeHandle = nullptr;
  QSizeF m_position{0, 0};
  QSizeF m_paneSize{0, 0};
  double m_paneWidth = MovablePreviewPaneGeometry::kSmallWidth;
  std::optional<double> m_paneHeight;
  QRectF m_frameInEditor;
  QSizeF m_dragDelta{0, 0};
  std::optional<MovablePreviewPaneGeometry::ResizeSession> m_resizeSession;
  bool m_hasAppliedInitialPosition = false;
  bool m_isPublished = false;
  QRectF m_publishedRect;
  bool m_isTravelling = false;
  bool m_isLeaving = false;
  // Where the pane was drawn before the host's trailing inset moved it, relative to where it now stands: it glides
  // from there to its place.
  VornFoundation::EasedValue* m_glide = nullptr;
  VornFoundation::EasedValue* m_size = nullptr;
};

}  // namespace vorn
