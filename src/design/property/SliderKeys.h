#pragma once

#include <functional>
#include <optional>

class QEvent;
class QKeyEvent;

// The keys every slider of the application moves with, in one place: the property sliders, the faders, the seek bars
// and the transition's duration.
namespace vorn::VornFoundation::SliderKeys {

// What a slider's keys move over.
struct Range {
  double lower = 0.0;
  double upper = 1.0;
  double step = 0.0;  // 0 or less: the slider is continuous
};

// One key step: the slider's step, or a hundredth of the span when it has none (0 for an empty span).
double keyStep(const Range& range);
// A page: a tenth of the span, a whole number of steps (at least one) when there is a step.
double pageStep(const Range& range);

// Where a key moves `value`: Left and Down a step lower, Right and Up a step higher, Page Down and Page Up a page,
// Home and End to the ends; none for any other key, or with a modifier other than the keypad's. The step and page
// moves go through `snap` when given (the ends never do); nothing is clamped, as the slider's commit clamps.
std::optional<double> target(const QKeyEvent& event, double value, const Range& range,
                             const std::function<double(double)>& snap = {});

// For a slider's event(): takes a ShortcutOverride of one of its keys while it is enabled, so that the key reaches
// the slider before the window's shortcuts for it (the arrows step the playhead, Home and End seek). True when it
// took the event.
bool claimShortcut(QEvent* event, double value, const Range& range, bool enabled);

}  // namespace vorn::VornFoundation::SliderKeys
