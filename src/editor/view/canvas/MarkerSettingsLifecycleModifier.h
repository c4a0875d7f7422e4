#pragma once

#include "editor/CanvasState.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace vorn {

class EditorInterfaceFlags;

// Keeps the marker settings and the canvas drawing tools in step, whichever side changes first: leaving the
// drawing tools (doodle, eraser) hides the settings, and hiding the settings while drawing goes back to the
// select tool. Switching between the two drawing tools and showing the settings change nothing. The editor
// view keeps one for as long as its editor is open; neither rule runs for the values present at creation.
class MarkerSettingsLifecycleModifier : public QObject {
  Q_OBJECT

 public:
  MarkerSettingsLifecycleModifier(CanvasState& canvas, EditorInterfaceFlags& flags, QObject* parent = nullptr);

  // The two rules: whether a change to `tool` hides visible settings, and the tool that hiding the settings
  // leaves (none: the tool stays).
  static bool hidesSettingsAfterToolChange(CanvasState::CanvasTool tool, bool settingsVisible);
  static std::optional<CanvasState::CanvasTool> toolAfterSettingsChange(bool settingsVisible,
                                                                        CanvasState::CanvasTool tool);

  // The observers, run after a change.
  void activeToolDidChange();
  void markerSettingsVisibilityDidChange();

 private:
  QPointer<CanvasState> m_canvas;
  QPointer<EditorInterfaceFlags> m_flags;
  bool m_lastMarkerSettingsVisible = false;
};

}  // namespace vorn
