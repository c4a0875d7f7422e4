#include "agent/AgentToolArguments.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolJpeg.h"
#include "agent/AgentToolSchema.h"
#include "agent/tools/AgentEditorLookup.h"
#include "agent/tools/CanvasToolSupport.h"
#include "agent/tools/CanvasTools.h"
#include "canvas/text/TextCardSnapshotCache.h"
#include "editor/EditorState.h"
#include "platform/FutureHandOff.h"
#include "platform/ProcessKeeps.h"
#include "platform/WorkPools.h"
#include "platform/media/VideoFrameReader.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace vorn::canvas_tools {
namespace {

constexpr qsizetype kListTextLimit = 160;
constexpr int kMinRenderEdge = 64;
constexpr int kMaxRenderEdge = 2048;
constexpr int kDefaultRenderEdge = 1024;
// Text cards are drawn at 2.5 times their world size before the cap scales them down.
constexpr double kTextRenderScale = 2.5;
// The last picture of a movie is often black or blurred: sampling stops a thirtieth of a second short.
constexpr double kEndMargin = 1.0 / 30.0;

// Text is drawn at kTextRenderScale, except that its raster never grows past twice the largest picture the
// tool returns: a card resized to any size still renders, its text as small as it then is on the card.
constexpr double kMaxTextRasterEdge = 2.0 * kMaxRenderEdge;

double textRenderScale(const CanvasCard& card) {
  const QSizeF box = TextCardSnapshotCache::textBoxPixelSize(card, 1.0);
  const double longEdge = std::max(box.width(), box.height());
  if (!(longEdge * kTextRenderScale > kMaxTextRasterEdge)) return kTextRenderScale;
  return kMaxTextRasterEdge / longEdge;
}

int renderCap(const QJsonValue& arguments) {
  const std::optional<double> requested = optionalNumber(QStringLiteral("max_dimension"), arguments);
  if (!requested) return kDefaultRenderEdge;
  const double whole = std::trunc(*requested);
  if (!(whole >= kMinRenderEdge)) return kMinRenderEdge;
  if (whole > kMaxRenderEdge) return kMaxRenderEdge;
  return static_cast<int>(whole);
}

// The file of an image or video card's asset; a card whose asset has no local file cannot be looked at.
QString assetFilePath(EditorState& editor, const CanvasCard& card) {
  const std::optional<QUrl> url = editor.assetURL(card.assetID);
  if (!url || !url->isLocalFile()) {
    throw AgentToolError::notFound(QStringLiteral("asset file for card ") + idText(card.id));
  }
  return url->toLocalFile();
}

// One sampled frame of a video card, or why there is none; made off the main thread.
struct SampledFrame {
  double sampleTime = 0;
  QImage image;
  QString failure;
};

// The frame on screen at the requested time (0 when absent), held to the last usable time, turned
// upright and fitted within cap × cap. A file whose duration cannot be read is sampled at 0; one that
// cannot be opened is not sampled and reports the requested time.
SampledFrame sampleVideoFrame(const QString& path, double requested, int cap) {
  SampledFrame sampled;
  auto opened = VideoFrameReader::open(path);
  double lastUsable = 0;
  if (opened) {
    const RationalTime duration = opened.value()->duration();
    if (duration.isValid()) lastUsable = std::max(0.0, duration.seconds() - kEndMargin);
  }
  sampled.sampleTime = std::min(requested, lastUsable);
  const auto describe = [](const MediaError& error) {
    return error.description.isEmpty() ? toString(error.kind) : error.description;
  };
  if (!opened) {
    // Nothing was sampled at all, so the answer names the time that was asked for.
    sampled.sampleTime = requested;
    sampled.failure = describe(opened.error());
    return sampled;
  }
  const auto frame = opened.value()->frame(RationalTime::fromSeconds(sampled.sampleTime), QSize(cap, cap));
  if (!frame) {
    sampled.failure = describe(frame.error());
  } else if (frame.value().image.isNull()) {
    sampled.failure = QStringLiteral("the decoder returned no picture");
  } else {
    sampled.image = frame.value().image;
  }
  return sampled;
}

// An image card's picture as the agent is shown it, or why it is not; made off the main thread.
struct LookedAtPicture {
  std::optional<AgentToolJpeg> shown;
  std::exception_ptr notShown;
};

AgentToolOutput renderedOutput(const CanvasCard& card, const AgentToolJpeg& jpeg, std::optional<double> time) {
  QJsonObject structured{
      {QStringLiteral("id"), idText(card.id)},
      {QStringLiteral("kind"), toStoredText(card.kind)},
      {QStringLiteral("inlineImage"), QJsonObject{{QStringLiteral("mimeType"), QStringLiteral("image/jpeg")},
                                                  {QStringLiteral("width"), jpeg.width},
                                                  {QStringLiteral("height"), jpeg.height}}},
  };
  if (time) structured.insert(QStringLiteral("time"), *time);
  return {structured, {jpeg.image}};
}

}  // namespace

