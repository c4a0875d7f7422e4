/*
 * Supplies named random edits that a caller can run in any order on one TimelineState. Each
 * command picks its targets from the state as it finds it, using the generator passed in, so the
 * caller's seed steers the choices. Selection, playhead and clipboard carry over from one command
 * to the next, which lets later commands meet states that earlier ones left. Where a command needs
 * a clip, track or transition and finds none, it skips the step that depends on it.
 */
#include "TimelineCommandCatalogue.h"

namespace vorn::test {

namespace {

// Gives an index from 0 to count - 1. A count of 0 also gives 0, which keeps the distribution's
// range valid but is no usable index, so callers check for an empty list first.
int pick(std::mt19937& rng, int count) { return std::uniform_int_distribution<int>(0, std::max(count - 1, 0))(rng); }

// Times mostly on a quarter-second grid, so that clips often abut and edit points form; now and then
// on a millisecond grid, whose sums round and leave neighbours a rounding error apart or inside each
// other.
double someTime(std::mt19937& rng, double upTo = 20) {
  // One call in three takes the millisecond grid. With upTo at 20 it draws from 0 to 20000 and
  // divides by 1000; the other branch draws from 0 to 80 and divides by 4. Both ends are included,
  // so a time or duration of 0 can occur.
  if (pick(rng, 3) == 0) return std::uniform_int_distribution<int>(0, static_cast<int>(upTo * 1000))(rng) / 1000.0;
  return std::uniform_int_distribution<int>(0, static_cast<int>(upTo * 4))(rng) / 4.0;
}

// Returns a copy, so a command can go on reading the track's id and contents while it changes the
// state.
std::optional<Track> someTrack(const TimelineState& state, std::mt19937& rng) {
  const auto& tracks = state.timeline().tracks;
  if (tracks.isEmpty()) return std::nullopt;
  return tracks[pick(rng, static_cast<int>(tracks.size()))];
}

// Filters before drawing, so each accepted track is equally likely and a command needs no retries.
// No match gives nullopt, the same as an empty timeline.
std::optional<Track> someTrackWhere(const TimelineState& state, std::mt19937& rng,
                                    const std::function<bool(const Track&)>& accepts) {
  std::vector<Track> candidates;
  for (const Track& track : state.timeline().tracks) {
    if (accepts(track)) candidates.push_back(track);
  }
  if (candidates.empty()) return std::nullopt;
  return candidates[pick(rng, static_cast<int>(candidates.size()))];
}

// Draws from the clips of the whole timeline, so a track with many clips is hit more often than
// one with few.
std::optional<Clip> someClip(const TimelineState& state, std::mt19937& rng) {
  const QList<Clip> clips = state.timeline().allClips();
  if (clips.isEmpty()) return std::nullopt;
  return clips[pick(rng, static_cast<int>(clips.size()))];
}

Track::TrackType someType(std::mt19937& rng) {
  static constexpr Track::TrackType kTypes[] = {Track::TrackType::video, Track::TrackType::audio,
                                                Track::TrackType::text};
  return kTypes[pick(rng, 3)];
}

// The id is new on each call, so two modifiers with the same speed still differ by id.
Modifier speedModifier(double speed) {
  Modifier modifier;
  modifier.id = QUuid::createUuid();
  modifier.kindID = QStringLiteral("video.speed");
  modifier.parameters.setValue(QStringLiteral("speed"), ModifierValue::makeDouble(speed));
  return modifier;
}

}  // namespace

std::vector<TimelineCommand> timelineCommandCatalogue() {
  std::vector<TimelineCommand> commands;
  // Captures the local vector by reference, which is fine because add is used only before the
  // return. The commands themselves capture nothing and can outlive this function.
  auto add = [&](std::string name, std::function<void(TimelineState&, std::mt19937&)> run) {
    commands.push_back({std::move(name), std::move(run)});
  };

  add("selectClip", [](TimelineState& s, std::mt19937& rng) {
    if (auto clip = someClip(s, rng)) s.selectClip(clip->id, pick(rng, 2) == 1);
  });
  add("selectClipRange", [](TimelineState& s, std::mt19937& rng) {
    if (auto clip = someClip(s, rng)) s.selectClipRange(clip->id);
  });
  add("split", [](TimelineState& s, std::mt19937& rng) {
    if (auto clip = someClip(s, rng)) {
      s.setSelectedClipIDs({clip->id});
      // The midpoint puts the cut inside the clip: a start of 2 and a duration of 3 give 3.5.
      s.setPlayheadTime(clip->startTime + clip->duration / 2);
    }
    // Runs even when no clip was found, using whatever selection and playhead are already there.
    s.splitSelectedClipsAtPlayhead();
  });
  add("moveClip", [](TimelineState& s, std::mt19937& rng) {
    auto clip = someClip(s, rng);
    auto target = someTrack(s, rng);
    if (!clip || !target) return;
    // Half of the runs reduce the selection to this clip; the others keep the earlier selection.
    // The next line adds the clip in both cases, so the dragged clip is always selected, alone or
    // with others.
    if (pick(rng, 2) == 0) s.setSelectedClipIDs({clip->id});
    s.setSelectedClipIDs(s.selectedClipIDs() + QSet<QUuid>{clip->id});
    // Now and then far to the left, past every neighbour.
    s.moveClip(clip->id, target->id, clip->startTime, someTime(rng) - (pick(rng, 4) == 0 ? 20 : 0));
  });
  add("deleteSelectedClips", [](TimelineState& s, std::mt19937& rng) {
    if (auto clip = someClip(s, rng)) s.selectClip(clip->id, true);
    s.deleteSelectedClips();
  });
  add("addTextClip",
      [](TimelineState& s, std::mt19937& rng) { s.addTextClip(someTime(rng), QStringLiteral("Hello\nWorld")); });
  add("addOrEditTransition", [](TimelineState& s, std::mt19937& rng) {
    // Only tracks that offer a junction are drawn, so the index into the junctions below always
    // has something to hit.
    const auto track = someTrackWhere(s, rng, [](const Track& t) { return !t.transitionJunctions().isEmpty(); });
    if (!track) return;
    const auto junctions = track->transitionJunctions();
    // The reference points into the local list, which stays alive through the call that edits the
    // state.
    const auto& junction = junctions[pick(rng, static_cast<int>(junctions.size()))];
    s.addOrEditTransition(track->id, junction.fromClipID, junction.toClipID, TimelineTransitionKind::dipToBlack,
                          TimelineTransitionAlignment::centered, TimelineTransitionCurve::linear, someTime(rng, 3),
                          someTime(rng, 2));
  });
  add("insertAdjustmentLayer", [](TimelineState& s, std::mt19937& rng) {
    if (auto track = someTrack(s, rng)) s.insertAdjustmentLayer(track->id, someTime(rng), someTime(rng, 6));
  });
  add("insertingMediaClip", [](TimelineState& s, std::mt19937& rng) {
    if (auto track = someTrack(s, rng)) {
      // insertingMediaClip returns a new timeline computed from the current one, and nothing
      // changes in the state until commitTimeline receives it.
      s.commitTimeline(
          TimelineState::insertingMediaClip(mediaClip(someTime(rng), someTime(rng, 5)), track->id, s.timeline()));
    }
  });
  add("moveSelectedClips", [](TimelineState& s, std::mt19937& rng) {
    if (auto clip = someClip(s, rng)) s.selectClip(clip->id, true);
    s.moveSelectedClips(pick(rng, 2) == 1);
  });
  add("copyAudio", [](TimelineState& s, std::mt19937& rng) {
    if (auto clip = someClip(s, rng)) s.copyAudio(clip->id);
  });
  add("toggleClipAudio", [](TimelineState& s, std::mt19937& rng) {
    if (auto clip = someClip(s, rng)) s.toggleClipAudio(clip->id);
  });
  add("toggleClipEnabled", [](TimelineState& s, std::mt19937& rng) {
    if (auto clip = someClip(s, rng)) {
      // The indices are looked up just before use and hold only for the timeline they came from,
      // so nothing may edit the state in between.
      if (auto position = s.locateClip(clip->id)) {
        s.commitTimeline(TimelineState::togglingClipEnabled(s.timeline(), position->trackIndex, position->clipIndex));
      }
    }
  });
  add("createTransitionOverlap", [](TimelineState& s, std::mt19937& rng) {
    const auto track = someTrackWhere(s, rng, [](const Track& t) { return !t.transitions.isEmpty(); });
    if (!track) return;
    // Refers to the copied track, not to the state, so the clip ids stay readable while the
    // overlap is created.
    const TimelineTransition& transition = track->transitions[pick(rng, static_cast<int>(track->transitions.size()))];
    s.createTransitionOverlap(transition.fromClipID, transition.toClipID, track->id,
                              [](const QUuid&) { return std::optional<double>(); });
  });
  add("removingTransition", [](TimelineState& s, std::mt19937& rng) {
    const auto track = someTrackWhere(s, rng, [](const Track& t) { return !t.transitions.isEmpty(); });
    if (!track) return;
    const TimelineTransition& transition = track->transitions[pick(rng, static_cast<int>(track->transitions.size()))];
    s.commitTimeline(
        TimelineState::removingTransition(s.timeline(), track->id, transition.fromClipID, transition.toClipID));
  });
  add("copyAndPaste", [](TimelineState& s, std::mt19937& rng) {
    if (auto clip = someClip(s, rng)) s.selectClip(clip->id, true);
    s.copySelectedClips();
    // The playhead moves between copy and paste, so the paste happens at a time unrelated to the
    // copied clips.
    s.setPlayheadTime(someTime(rng));
    s.pasteClipboard();
  });
  add("duplicateSelectedClips", [](TimelineState& s, std::mt19937& rng) {
    if (auto clip = someClip(s, rng)) s.selectClip(clip->id, false);
    s.duplicateSelectedClips();
  });
  add("addTrack", [](TimelineState& s, std::mt19937& rng) { s.addTrack(someType(rng)); });
  // The returned value is dropped; the command is run for what the call does to the state.
  add("trackForPlacement",
      [](TimelineState& s, std::mt19937& rng) { s.trackForPlacement(someType(rng), someTime(rng), someTime(rng, 5)); });
  add("removeTrack", [](TimelineState& s, std::mt19937& rng) {
    if (auto track = someTrack(s, rng)) s.removeTrack(track->id);
  });
  add("renameTrack", [](TimelineState& s, std::mt19937& rng) {
    // The new name has a leading space and a trailing tab, so the rename is exercised with outer
    // whitespace.
    if (auto track = someTrack(s, rng)) s.renameTrack(track->id, QStringLiteral(" Renamed\t"));
  });
  add("toggleTrackFlags", [](TimelineState& s, std::mt19937& rng) {
    auto track = someTrack(s, rng);
    if (!track) return;
    // Each of the four flags is equally likely. A lock or mute set here stays for the commands
    // that follow.
    switch (pick(rng, 4)) {
      case 0:
        s.toggleTrackMute(track->id);
        break;
      case 1:
        s.toggleTrackSolo(track->id);
        break;
      case 2:
        s.toggleTrackVisibility(track->id);
        break;
      default:
        s.toggleTrackLock(track->id);
        break;
    }
  });
  add("moveTrack", [](TimelineState& s, std::mt19937& rng) {
    // The extra 1 makes the position after the last track possible: with 3 tracks the index runs
    // from 0 to 3.
    if (auto track = someTrack(s, rng))
      s.moveTrack(track->id, pick(rng, static_cast<int>(s.timeline().tracks.size()) + 1));
  });
  add("setModifiersSpeed", [](TimelineState& s, std::mt19937& rng) {
    static constexpr double kSpeeds[] = {0.5, 1, 2, 4};
    // The list passed holds just this modifier. The speeds cover slower, unchanged and faster
    // playback, and the clip may be of any type.
    if (auto clip = someClip(s, rng)) s.setModifiers({speedModifier(kSpeeds[pick(rng, 4)])}, clip->id);
  });
  add("setTextOverlay", [](TimelineState& s, std::mt19937& rng) {
    // The clip is drawn without regard to its type, so the overlay is also set on clips that are
    // not text.
    if (auto clip = someClip(s, rng)) s.setTextOverlay(TextOverlay{QStringLiteral("Changed")}, clip->id);
  });
  add("renameClip", [](TimelineState& s, std::mt19937& rng) {
    // Appending makes each run a real change, where a fixed name would change nothing the second
    // time.
    if (auto clip = someClip(s, rng)) s.updateClip(clip->id, [](Clip& c) { c.name += QLatin1Char('!'); });
  });
  return commands;
}

}  // namespace vorn::test
