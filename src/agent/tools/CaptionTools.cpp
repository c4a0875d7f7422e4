/*
 * Gives agents four tools over caption clips: one makes captions from speech, and three read,
 * correct or re-wrap an existing clip's transcript. The generating tool checks its arguments,
 * notes which clips are on the timeline, starts the command and replies from its callback by
 * comparing the timeline with those notes. The other three run synchronously: they look the clip
 * up, and the two that edit also check the track lock, change the timeline and read the clip again
 * for the reply. CaptionTools holds two factories, for the transcriber and the settings, which
 * only the generating tool uses.
 */
#include "agent/tools/CaptionTools.h"

#include "agent/AgentToolArguments.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolSchema.h"
#include "agent/tools/AgentEditorLookup.h"
#include "agent/tools/TimelineToolSupport.h"
#include "editor/EditorState.h"
#include "editor/GenerateCaptionsCommand.h"
#include "editor/TimelineState.h"
#include "media/CaptionTranscription.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <limits>

namespace vorn {
namespace {

using timeline_tools::descriptor;
using timeline_tools::plainProperty;
using timeline_tools::readOnlySentence;

QString upperID(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// The caption clip with the id: a clip of another kind is refused, a missing one is not found.
Clip captionClip(const QUuid& id, const Timeline& timeline) {
  const Timeline::ClipLocation found = timeline.findClip(id);
  if (!found) throw AgentToolError::notFound(QStringLiteral("clip ") + upperID(id));
  if (found.clip->kind != ClipKind::caption)
    throw AgentToolError::invalidParams(QStringLiteral("clip ") + upperID(id) +
                                        QStringLiteral(" is not a caption clip"));
  // A copy is returned, so the clip a caller holds neither changes nor dangles when the timeline
  // is edited after the lookup.
  return *found.clip;
}

// A clip that isn't found passes here without an error, so callers run captionClip first, which
// throws for a missing one.
void requireUnlockedTrack(const QUuid& clipID, const Timeline& timeline) {
  const Timeline::ClipLocation found = timeline.findClip(clipID);
  if (found && found.track->isLocked)
    throw AgentToolError::invalidParams(QStringLiteral("clip ") + upperID(clipID) +
                                        QStringLiteral(" is on a locked track"));
}

// The reference points into the clip passed in, so the caller has to keep that clip alive while
// using it. A caption clip without a transcript is an internal error, since nothing in the agent's
// arguments is at fault.
const CaptionTranscript& transcriptOf(const Clip& clip) {
  if (!clip.captionTranscript)
    throw AgentToolError::internalError(QStringLiteral("caption clip ") + upperID(clip.id) +
                                        QStringLiteral(" has no transcript"));
  return *clip.captionTranscript;
}

// The line's times are taken from its first and last word, so words at 1.0–1.4 and 1.5–2.0 give a
// line from 1.0 to 2.0. A line with no words reports 0 for both, because first() and last() need a
// non-empty list.
QJsonObject lineJSON(const CaptionLine& line) {
  QJsonArray words;
  for (const CaptionWord& word : line.words) {
    words.append(QJsonObject{{QStringLiteral("text"), word.text},
                             {QStringLiteral("start"), word.start},
                             {QStringLiteral("end"), word.end},
                             {QStringLiteral("isEmphasized"), word.isEmphasized}});
  }
  return QJsonObject{{QStringLiteral("id"), upperID(line.id)},
                     {QStringLiteral("text"), line.text()},
                     {QStringLiteral("start"), line.words.isEmpty() ? 0.0 : line.words.first().start},
                     {QStringLiteral("end"), line.words.isEmpty() ? 0.0 : line.words.last().end},
                     {QStringLiteral("words"), words}};
}

// The shared reply of reading, correcting and regrouping, so an agent finds the line ids in the
// same place after an edit, including those that regrouping has replaced.
QJsonObject transcriptJSON(const QUuid& clipID, const CaptionTranscript& transcript) {
  QJsonArray lines;
  for (const CaptionLine& line : transcript.lines) lines.append(lineJSON(line));
  return QJsonObject{{QStringLiteral("clipID"), upperID(clipID)},
                     {QStringLiteral("locale"), transcript.locale},
                     {QStringLiteral("lines"), lines}};
}

// Counts zero lines for a clip without a transcript instead of throwing as transcriptOf does, so
// one such clip can't fail the whole list of created clips.
QJsonObject captionClipJSON(const Clip& clip) {
  return QJsonObject{
      {QStringLiteral("clipID"), upperID(clip.id)},
      {QStringLiteral("startTime"), clip.startTime},
      {QStringLiteral("duration"), clip.duration},
      {QStringLiteral("lineCount"), clip.captionTranscript ? int(clip.captionTranscript->lines.size()) : 0}};
}

QSet<QUuid> captionClipIDs(const Timeline& timeline) {
  QSet<QUuid> ids;
  for (const Track& track : timeline.tracks)
    for (const Clip& clip : track.clips)
      if (clip.kind == ClipKind::caption) ids.insert(clip.id);
  return ids;
}

// Each listed clip is transcribed in turn and every later call waits behind the whole list, so one
// call captions a bounded number of clips.
constexpr qsizetype kMaximumCaptionClipsPerCall = 100;

// The ids in their first-listed order, each once: a clip listed twice is still captioned once.
QList<QUuid> withoutRepeats(const QList<QUuid>& ids) {
  // The set answers whether an id was seen but keeps no order, so the list is built beside it: A,
  // B, A gives A, B.
  QList<QUuid> unique;
  QSet<QUuid> seen;
  for (const QUuid& id : ids) {
    if (seen.contains(id)) continue;
    seen.insert(id);
    unique.append(id);
  }
  return unique;
}

// Which of `ids` name a clip of the timeline.
QSet<QUuid> clipIDsOn(const Timeline& timeline, const QList<QUuid>& ids) {
  // Clips of every kind count here, not just captions, and ids that match nothing are left out of
  // the result.
  const QSet<QUuid> wanted(ids.cbegin(), ids.cend());
  QSet<QUuid> found;
  for (const Track& track : timeline.tracks)
    for (const Clip& clip : track.clips)
      if (wanted.contains(clip.id)) found.insert(clip.id);
  return found;
}

// Empty text counts as blank too, since all_of is true for an empty range. Other white space, such
// as a line break, does not.
bool isBlankOfSpacesAndTabs(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
}

// Unlike its neighbours, this tool isn't wrapped as synchronous: argument errors are thrown from
// the handler, while the outcome of the run reaches the agent through `reply`.
AgentTool captionsGenerate(CaptionTools::TranscriberFactory makeTranscriber, CaptionTools::DefaultsFactory defaults) {
  QJsonObject clipIDsProperty =
      arrayProperty(uuidProperty(QStringLiteral("Clip id")), QStringLiteral("Clips to caption"));
  // The same constant sets the schema's maximum, the number in the description and the bound
  // applied to the arguments, so the three can't drift apart.
  clipIDsProperty.insert(QStringLiteral("maxItems"), double(kMaximumCaptionClipsPerCall));
  QJsonObject localeProperty = plainProperty(
      QStringLiteral("string"), QStringLiteral("BCP-47 language tag of the clips' spoken audio (e.g. \"fr-FR\")"));
  AgentTool tool = descriptor(
      QStringLiteral("captions_generate"), QStringLiteral("Generate captions from speech"),
      QStringLiteral(
          "Runs on-device speech recognition (no credits spent) against the given clips' audio and inserts .caption "
          "clips onto a \"Captions\" text track, creating that track if it doesn't exist. Builds ONE caption clip PER "
          "CONTIGUOUS SPEECH RUN, not one per input clip — a clip with two spoken passages separated by a long pause "
          "(>1.5s) becomes two independently movable, trimmable caption clips. Clips that are missing, not captionable "
          "(must be an unmuted video/audio/music clip), or have no recognizable speech are silently skipped. Fails if "
          "the \"Captions\" track exists and is locked. Spends real wall-clock time proportional to the audio's "
          "length; a locale whose on-device speech model isn't installed fails until that model is installed — every "
          "run is fully offline. Every clip inserted by one call — across every run, across every input clip — is "
          "exactly one undo entry. locale (optional) is a BCP-47 tag (e.g. \"fr-FR\") for the language actually SPOKEN "
          "in the clips' audio — pass it explicitly whenever you know it, since the on-device speech recogniser cannot "
          "detect language automatically and will happily produce fluent-sounding garbage in the wrong language "
          "rather than failing. Omitted, it defaults to the language last chosen in the app's own Captions picker, or "
          "the system's display language if none has been chosen yet — NOT a guess about the audio's language. "
          "clipIDs lists at most ") +
          QString::number(kMaximumCaptionClipsPerCall) +
          QStringLiteral(" clips; a clip listed more than once is captioned once. Returns the inserted caption clips "
                         "as `createdClips` with their `count`; a listed clip that left the timeline while its "
                         "captions were being made gets none, and `notPlaced` lists it with the reason.") +
          readOnlySentence(),
      objectSchema({{QStringLiteral("clipIDs"), clipIDsProperty}, {QStringLiteral("locale"), localeProperty}},
                   {QStringLiteral("clipIDs")}));
  tool.openWorld = true;
  // The factories are captured by value, so the handler doesn't depend on the CaptionTools that
  // built it staying alive.
  tool.handler = [makeTranscriber, defaults](const AgentToolContext& context, const QJsonValue& arguments,
                                             AgentToolReply reply) {
    EditorState& editor = requireEditorState(context);
    const QList<QUuid> clipIDs =
        withoutRepeats(requiredUUIDArray(QStringLiteral("clipIDs"), arguments, kMaximumCaptionClipsPerCall));
    if (clipIDs.isEmpty()) throw AgentToolError::invalidParams(QStringLiteral("clipIDs must be a non-empty array"));
    QString locale;
    if (const std::optional<QString> given = optionalString(QStringLiteral("locale"), arguments)) {
      if (isBlankOfSpacesAndTabs(*given))
        throw AgentToolError::invalidParams(QStringLiteral("locale must not be blank"));
      locale = *given;
    } else {
      // The factory is asked on each call without a locale, not once when the tool is built, so a
      // later choice of language can be picked up.
      const std::unique_ptr<QSettings> settings = defaults();
      locale = lastUsedCaptionLocale(*settings).value_or(QLocale::system().bcp47Name());
    }
    // Both sets must be taken before the run: `before` later tells new caption clips from old
    // ones, and `presentBefore` tells clips that left during the run from ids that matched nothing
    // to begin with.
    const QSet<QUuid> before = captionClipIDs(editor.timelineState().timeline());
    const QSet<QUuid> presentBefore = clipIDsOn(editor.timelineState().timeline(), clipIDs);
    // The callback may come after the editor is gone; QPointer then reads as null, where a plain
    // reference would dangle.
    QPointer<EditorState> guard(&editor);
    GenerateCaptionsCommand::run(
        clipIDs, makeTranscriber(), editor, locale,
        [guard, before, presentBefore, clipIDs, reply](std::optional<GenerateCaptionsCommand::Failure> failure) {
          // Each path through the callback replies once. Failure is looked at before the editor,
          // so its reason is reported even when the editor has gone meanwhile. Cancelling is
          // tested first and wins if both flags are set; with neither set the failure counts as
          // internal.
          if (failure) {
            const AgentToolError error = failure->cancelled     ? AgentToolError::cancelled(failure->description)
                                         : failure->sourcesGone ? AgentToolError::notFound(failure->description)
                                                                : AgentToolError::internalError(failure->description);
            reply(AgentToolOutcome::failure(std::make_exception_ptr(error)));
            return;
          }
          if (!guard) {
            reply(AgentToolOutcome::failure(std::make_exception_ptr(AgentToolError::noProjectOpen())));
            return;
          }
          QList<Clip> created;
          // The callback is handed no list of clips, so they are found by difference: a caption
          // clip whose id isn't in `before` is reported as created.
          for (const Track& track : guard->timelineState().timeline().tracks)
            for (const Clip& clip : track.clips)
              if (clip.kind == ClipKind::caption && !before.contains(clip.id)) created.append(clip);
          // The walk above goes track by track, so times can be out of order across tracks: starts
          // of 0, 8 and then 4 become 0, 4, 8. Being stable, the sort keeps clips with equal
          // starts in track order.
          std::stable_sort(created.begin(), created.end(),
                           [](const Clip& a, const Clip& b) { return a.startTime < b.startTime; });
          QJsonArray clips;
          for (const Clip& clip : created) clips.append(captionClipJSON(clip));
          QJsonObject result{{QStringLiteral("createdClips"), clips}, {QStringLiteral("count"), clips.size()}};
          // A clip that was there when the call began and left the timeline meanwhile gets no captions: said here.
          const QSet<QUuid> presentAfter = clipIDsOn(guard->timelineState().timeline(), clipIDs);
          QJsonArray notPlaced;
          for (const QUuid& id : clipIDs) {
            // With ids A, B and C, where A was not on the timeline at the start, B was removed
            // during the run and C is still there, only B is listed. A clip that merely had no
            // speech is still present and so isn't listed either.
            if (!presentBefore.contains(id) || presentAfter.contains(id)) continue;
            notPlaced.append(QJsonObject{
                {QStringLiteral("clipID"), upperID(id)},
                {QStringLiteral("reason"),
                 QStringLiteral("the clip was removed from the timeline while its captions were being made")}});
          }
          if (!notPlaced.isEmpty()) result.insert(QStringLiteral("notPlaced"), notPlaced);
          reply(AgentToolOutcome::success(AgentToolOutput{result, {}}));
        });
  };
  return tool;
}

AgentTool captionsGet() {
  AgentTool tool = descriptor(
      QStringLiteral("captions_get"), QStringLiteral("Get a caption clip's transcript"),
      QStringLiteral("A .caption clip's transcript: each line's text and its clip-relative start/end seconds, and each "
                     "word's text, start/end, and emphasis flag. Throws not_found if clipID doesn't exist, or "
                     "invalid_params if it exists but isn't a .caption clip."),
      objectSchema({{QStringLiteral("clipID"), uuidProperty(QStringLiteral("Caption clip id"))}},
                   {QStringLiteral("clipID")}));
  tool.readOnly = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid clipID = requiredUUID(QStringLiteral("clipID"), arguments);
    const Clip clip = captionClip(clipID, editor.timelineState().timeline());
    return AgentToolOutput{transcriptJSON(clip.id, transcriptOf(clip)), {}};
  });
  return tool;
}

AgentTool captionsUpdateLine() {
  AgentTool tool = descriptor(
      QStringLiteral("captions_update_line"), QStringLiteral("Correct a caption line's text"),
      QStringLiteral("Replace one caption line's text, retiming the new words evenly across the span the line already "
                     "occupied — word count can change, but the line's start and end don't move. A word's emphasis "
                     "flag survives onto the new word at the same position when its text is unchanged; otherwise it "
                     "resets. One undo entry, or none if the resulting text is unchanged. Blank text is rejected. "
                     "Fails if the clip is on a locked track.") +
          readOnlySentence(),
      objectSchema({{QStringLiteral("clipID"), uuidProperty(QStringLiteral("Caption clip id"))},
                    {QStringLiteral("lineID"), uuidProperty(QStringLiteral("Line id (from captions_get)"))},
                    {QStringLiteral("text"),
                     plainProperty(QStringLiteral("string"), QStringLiteral("Replacement text for the line"))}},
                   {QStringLiteral("clipID"), QStringLiteral("lineID"), QStringLiteral("text")}));
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid clipID = requiredUUID(QStringLiteral("clipID"), arguments);
    const QUuid lineID = requiredUUID(QStringLiteral("lineID"), arguments);
    const QString text = requiredString(QStringLiteral("text"), arguments);
    // Trimming is only for this test; the text goes to the timeline as it was given. Unlike the
    // locale test, it also catches line breaks and other white space.
    if (text.trimmed().isEmpty()) throw AgentToolError::invalidParams(QStringLiteral("text must not be blank"));
    TimelineState& timeline = editor.timelineState();
    // The order decides which error an agent sees: a missing clip or one of the wrong kind comes
    // first, then a locked track, then a missing transcript, then an unknown line. The edit runs
    // only when all of these have passed.
    const Clip clip = captionClip(clipID, timeline.timeline());
    requireUnlockedTrack(clipID, timeline.timeline());
    const CaptionTranscript& transcript = transcriptOf(clip);
    const bool hasLine = std::any_of(transcript.lines.begin(), transcript.lines.end(),
                                     [&](const CaptionLine& line) { return line.id == lineID; });
    if (!hasLine)
      throw AgentToolError::notFound(QStringLiteral("line ") + upperID(lineID) + QStringLiteral(" on clip ") +
                                     upperID(clipID));
    timeline.updateCaptionLineText(clipID, lineID, text);
    // `clip` is a copy from before the edit, so the clip is looked up again; replying from the old
    // one would return the old text.
    const Clip updated = captionClip(clipID, timeline.timeline());
    return AgentToolOutput{transcriptJSON(updated.id, transcriptOf(updated)), {}};
  });
  return tool;
}

