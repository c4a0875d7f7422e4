#pragma once

#include "timeline/tracks/TrackTrimKeys.h"

#include <optional>

namespace vorn {

// What the menu commands drive on the open project's timeline: transport, zoom, split, trims and transitions. The
// timeline editing state answers these; this narrow view keeps the application core from depending
// on the whole editor.
class ActiveTimeline {
 public:
  virtual ~ActiveTimeline() = default;

  virtual bool isPlaying() const = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  // Clamps to 0…duration.
  virtual void seek(double seconds, bool snapping) = 0;
  virtual void stepPlayhead(int frames) = 0;
  virtual void splitSelectedClipsAtPlayhead() = 0;
  // The one selected clip's edge moved by the trim's frame or second; nothing without exactly one selected clip.
  virtual void trimSelectedClip(const TrackTrimKeys::Trim& trim) = 0;
  // The default dissolve at the join nearest the playhead (a selected clip's own joins while clips are selected),
  // opened in the inspector; nothing without such a join.
  virtual void addTransitionAtPlayhead() = 0;
  // Greatest clip end over all tracks; 0 without clips.
  virtual double duration() const = 0;

  virtual void zoomToFit(std::optional<double> viewportWidth) = 0;
  virtual void zoomToActualSize() = 0;

  // The layout: pixels per second (10…500), scroll offset in seconds, cached viewport width.
  virtual double pixelsPerSecond() const = 0;
  virtual double scrollOffset() const = 0;
  virtual double cachedViewportContentWidth() const = 0;
  virtual void zoom(double factor, double anchorX) = 0;
  virtual void clampScrollOffset(double viewportWidth, double contentDuration) = 0;
};

}  // namespace vorn
