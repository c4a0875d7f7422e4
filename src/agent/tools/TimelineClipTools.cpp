/*
 * Builds the tools that add, move, trim, split, delete and switch clips on the live timeline.
 * Media insertion runs in stages: a card, asset or Library item becomes a ClipInsertSpec,
 * planInsertion turns it into a placed clip and a changed track without altering the editor, and a
 * commit function stores the result. Tools that are given clip ids look up the clip and its track
 * and refuse locked ones by throwing before they change anything. Clip results are read back from
 * the timeline after the edit, so they show what clamping and fitting left.
 */
#include "agent/AgentToolArguments.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolSchema.h"
#include "agent/tools/AgentEditorLookup.h"
#include "agent/tools/TimelineToolSupport.h"
#include "agent/tools/TimelineTools.h"
#include "editor/EditorState.h"
#include "library/service/LibraryService.h"
#include "model/ClipFrameGrid.h"
#include "model/EditOperations.h"
#include "model/LibraryItemKinds.h"
#include "model/TrimRules.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

using namespace timeline_tools;

namespace {

// In seconds. Stands in when a source has no usable length of its own, as with a picture that
// carries no duration.
constexpr double kDefaultMediaDuration = 5;
// A title is a few lines on screen for five seconds; the bound keeps the clip's text something the
// inspector and the preview lay out at once.
constexpr qsizetype kMaximumTitleTextLength = 10000;

// What a new media clip is made from, whatever its source.
struct ClipInsertSpec {
  // For a Library item this is the id of an asset that is not in the project yet;
  // commitLibraryInsertion adds it together with the clip.
  QUuid assetID;
  // Set only when the source is a canvas card; clips from assets and Library items leave it empty.
  std::optional<QUuid> sourceCanvasCardID;
  std::optional<CardKind> mediaKind;
  QString label;
  double duration = kDefaultMediaDuration;
  // Only a card brings modifiers along. The list is empty for the other sources until
  // planInsertion applies the base modifiers.
  QList<Modifier> modifiers;
  QList<QUuid> tagIDs;
  Track::TrackType trackType = Track::TrackType::video;
};

// Where the clip goes, worked out before anything changes.
struct ClipInsertPlan {
  // The clip as it was asked for, held to at least one frame. The copy inside resolvedTrack may
  // have been fitted further, so callers use this one for its id and read the final times from the
  // timeline.
  Clip clip;
  // The whole track with the clip already in it, not just the place where it should go.
  Track resolvedTrack;
  // Tells applyInsertion whether to insert resolvedTrack as an additional track or to put it in
  // place of the existing one.
  bool isNewTrack = false;
};

// Accepts a length only when it is finite and above zero: 12.5 stays 12.5, while a missing, zero,
// negative, infinite or not-a-number length becomes 5.
double mediaDuration(const std::optional<double>& duration) {
  return duration && std::isfinite(*duration) && *duration > 0 ? *duration : kDefaultMediaDuration;
}

// Pictures share the video tracks. A sticky note has no track type, which makes cardSpec refuse
// it.
std::optional<Track::TrackType> trackTypeForCard(CardKind kind) {
  switch (kind) {
    case CardKind::video:
    case CardKind::image:
      return Track::TrackType::video;
    case CardKind::audio:
    case CardKind::music:
      return Track::TrackType::audio;
    case CardKind::text:
      return Track::TrackType::text;
    case CardKind::stickyNote:
      return std::nullopt;
  }
  return std::nullopt;
}

// Gives the clip's media kind for a project asset. The return after the switch covers a value that
// matches no case.
CardKind cardKindForAsset(Asset::AssetType type) {
  switch (type) {
    case Asset::AssetType::video:
      return CardKind::video;
    case Asset::AssetType::image:
      return CardKind::image;
    case Asset::AssetType::audio:
      return CardKind::audio;
  }
  return CardKind::video;
}

// Works on copies and throws when the clip cannot be placed, so a refused call leaves the timeline
// as it was. A given trackID is binding: a locked or unsuitable track is an error, not a reason to
// look for another one. Without a trackID the first fitting track with free room is taken, and a
// new one is planned if there is none.
ClipInsertPlan planInsertion(const ClipInsertSpec& desc, const std::optional<QUuid>& trackID, double startTime,
                             EditorState& editor) {
  // A start the document could not store (negative, not a number, infinite) places the clip at 0.
  const double x = startTime >= 0 && std::isfinite(startTime) ? startTime : 0;
  const double d = desc.duration;
  TimelineState& state = editor.timelineState();

  std::optional<Track> target;
  bool isNewTrack = false;
  if (!trackID) {
    // The first match in track order wins. A 5 s clip asked for at 4 needs the range 4 to 9: a
    // neighbour ending at 4 only touches it, while one spanning 8 to 10 overlaps and sends the
    // search to the next track.
    for (const Track& track : state.timeline().tracks) {
      if (track.isLocked || track.type != desc.trackType || track.laneRole != TrackLaneRole::media) continue;
      // Touching ends do not overlap, also when sums of times leave them a few ulps inside each other.
      const bool overlaps = std::any_of(track.clips.begin(), track.clips.end(), [&](const Clip& c) {
        return EditOperations::rangesOverlap(x, d, c.startTime, c.duration);
      });
      if (!overlaps) {
        target = track;
        break;
      }
    }
    // The new track exists only in the plan. It reaches the timeline in applyInsertion, so a
    // refusal further down leaves no empty track behind.
    if (!target) {
      Track track;
      track.id = QUuid::createUuid();
      track.name = state.defaultTrackName(desc.trackType);
      track.type = desc.trackType;
      target = track;
      isNewTrack = true;
    }
  } else {
    const Track track = TimelineTools::locateTrack(*trackID, editor);
    // The lane role is checked as well as the type, because a track of the right type can serve
    // another lane that does not take media clips.
    if (track.type != desc.trackType || track.laneRole != TrackLaneRole::media) {
      throw AgentToolError::invalidParams(QStringLiteral("track ") + uuidText(*trackID) +
                                          QStringLiteral(" does not accept ") + toStoredText(desc.trackType) +
                                          QStringLiteral(" clips"));
    }
    if (track.isLocked) {
      throw AgentToolError::invalidParams(QStringLiteral("track ") + uuidText(*trackID) + QStringLiteral(" is locked"));
    }
    target = track;
  }

  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = desc.assetID;
  clip.sourceCanvasCardID = desc.sourceCanvasCardID;
  clip.mediaKind = desc.mediaKind;
  clip.kind = ClipKind::media;
  clip.startTime = x;
  clip.duration = d;
  // The source range starts at the beginning of the media and is as long as the timeline range.
  clip.sourceStartTime = 0;
  clip.sourceDuration = d;
  clip.modifiers = desc.modifiers;
  // Called after the card's modifiers are copied in, because it works on that list; the other way
  // round, the assignment would overwrite the base modifiers.
  Clip::applyBaseModifiers(clip.modifiers, SpatialConformMode::fit, 1, 1);
  clip.name = desc.label;
  clip.tagIDs = desc.tagIDs;
  // The agent's times as given, as library_add_to_timeline keeps them, but never shorter than one frame.
  const FrameRate rate = state.timeline().settings.frameRate;
  // At 25 frames per second a frame lasts 0.04 s, so a 0.01 s source is lengthened here and can
  // pass the one-frame check after the insertion.
  clip = EditOperations::clipHeldToOneFrame(clip, rate);

  // The insertion spares the clips already on the track, so the new one may come out shorter or
  // not go in at all. This matters mostly for a track named by the caller, since the search above
  // only accepts a free range.
  const Track resolved = EditOperations::insertClipWithoutOverwrite(clip, *target);
  const Clip* fitted = resolved.findClip(clip.id);
  // A remnant shorter than one frame is treated like no room at all. The message gives the length
  // and start that were asked for, not the fitted ones.
  if (!fitted || EditOperations::isShorterThanOneFrame(fitted->duration, rate)) {
    throw AgentToolError::invalidParams(QStringLiteral("no space on the target track to insert a ") +
                                        TimelineTools::numberText(d) + QStringLiteral("s clip at ") +
                                        TimelineTools::numberText(x) + QStringLiteral("s"));
  }
  return {clip, resolved, isNewTrack};
}

// Returns a changed copy and leaves the given timeline alone. The state is needed only to find
// where a new track of this type belongs among the others.
Timeline applyInsertion(const ClipInsertPlan& plan, const Timeline& timeline, const TimelineState& state) {
  if (plan.isNewTrack) {
    Timeline updated = timeline;
    updated.tracks.insert(state.newTrackInsertionIndex(plan.resolvedTrack.type), plan.resolvedTrack);
    return updated;
  }
  return EditOperations::replacingTrack(plan.resolvedTrack, timeline);
}

// The plan holds a snapshot of its whole track, so it must be committed before anything else edits
// that track; a later commit would put the old track contents back.
void commitInsertion(const ClipInsertPlan& plan, EditorState& editor) {
  TimelineState& state = editor.timelineState();
  state.commitTimeline(applyInsertion(plan, state.timeline(), state));
}

// Turns a canvas card into a spec through the card's own drag rules, so what cannot be dragged to
// the timeline is refused here too.
ClipInsertSpec cardSpec(const QUuid& id, EditorState& editor) {
  const QList<CanvasCard>& cards = editor.canvasState().cards();
  const auto card = std::find_if(cards.begin(), cards.end(), [&](const CanvasCard& c) { return c.id == id; });
  if (card == cards.end()) throw AgentToolError::notFound(QStringLiteral("canvas card ") + uuidText(id));
  const Project& project = editor.fullProject();
  const Asset* asset = project.asset(card->assetID);
  // The asset pointer may be null when the card's asset is not in the project; it is tested again
  // before its duration is read.
  const bool available = editor.isAssetAvailable(asset);
  const QString head = QStringLiteral("card ") + uuidText(id) + QStringLiteral(" is not eligible for the timeline");
  // A known reason is added to the message. The check after the payload covers what remains: no
  // payload, or a kind without a track type.
  if (const auto reason = card->timelineDragIneligibilityReason(available)) {
    throw AgentToolError::invalidParams(head + QStringLiteral(": ") + toStoredText(*reason));
  }
  const std::optional<CanvasCardDragPayload> payload = card->timelineDragPayload(available);
  const std::optional<Track::TrackType> trackType = payload ? trackTypeForCard(payload->kind) : std::nullopt;
  if (!payload || !trackType) throw AgentToolError::invalidParams(head);
  ClipInsertSpec desc;
  desc.assetID = payload->assetID;
  desc.sourceCanvasCardID = payload->cardID;
  desc.mediaKind = payload->kind;
  desc.label = payload->label;
  // The length comes from the asset, not from the payload, and falls back to the default when
  // there is no asset.
  desc.duration = mediaDuration(asset ? asset->duration : std::nullopt);
  desc.modifiers = payload->modifiers;
  desc.tagIDs = payload->tagIDs;
  desc.trackType = *trackType;
  return desc;
}

ClipInsertSpec assetSpec(const QUuid& id, EditorState& editor) {
  // The pointer leads into the editor's project, so what the clip needs is copied into the spec
  // before any edit can change the asset list.
  const Asset* asset = editor.fullProject().asset(id);
  if (!asset) throw AgentToolError::notFound(QStringLiteral("asset ") + uuidText(id));
  if (!asset->url) {
    throw AgentToolError::invalidParams(QStringLiteral("asset ") + uuidText(id) +
                                        QStringLiteral(" has no source file"));
  }
  ClipInsertSpec desc;
  desc.assetID = asset->id;
  desc.mediaKind = cardKindForAsset(asset->type);
  desc.label = asset->name;
  desc.duration = mediaDuration(asset->duration);
  desc.tagIDs = asset->tagIDs;
  // Pictures and videos both go on video tracks, matching trackTypeForCard.
  desc.trackType = asset->type == Asset::AssetType::audio ? Track::TrackType::audio : Track::TrackType::video;
  return desc;
}

// A Library item as a new project asset and the clip made of it; nothing is added to the project yet.
struct LibraryInsertion {
  // The clip's assetID is this asset's id, so the two have to be committed together.
  Asset asset;
  ClipInsertSpec clip;
};

// Makes the asset and the spec in memory only. An unknown item, a text item and an item whose file
// is gone are refused before anything is built.
LibraryInsertion librarySpec(const QUuid& id, const LibraryService& library) {
  const QList<LibraryItem>& items = library.items();
  const auto item = std::find_if(items.begin(), items.end(), [&](const LibraryItem& i) { return i.id == id; });
  if (item == items.end()) throw AgentToolError::notFound(QStringLiteral("library item ") + uuidText(id));
  const QString head = QStringLiteral("library item ") + uuidText(id);
  if (item->kind == LibraryItem::Kind::text) {
    throw AgentToolError::invalidParams(head + QStringLiteral(" is text, which is not eligible for the timeline"));
  }
  if (!existingFileURL(*item))
    throw AgentToolError::invalidParams(head + QStringLiteral(" is missing its source file"));

  LibraryInsertion made;
  Asset& asset = made.asset;
  // A fresh id on each call: inserting the same Library item twice makes two asset records.
  asset.id = QUuid::createUuid();
  asset.name = item->name;
  // The asset refers to the Library item's own file; no media is copied here.
  asset.url = item->url;
  asset.thumbnailURL = item->thumbnailURL;
  asset.duration = item->duration;
  asset.width = item->width;
  asset.height = item->height;
  asset.fileSize = item->fileSize;
  asset.createdAt = QDateTime::currentDateTimeUtc();
  asset.type = libraryAssetType(item->kind);
  ClipInsertSpec& desc = made.clip;
  desc.mediaKind = libraryClipMediaKind(item->kind);
  desc.trackType = libraryTrackType(item->kind);
  // Ties the clip to the asset made above. It has to follow the id's creation, or the clip would
  // refer to no asset.
  desc.assetID = asset.id;
  desc.label = item->name;
  desc.duration = mediaDuration(item->duration);
  return made;
}

// The new asset and its clip as one undo step, never folded into an earlier slider gesture. A refused
// step (read-only project) changes nothing.
void commitLibraryInsertion(const Asset& asset, const ClipInsertPlan& plan, EditorState& editor) {
  // Closes a slider gesture that is still open before history is recorded, so that this insertion
  // gets its own step.
  editor.endValueGesture();
  if (!editor.recordHistory(EditorSection::editor)) return;
  // Switched on only after the step is recorded, so that what the two changes below would record
  // joins that step.
  const bool suppress = editor.beginUndoCoalescing();
  // The asset goes in before the clip, so the timeline does not hold a clip whose asset is unknown
  // to the project.
  editor.appendAsset(asset);
  commitInsertion(plan, editor);
  // Hands back the earlier coalescing state instead of simply switching it off, so an enclosing
  // group stays in force.
  editor.endUndoCoalescing(suppress);
}

// Puts the clip into the selection as the whole selection; an unchanged selection is stored again
// without a change signal so that the selection follow-up still runs.
void selectOnly(TimelineState& state, const QSet<QUuid>& ids) { state.setSelectedClipIDs(ids); }

// The clip's track must be looked up by the caller. Moving does not use this check, because it has
// two tracks to test and its own message.
void requireUnlocked(const Track& track, const QUuid& clipID) {
  if (track.isLocked) {
    throw AgentToolError::invalidParams(QStringLiteral("clip ") + uuidText(clipID) +
                                        QStringLiteral(" is on a locked track"));
  }
}

// Counts the clips of the whole timeline, including those on locked tracks and disabled ones.
qsizetype clipCount(const Timeline& timeline) {
  qsizetype count = 0;
  for (const Track& track : timeline.tracks) count += track.clips.size();
  return count;
}

// Looks the clip up again by id, so it must run after the edit; a clip found earlier would still
// carry its old times.
AgentToolOutput clipResult(const QUuid& clipID, EditorState& editor) {
  const TimelineState::FoundClip found = TimelineTools::locateClip(clipID, editor);
  return {TimelineTools::clipJSON(found.clip, found.trackID), {}};
}

}  // namespace

