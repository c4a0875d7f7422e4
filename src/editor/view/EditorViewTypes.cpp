/*
 * Gives the editor's two animation lengths by passing fixed base seconds and the caller's
 * intensity to one shared scaling helper.
 */
#include "editor/view/EditorViewTypes.h"

#include "design/foundation/ControlConventions.h"

namespace vorn {

double editorMotionSeconds(double effectsIntensity) {
  return VornFoundation::effectsScaledDuration(0.22, effectsIntensity);
}

double editorFastMotionSeconds(double effectsIntensity) {
  return VornFoundation::effectsScaledDuration(0.15, effectsIntensity);
}

}  // namespace vorn
