#pragma once

#include "editor/CanvasState.h"
#include "editor/view/rail/RailDragGhost.h"
#include "editor/view/rail/RailGlassLook.h"
#include "editor/view/rail/RailImportPanel.h"
#include "editor/view/rail/RailItems.h"

#include <QEasingCurve>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QGraphicsDropShadowEffect;

namespace vorn {

namespace VornFoundation {
class EasedValue;
}

class HoverLift;
class RailItemButton;

// What the rail needs of the editor, filled by the canvas area that places it.
struct FloatingLabRailServices {
  // The open canvas: its active tool, its zoom (for the drag ghost) and the rail frame the board keeps clear.
  QPointer<CanvasState> canvasState;
  // The canvas area: the coordinate space of the rail's frame, its drags and drops, and the overlay the drag ghost
  // and the teaching tips are drawn in. Without it they are drawn in the rail's window.
  QPointer<QWidget> canvasArea;
  std::function<void(bool)> setMarkerSettingsVisible;
  std::function<void(bool)> setImporterPresented;
  // The editor's record of the drag under way: the drag while it runs, none once it ends or is cancelled.
  std::function<void(const std::optional<RailDrag>&)> setRailDrag;
  // A card dropped at a canvas area point: a sticky note at once, or a generation draft of the kind. False when the
  // editor refused it (a read-only project).
  std::function<bool(CardKind, const QPointF&)> createCard;
  // A recording dropped at a canvas area point; false when the recorder refused it (busy, read-only).
  std::function<bool(const QPointF&)> startRecording;
  // Imports the chosen files around the centre of the visible canvas. The canvas area holds the editor weakly here:
  // the modal panel runs an event loop in which the editor may close.
  std::function<void(const QList<QUrl>&)> importFiles;
  // Runs the file panel; the application's QFileDialog when not set.
  RailImportPanelRunner runImportPanel;
  // Effects intensity of the hardware profile (0…1); 1 when not set.
  std::function<double()> effectsIntensity;
  // Runs `task` once after `delay` on the main thread; a QTimer when not set. Tests install a manual clock.
  std::function<void(std::chrono::milliseconds delay, std::function<void()> task)> runAfter;
};

// The floating lab rail: a 52-point glass column at the canvas area's leading edge with one tile per card kind
// (video, image, audio, music), a voice-recording tile, text and sticky-note tiles, "Import files…", a thin separator
// and the region-board and arrow tools. Card and recording tiles are dragged onto the canvas (a ghost of the card
// follows the pointer in the canvas area's overlay; a drop past x = 72 creates it); a plain click on one nudges its
// symbol and shows a short "Drag onto the canvas" tip instead. The glass tints towards the pointer in the hovered
// entry's colour. The rail reports its frame to the canvas state while shown and the zero rectangle once hidden.
//
// Each entry is a child widget named by its accessibility identifier ("canvas.rail.create.video",
// "canvas.rail.tool.arrow", ...).
class FloatingLabRail : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kRailWidth = 52;
  static constexpr double kButtonSize = 36;
  static constexpr double kIconSize = 15;
  static constexpr double kDragActivationDistance = 4;
  // Drops at or left of this canvas area x land on the rail or its margin and cancel the drag.
  static constexpr double kDropThresholdX = 72;
  static constexpr double kSeparatorWidth = 20;
  static constexpr double kSeparatorHeight = 0.5;
  static constexpr double kSeparatorVerticalPadding = 2;
  static constexpr std::chrono::milliseconds kTeachingTipDuration{1600};

  explicit FloatingLabRail(FloatingLabRailServices services, double railScale = 1.0, QWidget* parent = nullptr);
  ~FloatingLabRail() override;

  double railScale() const { return m_railScale; }
  void setRailScale(double scale);
  double buttonSide() const { return kButtonSize * m_railScale; }
  double iconSize() const { return kIconSize * m_railScale; }

  // The canvas area's hover location; none while the pointer is outside it.
  const std::optional<QPointF>& pointerInCanvas() const { return m_pointerInCanvas; }
  void setPointerInCanvas(const std::optional<QPointF>& point);
  const QRectF& railFrameInCanvas() const { return m_railFrameInCanvas; }
  RailGlassLook glassLook() const;
  // A point of `widget` (the rail or a descendant) in the canvas area's coordinates.
  QPointF canvasPoint(const QWidget* widget, const QPointF& point) const;