// ---- Insertion ----------------------------------------------------------------------------------------

AgentTool TimelineTools::addClip(const LibraryAccess& library) {
  AgentTool tool = descriptor(
      QStringLiteral("timeline_add_clip"), QStringLiteral("Add a clip to the timeline"),
      QStringLiteral("Add a clip to the timeline from a canvas card, a Library item, or an existing project asset. "
                     "Finds or creates a compatible track when `trackID` is omitted. One undo entry.") +
          readOnlySentence(),
      objectSchema(
          {{QStringLiteral("source"),
            enumProperty({QStringLiteral("card"), QStringLiteral("library"), QStringLiteral("asset")},
                         QStringLiteral("Where the media comes from"))},
           {QStringLiteral("id"),
            uuidProperty(QStringLiteral("Canvas card id, Library item id, or project asset id, matching `source`"))},
           {QStringLiteral("trackID"),
            uuidProperty(QStringLiteral("Target track id (defaults to finding or creating a compatible track)"))},
           {QStringLiteral("startTime"),
            plainProperty(QStringLiteral("number"),
                          QStringLiteral("Timeline start time in seconds (defaults to the current playhead)"))}},
          {QStringLiteral("source"), QStringLiteral("id")}));
  // The access function is kept in the handler and called only for a Library source, so the
  // Library is fetched when the tool runs, not when it is described.
  tool.handler = AgentTool::synchronous([library](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QString source = requiredString(QStringLiteral("source"), arguments);
    // Checked before the id is used, since the same id argument means a card, a Library item or an
    // asset depending on this word.
    if (source != QStringLiteral("card") && source != QStringLiteral("library") && source != QStringLiteral("asset")) {
      throw AgentToolError::invalidParams(QStringLiteral("source must be one of card, library, asset"));
    }
    const QUuid id = requiredUUID(QStringLiteral("id"), arguments);
    const std::optional<QUuid> trackID = optionalUUID(QStringLiteral("trackID"), arguments);
    // Only a time sent by the agent passes through the limit check; the playhead's own position is
    // used as it stands.
    const std::optional<double> asked = optionalNumber(QStringLiteral("startTime"), arguments);
    const double start =
        asked ? timeWithinLimit(QStringLiteral("startTime"), *asked) : editor.timelineState().playheadTime();

    // A Library item has its own branch because its asset must join the project in the same undo
    // step as the clip. The plan comes before the commit, so a full or locked track is refused
    // before the asset is added.
    if (source == QStringLiteral("library")) {
      const LibraryInsertion made = librarySpec(id, library());
      const ClipInsertPlan plan = planInsertion(made.clip, trackID, start, editor);
      commitLibraryInsertion(made.asset, plan, editor);
      return clipResult(plan.clip.id, editor);
    }
    const ClipInsertSpec desc = source == QStringLiteral("card") ? cardSpec(id, editor) : assetSpec(id, editor);
    const ClipInsertPlan plan = planInsertion(desc, trackID, start, editor);
    commitInsertion(plan, editor);
    return clipResult(plan.clip.id, editor);
  });
  return tool;
}