AgentTool listCardsTool() {
  AgentTool tool = makeTool(
      QStringLiteral("canvas_list_cards"), QStringLiteral("List canvas cards"),
      QStringLiteral(
          "List all canvas cards with id, kind, label, world position/size (position is the card's CENTER; its rect "
          "spans position +/- size/2), asset id, boardIDs for cards inside region boards, and (for cards with text "
          "content) a preview of their text — truncated to 160 characters, textTruncated says so; use "
          "canvas_get_card for the full text."),
      objectSchema({}, {}));
  tool.readOnly = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue&) -> AgentToolOutput {
    EditorState& editor = requireEditorState(context);
    CanvasState& canvas = editor.canvasState();
    // Membership as stored on the boards, in board order.
    QHash<QUuid, QList<QUuid>> boardsByCard;
    for (const CanvasRegionBoard& board : canvas.regionBoards()) {
      for (const QUuid& cardID : board.memberCardIDs) boardsByCard[cardID].append(board.id);
    }
    QJsonArray cards;
    for (const CanvasCard& card : canvas.cards()) {
      cards.append(cardJSON(card, kListTextLimit, boardsByCard.value(card.id)));
    }
    return {QJsonObject{{QStringLiteral("cards"), cards}}, {}};
  });
  return tool;
}

AgentTool getCardTool() {
  AgentTool tool = makeTool(
      QStringLiteral("canvas_get_card"), QStringLiteral("Get a canvas card"),
      QStringLiteral("Get a single canvas card by id, including its full text content for text/sticky-note cards."),
      objectSchema({{QStringLiteral("id"), uuidProperty(QStringLiteral("Card id"))}}, {QStringLiteral("id")}));
  tool.readOnly = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid id = requiredUUID(QStringLiteral("id"), arguments);
    return AgentToolOutput{cardJSON(requireCard(id, editor)), {}};
  });
  return tool;
}

