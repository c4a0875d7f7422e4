/*
 * Brings Library items, external files and canvas cards onto the canvas or the timeline. Files
 * bound for the canvas are read in the background and their cards added in a completion step,
 * while timeline drops run straight through to a committed clip. Each edit keeps one order: end
 * the value gesture, record history, stop if that is refused, then change state between
 * beginUndoCoalescing and endUndoCoalescing. The Library item's id, kept in an asset's metadata,
 * lets later placements find that asset and use it again.
 */
#include "editor/EditorState.h"

#include "editor/CanvasPlacement.h"
#include "editor/CanvasState.h"
#include "editor/ClipRetiming.h"

#include "media/MediaImporter.h"
#include "model/EditOperations.h"
#include "model/LibraryItemKinds.h"
#include "modifiers/visual/CropRotatePlacement.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vorn {

namespace {

constexpr std::chrono::milliseconds kLibraryToastTime{4000};
constexpr double kFallbackLibraryClipSeconds = 5;
// Keeps a clip from having no length when the item's duration is zero or negative.
constexpr double kShortestLibraryClipSeconds = 0.01;
constexpr WorldSize kLibraryTextCardSize{440, 450};
constexpr WorldSize kLibraryMusicCardSize{440, 142};

const QString kMissingLibraryFileText = QStringLiteral("This Library item is missing its source file.");
const QString kEmptyLibraryTextText = QStringLiteral("This Library text item is empty.");
const QString kLibraryTextOnTimelineText =
    QStringLiteral("Library text items are available on Canvas, not the timeline.");

// This text is both stored in asset metadata and compared in libraryItemAsset. A change of case or
// braces here would stop assets already stored from being matched to their item.
QString libraryIDText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// The item's media file when one is still there: the Library's own files can be deleted behind its back.
std::optional<QUrl> libraryItemFile(const LibraryItem& item) {
  if (!item.url || !item.url->isLocalFile()) return std::nullopt;
  const QFileInfo info(item.url->toLocalFile());
  if (!info.exists() || info.isDir()) return std::nullopt;
  return item.url;
}

// A missing thumbnail leaves the new asset without one, while a missing media file stops the
// placement.
std::optional<QUrl> libraryItemThumbnail(const LibraryItem& item) {
  if (!item.thumbnailURL || !item.thumbnailURL->isLocalFile()) return std::nullopt;
  if (!QFileInfo::exists(item.thumbnailURL->toLocalFile())) return std::nullopt;
  return item.thumbnailURL;
}

// The existing track a dropped clip of the type would land on, chosen as the placement chooses it (the
// given track when it takes the type, is a media lane and has room, else the first media lane of the type
// free over the clip); none when the placement would create a new track.
std::optional<Track> dropTargetTrack(const Timeline& timeline, Track::TrackType type,
                                     const std::optional<QUuid>& trackID, double start, double duration) {
  if (trackID) {
    for (const Track& t : timeline.tracks) {
      if (t.id == *trackID && t.type == type && t.laneRole == TrackLaneRole::media &&
          EditOperations::freeSlot(t, start, duration)) {
        return t;
      }
    }
  }
  // Locks are not looked at in this search: a locked track can be the answer, and dropLands needs
  // to be told of it to refuse the drop.
  for (const Track& t : timeline.tracks) {
    if (t.type != type || t.laneRole != TrackLaneRole::media) continue;
    const bool overlaps = std::any_of(t.clips.begin(), t.clips.end(), [&](const Clip& clip) {
      return EditOperations::clipOverlapsRange(clip, start, duration);
    });
    if (!overlaps) return t;
  }
  return std::nullopt;
}

// A locked track takes no clip; a drop aimed at one must leave no trace, not even an undo step.
bool dropLands(const Timeline& timeline, Track::TrackType type, const std::optional<QUuid>& trackID, double start,
               double duration) {
  const std::optional<Track> target = dropTargetTrack(timeline, type, trackID, start, duration);
  // No target means that the placement would make a new track, so there is no lock to respect.
  return !target || !target->isLocked;
}

}  // namespace

// Undoes the viewport transform, in which screen = world * zoom + offset. With a width of 1000, an
// x offset of 100 and a zoom of 2, the centre is (500 - 100) / 2 = 200 in world units. The zoom
// must not be zero.
WorldPoint EditorState::visibleCanvasCenter() const {
  const QSizeF screen = m_canvasState->canvasScreenSize();
  const QPointF offset = m_canvasState->viewportOffset();
  const double zoom = m_canvasState->effectiveZoom();
  return WorldPoint{(screen.width() * 0.5 - offset.x()) / zoom, (screen.height() * 0.5 - offset.y()) / zoom};
}