namespace {

// The schema limit and the handler's check use the same constant, so they cannot drift apart.
QJsonObject titleTextProperty() {
  QJsonObject property = plainProperty(QStringLiteral("string"), QStringLiteral("Title text (defaults to 'Title')"));
  property.insert(QStringLiteral("maxLength"), double(kMaximumTitleTextLength));
  return property;
}

}  // namespace

AgentTool TimelineTools::addTextClip() {
  AgentTool tool = descriptor(
      QStringLiteral("timeline_add_text_clip"), QStringLiteral("Add a title clip"),
      QStringLiteral("Add a title/text clip. Creates a text track if none is available (unlocked, with room) at the "
                     "given time. One undo entry. The text holds at most ") +
          QString::number(kMaximumTitleTextLength) + QStringLiteral(" characters.") + readOnlySentence(),
      objectSchema({{QStringLiteral("text"), titleTextProperty()},
                    {QStringLiteral("atTime"),
                     plainProperty(QStringLiteral("number"),
                                   QStringLiteral("Timeline time in seconds (defaults to the current playhead)"))}},
                   {}));
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    // The default fills in only for a missing argument.
    const QString text = optionalString(QStringLiteral("text"), arguments).value_or(QStringLiteral("Title"));
    // QString::size counts UTF-16 units, so a character outside the basic plane, such as many
    // emoji, counts as two towards the 10000.
    if (text.size() > kMaximumTitleTextLength) {
      throw AgentToolError::invalidParams(QStringLiteral("text may hold at most ") +
                                          QString::number(kMaximumTitleTextLength) + QStringLiteral(" characters"));
    }
    // A missing time is handed on as an empty optional, which leaves the choice of position to
    // addTextClip.
    std::optional<double> atTime = optionalNumber(QStringLiteral("atTime"), arguments);
    if (atTime) atTime = timeWithinLimit(QStringLiteral("atTime"), *atTime);
    const QUuid id = editor.timelineState().addTextClip(atTime, text);
    return clipResult(id, editor);
  });
  return tool;
}

