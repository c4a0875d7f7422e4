#pragma once

#include "agent/AgentToolProvider.h"
#include "editor/TimelineState.h"
#include "model/Clip.h"
#include "model/Timeline.h"
#include "model/Track.h"

#include <QJsonObject>
#include <QUuid>

#include <functional>

namespace vorn {

class EditorState;
class LibraryService;

// The tools that read and edit the open project's timeline: reading it, adding tracks and clips,
// moving, trimming, splitting, deleting and switching clips, track flags and transitions. Every edit
// is one commit of the timeline state, so one tool call is one undo step.
class TimelineTools : public AgentToolProvider {
 public:
  // The Library that `timeline_add_clip` takes items from: the application-wide one unless a test hands
  // in its own.
  using LibraryAccess = std::function<LibraryService&()>;

  explicit TimelineTools(LibraryAccess library = {});
  QList<AgentTool> tools() const override;

  // The first clip with this id, walking tracks and then clips in order; notFound "clip <ID>" otherwise.
  static TimelineState::FoundClip locateClip(const QUuid& clipID, EditorState& editor);
  // The first track with this id; notFound "track <ID>" otherwise.
  static Track locateTrack(const QUuid& trackID, EditorState& editor);
  // The clip as the project document codes it, with "trackID" added.
  static QJsonObject clipJSON(const Clip& clip, const QUuid& trackID);

  // The shortest decimal text that reads back to the same number, keeping ".0" on whole numbers and
  // switching to exponent form outside 1e-4 ... 1e16 ("5.0", "2.5", "1e-05", "1e+16").
  static QString numberText(double value);

  // The latest timeline time, in seconds, that a tool places a clip or a clip edge at.
  static constexpr double kLatestTimelineTime = Timeline::kLatestTime;
  // `time`, the value of the argument `key`, or invalidParams when it lies past kLatestTimelineTime.
  static double timeWithinLimit(const QString& key, double time);

 private:
  // Descriptors, one per tool, in their list order.
  static AgentTool timelineGet();
  static AgentTool addTrack();
  static AgentTool addClip(const LibraryAccess& library);
  static AgentTool moveClip();
  static AgentTool trimClip();
  static AgentTool splitAt();
  static AgentTool deleteClips();
  static AgentTool setTransition();
  static AgentTool clearTransition();
  static AgentTool setTrackState();
  static AgentTool setClipState();
  static AgentTool addTextClip();
  static AgentTool recordVoiceoverStart();
  static AgentTool recordVoiceoverStop();

  LibraryAccess m_library;
};

}  // namespace vorn