// The callback is called once on each path, with the new card or with nullopt when none was added.
// A text item or a missing file is settled before this method returns; a media file answers later,
// from the completion step.
void EditorState::addLibraryItemToCanvas(const LibraryItem& item, std::optional<WorldPoint> at,
                                         std::function<void(std::optional<CanvasCard>)> done) {
  assertMainThread();
  if (!done) done = [](std::optional<CanvasCard>) {};
  const WorldPoint point = at.value_or(visibleCanvasCenter());

  if (item.kind == LibraryItem::Kind::text) {
    const QString text = item.textBody.value_or(QString()).trimmed();
    if (text.isEmpty()) {
      showTransientMessage(kEmptyLibraryTextText, TransientMessage::Kind::warning, kLibraryToastTime);
      done(std::nullopt);
      return;
    }
    CanvasCard card;
    card.id = QUuid::createUuid();
    // A text card has no project asset; its id names nothing.
    card.assetID = QUuid::createUuid();
    card.kind = CardKind::text;
    card.label = item.name;
    card.worldPosition = point;
    card.worldSize = kLibraryTextCardSize;
    card.metadata.scriptText = text;
    endValueGesture();
    if (!recordHistory(EditorSection::canvas)) {
      done(std::nullopt);
      return;
    }
    const bool suppress = beginUndoCoalescing();
    m_canvasState->appendCard(card);
    endUndoCoalescing(suppress);
    done(card);
    return;
  }

  const std::optional<QUrl> file = libraryItemFile(item);
  if (!file) {
    showTransientMessage(kMissingLibraryFileText, TransientMessage::Kind::error, kLibraryToastTime);
    done(std::nullopt);
    return;
  }

  // One Library item is one asset of the project wherever it is placed: a card of an item already on the timeline
  // or the canvas shows that asset's file rather than a copy of its own, so that every path reads one file and a
  // camera's photo is developed once, not once for each copy.
  std::optional<Asset> placed = libraryItemAsset(item);
  // An asset is used again while its own file is still on disk. Otherwise the item is imported
  // afresh from the Library's file found above.
  if (placed && !(placed->url && placed->url->isLocalFile() && QFileInfo(placed->url->toLocalFile()).isFile())) {
    placed.reset();
  }
  const QString path = placed ? placed->url->toLocalFile() : file->toLocalFile();
  // No bundle is passed for an asset already in the project, because the asset entry this import
  // yields is thrown away below and the card is pointed at the existing one.
  const std::optional<QString> bundle = placed ? std::nullopt : m_projectPath;
  // Shared by both closures: the background one fills it and the completion one reads it
  // afterwards. It stays empty when the import gives nothing.
  auto imported = std::make_shared<std::optional<MediaImporter::Imported>>();
  QPointer<EditorState> self(this);
  m_env.scheduler->runInBackground(
      [imported, path, bundle, point] { *imported = MediaImporter::importFileNow(path, bundle, point); },
      [self, imported, item, path, placed, done] {
        // When the editor is gone the caller still gets its answer, but there is no message and no
        // event.
        if (!self || !*imported) {
          if (self) {
            // The message appears when the importer can give a reason; the event below is reported
            // either way.
            if (const std::optional<QString> refusal = MediaImporter::importRefusal(path)) {
              self->showTransientMessage(*refusal, TransientMessage::Kind::error, kLibraryToastTime);
            }
            QVariantMap attributes{{QStringLiteral("source"), QStringLiteral("library_item")},
                                   {QStringLiteral("input_count"), 1},
                                   {QStringLiteral("imported_count"), 0}};
            const QString extension = QFileInfo(path).suffix().toLower();
            if (!extension.isEmpty()) attributes.insert(QStringLiteral("extensions"), extension);
            self->reportEvent(QStringLiteral("media_import_failed"), attributes);
          }
          done(std::nullopt);
          return;
        }
        EditorState& editor = *self;
        QList<CanvasCard> cards{(*imported)->card};
        CanvasCard& card = cards.first();
        Asset asset = (*imported)->asset;
        asset.name = item.name;
        asset.metadata.insert(kLibraryItemIDMetadataKey, libraryIDText(item.id));
        card.label = item.name;
        // The item's kind overrides the one the importer chose, and brings the music card's own
        // size with it.
        if (item.kind == LibraryItem::Kind::music) {
          card.kind = CardKind::music;
          card.worldSize = kLibraryMusicCardSize;
        }
        QList<Asset> added{asset};
        // The card takes the existing asset's id and the fresh asset leaves the list, so the
        // project gains a card but no second asset. The resource name follows the file really
        // shown: "take.final.mov" gives the name "take.final" and the extension "mov".
        if (placed) {
          card.assetID = placed->id;
          const QFileInfo shown(path);
          card.metadata.resourceName = shown.completeBaseName();
          card.metadata.resourceExtension = shown.suffix();
          added.clear();
        }
        if (!editor.addImportedCards(cards, added, ImportedCardPlacement::asGiven)) {
          done(std::nullopt);
          return;
        }
        done(card);
      });
}