// ---- Clip edits -------------------------------------------------------------------------------------

AgentTool TimelineTools::moveClip() {
  AgentTool tool = descriptor(
      QStringLiteral("timeline_move_clip"), QStringLiteral("Move a clip"),
      QStringLiteral("Move a clip to a new start time, optionally onto a different track (must be the same track type "
                     "and lane). Clamped to avoid collisions. Selects the moved clip. One undo entry.") +
          readOnlySentence(),
      objectSchema({{QStringLiteral("clipID"), uuidProperty(QStringLiteral("Clip id"))},
                    {QStringLiteral("startTime"),
                     plainProperty(QStringLiteral("number"), QStringLiteral("New start time in seconds"))},
                    {QStringLiteral("trackID"),
                     uuidProperty(QStringLiteral("Target track id (defaults to the clip's current track)"))}},
                   {QStringLiteral("clipID"), QStringLiteral("startTime")}));
  // The start time is absolute, not an offset, so repeating a call asks for the same place again.
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid clipID = requiredUUID(QStringLiteral("clipID"), arguments);
    const double startTime =
        timeWithinLimit(QStringLiteral("startTime"), requiredNumber(QStringLiteral("startTime"), arguments));
    const TimelineState::FoundClip found = locateClip(clipID, editor);
    // Without a trackID the target is the clip's own track, and the checks below simply compare
    // that track with itself.
    const QUuid targetTrackID = optionalUUID(QStringLiteral("trackID"), arguments).value_or(found.trackID);
    const Track source = locateTrack(found.trackID, editor);
    const Track target = locateTrack(targetTrackID, editor);
    if (source.type != target.type || source.laneRole != target.laneRole) {
      throw AgentToolError::invalidParams(
          QStringLiteral("target track is not compatible with the clip's track type and lane"));
    }
    // Both ends count: the source track loses the clip and the target track gains it.
    if (source.isLocked || target.isLocked) {
      throw AgentToolError::invalidParams(QStringLiteral("source or target track is locked"));
    }
    TimelineState& state = editor.timelineState();
    // Comes after all the checks in this handler, so a call they refuse leaves the user's
    // selection alone.
    selectOnly(state, {clipID});
    // Passes the start found before the move together with the new one. The final start may differ
    // from both, which is why the answer is read back.
    state.moveClip(clipID, targetTrackID, found.clip.startTime, startTime);
    return clipResult(clipID, editor);
  });
  return tool;
}

