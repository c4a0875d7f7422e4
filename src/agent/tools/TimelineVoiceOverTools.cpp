/*
 * Starts and commits voice-over takes on the timeline for an agent, as a pair of calls that meet
 * in the editor's voice-over session. The start handler checks the call, gives the session a
 * recorder for the tone or the microphone, and answers from the session's callback once the take's
 * phase is known. The stop handler accepts a take whose phase is recording, asks the session to
 * finish it, and reads the resulting clip back from the timeline. No take state is kept here
 * between the two calls: the session's phase is what tells them apart. Refusals are thrown as tool
 * errors, and those raised inside a callback are caught and sent through the reply.
 */
#include "agent/AgentHost.h"
#include "agent/AgentToolArguments.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolSchema.h"
#include "agent/tools/AgentEditorLookup.h"
#include "agent/tools/TimelineToolSupport.h"
#include "agent/tools/TimelineTools.h"
#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorState.h"
#include "editor/TimelineVoiceOverSession.h"
#include "media/recording/SyntheticAudioSource.h"
#include "media/recording/VoiceRecorderController.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <filesystem>
#include <memory>
#include <system_error>

namespace vorn {

using namespace timeline_tools;

namespace {

// These two names are at once the schema's enum, the values the handler compares with, and the
// text echoed as "source" in the answer.
const QString kSyntheticSource = QStringLiteral("synthetic");
const QString kMicrophoneSource = QStringLiteral("microphone");
// Both limits are inclusive: 600 seconds of tone and 10 ticks pass, 601 and 11 are refused. The
// schema descriptions and the error messages spell the same numbers out, so a change here has to
// be made in those texts too.
constexpr double kMaximumSyntheticSeconds = 600;
constexpr std::int64_t kMaximumCountIn = 10;
constexpr double kToneFrequency = 440;
constexpr float kToneAmplitude = 0.4f;
constexpr double kSyntheticSampleRate = 48000;

// The bundle's assets folder, created when missing; the system's reason when it cannot be.
void createVoiceOverAssetsFolder(const QString& bundlePath) {
  const QString folder = QDir(bundlePath).filePath(QStringLiteral("assets"));
  std::error_code error;
  // The error_code overload reports a failure instead of throwing a filesystem exception, so the
  // agent gets a tool error with the reason. A folder that is already there is no error, which
  // lets later takes in the same project pass.
  std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), error);
  // The second test looks at the result itself: when no error was reported but the path is still
  // not a directory, the system has no reason to quote and the fixed text stands in.
  if (error || !QDir(folder).exists()) {
    const QString reason = error ? QString::fromStdString(error.message()) : QStringLiteral("not a folder");
    throw AgentToolError::internalError(QStringLiteral("couldn't open the project's assets folder: ") + reason);
  }
}

// The recorder of a microphone take, or the refusal that keeps the microphone closed.
std::unique_ptr<VoiceRecorderController> microphoneRecorder(const AgentToolContext& context, EditorState& editor) {
  // Tested before the authorization status, so a test or preview host is refused even on a machine
  // where access was granted.
  if (context.appState && context.appState->isTestOrPreviewHost()) {
    throw AgentToolError::gated(
        QStringLiteral("source \"microphone\" is not available in a test or preview host — use \"synthetic\""));
  }
  // Only read: an agent never raises the permission prompt.
  switch (editor.microphoneAuthorizationStatus()) {
    // The one status that yields a recorder. No source is passed to makeVoiceRecorder here, unlike
    // the synthetic path, which hands in its own.
    case MicrophoneAuthorization::Status::authorized:
      return editor.makeVoiceRecorder();
    case MicrophoneAuthorization::Status::notDetermined:
      throw AgentToolError::gated(QStringLiteral(
          "Vorn Studio has not been granted microphone access yet — the user has to record once from the timeline mic "
          "button (which asks) before a tool call can use the microphone"));
    case MicrophoneAuthorization::Status::restricted:
    case MicrophoneAuthorization::Status::denied:
      throw AgentToolError::gated(
          QStringLiteral("microphone access is denied for Vorn Studio — the user can grant it in System Settings > "
                         "Privacy & Security > Microphone"));
  }
  // Reached when the status matches none of the cases above; without it the function could run off
  // its end without returning a recorder.
  throw AgentToolError::gated(QStringLiteral("microphone access is unavailable"));
}