void EditorState::importExternalFiles(const QList<QUrl>& files, std::optional<WorldPoint> at,
                                      std::function<void(QList<CanvasCard>)> done) {
  assertMainThread();
  if (!done) done = [](QList<CanvasCard>) {};
  const WorldPoint point = at.value_or(visibleCanvasCenter());
  QList<QString> paths;
  // A URL that is not a local file becomes an empty path here and still counts as an input in the
  // totals below.
  for (const QUrl& file : files) paths.append(file.toLocalFile());
  const std::optional<QString> bundle = m_projectPath;
  auto imported = std::make_shared<MediaImporter::ImportResult>();
  QPointer<EditorState> self(this);
  m_env.scheduler->runInBackground(
      [imported, paths, bundle, point] { *imported = MediaImporter::importFilesNow(paths, bundle, point); },
      [self, imported, paths, done] {
        if (!self) {
          done({});
          return;
        }
        // A partial import is reported too: five files that yield three cards send input_count 5
        // and imported_count 3, and the three cards are still added. The extensions cover all the
        // inputs, not just the failed ones, each listed once in lower case.
        if (!paths.isEmpty() && imported->cards.size() < paths.size()) {
          QStringList extensions;
          for (const QString& path : paths) {
            const QString extension = QFileInfo(path).suffix().toLower();
            if (!extension.isEmpty() && !extensions.contains(extension)) extensions.append(extension);
          }
          self->reportEvent(QStringLiteral("media_import_failed"),
                            {{QStringLiteral("source"), QStringLiteral("external_drop")},
                             {QStringLiteral("input_count"), static_cast<int>(paths.size())},
                             {QStringLiteral("imported_count"), static_cast<int>(imported->cards.size())},
                             {QStringLiteral("extensions"), extensions.join(QLatin1Char(','))}});
        }
        // Each file it could not read is named, with why; the others still come in.
        if (!imported->refusals.isEmpty()) {
          self->showTransientMessage(imported->refusals.join(QLatin1Char(' ')), TransientMessage::Kind::error,
                                     kLibraryToastTime);
        }
        if (!self->addImportedCards(imported->cards, imported->assets, ImportedCardPlacement::nearestFreeSpot)) {
          done({});
          return;
        }
        // addImportedCards has written the resolved positions into this list, so the caller sees
        // where each card was placed and not the point first asked for.
        done(imported->cards);
      });
}

// Returns false when history refuses the edit, with no card or asset added. An empty call returns
// true and leaves no undo step. With nearestFreeSpot the cards are changed in place, while asGiven
// keeps their positions, as a Library item set at a chosen point needs.
bool EditorState::addImportedCards(QList<CanvasCard>& cards, const QList<Asset>& assets,
                                   ImportedCardPlacement placement) {
  assertMainThread();
  if (cards.isEmpty() && assets.isEmpty()) return true;
  endValueGesture();
  if (!recordHistory(EditorSection::canvas)) return false;
  const bool suppress = beginUndoCoalescing();
  for (CanvasCard& card : cards) {
    if (placement == ImportedCardPlacement::asGiven) {
      m_canvasState->appendCard(card);
      continue;
    }
    // Each placed card is on the canvas before the next one looks for room.
    const CanvasPlacement::Resolution spot =
        CanvasPlacement::resolve(card.worldSize, card.worldPosition, *m_canvasState);
    card.worldPosition = spot.center;
    m_canvasState->appendCard(card);
    // Runs after the append because it refers to the card by id.
    if (spot.boardRect) m_canvasState->applyPlacement(spot, card.id);
  }
  m_fullProject.assets.append(assets);
  Q_EMIT fullProjectChanged();
  endUndoCoalescing(suppress);
  return true;
}