AgentTool renderCardTool() {
  AgentTool tool = makeTool(
      QStringLiteral("canvas_render_card"), QStringLiteral("Look at a card"),
      QStringLiteral(
          "Render one canvas card's visual content and return it inline as a JPEG image (long edge capped at "
          "`max_dimension`, default %1px). Text and sticky-note cards return their rendered styled text; image cards "
          "return their image; video cards return one frame of the card's source video at `time` (seconds into the "
          "source asset, defaulting to 0 — note this samples the raw asset, without timeline trims or modifiers; use "
          "render_frame for the composed result). Audio and music cards have no visual and return an error.")
          .arg(kDefaultRenderEdge),
      objectSchema(
          {{QStringLiteral("id"), uuidProperty(QStringLiteral("Card id"))},
           {QStringLiteral("time"),
            plainProperty(QStringLiteral("number"),
                          QStringLiteral("Video cards only: source-asset time in seconds to sample (defaults to 0, "
                                         "clamped to the video's duration)"))},
           {QStringLiteral("max_dimension"),
            plainProperty(QStringLiteral("number"),
                          QStringLiteral("Long-edge pixel cap for the inline image, %1-%2 (defaults to %3)")
                              .arg(kMinRenderEdge)
                              .arg(kMaxRenderEdge)
                              .arg(kDefaultRenderEdge))}},
          {QStringLiteral("id")}));
  tool.readOnly = true;
  tool.handler = [](const AgentToolContext& context, const QJsonValue& arguments, AgentToolReply reply) {
    EditorState& editor = requireEditorState(context);
    const QUuid id = requiredUUID(QStringLiteral("id"), arguments);
    const CanvasCard card = requireCard(id, editor);
    const int cap = renderCap(arguments);
    // Only a video card samples a time, but a time no card could use is refused whatever the card is.
    const std::optional<double> time = optionalNumber(QStringLiteral("time"), arguments);
    if (time && !(std::isfinite(*time) && *time >= 0)) {
      throw AgentToolError::invalidParams(QStringLiteral("time must be a finite non-negative number of seconds"));
    }
    switch (card.kind) {
      case CardKind::text:
      case CardKind::stickyNote: {
        const std::optional<QImage> image = TextCardSnapshotCache::shared().image(card, textRenderScale(card));
        if (!image) {
          throw AgentToolError::internalError(QStringLiteral("could not render text card ") + idText(card.id));
        }
        reply(AgentToolOutcome::success(renderedOutput(card, downscaledJPEG(*image, cap), std::nullopt)));
        return;
      }
      case CardKind::image: {
        // A picture's decode takes as long as its file asks (seconds for a camera's raw file): it runs on a worker,
        // and the window and the endpoint's other calls go on meanwhile. The answer comes back on the main thread.
        const QString path = assetFilePath(editor, card);
        const QFuture<LookedAtPicture> looked = QtConcurrent::run(&workpools::quickJobs(), [path, cap] {
          LookedAtPicture picture;
          try {
            // Not begun once the process's work is ending: nobody is left to look (begun, the decode stops, or is
            // left to itself, as the end begins).
            if (processkeeps::workIsEnding()) {
              throw AgentToolError::internalError(QStringLiteral("the look was not taken: Vorn Studio is quitting"));
            }
            picture.shown = jpegThumbnail(path, cap);
          } catch (...) {
            picture.notShown = std::current_exception();
          }
          return picture;
        });
        whenFinished(looked, QCoreApplication::instance(), [card, reply](const QFuture<LookedAtPicture>& ended) {
          if (const std::exception_ptr stopped = failureOf(ended)) {
            reply(AgentToolOutcome::failure(stopped));
            return;
          }
          const LookedAtPicture picture = ended.result();
          if (picture.notShown) {
            reply(AgentToolOutcome::failure(picture.notShown));
            return;
          }
          reply(AgentToolOutcome::success(renderedOutput(card, *picture.shown, std::nullopt)));
        });
        return;
      }
      case CardKind::video: {
        const QString path = assetFilePath(editor, card);
        // Negative zero is zero, also in the reported time.
        const double requested = time && *time > 0 ? *time : 0.0;
        // Decoding waits on the file; the agent's reply comes back on the main thread.
        auto* watcher = new QFutureWatcher<SampledFrame>();
        QObject::connect(watcher, &QFutureWatcher<SampledFrame>::finished, watcher, [watcher, card, cap, reply] {
          watcher->deleteLater();
          const SampledFrame sampled = watcher->result();
          if (sampled.image.isNull()) {
            reply(AgentToolOutcome::failure(std::make_exception_ptr(
                AgentToolError::internalError(QStringLiteral("could not sample video frame at %1s: %2")
                                                  .arg(secondsText(sampled.sampleTime), sampled.failure)))));
            return;
          }
          AgentToolOutcome outcome;
          try {
            outcome =
                AgentToolOutcome::success(renderedOutput(card, downscaledJPEG(sampled.image, cap), sampled.sampleTime));
          } catch (...) {
            outcome = AgentToolOutcome::failure(std::current_exception());
          }
          reply(std::move(outcome));
        });
        watcher->setFuture(QtConcurrent::run(
            &workpools::quickJobs(), [path, requested, cap] { return sampleVideoFrame(path, requested, cap); }));
        return;
      }
      case CardKind::audio:
      case CardKind::music:
        break;
    }
    throw AgentToolError::invalidParams(QStringLiteral("card %1 is %2 — audio cards have no visual representation")
                                            .arg(idText(card.id), toStoredText(card.kind)));
  };
  return tool;
}