// The result of a take that is now capturing; the synthetic tone is written before it is returned, so the
// take's length is settled by the time the stop tool runs.
QJsonObject startedTake(EditorState& editor, const QString& source, const std::shared_ptr<SyntheticAudioSource>& tone,
                        double seconds, std::int64_t countIn) {
  // Runs inside the start callback, once the phase is recording. The lane, start time and take
  // name come from the timeline's recording indicator, so the answer describes the take as the
  // timeline shows it rather than as it was asked for.
  TimelineVoiceOverSession& session = editor.voiceOverSession();
  const std::optional<VoiceOverRecordingIndicator> indicator = editor.timelineState().voiceOverRecording();
  if (!indicator) {
    // Cancelled before the throw, so that a call answered with a failure does not leave its take
    // running.
    session.cancel();
    throw AgentToolError::internalError(QStringLiteral("the take started without a lane to record onto"));
  }
  const std::optional<Track> lane = editor.timelineState().track(indicator->trackID);
  // A lane that can no longer be found by the indicator's id takes the same way out as a locked
  // one: the take is cancelled and the call fails.
  if (!lane || lane->isLocked) {
    session.cancel();
    throw AgentToolError::internalError(QStringLiteral("the voice-over lane the take would record onto is locked"));
  }
  // Written after the lane checks, so a take that is about to be cancelled gets no tone. A
  // microphone take has a null tone and skips this.
  if (tone) tone->emitTone(kToneFrequency, kToneAmplitude, seconds);
  VoiceRecorderController& recorder = session.recorder();
  QString inputDevice;
  // The running engine's own name for its source comes first, with the tone's name as the
  // fallback. A microphone take without an engine reports an empty device name.
  if (recorder.engine()) {
    inputDevice = recorder.engine()->sourceDisplayName();
  } else if (tone) {
    inputDevice = tone->displayName();
  }
  QJsonObject result{
      {QStringLiteral("recording"), true},           {QStringLiteral("source"), source},
      {QStringLiteral("inputDevice"), inputDevice},  {QStringLiteral("trackID"), uuidText(lane->id)},
      {QStringLiteral("trackName"), lane->name},     {QStringLiteral("startTime"), indicator->startTime},
      {QStringLiteral("takeName"), indicator->name}, {QStringLiteral("countInSeconds"), double(countIn)}};
  // Left out for a microphone take, whose length is settled by when it is stopped and not by this
  // number.
  if (tone) result.insert(QStringLiteral("syntheticSeconds"), seconds);
  return result;
}

}  // namespace