// Every refusal comes before the edit begins, so a text item, a missing file or a locked track
// leaves the project and its history alone. The given track is a wish: when it cannot take the
// clip, another is chosen.
void EditorState::dropLibraryItem(const LibraryItem& item, const std::optional<QUuid>& trackID, double at,
                                  TimelineState::PlacedTimes times) {
  assertMainThread();
  if (item.kind == LibraryItem::Kind::text) {
    showTransientMessage(kLibraryTextOnTimelineText, TransientMessage::Kind::info, kLibraryToastTime);
    return;
  }
  const std::optional<QUrl> file = libraryItemFile(item);
  if (!file) {
    showTransientMessage(kMissingLibraryFileText, TransientMessage::Kind::error, kLibraryToastTime);
    return;
  }

  const QString itemIDText = libraryIDText(item.id);
  const std::optional<Asset> reused = libraryItemAsset(item);
  Asset asset;
  if (reused) {
    asset = *reused;
  } else {
    asset.id = QUuid::createUuid();
    asset.type = libraryAssetType(item.kind);
    asset.name = item.name;
    asset.url = file;
    asset.thumbnailURL = libraryItemThumbnail(item);
    asset.duration = item.duration;
    asset.width = item.width;
    asset.height = item.height;
    asset.fileSize = item.fileSize;
    asset.createdAt = item.addedAt;
    asset.metadata.insert(kLibraryItemIDMetadataKey, itemIDText);
  }

  // A clip made from a generation of this very project stays linked to the card it came from.
  std::optional<QUuid> sourceCardID;
  // The card id means something just within the project that made it, and the card may have been
  // deleted since. If either test fails, the clip is made without a link.
  if (item.generationProvenance && item.generationProvenance->sourceProjectID == m_fullProject.id &&
      m_canvasState->findCard(item.generationProvenance->sourceCardID)) {
    sourceCardID = item.generationProvenance->sourceCardID;
  }

  // A negative, infinite or undefined time becomes the start of the timeline: -2.5 gives 0, and
  // 7.25 stays 7.25.
  const double start = std::isfinite(at) && at >= 0 ? at : 0;
  // An undefined length counts as none, so that the clip can still be placed.
  const double itemDuration =
      item.duration && std::isfinite(*item.duration) ? *item.duration : kFallbackLibraryClipSeconds;
  // A missing or non-finite duration has become 5 seconds by now; a duration of 0 is raised to
  // 0.01, and 12.3 stays as it is.
  const double sourceDuration = std::max(itemDuration, kShortestLibraryClipSeconds);
  const Track::TrackType type = libraryTrackType(item.kind);
  if (!dropLands(m_timelineState->timeline(), type, trackID, start, sourceDuration)) {
    qCInfo(logEditor) << "Library drop ignored because its target track is locked";
    return;
  }

  endValueGesture();
  if (!recordHistory(EditorSection::editor)) return;
  const bool suppress = beginUndoCoalescing();
  // A new asset joins the project before the clip is committed, so the clip's assetID already has
  // its asset when the timeline changes.
  if (!reused) {
    m_fullProject.assets.append(asset);
    Q_EMIT fullProjectChanged();
  }

  std::optional<QUuid> chosen;
  // Repeats the test dropTargetTrack made for the given track, so the track used here is the one
  // whose lock was checked. The two conditions must be changed together.
  if (trackID) {
    const std::optional<Track> given = m_timelineState->track(*trackID);
    if (given && given->type == type && given->laneRole == TrackLaneRole::media &&
        EditOperations::freeSlot(*given, start, sourceDuration)) {
      chosen = given->id;
    }
  }
  // This may have to create a track, so it waits until history is recorded and the lock check has
  // passed.
  if (!chosen) chosen = m_timelineState->trackForPlacement(type, start, sourceDuration).id;

  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = asset.id;
  clip.sourceCanvasCardID = sourceCardID;
  clip.kind = ClipKind::media;
  clip.mediaKind = libraryClipMediaKind(item.kind);
  clip.startTime = start;
  clip.duration = sourceDuration;
  clip.sourceStartTime = 0;
  clip.sourceDuration = sourceDuration;
  clip.name = item.name;
  // The timeline is read again here, because a copy taken before the track was chosen could lack a
  // track made for this clip.
  m_timelineState->commitTimeline(TimelineState::insertingMediaClip(clip, *chosen, m_timelineState->timeline(), times));
  m_fullProject.modifiedAt = QDateTime::currentDateTimeUtc();
  Q_EMIT fullProjectChanged();
  endUndoCoalescing(suppress);
}

