/*
 * Gives agents five tools over the cross-project media Library: listing it, importing a file,
 * placing an item on the canvas or the timeline, and saving a card back. Each tool pairs a
 * descriptor and schema with a handler that checks its arguments before it changes anything and
 * throws an AgentToolError when one is refused. The Library is reached through an accessor copied
 * into each handler and called when the tool runs. Listing, importing, saving and canvas placement
 * answer later through a reply callback, while timeline placement returns its result at once.
 * Canvas placement works in two stages, because a card's real size is known only after the import:
 * a first spot from an estimate, then a settling move.
 */
#include "agent/tools/LibraryTools.h"

#include "agent/AgentToolArguments.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolSchema.h"
#include "agent/tools/AgentEditorLookup.h"
#include "agent/tools/CanvasToolSupport.h"
#include "agent/tools/TimelineToolSupport.h"
#include "agent/tools/TimelineTools.h"
#include "editor/CanvasCommand.h"
#include "editor/CanvasCommandDispatcher.h"
#include "editor/CanvasGeometry.h"
#include "editor/CanvasPlacement.h"
#include "editor/EditorState.h"
#include "library/service/LibraryService.h"
#include "media/MediaImporter.h"
#include "platform/FutureHandOff.h"
#include "platform/media/MediaReadability.h"
#include "storage/StorageError.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <array>
#include <exception>
#include <memory>