// The handler works in two stages. Up to beginTake it checks the call and prepares the recorder,
// and a refusal there is thrown straight out of the handler. From then on the answer is given
// through the reply, after the count-in.
AgentTool TimelineTools::recordVoiceoverStart() {
  AgentTool tool = descriptor(
      QStringLiteral("record_voiceover_start"), QStringLiteral("Start recording a voice-over"),
      QStringLiteral(
          "Start a timeline voice-over take at the current playhead (move it first with playhead_set). Creates or "
          "reuses a dedicated \"Voice Over\" audio lane, shows the in-app record HUD, rolls playback and begins "
          "capture; returns once capture is actually running, or refuses with a reason. Requires a saved project — "
          "the take is written into the project bundle's assets/ folder. Recording is exclusive across the app: this "
          "is refused while the canvas recorder is capturing or still holding an unplaced take. Nothing reaches the "
          "undo history until record_voiceover_stop commits the take. AUDIO SOURCE: by default this records a "
          "synthetic test tone, NOT the user's voice. Pass source \"microphone\" to capture the real input device; "
          "that is refused unless the user has already granted Vorn Studio microphone access (this tool never raises "
          "the system permission prompt) and is always refused in a test/preview host.") +
          readOnlySentence(),
      objectSchema(
          {{QStringLiteral("source"),
            QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                        {QStringLiteral("enum"), QJsonArray{kSyntheticSource, kMicrophoneSource}},
                        {QStringLiteral("description"),
                         QStringLiteral("Audio source. \"synthetic\" (default) records a generated tone and opens no "
                                        "hardware; \"microphone\" captures the user's real input device.")}}},
           {QStringLiteral("syntheticSeconds"),
            plainProperty(QStringLiteral("number"),
                          QStringLiteral("Length of tone to feed the synthetic source, in seconds (default 1, max "
                                         "600). Written before this call returns, so the take's duration is already "
                                         "fixed when record_voiceover_stop runs. Ignored for source \"microphone\"."))},
           {QStringLiteral("countInSeconds"),
            plainProperty(QStringLiteral("integer"),
                          QStringLiteral("Count-in ticks before capture starts (default 0, max 10). The call waits "
                                         "them out."))}},
          {}));
  tool.handler = [](const AgentToolContext& context, const QJsonValue& arguments, AgentToolReply reply) {
    EditorState& editor = requireEditorState(context);
    TimelineVoiceOverSession& session = editor.voiceOverSession();
    // Both exclusivity checks come before the arguments are read, so a call made during a take is
    // told "busy" even when its arguments are wrong too, and the take in progress keeps its
    // recorder.
    if (session.isActive()) {
      throw AgentToolError::busy(
          QStringLiteral("a voice-over take is already in flight — call record_voiceover_stop first"));
    }
    if (editor.canvasRecordingSession().isOccupied()) {
      throw AgentToolError::busy(
          QStringLiteral("the canvas recorder is capturing or holding an unplaced take — recording is exclusive, so "
                         "finish or cancel it first"));
    }
    const QString source = optionalString(QStringLiteral("source"), arguments).value_or(kSyntheticSource);
    // The comparison is exact: "Microphone" is refused, not quietly turned into the default tone.
    // A missing argument has already become "synthetic" on the line before.
    if (source != kSyntheticSource && source != kMicrophoneSource) {
      throw AgentToolError::invalidParams(QStringLiteral("source must be one of synthetic, microphone"));
    }
    const double seconds = optionalNumber(QStringLiteral("syntheticSeconds"), arguments).value_or(1);
    // Written as a negated range so that NaN is refused as well: it fails both comparisons, while
    // "seconds <= 0 || seconds > 600" would let it through.
    if (!(seconds > 0 && seconds <= kMaximumSyntheticSeconds)) {
      throw AgentToolError::invalidParams(QStringLiteral("syntheticSeconds must be greater than 0 and at most 600"));
    }
    const std::int64_t countIn = optionalInt(QStringLiteral("countInSeconds"), arguments).value_or(0);
    // Checked while the value is still 64 bits wide. The narrowing to int at beginTake relies on
    // this range.
    if (countIn < 0 || countIn > kMaximumCountIn) {
      throw AgentToolError::invalidParams(QStringLiteral("countInSeconds must be between 0 and 10"));
    }
    // Has to precede the dereference of the path below, which is empty for a project that was not
    // saved yet.
    if (!editor.projectPath()) {
      throw AgentToolError::invalidParams(
          QStringLiteral("save the project first — a voice-over take is written into the project bundle as a real "
                         "asset"));
    }
    // Done before a recorder exists, so a folder that cannot be made refuses the call with the
    // session untouched.
    createVoiceOverAssetsFolder(*editor.projectPath());

    // Stays null for the microphone; startedTake tells the two kinds of take apart by that null.
    std::shared_ptr<SyntheticAudioSource> tone;
    std::unique_ptr<VoiceRecorderController> recorder;
    if (source == kMicrophoneSource) {
      recorder = microphoneRecorder(context, editor);
    } else {
      // One source with two holders: the recorder gets it through the factory, and the callback
      // keeps it to write the tone into. A factory that made a fresh source would leave the tone
      // in one the recorder does not read.
      tone = std::make_shared<SyntheticAudioSource>(kSyntheticSampleRate, 1);
      recorder = editor.makeVoiceRecorder([tone] { return tone; });
    }
    // A session left refused by an earlier microphone take gets the recorder asked for too: keeping the old
    // one would open the microphone for a call that asked for the tone.
    session.setRecorder(std::move(recorder));

    // The callback can run after the count-in, when the editor may be gone. The guarded pointer
    // turns null then, and the agent is told that no project is open.
    QPointer<EditorState> weak(&editor);
    session.beginTake(int(countIn), [weak, source, tone, seconds, countIn, reply] {
      AgentToolOutcome outcome;
      try {
        if (!weak) throw AgentToolError::noProjectOpen();
        // The callback is given no result, so the phase at this moment is what says whether the
        // take began. Anything but recording is answered as a failure.
        switch (weak->voiceOverSession().phase()) {
          case TimelineVoiceOverSession::Phase::recording:
            outcome =
                AgentToolOutcome::success(AgentToolOutput{startedTake(*weak, source, tone, seconds, countIn), {}});
            break;
          case TimelineVoiceOverSession::Phase::permissionDenied:
            throw AgentToolError::gated(QStringLiteral("microphone access was refused, so the take did not start"));
          default:
            throw AgentToolError::internalError(QStringLiteral("the recorder did not start"));
        }
      } catch (...) {
        // Keeps the thrown error with its own type, so a gated refusal reaches the agent as gated.
        // An exception let out here would go into the session's code and leave the call without an
        // answer.
        outcome = AgentToolOutcome::failure(std::current_exception());
      }
      reply(std::move(outcome));
    });
  };
  return tool;
}

