/*
 * Builds agent tool descriptions for the timeline, pairing a name, title and argument schema with
 * a handler that does the work. A handler takes nothing from the object that built it: it fetches
 * the editor from the call's context, checks its arguments, and only then edits through
 * `TimelineState`. After an edit, the track and transition handlers read the item back from the
 * timeline, so the reply shows what was stored and not what was asked for. Bad ids and arguments
 * leave a handler as thrown `AgentToolError`s, raised before the timeline is touched.
 */
#include "agent/tools/TimelineTools.h"

#include "agent/AgentToolArguments.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolSchema.h"
#include "agent/tools/AgentEditorLookup.h"
#include "agent/tools/TimelineToolSupport.h"
#include "editor/EditorState.h"
#include "library/service/LibraryService.h"
#include "model/EditOperations.h"
#include "platform/MainThread.h"

#include <QSet>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vorn {

using namespace timeline_tools;

namespace {

// The track types `timeline_add_track` offers, in the order its schema lists them.
constexpr std::array kAddableTrackTypes{Track::TrackType::video, Track::TrackType::audio, Track::TrackType::text};

}  // namespace

// An empty accessor is replaced by one that returns the shared library. The test reads `m_library`
// and not the parameter, which has been moved from by then. The fallback is a lambda, so
// constructing this object does not itself call `LibraryService::shared()`.
TimelineTools::TimelineTools(LibraryAccess library) : m_library(std::move(library)) {
  if (!m_library) m_library = []() -> LibraryService& { return LibraryService::shared(); };
}

QList<AgentTool> TimelineTools::tools() const {
  // Builds the descriptors afresh on every call, in this order. The library accessor goes to
  // `addClip` alone; the other builders take no arguments.
  return {timelineGet(),  addTrack(),    addClip(m_library),     moveClip(),           trimClip(),
          splitAt(),      deleteClips(), setTransition(),        clearTransition(),    setTrackState(),
          setClipState(), addTextClip(), recordVoiceoverStart(), recordVoiceoverStop()};
}

// Finds a clip by id across the timeline and returns it with the id of the track that holds it.
// Callers may use it purely as an existence check, since an unknown id throws instead of giving an
// empty result. It must run on the main thread.
TimelineState::FoundClip TimelineTools::locateClip(const QUuid& clipID, EditorState& editor) {
  assertMainThread();
  const Timeline::ClipLocation found = editor.timelineState().timeline().findClip(clipID);
  // Has to come before the return below, which dereferences both the clip and the track of the
  // location.
  if (!found) throw AgentToolError::notFound(QStringLiteral("clip ") + uuidText(clipID));
  return {*found.clip, found.track->id};
}

// Returns the track by value, not as a pointer into the timeline. The caller therefore holds a
// snapshot: it stays valid after an edit but does not show that edit, so a handler that needs the
// new state has to look the track up again.
Track TimelineTools::locateTrack(const QUuid& trackID, EditorState& editor) {
  assertMainThread();
  const Track* track = editor.timelineState().timeline().findTrack(trackID);
  if (!track) throw AgentToolError::notFound(QStringLiteral("track ") + uuidText(trackID));
  return *track;
}

// Encodes a clip and adds the id of its track, which the caller must supply. An encoding that is
// not a JSON object is an internal error, because there would be nowhere to put `trackID`.
QJsonObject TimelineTools::clipJSON(const Clip& clip, const QUuid& trackID) {
  const QJsonValue coded = agentJSONValue(clip);
  if (!coded.isObject()) throw AgentToolError::internalError(QStringLiteral("clip encoding failed"));
  QJsonObject object = coded.toObject();
  object.insert(QStringLiteral("trackID"), uuidText(trackID));
  return object;
}

// Passes a time through unchanged so that it can wrap an argument inside an expression. Only the
// upper bound is tested: a time exactly at the limit is accepted, and a negative one comes back as
// it is. `key` is the argument name shown in the error.
double TimelineTools::timeWithinLimit(const QString& key, double time) {
  if (time > kLatestTimelineTime) {
    throw AgentToolError::invalidParams(
        QStringLiteral("%1 must be at most %2 seconds (one day of timeline)").arg(key).arg(kLatestTimelineTime));
  }
  return time;
}

