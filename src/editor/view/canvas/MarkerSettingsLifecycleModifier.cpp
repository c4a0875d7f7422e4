#include "editor/view/canvas/MarkerSettingsLifecycleModifier.h"

#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"
#include "editor/view/canvas/CanvasAreaRules.h"
#include "platform/MainThread.h"

namespace vorn {

MarkerSettingsLifecycleModifier::MarkerSettingsLifecycleModifier(EditorState& state, QObject* parent)
    : QObject(parent), m_state(&state), m_lastMarkerSettingsVisible(state.interfaceFlags().isMarkerSettingsVisible()) {
  connect(&state.canvasState(), &CanvasState::activeToolChanged, this,
          &MarkerSettingsLifecycleModifier::activeToolDidChange);
  // The flag shares its change signal with the editor's other interface flags; only a real change of this one
  // runs the rule.
  connect(&state.interfaceFlags(), &EditorInterfaceFlags::interfaceFlagsChanged, this, [this]() {
    if (!m_state || m_state->interfaceFlags().isMarkerSettingsVisible() == m_lastMarkerSettingsVisible) return;
    m_lastMarkerSettingsVisible = m_state->interfaceFlags().isMarkerSettingsVisible();
    markerSettingsVisibilityDidChange();
  });
}

bool MarkerSettingsLifecycleModifier::hidesSettingsAfterToolChange(CanvasState::CanvasTool tool, bool settingsVisible) {
  return settingsVisible && !CanvasAreaRules::isDrawingTool(tool);
}

std::optional<CanvasState::CanvasTool> MarkerSettingsLifecycleModifier::toolAfterSettingsChange(
    bool settingsVisible, CanvasState::CanvasTool tool) {
  if (settingsVisible || !CanvasAreaRules::isDrawingTool(tool)) return std::nullopt;
  return CanvasState::CanvasTool::select;
}

void MarkerSettingsLifecycleModifier::activeToolDidChange() {
  assertMainThread();
  if (!m_state) return;
  if (hidesSettingsAfterToolChange(m_state->canvasState().activeTool(),
                                   m_state->interfaceFlags().isMarkerSettingsVisible())) {
    m_state->interfaceFlags().setMarkerSettingsVisible(false);
  }
}

void MarkerSettingsLifecycleModifier::markerSettingsVisibilityDidChange() {
  assertMainThread();
  if (!m_state) return;
  if (const auto tool = toolAfterSettingsChange(m_state->interfaceFlags().isMarkerSettingsVisible(),
                                                m_state->canvasState().activeTool())) {
    m_state->canvasState().setActiveTool(*tool);
  }
}

}  // namespace vorn
