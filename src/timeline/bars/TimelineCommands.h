#pragma once

#include "design/keyboard/Hotkey.h"

#include <QList>

namespace vorn {

class TimelineBarServices;
class TimelineView;

// The timeline panel's twenty keyboard commands (transport, J-K-L shuttle, clip editing, track removal, snapping,
// deselection and the voice-over take's Escape and Space), declared as shortcuts of the panel: they sit in the
// registry of the panel's environment while the panel is shown, under the "Timeline" context. None fires while a
// text input has the keyboard focus. The timeline host attaches them once to its panel.
namespace TimelineCommands {

inline const QString kContext = QStringLiteral("Timeline");

// The commands in the order the panel declares them; `services` may be absent (no voice-over, the timeline's own
// play/pause).
QList<VornFoundation::HotkeyOptions> commands(TimelineView& panel, TimelineBarServices* services);
// Declares them on the panel; the shortcuts live as children of the panel.
QList<VornFoundation::Hotkey*> attach(TimelineView& panel, TimelineBarServices* services);

}  // namespace TimelineCommands

}  // namespace vorn