AgentTool TimelineTools::trimClip() {
  AgentTool tool = descriptor(
      QStringLiteral("timeline_trim_clip"), QStringLiteral("Trim a clip"),
      QStringLiteral("Trim a clip edge to an absolute timeline time (seconds). Clamped against source-media limits and "
                     "the adjacent clip on the same track — like dragging the trim handle, the edge lands at the "
                     "nearest legal position rather than being refused. Echoes the actual resulting clip.") +
          readOnlySentence(),
      objectSchema(
          {{QStringLiteral("clipID"), uuidProperty(QStringLiteral("Clip id"))},
           {QStringLiteral("edge"),
            enumProperty({QStringLiteral("start"), QStringLiteral("end")}, QStringLiteral("Which edge to trim"))},
           {QStringLiteral("time"),
            plainProperty(QStringLiteral("number"), QStringLiteral("Absolute timeline time in seconds for the edge"))}},
          {QStringLiteral("clipID"), QStringLiteral("edge"), QStringLiteral("time")}));
  // The edge goes to an absolute time, so sending the same call again asks for no further
  // trimming.
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid clipID = requiredUUID(QStringLiteral("clipID"), arguments);
    const QString edge = requiredString(QStringLiteral("edge"), arguments);
    if (edge != QStringLiteral("start") && edge != QStringLiteral("end")) {
      throw AgentToolError::invalidParams(QStringLiteral("edge must be 'start' or 'end'"));
    }
    const bool isStart = edge == QStringLiteral("start");
    const double t = timeWithinLimit(QStringLiteral("time"), requiredNumber(QStringLiteral("time"), arguments));
    const TimelineState::FoundClip found = locateClip(clipID, editor);
    const Track track = locateTrack(found.trackID, editor);
    requireUnlocked(track, clipID);
    // Each edge is compared with the opposite one. For a clip from 2 to 6 s, a start edge asked to
    // go to 6 or later is refused, and so is an end edge at 2 or earlier; a start edge at 5 goes
    // on to the trim.
    const Clip& clip = found.clip;
    // Comparisons with a time that is not a number are false, so such a time is refused here as well.
    const bool collapses = isStart ? !(t < clip.startTime + clip.duration) : !(t > clip.startTime);
    if (collapses) {
      throw AgentToolError::invalidParams(QStringLiteral("trim would collapse the clip to zero or negative duration"));
    }
    // Like the trim handle (the same command), an edge asked to come within a frame of the other stops a frame
    // from it.
    editor.timelineState().trimClip(clipID, isStart ? ClipTrimEdge::left : ClipTrimEdge::right, t,
                                    EditOperations::trimSourceOf(editor.fullProject().asset(clip.assetID)));
    // The edge may have landed elsewhere than asked, so the clip is fetched again.
    return clipResult(clipID, editor);
  });
  return tool;
}

