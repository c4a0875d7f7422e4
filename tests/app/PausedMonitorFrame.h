#pragma once

#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/PausedPreviewFramePipeline.h"
#include "editor/TimelineState.h"
#include "support/Waits.h"

#include <QImage>
#include <QTest>

namespace vorn::test {

// The paused program monitor's picture once the editor has presented the frame for `time`, as a person sees it
// after moving the playhead there (a picture like the one before is presented without a change signal); none when
// the editor presents nothing.
inline QImage pausedMonitorFrame(EditorState& state, double time) {
  PausedPreviewFramePipeline* pipeline = state.playback().pausedFramePipeline();
  if (!pipeline) return {};
  const int before = pipeline->deliveredCount + pipeline->missCount;
  state.timelineState().pause();
  state.timelineState().seek(time, false);
  // A still asked for before the editor has told the preview where its files are comes back empty; the one drawn
  // once it knows follows.
  const bool shown = QTest::qWaitFor(
      [&] {
        return pipeline->deliveredCount + pipeline->missCount > before && !pipeline->isDriving() && !pipeline->pending &&
               state.playback().livePreviewFrame();
      },
      test::kHangMilliseconds);
  if (!shown || !state.playback().livePreviewFrame()) return {};
  return *state.playback().livePreviewFrame();
}

}  // namespace vorn::test