  // ---- Entries --------------------------------------------------------------------------------------
  RailItemButton* button(const RailAction& action) const;
  const QList<QRectF>& separatorRects() const { return m_separatorRects; }
  const std::optional<RailAction>& hoveredAction() const { return m_hoveredAction; }
  // Pointer entry and exit of an entry; an exit clears the hover only while it still names that entry, so a late
  // exit of the previous entry leaves the next one hovered.
  void setHovered(const RailAction& action, bool isHovering);
  // An entry's tool looks active: the doodle button also while the eraser is on.
  bool isToolActive(CanvasState::CanvasTool tool) const;
  static bool isToolActive(CanvasState::CanvasTool buttonTool, CanvasState::CanvasTool activeTool);
  // A tool button's click: turns an active tool off, else picks it (showing the marker settings for drawing tools).
  void selectTool(CanvasState::CanvasTool tool);
  // The import button's click: leaves a drawing tool, then runs the file panel.
  void presentImporter();
  // Runs the file panel now (the editor's "Import" command raises the importer flag without the rail's button).
  void runImporter();
  bool isImporterRunning() const { return m_importerRunning; }

  // ---- Dragging ------------------------------------------------------------------------------------
  const std::optional<RailDrag>& railDrag() const { return m_railDrag; }
  // A change of a tile's press: `translation` from the press, `point` in the canvas area's coordinates.
  void dragChanged(const QSizeF& translation, const QPointF& point, const RailAction& action);
  // The end of a tile's press at `point`: a drop past x = 72 when the drag was armed, else a click that teaches.
  void dragEnded(const QPointF& point, const RailAction& action);
  // Ends a drag whose release will not come (grab lost, rail hidden, Escape): no ghost, nothing created.
  void cancelRailDrag();
  // What a drag of the tile onto the middle of the visible canvas makes, for a press from the keyboard or from
  // assistive technology, which cannot drag: the card (or the recording) at the canvas area's centre.
  void placeAtCanvasCentre(const RailAction& action);
  // The ghost shown while a drag runs, or null.
  RailDragGhost* dragGhost() const { return m_ghost; }

  // ---- Teaching ------------------------------------------------------------------------------------
  void teach(const RailAction& action);
  int teachCount(const RailAction& action) const { return m_teachTokens.value(action, 0); }
  const std::optional<RailAction>& teachTipAction() const { return m_teachTipAction; }
  // The tip bubble while a tip is shown, or null.
  RailTeachingTip* teachingTip() const;
  // The symbol's horizontal offset `seconds` into the nudge: out to 6, back to 2, out to 4 and home in 0.42 s.
  static double nudgeOffset(double seconds);
  static constexpr double kNudgeSeconds = 0.42;

  // Seconds of the rail's quick ease at the current effects intensity.
  double quickEaseSeconds() const;

  QSize sizeHint() const override;

 Q_SIGNALS:
  void railDragChanged();
  void hoveredActionChanged();
  void teachTipChanged();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // How long the glass takes to follow the pointer and the tint to change (their curves are fixed, not the effects').
  static constexpr double kGlassSpringSeconds = 0.32;
  static constexpr double kHoverTintSeconds = 0.24;
  static QEasingCurve glassSpring();
  void relayout();
  void leaveSpecialTool();
  // A drag that ends normally lets its ghost fade out; a cancelled or refused one removes it at once.
  enum class GhostExit { fade, immediate };
  void setRailDrag(const std::optional<RailDrag>& drag, GhostExit exit = GhostExit::fade);
  void updateGhost(GhostExit exit);
  void removeLeavingGhost();
  void setTeachTip(const std::optional<RailAction>& action);
  void placeTip();
  QWidget* overlayHost() const;
  void watchAncestors();
  void reportFrame();
  void clearReportedFrame();
  // The glass, its shadow and its lift; refreshLook() also refreshes every entry.
  void refreshGlass();
  void refreshLook();

  FloatingLabRailServices m_services;
  double m_railScale;
  std::optional<QPointF> m_pointerInCanvas;
  // The pointer and tint the glass is drawn with while they follow the real ones.
  VornFoundation::EasedValue* m_glassPointer = nullptr;
  VornFoundation::EasedValue* m_glassTint = nullptr;
  QRectF m_railFrameInCanvas;
  std::optional<RailAction> m_hoveredAction;
  QHash<RailAction, int> m_teachTokens;
  std::optional<RailAction> m_teachTipAction;
  int m_teachTipGeneration = 0;
  std::optional<RailDrag> m_railDrag;
  bool m_importerRunning = false;
  bool m_filteringApplication = false;

  QList<RailItemButton*> m_buttons;
  QList<QRectF> m_separatorRects;
  QList<QPointer<QWidget>> m_watchedAncestors;
  QPointer<RailDragGhost> m_ghost;
  // The ghost of the drag that just ended, while it fades out.
  QPointer<RailDragGhost> m_leavingGhost;
  QPointer<RailTeachingTip> m_tip;
  HoverLift* m_lift;
  QGraphicsDropShadowEffect* m_shadow;
};

}  // namespace vorn