AgentTool TimelineTools::splitAt() {
  AgentTool tool = descriptor(
      QStringLiteral("timeline_split_at"), QStringLiteral("Split clips at a time"),
      QStringLiteral("Split every clip on an unlocked track whose span strictly contains `time` — independent of the "
                     "current timeline selection (unlike the editor's Split command, which only splits selected "
                     "clips). On success, moves the playhead to `time`; a call that splits nothing leaves the playhead "
                     "untouched. One undo entry, or none if nothing splits.") +
          readOnlySentence(),
      objectSchema({{QStringLiteral("time"),
                     plainProperty(QStringLiteral("number"), QStringLiteral("Timeline time in seconds"))}},
                   {QStringLiteral("time")}));
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    // First collects and checks the clips to cut, then splits them on a copy and commits once. A
    // single piece that would be too short refuses the whole call, even if other tracks could be
    // split.
    const double t = requiredNumber(QStringLiteral("time"), arguments);
    TimelineState& state = editor.timelineState();
    const Timeline& current = state.timeline();
    // Ids are kept rather than pointers, because the cuts are made on a copy of the timeline that
    // does not exist yet.
    QList<std::pair<QUuid, QUuid>> targets;
    const FrameRate rate = current.settings.frameRate;
    for (const Track& track : current.tracks) {
      if (track.isLocked) continue;
      for (const Clip& clip : track.clips) {
        // Both comparisons are strict: a clip from 2 to 6 s is not cut at 2 or at 6. At 25 frames
        // per second a cut at 5.98 is refused, as the 0.02 s left over is less than the 0.04 s of
        // a frame.
        if (!(t > clip.startTime && t < clip.startTime + clip.duration)) continue;
        // No piece may be shorter than a frame: refused before anything changes, naming the clip.
        if (EditOperations::isShorterThanOneFrame(t - clip.startTime, rate) ||
            EditOperations::isShorterThanOneFrame(clip.startTime + clip.duration - t, rate)) {
          throw AgentToolError::invalidParams(QStringLiteral("splitting clip ") + uuidText(clip.id) +
                                              QStringLiteral(" at ") + TimelineTools::numberText(t) +
                                              QStringLiteral("s would leave a piece shorter than one frame (1/") +
                                              QString::number(framesPerSecond(rate)) + QStringLiteral(" s)"));
        }
        targets.append({track.id, clip.id});
      }
    }
    // Returns before the commit and the playhead move, so a time that hits no clip changes
    // nothing.
    if (targets.isEmpty()) {
      return AgentToolOutput{QJsonObject{{QStringLiteral("splitCount"), 0},
                                         {QStringLiteral("newClipIDs"), QJsonArray()},
                                         {QStringLiteral("clipCount"), double(clipCount(current))}},
                             {}};
    }
    // The split hands back a track, not the ids it made, so new clips are recognised later as
    // those missing from this set. It must be filled before the commit.
    QSet<QUuid> before;
    for (const Track& track : current.tracks) {
      for (const Clip& clip : track.clips) before.insert(clip.id);
    }
    Timeline updated = current;
    for (const auto& [trackID, clipID] : targets) {
      // The track is looked up in the copy, so a second cut on the same track builds on the first
      // instead of undoing it.
      if (Track* track = updated.findTrack(trackID)) *track = EditOperations::splitClip(clipID, *track, t);
    }
    // The playhead follows only when the commit is accepted.
    if (state.commitTimeline(std::move(updated))) state.setPlayheadTime(t);
    QList<Clip> created;
    for (const Track& track : state.timeline().tracks) {
      for (const Clip& clip : track.clips) {
        if (!before.contains(clip.id)) created.append(clip);
      }
    }
    // Clips cut at one time can share a start, so the id text breaks ties and gives the list a
    // definite order.
    std::sort(created.begin(), created.end(), [](const Clip& a, const Clip& b) {
      if (a.startTime != b.startTime) return a.startTime < b.startTime;
      return uuidText(a.id) < uuidText(b.id);
    });
    QJsonArray newIDs;
    for (const Clip& clip : created) newIDs.append(uuidText(clip.id));
    return AgentToolOutput{QJsonObject{{QStringLiteral("splitCount"), double(targets.size())},
                                       {QStringLiteral("newClipIDs"), newIDs},
                                       {QStringLiteral("clipCount"), double(clipCount(state.timeline()))}},
                           {}};
  });
  return tool;
}

