/*
 * Builds the panel's keyboard shortcuts as a list of option records and attaches each one to the
 * panel. A record pairs a key with a priority, an optional condition and an action, and the
 * actions are small closures over the timeline state, the panel or the voice-over session. Several
 * keys occur more than once, so what a press does depends on which conditions hold at that moment
 * and, among those, on the priority.
 */
#include "timeline/bars/TimelineCommands.h"

#include "editor/TimelineState.h"
#include "editor/TimelineVoiceOverSession.h"
#include "timeline/bars/TimelineBarServices.h"
#include "timeline/panel/TimelineView.h"

#include <QPointer>

namespace vorn {

namespace TimelineCommands {

namespace {

using VornFoundation::EventModifier;
using VornFoundation::EventModifiers;
using VornFoundation::HotkeyOptions;
namespace Keys = VornFoundation::Keys;

// The higher number wins a shared key. With a take under way and clips selected, Escape matches at
// 90 and at 15, so it cancels the take and leaves the selection alone.
constexpr std::int64_t kTakePriority = 90;
// Ranks above the default so that track removal beats clip deletion: with a track and clips both
// selected, Delete matches at 15 and at 5, and the track command runs.
constexpr std::int64_t kSelectionPriority = 15;
constexpr std::int64_t kDefaultPriority = 5;

}  // namespace

// The closures hold the panel and its state by reference, so the options must not be run once
// either is gone. The services are watched through a QPointer instead and may be destroyed
// earlier.
QList<HotkeyOptions> commands(TimelineView& panel, TimelineBarServices* services) {
  TimelineState& state = panel.state();
  QPointer<TimelineBarServices> editor(services);
  // Looked up afresh on each call rather than captured once, so a shortcut acts on the session the
  // services hold at that moment, and on none when the services are absent or destroyed.
  const auto session = [editor]() -> TimelineVoiceOverSession* {
    return editor ? editor->voiceOverSession() : nullptr;
  };
  // True in each phase but idle, permissionDenied included. Without a session it is false, which
  // leaves Escape and Space to the lower-ranked commands.
  const auto takeUnderWay = [session] {
    TimelineVoiceOverSession* take = session();
    return take && take->phase() != TimelineVoiceOverSession::Phase::idle;
  };
  const auto hasTrack = [&state] { return state.selectedTrackID().has_value(); };
  const auto hasClips = [&state] { return !state.selectedClipIDs().isEmpty(); };
  const auto removeTrack = [&panel] { panel.requestSelectedTrackRemoval(); };
  const auto deleteClips = [&state] { state.deleteSelectedClips(); };
  const EventModifiers none;
  const EventModifiers command = EventModifier::command;

  // An empty isActive marks a command that sets no condition of its own.
  const auto make = [](VornFoundation::KeyEquivalent key, EventModifiers modifiers, std::int64_t priority,
                       std::function<bool()> isActive, const char* label, std::function<void()> action) {
    return HotkeyOptions{key,      modifiers,        priority, false, std::move(isActive), QString::fromUtf8(label),
                         kContext, std::move(action)};
  };

  return {
      make(Keys::escape, none, kTakePriority, takeUnderWay, "Cancel voice-over take",
           [session] {
             if (TimelineVoiceOverSession* take = session()) take->cancel();
           }),
      // Takes Space for the whole take, so Space never starts or pauses playback while one is under way.
      make(Keys::space, none, kTakePriority, takeUnderWay, "Stop voice-over recording",
           [session] {
             TimelineVoiceOverSession* take = session();
             // The condition holds for the whole take but the action acts in the recording phase
             // alone: a Space pressed during the count-in is claimed here and changes nothing.
             if (take && take->phase() == TimelineVoiceOverSession::Phase::recording) take->finish({});
           }),
      make(Keys::space, none, kDefaultPriority, {}, "Play / Pause",
           [editor, &state] {
             // The editor's transport comes first when there is one; otherwise the timeline state
             // toggles its own playback, as it also does once the services are destroyed.
             if (editor && editor->hasEditorTransport()) {
               editor->toggleTransportPlayback();
             } else if (state.isPlaying()) {
               state.pause();
             } else {
               state.play();
             }
           }),
      make(U'b', command, kDefaultPriority, {}, "Split clip at playhead",
           [&state] { state.splitSelectedClipsAtPlayhead(); }),
      make(U'n', none, kDefaultPriority, {}, "Toggle Snap", [&state] { state.setSnapEnabled(!state.snapEnabled()); }),
      make(Keys::deleteBackward, none, kSelectionPriority, hasTrack, "Remove selected track", removeTrack),
      make(Keys::deleteForward, none, kSelectionPriority, hasTrack, "Remove selected track", removeTrack),
      make(Keys::deleteBackward, none, kDefaultPriority, hasClips, "Delete selected clips", deleteClips),
      make(Keys::deleteForward, none, kDefaultPriority, hasClips, "Delete selected clips", deleteClips),
      make(U'c', command, kSelectionPriority, hasClips, "Copy selected clips", [&state] { state.copySelectedClips(); }),
      make(
          U'v', command, kSelectionPriority, [&state] { return !state.clipboard().empty(); }, "Paste clips at playhead",
          [&state] { state.pasteClipboard(); }),
      make(U'x', command, kDefaultPriority, hasClips, "Cut selected clips",
           [&state] {
             // Copying has to come first, because it reads the selected clips that the next call
             // deletes.
             state.copySelectedClips();
             state.deleteSelectedClips();
           }),
      make(Keys::leftArrow, none, kDefaultPriority, {}, "Step back one frame", [&state] { state.stepPlayhead(-1); }),
      make(Keys::rightArrow, none, kDefaultPriority, {}, "Step forward one frame", [&state] { state.stepPlayhead(1); }),
      make(Keys::home, none, kDefaultPriority, {}, "Go to start",
           [&state] {
             // Paused before seeking, so that running playback does not carry the playhead on from
             // the target.
             state.pause();
             state.seek(0, false);
           }),
      make(Keys::end, none, kDefaultPriority, {}, "Go to end",
           [&state] {
             state.pause();
             state.seek(state.timeline().duration(), false);
           }),
      make(U'j', none, kDefaultPriority, {}, "Shuttle Reverse (J)", [&state] { state.shuttleReverse(); }),
      make(U'k', none, kDefaultPriority, {}, "Shuttle Pause (K)",
           [&state] {
             // The badge is asked for last, when the speed is already 0 and playback is paused.
             state.setShuttleSpeed(0);
             state.pause();
             state.showShuttleBadge();
           }),
      make(U'l', none, kDefaultPriority, {}, "Shuttle Forward (L)", [&state] { state.shuttleForward(); }),
      make(
          Keys::escape, none, kSelectionPriority,
          [&state] { return !state.selectedClipIDs().isEmpty() || state.selectedTrackID().has_value(); },
          "Deselect timeline selection", [&state] { state.clearSelection(); }),
  };
}

QList<VornFoundation::Hotkey*> attach(TimelineView& panel, TimelineBarServices* services) {
  QList<VornFoundation::Hotkey*> attached;
  // The loop keeps the temporary list alive, so its entries can be moved from. Nothing here looks
  // for earlier shortcuts: a second call would attach a second full set.
  for (HotkeyOptions& options : commands(panel, services))
    attached.append(VornFoundation::Hotkey::attach(&panel, std::move(options)));
  return attached;
}

}  // namespace TimelineCommands

}  // namespace vorn