// Looks an item up by the id text in the asset metadata and returns a copy of the first match. An
// asset that did not come from the Library lacks the key and so never matches.
std::optional<Asset> EditorState::libraryItemAsset(const LibraryItem& item) const {
  const QString itemIDText = libraryIDText(item.id);
  for (const Asset& asset : m_fullProject.assets) {
    if (asset.metadata.value(kLibraryItemIDMetadataKey) == itemIDText) return asset;
  }
  return std::nullopt;
}

// Gives the asset's stored duration when it is finite and above zero, and 5 seconds otherwise; a
// stored 0 therefore counts as unknown. For video, audio and music the fallback is logged as
// critical, since such media should have a length of its own, while an image or a text takes it
// silently.
double EditorState::timelineDropDuration(const CanvasCardDragPayload& payload) const {
  for (const Asset& asset : m_fullProject.assets) {
    if (asset.id != payload.assetID) continue;
    if (asset.duration && std::isfinite(*asset.duration) && *asset.duration > 0) return *asset.duration;
    break;
  }
  if (payload.kind == CardKind::video || payload.kind == CardKind::audio || payload.kind == CardKind::music) {
    qCCritical(logMedia).noquote() << QStringLiteral(
                                          "Timeline drop: %1 asset %2 has no duration — falling back to %3s. This "
                                          "means the media probe never ran for this asset.")
                                          .arg(toStoredText(payload.kind),
                                               payload.assetID.toString(QUuid::WithoutBraces).toUpper())
                                          .arg(kFallbackLibraryClipSeconds, 0, 'f', 6);
  }
  return kFallbackLibraryClipSeconds;
}

// Returns the track that took the clip, or nullopt when no clip was made. The source length comes
// from the project's asset, while the modifiers, label and tags come from the payload.
std::optional<QUuid> EditorState::dropCanvasCard(const CanvasCardDragPayload& payload,
                                                 const std::optional<QUuid>& trackID, double at) {
  assertMainThread();
  const CanvasCard* card = m_canvasState->findCard(payload.cardID);
  // The payload can be older than the canvas: if the card has been deleted or now shows another
  // asset, the drop is ignored.
  if (!card || card->assetID != payload.assetID) return std::nullopt;
  const Asset* asset = nullptr;
  for (const Asset& candidate : m_fullProject.assets) {
    if (candidate.id == payload.assetID) asset = &candidate;
  }
  // A returned reason means that the card may not go to the timeline; nullopt lets the drop go on.
  if (card->timelineDragIneligibilityReason(isAssetAvailable(asset))) return std::nullopt;
  std::optional<Track::TrackType> type;
  switch (payload.kind) {
    case CardKind::video:
    case CardKind::image:
      type = Track::TrackType::video;
      break;
    case CardKind::audio:
    case CardKind::music:
      type = Track::TrackType::audio;
      break;
    case CardKind::text:
      type = Track::TrackType::text;
      break;
    // A sticky note has no track type, so the optional stays empty and the drop ends below.
    case CardKind::stickyNote:
      break;
  }
  if (!type) return std::nullopt;
  const double sourceDuration = timelineDropDuration(payload);
  const double start = std::isfinite(at) && at >= 0 ? at : 0;
  if (!dropLands(m_timelineState->timeline(), *type, trackID, start, sourceDuration)) {
    qCInfo(logEditor) << "Canvas card drop ignored because its target track is locked";
    return std::nullopt;
  }

  endValueGesture();
  if (!recordHistory(EditorSection::editor)) return std::nullopt;
  const bool suppress = beginUndoCoalescing();
  std::optional<QUuid> chosen;
  // The same conditions as in dropTargetTrack, so that the given track is used exactly when the
  // lock check looked at it.
  if (trackID) {
    const std::optional<Track> given = m_timelineState->track(*trackID);
    if (given && given->type == *type && given->laneRole == TrackLaneRole::media &&
        EditOperations::freeSlot(*given, start, sourceDuration)) {
      chosen = given->id;
    }
  }
  if (!chosen) chosen = m_timelineState->trackForPlacement(*type, start, sourceDuration).id;

  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = payload.assetID;
  clip.sourceCanvasCardID = payload.cardID;
  clip.kind = ClipKind::media;
  clip.mediaKind = payload.kind;
  clip.startTime = start;
  clip.duration = sourceDuration;
  // Audio plays back at its speed, so its length on the timeline follows it.
  if (payload.kind == CardKind::audio || payload.kind == CardKind::music) {
    // A 10 second source at speed 2 takes 5 seconds on the timeline, while sourceDuration below
    // stays 10, as the whole source is still played. A speed under kMinimumSpeed counts as
    // kMinimumSpeed, which limits how far a slow clip can stretch.
    clip.duration =
        sourceDuration / std::max(ClipRetiming::speedFactor(payload.modifiers), ClipRetiming::kMinimumSpeed);
  }
  clip.sourceStartTime = 0;
  clip.sourceDuration = sourceDuration;
  clip.modifiers = payload.modifiers;
  // The card shows its crop filling the card; the new clip is placed the way the card's own export places it,
  // so that the timeline shows what the card shows. Clips already stored keep the placement they were made with.
  for (Modifier& modifier : clip.modifiers) {
    // A disabled crop is carried over untouched, as are modifiers of other kinds.
    if (modifier.kindID == QLatin1String("image.croprotate") && modifier.isEnabled)
      modifier = CropRotatePlacement::filledModifier(modifier);
  }
  clip.name = payload.label;
  clip.tagIDs = payload.tagIDs;
  m_timelineState->commitTimeline(TimelineState::insertingMediaClip(clip, *chosen, m_timelineState->timeline()));
  m_fullProject.modifiedAt = QDateTime::currentDateTimeUtc();
  Q_EMIT fullProjectChanged();
  endUndoCoalescing(suppress);
  return chosen;
}

