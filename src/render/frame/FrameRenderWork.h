#pragma once

#include "platform/WorkStop.h"

#include <atomic>

namespace vorn {

// What a frame's render is told while it runs, and what it tells back: handed by the frame server to the renderer
// and on to the source decoder. A render runs on one thread; the flags it reads are set from others.
struct FrameRenderWork {
  // Set: the frame is no longer wanted, and the render may stop with nothing.
  const std::atomic<bool>* cancelled = nullptr;
  // Set: a newer frame is wanted (the playhead has moved on). A movie's decode under way then stops at the frame it
  // has reached, at or before the asked one, and the render is made from that.
  const std::atomic<bool>* hurried = nullptr;
  // A frame near the asked one will do (the playhead is being dragged): a movie's picture may be the keyframe of its
  // group of pictures, decoded alone (VideoFrameReader::nearbyFrame), and is then said to be before the asked time.
  bool nearby = false;
  // Told back: a source picture of the render is such an earlier frame, so the render is not the frame asked for
  // and is kept nowhere.
  bool beforeAskedTime = false;
  // Set: the frame was left (a newer one is wanted) before any movie decode of this render began. A decode not yet
  // begun is then never begun: the render ends with nothing, so that the newer frame's decode starts at once
  // instead of after one whose picture nobody waits for.
  const std::atomic<bool>* left = nullptr;
  // Told back: a movie decode of this render has begun, and the render is no longer dropped when left.
  bool decodeBegun = false;
  // Told back: the render was left before its first decode began, and ends with nothing.
  bool dropped = false;

  // What the render's loops look at: its cancel, and the end of the process's work alike.
  WorkStop stop() const { return WorkStop::joining(cancelled); }
  bool isCancelled() const { return dropped || stop().stopRequested(); }
};

}  // namespace vorn
