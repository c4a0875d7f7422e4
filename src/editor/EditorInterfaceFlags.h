#pragma once

#include "model/CardKind.h"

#include <QObject>
#include <QPointF>

#include <optional>

namespace vorn {

// Which of the editor's panels and dialogs show: the rails, the timeline and its rulers, the inspector, the
// Library panel, the canvas preview and the dialogs the menus ask for. The editor owns one per open project and
// views bind to it. Setters notify only on change, all through one signal except the rail drag's. Main thread only.
class EditorInterfaceFlags : public QObject {
  Q_OBJECT

 public:
  enum class CanvasPreviewSource { timeline, selection };
  enum class CanvasPreviewSize { small, large };

  // A card or recording tile dragged from the floating lab rail towards the canvas. The audio tile and the record tile
  // share the kind and differ by the intent; `currentPoint` is the pointer in the canvas area's coordinates. Only the
  // rail's drag writes it (set while dragging, none at the end); it has its own signal because it changes with every
  // pointer move.
  struct RailDrag {
    enum class Intent { create, record };

    CardKind kind = CardKind::video;
    Intent intent = Intent::create;
    QPointF currentPoint;

    friend bool operator==(const RailDrag&, const RailDrag&) = default;
  };

  explicit EditorInterfaceFlags(QObject* parent = nullptr);
  ~EditorInterfaceFlags() override;

  bool showInspector() const { return m_showInspector; }
  void setShowInspector(bool value);
  bool isProjectSettingsPresented() const { return m_isProjectSettingsPresented; }
  void setProjectSettingsPresented(bool value);
  bool isMarkerSettingsVisible() const { return m_isMarkerSettingsVisible; }
  void setMarkerSettingsVisible(bool value);
  bool showLeftRail() const { return m_showLeftRail; }
  void setShowLeftRail(bool value);
  bool showTimeline() const { return m_showTimeline; }
  void setShowTimeline(bool value);
  bool showTimelineRulers() const { return m_showTimelineRulers; }
  void setShowTimelineRulers(bool value);
  bool isLibraryPanelOpen() const { return m_isLibraryPanelOpen; }
  void setLibraryPanelOpen(bool value);
  bool showCanvasCompositionPreview() const { return m_showCanvasCompositionPreview; }
  void setShowCanvasCompositionPreview(bool value);
  CanvasPreviewSource canvasPreviewSource() const { return m_canvasPreviewSource; }
  void setCanvasPreviewSource(CanvasPreviewSource value);
  CanvasPreviewSize canvasPreviewSize() const { return m_canvasPreviewSize; }
  void setCanvasPreviewSize(CanvasPreviewSize value);
  const std::optional<RailDrag>& railDrag() const { return m_railDrag; }
  // Notifies only when the value changes (kind, intent or either coordinate of the point).
  void setRailDrag(const std::optional<RailDrag>& drag);
  // The Show/Hide Canvas Preview menu command reads it.
  bool isCanvasPreviewShowingTimeline() const {
    return m_showCanvasCompositionPreview && m_canvasPreviewSource == CanvasPreviewSource::timeline;
  }
  bool isImporterPresented() const { return m_isImporterPresented; }
  void setImporterPresented(bool value);
  bool isCreditsDialogRequested() const { return m_isCreditsDialogRequested; }
  void setCreditsDialogRequested(bool value);

 Q_SIGNALS:
  void interfaceFlagsChanged();
  void railDragChanged();

 private:
  template <typename T>
  void setFlag(T& stored, T value) {
    if (stored == value) return;
    stored = value;
    Q_EMIT interfaceFlagsChanged();
  }

  bool m_showInspector = true;
  bool m_isProjectSettingsPresented = false;
  bool m_isMarkerSettingsVisible = false;
  std::optional<RailDrag> m_railDrag;
  bool m_showLeftRail = true;
  bool m_showTimeline = true;
  bool m_showTimelineRulers = true;
  bool m_isLibraryPanelOpen = false;
  bool m_showCanvasCompositionPreview = true;
  CanvasPreviewSource m_canvasPreviewSource = CanvasPreviewSource::timeline;
  CanvasPreviewSize m_canvasPreviewSize = CanvasPreviewSize::small;
  bool m_isImporterPresented = false;
  bool m_isCreditsDialogRequested = false;
};

}  // namespace vorn