AgentTool extractFrameTool() {
  AgentTool tool = makeTool(
      QStringLiteral("canvas_extract_frame"), QStringLiteral("Extract a frame from a video card"),
      QStringLiteral(
          "Extract one frame of a video card's source asset into a new image card on the canvas, placed beside the "
          "source and linked to it by an arrow, and return that card. Defaults to the shot's last frame — one frame "
          "before the end, which avoids the black or motion-blurred final sample. Pass `atSeconds` for any other "
          "moment: a time past the end of the clip is refused (as is any explicit time on a clip whose duration was "
          "never recorded), one inside it is nudged back to the last real sample if needed, and the time actually "
          "used comes back as `atSeconds` on the result. Samples the card's SOURCE asset, untrimmed and without "
          "timeline modifiers, same as canvas_render_card. The frame is taken at the source's native resolution — "
          "unscaled, so a vertical shot stays vertical-sized — and written into the project bundle as a real PNG "
          "asset, so the project must have been saved at least once. Feed the returned `assetID` to "
          "generation_start's `startFrameAssetID` to start the next shot on this one's last frame — or call "
          "generation_continue_shot, which does both steps and inherits the source's model and settings. One undo "
          "entry covering the card, the asset, and the arrow together. Refused while the open project is read-only "
          "(another computer holds its edit lease); take back editing in Vorn Studio first."),
      objectSchema(
          {{QStringLiteral("cardID"), uuidProperty(QStringLiteral("Video card to extract a frame from"))},
           {QStringLiteral("atSeconds"),
            plainProperty(QStringLiteral("number"),
                          QStringLiteral("Source-asset time in seconds (defaults to the last frame; refused if past "
                                         "the end of the clip, or if the clip's duration is unknown)"))}},
          {QStringLiteral("cardID")}));
  tool.handler = [](const AgentToolContext& context, const QJsonValue& arguments, AgentToolReply reply) {
    EditorState& editor = requireEditorState(context);
    const QUuid id = requiredUUID(QStringLiteral("cardID"), arguments);
    const CanvasCard card = requireCard(id, editor);
    if (card.kind != CardKind::video) {
      throw AgentToolError::invalidParams(QStringLiteral("card %1 is %2 — canvas_extract_frame needs a video card")
                                              .arg(idText(card.id), toStoredText(card.kind)));
    }
    const std::optional<double> at = optionalNumber(QStringLiteral("atSeconds"), arguments);
    if (at) {
      if (!(std::isfinite(*at) && *at >= 0)) {
        throw AgentToolError::invalidParams(
            QStringLiteral("atSeconds must be a finite, non-negative number of seconds"));
      }
      std::optional<double> duration;
      for (const Asset& asset : editor.fullProject().assets) {
        if (asset.id != card.assetID) continue;
        duration = asset.duration;
        break;
      }
      if (!duration) {
        throw AgentToolError::invalidParams(
            QStringLiteral("card %1's asset has no recorded duration, so atSeconds cannot be validated against it — "
                           "omit atSeconds to take the last frame")
                .arg(idText(card.id)));
      }
      if (*at > *duration) {
        throw AgentToolError::invalidParams(QStringLiteral("atSeconds %1 is past the end of card %2 (%3s)")
                                                .arg(secondsText(*at), idText(card.id), secondsText(*duration)));
      }
    }
    editor.extractFrameCard(card, at, [reply](FrameExtractionOutcome outcome) {
      if (const auto* frame = std::get_if<ExtractedFrame>(&outcome)) {
        QJsonObject json = cardJSON(frame->card);
        json.insert(QStringLiteral("atSeconds"), frame->seconds);
        reply(AgentToolOutcome::success(AgentToolOutput{json, {}}));
        return;
      }
      const AgentToolError failure = frameExtractionToolError(std::get<FrameExtractionError>(outcome));
      reply(AgentToolOutcome::failure(std::make_exception_ptr(failure)));
    });
  };
  return tool;
}

}  // namespace vorn::canvas_tools