AgentTool TimelineTools::deleteClips() {
  AgentTool tool = descriptor(
      QStringLiteral("timeline_delete_clips"), QStringLiteral("Delete clips"),
      QStringLiteral("Delete clips by id from unlocked tracks. Undoable.") + readOnlySentence(),
      objectSchema({{QStringLiteral("ids"),
                     arrayProperty(uuidProperty(QStringLiteral("Clip id")), QStringLiteral("Clips to delete"))}},
                   {QStringLiteral("ids")}));
  tool.destructive = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QList<QUuid> ids = requiredUUIDArray(QStringLiteral("ids"), arguments);
    if (ids.isEmpty()) throw AgentToolError::invalidParams(QStringLiteral("ids must be a non-empty array"));
    // All ids are checked before anything is deleted: one unknown clip or locked track refuses the
    // whole call, and no partial deletion is left behind.
    for (const QUuid& id : ids) {
      const TimelineState::FoundClip found = locateClip(id, editor);
      requireUnlocked(locateTrack(found.trackID, editor), id);
    }
    TimelineState& state = editor.timelineState();
    // The delete command works on the selection, so the ids replace whatever was selected. An id
    // sent twice takes one place in the set.
    selectOnly(state, QSet<QUuid>(ids.begin(), ids.end()));
    state.deleteSelectedClips();
    QJsonArray deleted;
    // Lists the ids in the order they were sent.
    for (const QUuid& id : ids) deleted.append(uuidText(id));
    return AgentToolOutput{QJsonObject{{QStringLiteral("deletedIDs"), deleted},
                                       {QStringLiteral("remainingCount"), double(clipCount(state.timeline()))}},
                           {}};
  });
  return tool;
}