AgentTool captionsRegroup() {
  AgentTool tool = descriptor(
      QStringLiteral("captions_regroup"), QStringLiteral("Re-wrap a caption clip's lines"),
      QStringLiteral("Re-splits a caption clip's words into lines of at most maxWordsPerLine words, also breaking at "
                     "sentence punctuation and recognized pauses — the same rule captions_generate uses when it first "
                     "builds lines. Word text and timing are untouched; only how words are grouped into lines "
                     "changes. A line whose words end up identical to before keeps its lineID; only lines that "
                     "actually change get a new one. One undo entry, or none if the resulting grouping is unchanged. "
                     "Fails if the clip is on a locked track.") +
          readOnlySentence(),
      objectSchema({{QStringLiteral("clipID"), uuidProperty(QStringLiteral("Caption clip id"))},
                    {QStringLiteral("maxWordsPerLine"),
                     plainProperty(QStringLiteral("integer"), QStringLiteral("Maximum words per line (default %1)")
                                                                  .arg(GenerateCaptionsCommand::kMaxWordsPerLine))}},
                   {QStringLiteral("clipID")}));
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid clipID = requiredUUID(QStringLiteral("clipID"), arguments);
    const std::int64_t maxWords =
        optionalInt(QStringLiteral("maxWordsPerLine"), arguments).value_or(GenerateCaptionsCommand::kMaxWordsPerLine);
    if (maxWords < 1)
      throw AgentToolError::invalidParams(QStringLiteral("maxWordsPerLine must be a positive whole number"));
    TimelineState& timeline = editor.timelineState();
    const Clip clip = captionClip(clipID, timeline.timeline());
    requireUnlockedTrack(clipID, timeline.timeline());
    // Called only for its check: it throws when the clip has no transcript, before the timeline is
    // asked to regroup.
    transcriptOf(clip);
    // A count past the int range is lowered to the largest int instead of wrapping: with a 32-bit
    // int, 3000000000 becomes 2147483647. The lower end was settled by the check above.
    timeline.regroupCaptions(clipID, int(std::min<std::int64_t>(maxWords, std::numeric_limits<int>::max())));
    const Clip updated = captionClip(clipID, timeline.timeline());
    return AgentToolOutput{transcriptJSON(updated.id, transcriptOf(updated)), {}};
  });
  return tool;
}

}  // namespace

std::optional<QString> lastUsedCaptionLocale(const QSettings& defaults) {
  const QString value = defaults.value(kLastUsedCaptionLocaleKey).toString();
  // A missing key reads as an empty string, so an absent and an empty choice both give none, and
  // captions_generate falls back to the system's language.
  if (value.isEmpty()) return std::nullopt;
  return value;
}

CaptionTools::CaptionTools(TranscriberFactory transcriber, DefaultsFactory defaults)
    : m_transcriber(std::move(transcriber)), m_defaults(std::move(defaults)) {
  // The members are tested, not the parameters, which have been moved from. An empty factory is
  // replaced here, so captionsGenerate can call both without checking.
  if (!m_transcriber) m_transcriber = [] { return std::make_shared<AppleSpeechTranscriber>(); };
  if (!m_defaults) m_defaults = [] { return std::make_unique<QSettings>(); };
}

QList<AgentTool> CaptionTools::tools() const {
  return {captionsGenerate(m_transcriber, m_defaults), captionsGet(), captionsUpdateLine(), captionsRegroup()};
}

}  // namespace vorn