namespace {

// Gives an id just for a preview aimed at an existing track. A preview of another target gives
// nullopt, which the drop methods take as no track asked for, and they then choose or create one.
std::optional<QUuid> existingTrackOf(const std::optional<DropPreview>& preview) {
  if (!preview) return std::nullopt;
  if (const auto* existing = std::get_if<DropPreviewTarget::ExistingTrack>(&preview->target.value)) return existing->id;
  return std::nullopt;
}

}  // namespace

// Asks for the same payload as placeCardOnTimelineAtPlayhead, so both agree on which cards
// qualify. True is no promise that the card lands: a missing preview, a locked track or refused
// history can still stop it.
bool EditorState::canPlaceCardOnTimeline(const QUuid& cardID) const {
  const CanvasCard* card = m_canvasState->findCard(cardID);
  return card && card->timelineDragPayload(isAssetAvailable(m_fullProject.asset(card->assetID))).has_value();
}

std::optional<QUuid> EditorState::placeCardOnTimelineAtPlayhead(const QUuid& cardID) {
  assertMainThread();
  const CanvasCard* card = m_canvasState->findCard(cardID);
  if (!card) return std::nullopt;
  const std::optional<CanvasCardDragPayload> payload =
      card->timelineDragPayload(isAssetAvailable(m_fullProject.asset(card->assetID)));
  if (!payload) return std::nullopt;
  const double at = m_timelineState->dropStartTimeAtPlayhead();
  // With no pointer to name a track, the preview picks the target. It is given the same start and
  // duration that dropCanvasCard goes on to use, so both judge the same span.
  const std::optional<DropPreview> preview =
      m_timelineState->dropPreviewWithoutPointer(payload->kind, payload, timelineDropDuration(*payload), at);
  if (!preview) return std::nullopt;
  return dropCanvasCard(*payload, existingTrackOf(preview), at);
}

void EditorState::placeLibraryItemOnTimelineAtPlayhead(const LibraryItem& item) {
  assertMainThread();
  const double at = m_timelineState->dropStartTimeAtPlayhead();
  std::optional<QUuid> trackID;
  if (item.kind != LibraryItem::Kind::text) {
    const double duration = item.duration && std::isfinite(*item.duration) && *item.duration > 0
                                ? *item.duration
                                : kFallbackLibraryClipSeconds;
    // Unlike with a canvas card, a missing preview does not stop the placement: the track stays
    // unset and dropLibraryItem looks for one itself.
    trackID = existingTrackOf(
        m_timelineState->dropPreviewWithoutPointer(libraryClipMediaKind(item.kind), std::nullopt, duration, at));
  }
  // A text item or a missing file tells why it stays off the timeline, as a drop of it does.
  dropLibraryItem(item, trackID, at);
}

}  // namespace vorn