// Formats a double with the fewest digits that still read back as the same value, keeping a
// decimal point or an exponent in finite results so that they look like floating-point numbers.
// 1250 gives "1250.0", 0.0001 stays "0.0001", and 0.00005 gives "5e-05".
QString TimelineTools::numberText(double value) {
  // Non-finite values must leave here because their text has no exponent to parse. Infinity would
  // otherwise fall through to the last step and come out as "inf.0".
  if (!std::isfinite(value)) return std::isnan(value) ? QStringLiteral("nan") : (value < 0 ? "-inf" : "inf");
  char buffer[64];
  // The shortest digits first, in exponent form, to learn the decimal exponent.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string scientific(buffer, end);
  // Parses what follows the "e", sign included: 1250 is written "1.25e+03", which gives 3.
  // Searching for the "e" also copes with a leading minus sign and with any number of digits.
  const int exponent = value == 0 ? 0 : std::atoi(scientific.c_str() + scientific.find('e') + 1);
  // Exponents from -4 to 15 go on to plain notation; 1e16 is returned as "1e+16". This range also
  // keeps the plain form short enough for the 64-byte buffer.
  if (value != 0 && (exponent < -4 || exponent >= 16)) return QString::fromStdString(scientific);
  // Overwrites the buffer, which is fine because `scientific` holds its own copy of the first
  // result.
  auto [fixedEnd, fixedError] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string fixed(buffer, fixedEnd);
  if (fixed.find('.') == std::string::npos) fixed += ".0";
  return QString::fromStdString(fixed);
}

// ---- timeline_get ---------------------------------------------------------------------------------

AgentTool TimelineTools::timelineGet() {
  AgentTool tool = descriptor(QStringLiteral("timeline_get"), QStringLiteral("Get the timeline"),
                              QStringLiteral("Full timeline: tracks, clips (timing, source, modifiers count, state), "
                                             "transitions, duration, playhead."),
                              objectSchema({}, {}));
  // `descriptor` leaves the hints off, so this has to be set explicitly. The handler below reads
  // state and commits nothing.
  tool.readOnly = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue&) -> AgentToolOutput {
    EditorState& editor = requireEditorState(context);
    TimelineState& state = editor.timelineState();
    QJsonValue coded = agentJSONValue(state.timeline());
    // The playhead is not part of the encoded timeline, so it is added here. `toObject` returns a
    // separate object, hence the assignment back to `coded`. An encoding that is not an object is
    // returned as it stands, without a playhead.
    if (coded.isObject()) {
      QJsonObject object = coded.toObject();
      object.insert(QStringLiteral("playheadTime"), state.playheadTime());
      coded = object;
    }
    return {coded, {}};
  });
  return tool;
}

// ---- Tracks -----------------------------------------------------------------------------------------

AgentTool TimelineTools::addTrack() {
  AgentTool tool = descriptor(
      QStringLiteral("timeline_add_track"), QStringLiteral("Add a track"),
      QStringLiteral("Add a new empty track of the given type, in canonical production order. Undoable.") +
          readOnlySentence(),
      objectSchema(
          {{QStringLiteral("type"), enumProperty(storedTexts(kAddableTrackTypes), QStringLiteral("Track type"))}},
          {QStringLiteral("type")}));
  // Not marked idempotent, since repeating the call asks for a further track.
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QString typeText = requiredString(QStringLiteral("type"), arguments);
    const std::optional<Track::TrackType> type = trackTypeFromStoredText(typeText);
    if (!type) {
      throw AgentToolError::invalidParams(QStringLiteral("type must be one of ") +
                                          storedTexts(kAddableTrackTypes).join(QStringLiteral(", ")));
    }
    TimelineState& state = editor.timelineState();
    // The new track is recognised by its id, not by its position: tracks are kept in a set order,
    // so it need not be the last one. Ids are collected before the edit, and the first id not
    // among them afterwards belongs to the new track. If there is none, the edit had no effect and
    // the call fails.
    QSet<QUuid> before;
    for (const Track& track : state.timeline().tracks) before.insert(track.id);
    state.addTrack(*type);
    for (const Track& track : state.timeline().tracks) {
      if (!before.contains(track.id)) return AgentToolOutput{agentJSONValue(track), {}};
    }
    throw AgentToolError::internalError(QStringLiteral("track was not created"));
  });
  return tool;
}

