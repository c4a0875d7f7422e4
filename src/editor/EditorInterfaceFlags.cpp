/*
 * Stores the interface flags and announces changes. The setters other than the rail drag's go
 * through setFlag, which ignores a value already held, so a view that writes back what it has just
 * read starts no signal loop.
 */
#include "editor/EditorInterfaceFlags.h"

namespace vorn {

EditorInterfaceFlags::EditorInterfaceFlags(QObject* parent) : QObject(parent) {}

EditorInterfaceFlags::~EditorInterfaceFlags() = default;

void EditorInterfaceFlags::setShowInspector(bool value) { setFlag(m_showInspector, value); }
void EditorInterfaceFlags::setProjectSettingsPresented(bool value) { setFlag(m_isProjectSettingsPresented, value); }
void EditorInterfaceFlags::setMarkerSettingsVisible(bool value) { setFlag(m_isMarkerSettingsVisible, value); }
void EditorInterfaceFlags::setRailDrag(const std::optional<RailDrag>& drag) {
  // Setting none when there is no drag is silent. QPointF compares coordinates approximately, so a
  // tiny pointer move can count as unchanged and leave the older point stored.
  if (drag == m_railDrag) return;
  m_railDrag = drag;
  Q_EMIT railDragChanged();
}
void EditorInterfaceFlags::setShowLeftRail(bool value) { setFlag(m_showLeftRail, value); }
void EditorInterfaceFlags::setShowTimeline(bool value) { setFlag(m_showTimeline, value); }
void EditorInterfaceFlags::setShowTimelineRulers(bool value) { setFlag(m_showTimelineRulers, value); }
void EditorInterfaceFlags::setLibraryPanelOpen(bool value) { setFlag(m_isLibraryPanelOpen, value); }
void EditorInterfaceFlags::setShowCanvasCompositionPreview(bool value) {
  setFlag(m_showCanvasCompositionPreview, value);
}
// The enums share setFlag with the booleans; its template needs the member and the value to have
// exactly the same type.
void EditorInterfaceFlags::setCanvasPreviewSource(CanvasPreviewSource value) { setFlag(m_canvasPreviewSource, value); }
void EditorInterfaceFlags::setCanvasPreviewSize(CanvasPreviewSize value) { setFlag(m_canvasPreviewSize, value); }
void EditorInterfaceFlags::setImporterPresented(bool value) { setFlag(m_isImporterPresented, value); }
void EditorInterfaceFlags::setCreditsDialogRequested(bool value) { setFlag(m_isCreditsDialogRequested, value); }

}  // namespace vorn
