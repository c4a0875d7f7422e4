#pragma once

#include <QColor>

class QSettings;

namespace vorn {

// The canvas colour scheme: the dark studio default, or warm linen when the debug default
// "DebugCanvasAppearance.warmLinenCanvasEnabled" is on. Read afresh at every camera step, so a
// change shows without a restart.
enum class CanvasAppearancePalette { studio, warmLinen };

inline constexpr const char* kWarmLinenCanvasSettingKey = "DebugCanvasAppearance.warmLinenCanvasEnabled";

// The palette the defaults ask for; a missing value reads as studio. `defaults` null reads the
// application's own settings.
CanvasAppearancePalette currentCanvasAppearancePalette(const QSettings* defaults = nullptr);

// The canvas background (sRGB, opaque), one shared colour per palette.
const QColor& canvasBackgroundColor(CanvasAppearancePalette palette);
// The colour of the grid's dots (sRGB, opaque; the grid applies its own alpha).
const QColor& canvasGridDotColor(CanvasAppearancePalette palette);

}  // namespace vorn
