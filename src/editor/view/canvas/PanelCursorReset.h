#pragma once

class QWidget;

namespace vorn {

// Puts the plain arrow cursor back while the pointer moves over or enters `panel`, whatever cursor the canvas
// beneath had set; leaving the panel restores nothing. The editor installs it on its right side panels.
void installPanelCursorReset(QWidget* panel);

}  // namespace vorn