AgentTool TimelineTools::setTrackState() {
  AgentTool tool = descriptor(
      QStringLiteral("timeline_set_track_state"), QStringLiteral("Mute, solo, lock, or hide a track"),
      QStringLiteral("Set a track's muted/solo/visible/locked flags. Only provided keys change. One undo entry, or "
                     "none if nothing changes.") +
          readOnlySentence(),
      objectSchema(
          {{QStringLiteral("trackID"), uuidProperty(QStringLiteral("Track id"))},
           {QStringLiteral("muted"), plainProperty(QStringLiteral("boolean"), QStringLiteral("Mute state"))},
           {QStringLiteral("solo"), plainProperty(QStringLiteral("boolean"), QStringLiteral("Solo state"))},
           {QStringLiteral("visible"), plainProperty(QStringLiteral("boolean"), QStringLiteral("Visibility state"))},
           {QStringLiteral("locked"), plainProperty(QStringLiteral("boolean"), QStringLiteral("Lock state"))}},
          {QStringLiteral("trackID")}));
  tool.idempotent = true;
  // Uses `locateTrack` and not `unlockedTrack`, because a locked track must still be reachable
  // here for `locked: false` to unlock it.
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid trackID = requiredUUID(QStringLiteral("trackID"), arguments);
    const Track track = locateTrack(trackID, editor);
    const std::optional<bool> muted = optionalBool(QStringLiteral("muted"), arguments);
    const std::optional<bool> solo = optionalBool(QStringLiteral("solo"), arguments);
    const std::optional<bool> visible = optionalBool(QStringLiteral("visible"), arguments);
    const std::optional<bool> locked = optionalBool(QStringLiteral("locked"), arguments);
    // These tests ask whether a key was given, not whether it is true. `{"muted": false}` is a
    // valid request to unmute, while a call with the track id alone is rejected.
    if (!muted && !solo && !visible && !locked) {
      throw AgentToolError::invalidParams(
          QStringLiteral("at least one of muted, solo, visible, locked must be provided"));
    }
    Track changed = track;
    if (muted) changed.isMuted = *muted;
    if (solo) changed.isSolo = *solo;
    if (visible) changed.isVisible = *visible;
    if (locked) changed.isLocked = *locked;
    TimelineState& state = editor.timelineState();
    // Comparing whole tracks keeps a request that matches the current flags from adding an undo
    // entry. Muting an already muted track skips the commit and still returns the track.
    if (changed != track) state.commitTimeline(EditOperations::replacingTrack(changed, state.timeline()));
    return AgentToolOutput{agentJSONValue(locateTrack(trackID, editor)), {}};
  });
  return tool;
}

// ---- Transitions ------------------------------------------------------------------------------------

namespace {

// The three ids that name a junction, shared by the set and clear tools so that both schemas
// agree. `setTransition` adds its own properties to the returned object.
QJsonObject junctionProperties() {
  return {{QStringLiteral("trackID"), uuidProperty(QStringLiteral("Track id"))},
          {QStringLiteral("fromClipID"), uuidProperty(QStringLiteral("Outgoing clip id"))},
          {QStringLiteral("toClipID"), uuidProperty(QStringLiteral("Incoming clip id"))}};
}

// Like `locateTrack`, but a locked track is refused as an invalid argument. The transition
// handlers call it before reading or changing transitions, so the lock is enforced ahead of any
// edit.
Track unlockedTrack(const QUuid& trackID, EditorState& editor) {
  Track track = TimelineTools::locateTrack(trackID, editor);
  if (track.isLocked) {
    throw AgentToolError::invalidParams(QStringLiteral("track ") + uuidText(trackID) + QStringLiteral(" is locked"));
  }
  return track;
}

}  // namespace