namespace vorn {
namespace {

using canvas_tools::idText;

// The kinds `library_import` takes as an override, in the order its schema lists them.
const QStringList kLibraryKindNames =
    storedTexts(std::array{LibraryItem::Kind::image, LibraryItem::Kind::audio, LibraryItem::Kind::music,
                           LibraryItem::Kind::video, LibraryItem::Kind::text});

// Appended to the description of the four tools that change something; library_list leaves it out.
QString libraryReadOnlySentence() { return timeline_tools::readOnlySentence(); }

QJsonObject numberProperty(const QString& description) {
  return timeline_tools::plainProperty(QStringLiteral("number"), description);
}

// What went wrong, as the Library's own errors describe themselves.
QString failureDescription(const std::exception_ptr& error) {
  // The pointer must not be null, since rethrowing a null exception pointer is undefined.
  // StorageError comes first so that its own description is used rather than the general what()
  // text.
  try {
    std::rethrow_exception(error);
  } catch (const StorageError& e) {
    return e.description();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// A failure whose cause is the person's to mend (a full or read-only disk) is told in their words and as the disk's,
// not as a fault of the system; every other failure is `otherwise`'s.
std::exception_ptr intakeFailure(const QString& fileName, const std::exception_ptr& error,
                                 const std::function<AgentToolError(const std::exception_ptr&)>& otherwise) {
  // The file name is passed in only to build the sentence for the person. An empty result means
  // the failure is not one of theirs to mend, and `otherwise` then decides the error.
  if (const std::optional<QString> words = LibraryService::intakeFailureText(fileName, error)) {
    return std::make_exception_ptr(AgentToolError::storage(*words));
  }
  return std::make_exception_ptr(otherwise(error));
}

// The Library was destroyed before it answered; the agent still gets an answer.
AgentToolOutcome libraryStopped() {
  return AgentToolOutcome::failure(
      std::make_exception_ptr(AgentToolError::internalError(QStringLiteral("the Library stopped before it answered"))));
}

// Hands the Library's answer to the agent once it is in, on the main thread. A failure becomes the
// error `onFailure` makes of it.
void replyWithItem(QFuture<LibraryItem> future, LibraryService& library, AgentToolReply reply,
                   std::function<QJsonValue(const LibraryItem&)> onItem,
                   std::function<std::exception_ptr(const std::exception_ptr&)> onFailure) {
  // The reply moves into shared ownership so that it lives until the future finishes, long after
  // the tool's handler has returned.
  auto answer = std::make_shared<AgentToolReply>(std::move(reply));
  whenFinished(future, &library, [answer, onItem, onFailure](QFuture<LibraryItem> done) {
    // Qt also marks a future as canceled when it holds an exception, so isCanceled() alone does
    // not mean the Library went away. Only a canceled future with no stored failure is answered as
    // stopped; one with a failure goes on to result() below.
    if (done.isCanceled() && !failureOf(done)) return (*answer)(libraryStopped());
    try {
      // result() rethrows a stored exception, which brings a failed import or save into the catch
      // below. Anything `onItem` throws takes the same path through `onFailure`.
      const LibraryItem item = done.result();
      (*answer)(AgentToolOutcome::success(AgentToolOutput{onItem(item), {}}));
    } catch (...) {
      (*answer)(AgentToolOutcome::failure(onFailure(std::current_exception())));
    }
  });
}

// A leading tilde stands for the home folder, as in a shell.
QString expandingTilde(const QString& path) {
  // With a home of /home/me, "~" gives /home/me and "~/a.png" gives /home/me/a.png, because mid(1)
  // drops the tilde but keeps the slash. A form such as "~other/a.png" is returned unchanged.
  if (path == QStringLiteral("~")) return QDir::homePath();
  if (path.startsWith(QStringLiteral("~/"))) return QDir::homePath() + path.mid(1);
  return path;
}

// A guess that serves only to choose the first spot; the size reported to the agent is read from
// the finished card. Image and video share the fallback of 400 by 448, while audio and music use a
// flat 440 by 142.
WorldSize estimatedCardSize(LibraryItem::Kind kind) {
  switch (kind) {
    case LibraryItem::Kind::audio:
    case LibraryItem::Kind::music:
      return {440, 142};
    case LibraryItem::Kind::text:
      return {440, 450};
    case LibraryItem::Kind::image:
    case LibraryItem::Kind::video:
      break;
  }
  return {400, 448};
}

// Built from the card as it stands after settling, so position and size are final values and not
// the request or the estimate.
QJsonObject placedCardSummary(const CanvasCard& card) {
  return {
      {QStringLiteral("id"), idText(card.id)},
      {QStringLiteral("kind"), toStoredText(card.kind)},
      {QStringLiteral("label"), card.label},
      {QStringLiteral("position"),
       QJsonObject{{QStringLiteral("x"), card.worldPosition.x}, {QStringLiteral("y"), card.worldPosition.y}}},
      {QStringLiteral("size"),
       QJsonObject{{QStringLiteral("width"), card.worldSize.width}, {QStringLiteral("height"), card.worldSize.height}}},
      {QStringLiteral("assetID"), idText(card.assetID)},
      {QStringLiteral("modifierCount"), static_cast<double>(card.modifiers.size())},
  };
}

// Whatever is not image or video comes out as audio, text included, so a caller has to turn text
// away first, as library_add_to_timeline does.
Track::TrackType timelineTrackType(LibraryItem::Kind kind) {
  return kind == LibraryItem::Kind::image || kind == LibraryItem::Kind::video ? Track::TrackType::video
                                                                              : Track::TrackType::audio;
}

// The new card settles where it fits with its real size: beside what it overlaps, or into the board's
// next free slot as an undo step of its own. Throws when the board has no slot after every growth.
CanvasCard settleImportedCard(EditorState& editor, const CanvasCard& card,
                              const std::optional<CanvasRegionBoard>& board) {
  // Runs after the import has created the card. Without a board the card is nudged on its own;
  // with one it is moved to a slot, and the board may grow to hold it.
  CanvasState& canvas = editor.canvasState();
  if (!board) {
    // An empty resolution leaves the card where the import put it.
    if (const std::optional<CanvasPlacement::Resolution> resolution = CanvasPlacement::resolution(card.id, canvas)) {
      canvas.applyPlacement(*resolution, card.id);
    }
  } else {
    canvas_tools::BoardSlots slots;
    try {
      // The slots are worked out before the canvas is edited, so a board that cannot take the card
      // fails here, ahead of any move. The imported card itself stays on the canvas in that case,
      // as nothing here removes it.
      slots = canvas_tools::placeInBoardSlots({card}, *board, editor);
    } catch (const AgentToolError&) {
      throw AgentToolError::internalError(QStringLiteral("could not fit the imported card into board ") +
                                          idText(board->id) + QStringLiteral(" after growing 64 rows"));
    }
    // Read again so that the command's prior position is where the card stands now; the card
    // passed in is the fallback if the canvas no longer has it.
    const CanvasCard current = canvas.card(card.id).value_or(card);
    MoveCardsCommand command;
    command.targets.insert(card.id, slots.positions.value(card.id));
    command.priors.insert(card.id, current.worldPosition);
    // Growing the board, moving the card and refreshing membership are grouped so that a single
    // undo takes them back together. The import before them keeps its own undo entry.
    canvas_tools::oneStepCanvasEdit(editor, [&] {
      // The board is touched only when the slot search returned a different rectangle, so a board
      // with room to spare is not updated for nothing.
      if (slots.boardRect != canvas_tools::boardRect(*board)) {
        canvas.updateRegionBoard(board->id, std::nullopt, slots.boardRect);
      }
      canvas.commandDispatcher().dispatch(command, std::nullopt, canvas_tools::kCommandWindow);
      // Comes last because membership depends on both the board's new rectangle and the card's new
      // position.
      canvas.refreshRegionBoardMembership();
    });
  }
  // Fetched afresh, since `card` still holds the position from before the move.
  return canvas.card(card.id).value_or(card);
}

}  // namespace

// Takes the accessor by which every tool here reaches the Library, which lets a caller supply a
// service other than the shared one.
LibraryTools::LibraryTools(LibraryAccess library) : m_library(std::move(library)) {
  // An empty accessor falls back to the shared service. The lambda only asks for that service when
  // a handler calls it, so building the tools does not touch it.
  if (!m_library) m_library = []() -> LibraryService& { return LibraryService::shared(); };
}

// Builds the descriptors anew on each call. Their handlers hold copies of the accessor and do not
// refer to this object, so they can outlive it.
QList<AgentTool> LibraryTools::tools() const {
  return {listTool(), importFileTool(), addToCanvasTool(), addToTimelineTool(), saveCardTool()};
}

// `favorite` is looked up in the service, not on the item, and `hasMedia` is worked out at the
// time of the call, so a file that is moved or deleted later makes an earlier summary stale.
QJsonObject LibraryTools::librarySummary(const LibraryItem& item, const LibraryService& library) {
  return {
      {QStringLiteral("id"), idText(item.id)},
      {QStringLiteral("kind"), JsonEnumTraits<LibraryItem::Kind>::toText(item.kind)},
      {QStringLiteral("name"), item.name},
      {QStringLiteral("origin"), JsonEnumTraits<LibraryItem::Origin>::toText(item.origin)},
      {QStringLiteral("favorite"), library.favoriteIDs().contains(item.id)},
      {QStringLiteral("hasMedia"), existingFileURL(item).has_value()},
  };
}

// Returns a copy, so callers can go on using the item whatever happens to the Library's list
// afterwards. An unknown id throws notFound, and callers need no check of their own.
LibraryItem LibraryTools::findLibraryItem(const QUuid& id, const LibraryService& library) {
  for (const LibraryItem& item : library.items()) {
    if (item.id == id) return item;
  }
  throw AgentToolError::notFound(QStringLiteral("library item ") + idText(id));
}

// Never yields music: an audio file is inferred as plain audio, and only an explicit `kind` files
// it as music. An empty result means the type was not recognised, and the import tool then asks
// for `kind`.
std::optional<LibraryItem::Kind> LibraryTools::inferLibraryKind(const QUrl& file) {
  // The media import decides by the same rules, so a file is filed as what it would import as.
  const std::optional<MediaImporter::ImportKind> kind = MediaImporter::kindOf(file.path());
  if (!kind) return std::nullopt;
  switch (*kind) {
    case MediaImporter::ImportKind::video:
      return LibraryItem::Kind::video;
    case MediaImporter::ImportKind::image:
      return LibraryItem::Kind::image;
    case MediaImporter::ImportKind::audio:
      return LibraryItem::Kind::audio;
    case MediaImporter::ImportKind::text:
      return LibraryItem::Kind::text;
  }
  // Reached only by a value outside the four cases above, and treated like an unrecognised file.
  return std::nullopt;
}

AgentTool LibraryTools::listTool() const {
  AgentTool tool = timeline_tools::descriptor(
      QStringLiteral("library_list"), QStringLiteral("List library media"),
      QStringLiteral("List every item in the cross-project media Library: id, kind, name, origin, favorite, and "
                     "whether its media file currently resolves. Works with no project open."),
      objectSchema({}, {}));
  // Set on this tool alone, as the other four add to the Library, the canvas or the timeline.
  tool.readOnly = true;
  tool.handler = [access = m_library](const AgentToolContext&, const QJsonValue&, AgentToolReply reply) {
    LibraryService& library = access();
    QPointer<LibraryService> guard(&library);
    auto answer = std::make_shared<AgentToolReply>(std::move(reply));
    // The items are read only after loading has finished, so a call made early waits for the list
    // and does not report an empty Library.
    whenFinished(library.ensureLoaded(), &library, [guard, answer](const QFuture<void>& loaded) {
      // Tested before `guard` is used, because the guard is null once the service has been
      // destroyed.
      if (loaded.isCanceled()) return (*answer)(libraryStopped());
      QJsonArray items;
      for (const LibraryItem& item : guard->items()) items.append(librarySummary(item, *guard));
      (*answer)(AgentToolOutcome::success(AgentToolOutput{QJsonObject{{QStringLiteral("items"), items}}, {}}));
    });
  };
  return tool;
}

AgentTool LibraryTools::importFileTool() const {
  AgentTool tool = timeline_tools::descriptor(
      QStringLiteral("library_import_file"), QStringLiteral("Import a file into the library"),
      QStringLiteral("Import a file from an absolute filesystem path into the cross-project Library. `kind` is "
                     "inferred from the file's type when omitted; pass it explicitly to override (e.g. to file a "
                     "track as music rather than plain audio). Works with no project open.") +
          libraryReadOnlySentence(),
      objectSchema(
          {{QStringLiteral("path"),
            timeline_tools::plainProperty(QStringLiteral("string"),
                                          QStringLiteral("Absolute filesystem path to the file to import"))},
           {QStringLiteral("kind"),
            enumProperty(kLibraryKindNames,
                         QStringLiteral("Optional explicit kind override; inferred from the file's type if omitted"))}},
          {QStringLiteral("path")}));
  // Argument errors are thrown while `reply` is still unused. It is handed over only once the
  // import starts, and from then on the answer comes through replyWithItem.
  tool.handler = [access = m_library](const AgentToolContext&, const QJsonValue& arguments, AgentToolReply reply) {
    const QString path = requiredString(QStringLiteral("path"), arguments);
    // Trimming serves the emptiness test only. The path is used as given, since a file name may
    // really begin or end with a space.
    if (path.trimmed().isEmpty()) throw AgentToolError::invalidParams(QStringLiteral("path must not be empty"));
    const QFileInfo info(expandingTilde(path));
    // The checks run from general to specific so that each failure gets its own message; a missing
    // file would also count as unreadable if that were asked first.
    if (!info.exists()) throw AgentToolError::invalidParams(QStringLiteral("path does not exist: ") + path);
    if (info.isDir()) throw AgentToolError::invalidParams(QStringLiteral("path is a directory, not a file: ") + path);
    if (!info.isReadable()) throw AgentToolError::invalidParams(QStringLiteral("file is not readable: ") + path);
    // fromLocalFile builds the URL from a plain path, so characters such as # or % in a file name
    // stay part of the name and are not read as URL syntax.
    const QUrl file = QUrl::fromLocalFile(info.absoluteFilePath());

    std::optional<LibraryItem::Kind> kind;
    if (const std::optional<QString> given = optionalString(QStringLiteral("kind"), arguments)) {
      kind = JsonEnumTraits<LibraryItem::Kind>::fromText(*given);
      // Parsing alone is not enough: the text must also be one of the names the schema offers, so
      // the tool accepts exactly what it advertises.
      if (!kind || !kLibraryKindNames.contains(*given)) {
        throw AgentToolError::invalidParams(QStringLiteral("kind must be one of ") +
                                            kLibraryKindNames.join(QStringLiteral(", ")));
      }
    } else {
      kind = inferLibraryKind(file);
      if (!kind) {
        throw AgentToolError::invalidParams(QStringLiteral("could not determine a Library kind for '") +
                                            info.fileName() + QStringLiteral("' — pass kind explicitly"));
      }
    }

    // The service is asked for only after every argument has passed, so a refused call never
    // reaches it.
    LibraryService& library = access();
    QPointer<LibraryService> guard(&library);
    replyWithItem(
        library.importFile(file, *kind), library, std::move(reply),
        [guard](const LibraryItem& item) { return librarySummary(item, *guard); },
        [fileName = info.fileName()](const std::exception_ptr& error) {
          // Disk trouble is sorted out first. What remains keeps its own AgentToolError, becomes
          // invalidParams when the media cannot be read, or ends as an internal error carrying the
          // failure's description.
          return intakeFailure(fileName, error, [](const std::exception_ptr& failure) {
            try {
              std::rethrow_exception(failure);
            } catch (const AgentToolError& toolError) {
              return toolError;
            } catch (const UnreadableMediaError& unreadable) {
              return AgentToolError::invalidParams(unreadable.refusal());
            } catch (...) {
              return AgentToolError::internalError(QStringLiteral("import failed: ") + failureDescription(failure));
            }
          });
        });
  };
  return tool;
}

AgentTool LibraryTools::addToCanvasTool() const {
  AgentTool tool = timeline_tools::descriptor(
      QStringLiteral("library_add_to_canvas"), QStringLiteral("Add library media to the canvas"),
      QStringLiteral(
          "Place a Library item as a new canvas card. Placement: give an explicit world position (x and y "
          "together), or a `boardID` to drop it into that board's next free slot (growing the board when full — "
          "the board move is a second undo entry after the import's own), or neither to auto-place in free space "
          "near existing content. Cards are never stacked, and the card's size comes from the asset's own aspect "
          "ratio, which is only known once the file is imported — a portrait item is taller than its pre-import "
          "estimate, so the editor re-places it afterwards. Read the returned position and size rather than "
          "assuming either. Otherwise one undo entry.") +
          libraryReadOnlySentence(),
      objectSchema(
          {{QStringLiteral("itemID"), uuidProperty(QStringLiteral("Library item id"))},
           {QStringLiteral("x"),
            numberProperty(QStringLiteral("Requested world x of the card's CENTER (provide together with y; omit both "
                                          "for auto-placement; moved if occupied)"))},
           {QStringLiteral("y"),
            numberProperty(QStringLiteral("Requested world y of the card's CENTER (provide together with x; omit both "
                                          "for auto-placement; moved if occupied)"))},
           {QStringLiteral("boardID"),
            uuidProperty(QStringLiteral("Place the card into this board's next free slot"))}},
          {QStringLiteral("itemID")}));
  tool.handler = [access = m_library](const AgentToolContext& context, const QJsonValue& arguments,
                                      AgentToolReply reply) {
    EditorState& editor = requireEditorState(context);
    const QUuid itemID = requiredUUID(QStringLiteral("itemID"), arguments);
    // Works on a copy of the item, which stays valid while the import runs.
    const LibraryItem item = findLibraryItem(itemID, access());
    // A text item is judged by its body, not by a file, so whitespace alone counts as empty. Every
    // other kind needs a source file that exists now.
    if (item.kind == LibraryItem::Kind::text) {
      if (item.textBody.value_or(QString()).trimmed().isEmpty()) {
        throw AgentToolError::invalidParams(QStringLiteral("library item ") + idText(itemID) +
                                            QStringLiteral(" has no text content"));
      }
    } else if (!existingFileURL(item)) {
      throw AgentToolError::invalidParams(QStringLiteral("library item ") + idText(itemID) +
                                          QStringLiteral(" is missing its source file"));
    }
    const std::optional<double> x = optionalNumber(QStringLiteral("x"), arguments);
    const std::optional<double> y = optionalNumber(QStringLiteral("y"), arguments);
    // A lone coordinate is refused, not completed: x = 100 without y is an error, while leaving
    // out both asks for automatic placement.
    if (x.has_value() != y.has_value()) {
      throw AgentToolError::invalidParams(QStringLiteral("x and y must both be provided together"));
    }
    const std::optional<QUuid> boardID = optionalUUID(QStringLiteral("boardID"), arguments);
    // Testing x is enough, because the check above has made sure that y is present whenever x is.
    if (boardID && x) {
      throw AgentToolError::invalidParams(QStringLiteral("provide either x/y or boardID, not both"));
    }
    std::optional<CanvasRegionBoard> board;
    // Looked up before the import, so that a bad board id ends the call before any card has been
    // created.
    if (boardID) board = canvas_tools::requireBoard(*boardID, editor);

    // The real size is known only after the import; the first spot is chosen for the kind's usual size.
    const WorldSize estimate = estimatedCardSize(item.kind);
    const CanvasState& canvas = editor.canvasState();
    // For an image asked for at (100, 50), this looks for room for a 400 by 448 card around that
    // point. A call with a boardID also starts near existing content, and settleImportedCard then
    // moves the card into the board.
    const WorldPoint first = x ? CanvasPlacement::resolve(estimate, WorldPoint{*x, *y}, canvas).center
                               : CanvasPlacement::freeCenterNearContent(estimate, canvas);

    // The project may be closed before the import finishes, so the callback has to test the editor
    // before using it.
    QPointer<EditorState> guard(&editor);
    auto answer = std::make_shared<AgentToolReply>(std::move(reply));
    editor.addLibraryItemToCanvas(item, first, [guard, answer, board, itemID](std::optional<CanvasCard> card) {
      // This runs after the handler has returned, when a thrown error no longer reaches the
      // handler's caller. Each failure is therefore turned into a reply, or the agent would wait
      // for nothing.
      try {
        if (!guard || !card) {
          throw AgentToolError::internalError(QStringLiteral("card was not created for library item ") +
                                              idText(itemID) +
                                              QStringLiteral(" despite passing every pre-flight check"));
        }
        // The position chosen above came from an estimate, so the card is placed again now that
        // its real size is known.
        const CanvasCard settled = settleImportedCard(*guard, *card, board);
        (*answer)(AgentToolOutcome::success(AgentToolOutput{placedCardSummary(settled), {}}));
      } catch (...) {
        (*answer)(AgentToolOutcome::failure(std::current_exception()));
      }
    });
  };
  return tool;
}

AgentTool LibraryTools::addToTimelineTool() const {
  AgentTool tool = timeline_tools::descriptor(
      QStringLiteral("library_add_to_timeline"), QStringLiteral("Add library media to the timeline"),
      QStringLiteral("Place a Library item onto the timeline as a new clip, finding or creating a compatible track "
                     "when `trackID` is omitted. Repeated placements of the same item share one project asset. One "
                     "undo entry.") +
          libraryReadOnlySentence(),
      objectSchema(
          {{QStringLiteral("itemID"), uuidProperty(QStringLiteral("Library item id"))},
           {QStringLiteral("trackID"),
            uuidProperty(QStringLiteral("Target track id (defaults to finding or creating a compatible track)"))},
           {QStringLiteral("atTime"),
            numberProperty(QStringLiteral("Timeline start time in seconds (defaults to the current playhead)"))}},
          {QStringLiteral("itemID")}));
  // The drop finishes within the call, so this handler returns its output or throws and needs no
  // reply callback.
  tool.handler = AgentTool::synchronous([access = m_library](const AgentToolContext& context,
                                                             const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid itemID = requiredUUID(QStringLiteral("itemID"), arguments);
    const LibraryItem item = findLibraryItem(itemID, access());
    // Must precede timelineTrackType, which would otherwise treat text as audio.
    if (item.kind == LibraryItem::Kind::text) {
      throw AgentToolError::invalidParams(QStringLiteral("library item ") + idText(itemID) +
                                          QStringLiteral(" is text, which is not eligible for the timeline"));
    }
    if (!existingFileURL(item)) {
      throw AgentToolError::invalidParams(QStringLiteral("library item ") + idText(itemID) +
                                          QStringLiteral(" is missing its source file"));
    }
    const Track::TrackType type = timelineTrackType(item.kind);
    TimelineState& timeline = editor.timelineState();
    const std::optional<QUuid> trackID = optionalUUID(QStringLiteral("trackID"), arguments);
    // A named track is checked in full before the edit: it must exist, match the item's type, be a
    // media lane and be unlocked. A music item aimed at a video track is refused here. Without a
    // trackID the editor finds or creates the track.
    if (trackID) {
      const Track* found = timeline.timeline().findTrack(*trackID);
      if (!found) throw AgentToolError::notFound(QStringLiteral("track ") + idText(*trackID));
      if (found->type != type || found->laneRole != TrackLaneRole::media) {
        throw AgentToolError::invalidParams(QStringLiteral("track ") + idText(*trackID) +
                                            QStringLiteral(" does not accept ") + toStoredText(type) +
                                            QStringLiteral(" clips"));
      }
      if (found->isLocked) {
        throw AgentToolError::invalidParams(QStringLiteral("track ") + idText(*trackID) + QStringLiteral(" is locked"));
      }
    }
    const std::optional<double> asked = optionalNumber(QStringLiteral("atTime"), arguments);
    // Only a time given by the agent goes through the limit check; the playhead is used as it
    // stands.
    const double atTime =
        asked ? TimelineTools::timeWithinLimit(QStringLiteral("atTime"), *asked) : timeline.playheadTime();

    // The new clip is found by comparison. If the timeline held clips A and B before the drop and
    // holds A, B and C after it, C is the one to report. The ids must therefore be collected
    // before dropLibraryItem runs.
    QSet<QUuid> before;
    for (const Track& track : timeline.timeline().tracks) {
      for (const Clip& clip : track.clips) before.insert(clip.id);
    }
    // The agent's time, as timeline_add_clip keeps it.
    editor.dropLibraryItem(item, trackID, atTime, TimelineState::PlacedTimes::asGiven);
    for (const Track& track : timeline.timeline().tracks) {
      for (const Clip& clip : track.clips) {
        // The search stops at the first clip that was not there before, going through the tracks
        // in order.
        if (before.contains(clip.id)) continue;
        const TimelineState::FoundClip located = TimelineTools::locateClip(clip.id, editor);
        return AgentToolOutput{TimelineTools::clipJSON(located.clip, located.trackID), {}};
      }
    }
    // No new id means that the editor declined the drop even though all the checks passed, and
    // this is reported as an internal error because the arguments were not at fault.
    throw AgentToolError::internalError(QStringLiteral("clip was not created for library item ") + idText(itemID) +
                                        QStringLiteral(" despite passing every pre-flight check"));
  });
  return tool;
}

AgentTool LibraryTools::saveCardTool() const {
  AgentTool tool = timeline_tools::descriptor(
      QStringLiteral("library_save_card"), QStringLiteral("Save a card to the library"),
      QStringLiteral("Save a canvas card into the cross-project Library. A card that went through generation is "
                     "saved via its recorded generation recipe (refuses if generation isn't complete); any other "
                     "card is saved from its current canvas media. Saving the same generated card twice returns the "
                     "existing Library item rather than duplicating it.") +
          libraryReadOnlySentence(),
      objectSchema({{QStringLiteral("cardID"), uuidProperty(QStringLiteral("Canvas card id"))}},
                   {QStringLiteral("cardID")}));
  tool.handler = [access = m_library](const AgentToolContext& context, const QJsonValue& arguments,
                                      AgentToolReply reply) {
    EditorState& editor = requireEditorState(context);
    const QUuid cardID = requiredUUID(QStringLiteral("cardID"), arguments);
    const CanvasCard card = canvas_tools::requireCard(cardID, editor);
    const QUuid projectID = editor.fullProject().id;
    const Asset* projectAsset = editor.fullProject().asset(card.assetID);
    // Copies the asset out of the project, so the rest of the handler does not depend on a pointer
    // into project data. It stays empty when the card refers to no known asset.
    const std::optional<Asset> asset = projectAsset ? std::optional<Asset>(*projectAsset) : std::nullopt;
    LibraryService& library = access();
    QPointer<LibraryService> guard(&library);
    const auto summary = [guard](const LibraryItem& item) { return librarySummary(item, *guard); };
    // Used only in failure messages. An asset name made of spaces counts as missing, so with a
    // name of "  " and a label of "Beach" the message speaks of "Beach".
    const QString savedName = asset && !asset->name.trimmed().isEmpty() ? asset->name.trimmed() : card.label.trimmed();
    const auto saveFailed = [savedName](const std::exception_ptr& error) {
      return intakeFailure(savedName, error, [](const std::exception_ptr& failure) {
        return AgentToolError::internalError(QStringLiteral("save to Library failed: ") + failureDescription(failure));
      });
    };

    // Having a generation phase is what marks a card as generated. Only a complete one goes on: a
    // running one answers busy, so the agent can try again later, and a failed one is refused with
    // its own message.
    if (const std::optional<CanvasCardMetadata::GenerationPhase>& phase = card.metadata.generationPhase) {
      switch (phase->kind) {
        case CanvasCardMetadata::GenerationPhase::Kind::generating:
          throw AgentToolError::busy(QStringLiteral("card ") + idText(cardID) + QStringLiteral(" is still generating"));
        case CanvasCardMetadata::GenerationPhase::Kind::failed:
          throw AgentToolError::invalidParams(
              QStringLiteral("card ") + idText(cardID) +
              QStringLiteral("'s generation failed and cannot be saved to the Library: ") + phase->message);
        case CanvasCardMetadata::GenerationPhase::Kind::complete:
          break;
      }
      // Unlike the plain route below, a missing asset or URL is not refused here; both are passed
      // on as empty, and the Library decides whether it can save the content.
      const std::optional<QUrl> url = asset ? editor.assetURL(asset->id) : std::nullopt;
      replyWithItem(library.saveGeneratedContent(card, asset, projectID, url), library, std::move(reply), summary,
                    [saveFailed](const std::exception_ptr& error) {
                      try {
                        // A refusal by the Library is the request's fault and becomes
                        // invalidParams. Other failures go to saveFailed, which picks out disk
                        // trouble before calling the rest internal.
                        std::rethrow_exception(error);
                      } catch (const LibraryService::GeneratedContentSaveError& refusal) {
                        return std::make_exception_ptr(AgentToolError::invalidParams(refusal.errorDescription()));
                      } catch (...) {
                        return saveFailed(error);
                      }
                    });
      // Ends the generated route. Going on would save the card a second time as plain media, with
      // a reply that has already been moved away.
      return;
    }

    // From here on the card has no generation phase and is saved from its current media, so its
    // kind must have a Library counterpart.
    const std::optional<LibraryItem::Kind> kind = LibraryService::itemKindOfCard(card.kind);
    if (!kind) {
      throw AgentToolError::invalidParams(QStringLiteral("card ") + idText(cardID) +
                                          QStringLiteral(" has no media to save to the Library"));
    }
    if (!asset) {
      throw AgentToolError::invalidParams(QStringLiteral("card ") + idText(cardID) +
                                          QStringLiteral(" has no backing project asset"));
    }
    const std::optional<QUrl> url = editor.assetURL(asset->id);
    // The media must be a local file that is on disk now. An asset without a URL, a URL that is
    // not local and a deleted file all get the same answer.
    if (!url || !url->isLocalFile() || !QFileInfo::exists(url->toLocalFile())) {
      throw AgentToolError::invalidParams(QStringLiteral("card ") + idText(cardID) +
                                          QStringLiteral("'s source file could not be found"));
    }
    // Failures go straight to saveFailed, since the GeneratedContentSaveError refusal is handled
    // only on the generated route.
    replyWithItem(library.saveCanvasMedia(*asset, *kind, projectID, *url), library, std::move(reply), summary,
                  saveFailed);
  };
  return tool;
}

}  // namespace vorn