AgentTool TimelineTools::recordVoiceoverStop() {
  AgentTool tool = descriptor(
      QStringLiteral("record_voiceover_stop"), QStringLiteral("Stop and commit the voice-over recording"),
      QStringLiteral(
          "Finish the take started by record_voiceover_start and commit it: the recorded .m4a becomes a project "
          "audio asset and an ordinary audio clip on a \"Voice Over\" lane, running from the take's start time for "
          "the duration actually captured. One undo entry covers the lane, the asset and the clip. A take that would "
          "overlap an existing clip lands on a new numbered VO lane instead — nothing is ever trimmed or overwritten. "
          "Returns the clip id, its lane, start time and duration. Fails if no take is recording; the recorded file "
          "is never deleted by undo.") +
          readOnlySentence(),
      objectSchema({}, {}));
  tool.handler = [](const AgentToolContext& context, const QJsonValue&, AgentToolReply reply) {
    EditorState& editor = requireEditorState(context);
    TimelineVoiceOverSession& session = editor.voiceOverSession();
    // Decides from the phase alone whether there is a take to finish; only recording gets past the
    // switch. A stop sent during a count-in is refused as busy and leaves the take going.
    switch (session.phase()) {
      case TimelineVoiceOverSession::Phase::idle:
      case TimelineVoiceOverSession::Phase::permissionDenied:
        throw AgentToolError::notFound(
            QStringLiteral("voice-over take — nothing is recording; call record_voiceover_start first"));
      case TimelineVoiceOverSession::Phase::countingIn:
        throw AgentToolError::busy(QStringLiteral("the voice-over take is still counting in"));
      case TimelineVoiceOverSession::Phase::finishing:
        throw AgentToolError::busy(QStringLiteral("the voice-over take is already being committed"));
      case TimelineVoiceOverSession::Phase::recording:
        break;
    }
    // Read before finish is called, while the take is still recording. The answer gives it as
    // requestedStartTime beside the clip's own startTime, so the agent can compare the two.
    const double requested = session.recordStartTime();
    QPointer<EditorState> weak(&editor);
    session.finish([weak, requested, reply](std::optional<QUuid> clipID) {
      AgentToolOutcome outcome;
      try {
        if (!weak) throw AgentToolError::noProjectOpen();
        // An empty id means that the session placed no clip, so there is nothing to look up and
        // the call fails.
        if (!clipID) {
          throw AgentToolError::internalError(
              QStringLiteral("the take was not placed on the timeline — it captured no audio, or its lane was locked"));
        }
        // Looked up again by id, so the lane, start and duration in the answer are those the
        // timeline holds after the commit, including a lane other than the one the take began on.
        const std::optional<TimelineState::FoundClip> found = weak->timelineState().findClip(*clipID);
        if (!found) {
          throw AgentToolError::internalError(
              QStringLiteral("the committed take could not be read back from the timeline"));
        }
        // Used for the lane's name alone: if the track is not found, the answer still succeeds
        // with an empty trackName.
        const std::optional<Track> track = weak->timelineState().track(found->trackID);
        const Clip& clip = found->clip;
        outcome = AgentToolOutcome::success(
            AgentToolOutput{QJsonObject{{QStringLiteral("clipID"), uuidText(clip.id)},
                                        {QStringLiteral("trackID"), uuidText(found->trackID)},
                                        {QStringLiteral("trackName"), track ? track->name : QString()},
                                        {QStringLiteral("name"), clip.name},
                                        {QStringLiteral("startTime"), clip.startTime},
                                        {QStringLiteral("duration"), clip.duration},
                                        {QStringLiteral("requestedStartTime"), requested},
                                        {QStringLiteral("assetID"), uuidText(clip.assetID)}},
                            {}});
      } catch (...) {
        outcome = AgentToolOutcome::failure(std::current_exception());
      }
      // Outside the try block, so success and failure share this one reply and an exception thrown
      // by the reply itself does not lead to a second one.
      reply(std::move(outcome));
    });
  };
  return tool;
}

}  // namespace vorn
