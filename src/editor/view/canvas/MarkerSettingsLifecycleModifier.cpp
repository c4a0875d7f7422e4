/*
 * Links the marker settings and the active canvas tool through two handlers, each of which asks a
 * static rule and then changes the other side. That change can set off the opposite handler, whose
 * rule then finds nothing left to do: once the settings are hidden and the tool is select, both
 * rules decline.
 */
#include "editor/view/canvas/MarkerSettingsLifecycleModifier.h"

#include "editor/EditorInterfaceFlags.h"
#include "editor/view/canvas/CanvasAreaRules.h"
#include "platform/MainThread.h"

namespace vorn {

MarkerSettingsLifecycleModifier::MarkerSettingsLifecycleModifier(CanvasState& canvas, EditorInterfaceFlags& flags,
                                                                 QObject* parent)
    : QObject(parent),
      m_canvas(&canvas),
      m_flags(&flags),
      m_lastMarkerSettingsVisible(flags.isMarkerSettingsVisible()) {
  connect(&canvas, &CanvasState::activeToolChanged, this, &MarkerSettingsLifecycleModifier::activeToolDidChange);
  // The flag shares its change signal with the editor's other interface flags; only a real change of this one
  // runs the rule.
  connect(&flags, &EditorInterfaceFlags::interfaceFlagsChanged, this, [this]() {
    if (!m_flags || m_flags->isMarkerSettingsVisible() == m_lastMarkerSettingsVisible) return;
    // Stored before the rule runs, so that a change of another flag signalled meanwhile is not
    // taken for a second change of this one.
    m_lastMarkerSettingsVisible = m_flags->isMarkerSettingsVisible();
    markerSettingsVisibilityDidChange();
  });
}

bool MarkerSettingsLifecycleModifier::hidesSettingsAfterToolChange(CanvasState::CanvasTool tool, bool settingsVisible) {
  return settingsVisible && !CanvasAreaRules::isDrawingTool(tool);
}

// Hiding the settings with the eraser active gives select; hiding them with select active, or
// showing them, gives none.
std::optional<CanvasState::CanvasTool> MarkerSettingsLifecycleModifier::toolAfterSettingsChange(
    bool settingsVisible, CanvasState::CanvasTool tool) {
  if (settingsVisible || !CanvasAreaRules::isDrawingTool(tool)) return std::nullopt;
  return CanvasState::CanvasTool::select;
}

void MarkerSettingsLifecycleModifier::activeToolDidChange() {
  assertMainThread();
  // Both pointers are QPointers and turn null when their object is destroyed, so a late call does
  // nothing.
  if (!m_canvas || !m_flags) return;
  if (hidesSettingsAfterToolChange(m_canvas->activeTool(), m_flags->isMarkerSettingsVisible())) {
    m_flags->setMarkerSettingsVisible(false);
  }
}

void MarkerSettingsLifecycleModifier::markerSettingsVisibilityDidChange() {
  assertMainThread();
  if (!m_canvas || !m_flags) return;
  if (const auto tool = toolAfterSettingsChange(m_flags->isMarkerSettingsVisible(), m_canvas->activeTool())) {
    m_canvas->setActiveTool(*tool);
  }
}

}  // namespace vorn