AgentTool TimelineTools::setClipState() {
  AgentTool tool = descriptor(
      QStringLiteral("timeline_set_clip_state"), QStringLiteral("Enable or mute a clip"),
      QStringLiteral(
          "Set a clip's enabled/audioMuted flags. Only provided keys change; stale transitions are pruned the "
          "same way the editor's own enable toggle does. One undo entry, or none if nothing changes.") +
          readOnlySentence(),
      objectSchema(
          {{QStringLiteral("clipID"), uuidProperty(QStringLiteral("Clip id"))},
           {QStringLiteral("enabled"),
            plainProperty(QStringLiteral("boolean"),
                          QStringLiteral("Whether the clip plays (false = skipped + washed out)"))},
           {QStringLiteral("audioMuted"),
            plainProperty(QStringLiteral("boolean"), QStringLiteral("Whether the clip's embedded audio is muted"))}},
          {QStringLiteral("clipID")}));
  // The flags are set to given values, not toggled, so a repeated call finds nothing left to
  // change.
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid clipID = requiredUUID(QStringLiteral("clipID"), arguments);
    const TimelineState::FoundClip found = locateClip(clipID, editor);
    const std::optional<bool> enabled = optionalBool(QStringLiteral("enabled"), arguments);
    const std::optional<bool> audioMuted = optionalBool(QStringLiteral("audioMuted"), arguments);
    // A call with neither flag is an error rather than a silent success, so an agent notices a
    // misspelt key.
    if (!enabled && !audioMuted) {
      throw AgentToolError::invalidParams(QStringLiteral("at least one of enabled, audioMuted must be provided"));
    }
    const Track track = locateTrack(found.trackID, editor);
    requireUnlocked(track, clipID);
    // The edit is made on a second copy, so the untouched one can be compared with it below.
    Track changed = track;
    Clip* const slot = changed.findClip(clipID);
    if (!slot) throw AgentToolError::notFound(QStringLiteral("clip ") + uuidText(clipID));
    if (enabled) slot->isEnabled = *enabled;
    if (audioMuted) slot->audioMuted = *audioMuted;
    // A clip that is switched on or off can change which transitions still hold. This assignment
    // replaces the track's contents, so slot must not be used after it.
    changed = EditOperations::reconcileTransitions(changed);
    // Setting a flag to the value it already has normally leaves the tracks equal, and then
    // nothing is committed and no undo entry is made.
    if (changed != track) {
      TimelineState& state = editor.timelineState();
      state.commitTimeline(EditOperations::replacingTrack(changed, state.timeline()));
    }
    return clipResult(clipID, editor);
  });
  return tool;
}

}  // namespace vorn