AgentTool TimelineTools::setTransition() {
  QJsonObject properties = junctionProperties();
  properties.insert(QStringLiteral("kind"),
                    enumProperty(storedTexts(kAllTimelineTransitionKinds), QStringLiteral("Transition kind")));
  properties.insert(QStringLiteral("duration"),
                    plainProperty(QStringLiteral("number"), QStringLiteral("Transition duration in seconds")));
  properties.insert(QStringLiteral("alignment"),
                    enumProperty(storedTexts(kAllTimelineTransitionAlignments),
                                 QStringLiteral("Alignment relative to the cut (defaults to centered)")));
  properties.insert(QStringLiteral("hold"),
                    plainProperty(QStringLiteral("number"),
                                  QStringLiteral("Hold duration in seconds for dip transitions (defaults to 0)")));
  properties.insert(QStringLiteral("curve"), enumProperty(storedTexts(kAllTimelineTransitionCurves),
                                                          QStringLiteral("Interpolation curve (defaults to linear)")));
  AgentTool tool = descriptor(
      QStringLiteral("timeline_set_transition"), QStringLiteral("Set a transition"),
      QStringLiteral("Add or edit the transition at the junction between two adjacent, enabled media clips on a track. "
                     "One undo entry.") +
          readOnlySentence(),
      objectSchema(properties, {QStringLiteral("trackID"), QStringLiteral("fromClipID"), QStringLiteral("toClipID"),
                                QStringLiteral("kind"), QStringLiteral("duration")}));
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid trackID = requiredUUID(QStringLiteral("trackID"), arguments);
    const QUuid fromClipID = requiredUUID(QStringLiteral("fromClipID"), arguments);
    const QUuid toClipID = requiredUUID(QStringLiteral("toClipID"), arguments);
    const Track track = unlockedTrack(trackID, editor);
    const std::optional<TimelineTransitionKind> kind =
        timelineTransitionKindFromStoredText(requiredString(QStringLiteral("kind"), arguments));
    if (!kind) throw AgentToolError::invalidParams(QStringLiteral("kind is not a recognized transition kind"));
    const double duration = requiredNumber(QStringLiteral("duration"), arguments);
    // An absent `alignment` keeps this default, but text that is present and unrecognised is an
    // error and does not fall back to it. `curve` below follows the same rule.
    TimelineTransitionAlignment alignment = TimelineTransitionAlignment::centered;
    if (const std::optional<QString> text = optionalString(QStringLiteral("alignment"), arguments)) {
      const std::optional<TimelineTransitionAlignment> parsed = timelineTransitionAlignmentFromStoredText(*text);
      if (!parsed) throw AgentToolError::invalidParams(QStringLiteral("alignment is not recognized"));
      alignment = *parsed;
    }
    TimelineTransitionCurve curve = TimelineTransitionCurve::linear;
    if (const std::optional<QString> text = optionalString(QStringLiteral("curve"), arguments)) {
      const std::optional<TimelineTransitionCurve> parsed = timelineTransitionCurveFromStoredText(*text);
      if (!parsed) throw AgentToolError::invalidParams(QStringLiteral("curve is not recognized"));
      curve = *parsed;
    }
    const double hold = optionalNumber(QStringLiteral("hold"), arguments).value_or(0);
    // The track itself decides which clip pairs can carry a transition. Order matters in the
    // match: where A to B is a junction, passing B as the outgoing clip and A as the incoming one
    // does not match that entry.
    const QList<TimelineTransitionJunction> junctions = track.transitionJunctions();
    const bool isJunction = std::any_of(junctions.begin(), junctions.end(), [&](const TimelineTransitionJunction& j) {
      return j.fromClipID == fromClipID && j.toClipID == toClipID;
    });
    if (!isJunction) {
      throw AgentToolError::invalidParams(
          QStringLiteral("clips ") + uuidText(fromClipID) + QStringLiteral(" -> ") + uuidText(toClipID) +
          QStringLiteral(" are not a valid transition junction on track ") + uuidText(trackID));
    }
    TimelineState& state = editor.timelineState();
    state.addOrEditTransition(trackID, fromClipID, toClipID, *kind, alignment, curve, duration, hold);
    // `track` was taken before the edit and lacks its result, so the track is looked up again. The
    // stored transition is what gets returned; finding none for this pair means the edit did not
    // take effect.
    if (const Track* current = state.timeline().findTrack(trackID)) {
      for (const TimelineTransition& transition : current->transitions) {
        if (transition.fromClipID == fromClipID && transition.toClipID == toClipID) {
          return AgentToolOutput{agentJSONValue(transition), {}};
        }
      }
    }
    throw AgentToolError::internalError(QStringLiteral("transition was not applied"));
  });
  return tool;
}

AgentTool TimelineTools::clearTransition() {
  AgentTool tool = descriptor(
      QStringLiteral("timeline_clear_transition"), QStringLiteral("Remove a transition"),
      QStringLiteral("Remove the transition at a junction between two clips on a track. No-op (no undo entry) if none "
                     "exists.") +
          readOnlySentence(),
      objectSchema(junctionProperties(),
                   {QStringLiteral("trackID"), QStringLiteral("fromClipID"), QStringLiteral("toClipID")}));
  // A repeated call finds nothing left to remove and answers `cleared: false` without an error.
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid trackID = requiredUUID(QStringLiteral("trackID"), arguments);
    const QUuid fromClipID = requiredUUID(QStringLiteral("fromClipID"), arguments);
    const QUuid toClipID = requiredUUID(QStringLiteral("toClipID"), arguments);
    const Track track = unlockedTrack(trackID, editor);
    // A pair of ids that names no clip is a mistake to report, not a junction that happens to be bare.
    locateClip(fromClipID, editor);
    locateClip(toClipID, editor);
    // The clip lookups above do not compare tracks, so two existing clips that sit elsewhere get
    // this far. They match no transition on this track and are answered with `cleared: false`. The
    // snapshot is good enough to search because nothing has been edited since it was taken.
    const bool exists =
        std::any_of(track.transitions.begin(), track.transitions.end(),
                    [&](const TimelineTransition& t) { return t.fromClipID == fromClipID && t.toClipID == toClipID; });
    // Returns ahead of `commitTimeline`, which is what keeps a no-op out of the undo history.
    if (!exists) return AgentToolOutput{QJsonObject{{QStringLiteral("cleared"), false}}, {}};
    TimelineState& state = editor.timelineState();
    state.commitTimeline(TimelineState::removingTransition(state.timeline(), trackID, fromClipID, toClipID));
    return AgentToolOutput{QJsonObject{{QStringLiteral("cleared"), true}}, {}};
  });
  return tool;
}

}  // namespace vorn
