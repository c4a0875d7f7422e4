/*
 * Turns one frame of a video card into a new image card, joined to its source by an arrow. The
 * request is checked and matched against earlier stills first; then one background task decodes
 * the frame, a second writes it as a PNG, and a last step adds card, asset and arrow to the
 * project. A shared FrameJob carries the data along, and each stage starts from the callback of
 * the one before, so its fields need no lock. The editor and the source card are checked again
 * after each background task, because both may have changed meanwhile. Each branch that ends an
 * extraction calls `done` once, with a card or an error.
 */
#include "editor/EditorState.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/media/VideoFrameReader.h"
#include "storage/AtomicFile.h"
#include "storage/BundleFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <cmath>
#include <exception>
#include <memory>

namespace vorn {

namespace {

constexpr std::chrono::milliseconds kWarningTime{4000};

const QString kMissingVideoText = QStringLiteral("This shot's video file is missing, so its last frame can't be used.");
const QString kLastFrameUnreadableText = QStringLiteral("Couldn't read the last frame of this shot.");
const QString kWriteFailedText =
    QStringLiteral("Couldn't write the extracted frame into the project — check that the disk isn't full or locked.");

// The same text names the PNG in the bundle and fills the new card's resourceName, so a change of
// case or braces here has to suit both.
QString canonicalText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

FrameExtractionError genericFailure(const QUuid& sourceID) {
  return {FrameExtractionError::Kind::internalError,
          QStringLiteral("could not extract a frame from card ") + canonicalText(sourceID)};
}

FrameExtractionError readOnlyFailure() {
  return {FrameExtractionError::Kind::readOnly,
          QStringLiteral("this project is read-only — another device holds the edit lease")};
}

FrameExtractionError deletedFailure(const QUuid& sourceID) {
  return {FrameExtractionError::Kind::notFound,
          QStringLiteral("canvas card ") + canonicalText(sourceID) +
              QStringLiteral(" — it was deleted while its frame was being extracted, so nothing was written")};
}

// The frame shown at `seconds`, at the picture's own size and turned upright. Runs off the main thread.
std::optional<QImage> decodeStill(const QString& path, double seconds) {
  auto opened = VideoFrameReader::open(path);
  if (!opened) {
    logNonFatal(logMedia(), QStringLiteral("Could not open video for frame extraction"), opened.error().description);
    return std::nullopt;
  }
  const auto frame = opened.value()->frame(RationalTime::fromSeconds(seconds));
  // A read can succeed and still carry a null picture. Both cases end as none, but only a failed
  // read has an error to describe, hence the two log texts.
  if (!frame || frame.value().image.isNull()) {
    logNonFatal(logMedia(), QStringLiteral("Could not decode frame for extraction"),
                frame ? QStringLiteral("empty picture") : frame.error().description);
    return std::nullopt;
  }
  return frame.value().image;
}

// Writes the still as "<bundle>/assets/<name>" through a temporary file; the size written, or none.
std::optional<qint64> writeStill(const QImage& still, const QString& bundlePath, const QString& name) {
  // Whatever the folder and file calls throw as a std::exception becomes none, so the callback has
  // a single sign of failure to test.
  try {
    // The picture is encoded in memory first: an encoding failure returns before the bundle is
    // touched, and the size is known without asking the disk.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Video pictures are opaque: no alpha channel to store.
    if (!writer.write(still.convertToFormat(QImage::Format_RGB888))) {
      logNonFatal(logPersistence(), QStringLiteral("Could not encode extracted frame"), writer.errorString());
      return std::nullopt;
    }
    const QString folder = BundleFiles::filePath(bundlePath, BundleFiles::kAssetsFolderName);
    AtomicFile::createFolders(folder);
    AtomicFile::write(folder, name, BundleFiles::temporaryName(name), bytes);
    return bytes.size();
  } catch (const std::exception& error) {
    logNonFatal(logPersistence(), QStringLiteral("Could not write extracted frame"), QString::fromUtf8(error.what()));
    return std::nullopt;
  }
}

// An image card made earlier from the same frame of the same asset whose file is still there.
std::optional<CanvasCard> earlierFrameCard(EditorState& editor, const QUuid& sourceAssetID, double seconds) {
  // The first match in card order wins.
  for (const CanvasCard& card : editor.canvasState().cards()) {
    if (card.kind != CardKind::image || card.metadata.extractedFromAssetID != sourceAssetID) continue;
    const std::optional<double> taken = card.metadata.extractedFrameSeconds;
    // Written as a negated `<=` so that a NaN difference also counts as no match.
    if (!taken || !(std::abs(*taken - seconds) <= frame_extraction::kReuseTolerance)) continue;
    // A match whose file has gone is passed over and the search goes on; with no other match the
    // frame is extracted afresh.
    const std::optional<QUrl> url = editor.assetURL(card.assetID);
    if (url && url->isLocalFile() && QFileInfo::exists(url->toLocalFile())) return card;
  }
  return std::nullopt;
}

// One extraction as it passes from decoding to writing to committing.
struct FrameJob {
  CanvasCard source;
  // The time the caller asked for; empty means the last frame. Kept beside `seconds` because it
  // decides the wording of a decoding failure.
  std::optional<double> requested;
  double seconds = 0;
  QString label;
  QString videoPath;
  QString bundlePath;
  // Chosen when the job is made, so the file name, the asset entry and the card's assetID agree
  // before anything is written.
  QUuid frameAssetID = QUuid::createUuid();
  // Still empty once decoding has ended means that it failed; `fileSize` tells the same of the
  // write.
  std::optional<QImage> still;
  std::optional<qint64> fileSize;
  std::function<void(FrameExtractionOutcome)> done;

  QString fileName() const { return canonicalText(frameAssetID) + QStringLiteral(".png"); }
  QString filePath() const {
    return QDir(BundleFiles::filePath(bundlePath, BundleFiles::kAssetsFolderName)).filePath(fileName());
  }
  // For failures before the write has begun, when there is no file to remove.
  void fail(const FrameExtractionError& error) const { done(error); }
  // A still nobody will use leaves nothing behind in the bundle.
  void failRemovingFile(const FrameExtractionError& error) const {
    // The result is ignored: after a failed write there may be no such file, and remove then only
    // returns false.
    QFile::remove(filePath());
    done(error);
  }
};

}  // namespace

// Replies through `done` either before returning (refusals and a reused card) or later from a
// scheduler callback, so callers must cope with both orders. `callerWantsStill` may be empty; it
// is asked once, just before the project is changed.
void EditorState::extractFrameCard(const CanvasCard& source, std::optional<double> atSeconds,
                                   std::function<void(FrameExtractionOutcome)> done,
                                   std::function<bool()> callerWantsStill) {
  assertMainThread();
  if (!m_projectPath) {
    done(FrameExtractionError{
        FrameExtractionError::Kind::invalidParams,
        QStringLiteral("save the project first — an extracted frame is written into the project bundle as a real "
                       "asset")});
    return;
  }
  if (m_editingMode.readOnly) {
    done(readOnlyFailure());
    return;
  }
  const Asset* asset = m_fullProject.asset(source.assetID);
  const std::optional<QUrl> url = asset ? assetURL(asset->id) : std::nullopt;
  if (!asset || !url || !url->isLocalFile()) {
    showTransientMessage(kMissingVideoText, TransientMessage::Kind::warning, kWarningTime);
    done(FrameExtractionError{FrameExtractionError::Kind::internalError, kMissingVideoText});
    return;
  }

  auto job = std::make_shared<FrameJob>();
  job->source = source;
  job->requested = atSeconds;
  // Resolved before the lookup below, because cards store the time that was used, not the one
  // asked for.
  job->seconds = frame_extraction::timeUsed(*asset, atSeconds);
  // A reused card comes back as it is: no undo step, no new arrow, no background work.
  if (std::optional<CanvasCard> earlier = earlierFrameCard(*this, asset->id, job->seconds)) {
    done(ExtractedFrame{*earlier, job->seconds});
    return;
  }
  job->label = frame_extraction::label(source.label, atSeconds, job->seconds);
  job->videoPath = url->toLocalFile();
  job->bundlePath = *m_projectPath;
  // `done` is moved from here on, so later replies must go through the job.
  job->done = std::move(done);
  // Copied because `asset` is a plain pointer got from the project, and edits made before the
  // callbacks run could leave it dangling.
  const QUuid sourceAssetID = asset->id;

  // The source may be deleted, or given other media, while the frame is decoded and written.
  const auto stillWanted = [job](EditorState& editor) {
    // Moving or renaming the source does not matter; only its removal, another kind or another
    // asset makes the still unwanted.
    const CanvasCard* live = editor.m_canvasState->findCard(job->source.id);
    return live && live->kind == job->source.kind && live->assetID == job->source.assetID;
  };

  QPointer<EditorState> self(this);
  const auto commit = [self, job, stillWanted, sourceAssetID, callerWantsStill] {
    // The PNG is on disk by now, so each refusal in this step removes it before replying.
    if (!self || self->m_isClosed) {
      job->failRemovingFile(genericFailure(job->source.id));
      return;
    }
    EditorState& editor = *self;
    if (!stillWanted(editor)) {
      job->failRemovingFile(deletedFailure(job->source.id));
      return;
    }
    // The caller's own reason may have gone meanwhile (a draft opened, the frame pick left).
    if (callerWantsStill && !callerWantsStill()) {
      job->failRemovingFile(genericFailure(job->source.id));
      return;
    }
    // Looked up again so the new card is placed by where the source is now, and copied because
    // appending a card may move the storage findCard points into. It cannot be null here:
    // stillWanted has just found it.
    const CanvasCard live = *editor.m_canvasState->findCard(job->source.id);
    const QImage& still = *job->still;
    const WorldSize size =
        CanvasCard::defaultWorldSize(CardKind::image, WorldSize{double(still.width()), double(still.height())});
    CanvasCard card;
    card.id = QUuid::createUuid();
    card.assetID = job->frameAssetID;
    card.kind = CardKind::image;
    card.label = job->label;
    card.worldSize = size;
    card.worldPosition = editor.nextFreePosition(live, size);
    card.metadata.resolution = QStringLiteral("%1 × %2").arg(still.width()).arg(still.height());
    card.metadata.resourceName = canonicalText(job->frameAssetID);
    card.metadata.resourceExtension = QStringLiteral("png");
    // These two fields are what earlierFrameCard compares, so the next request for this frame
    // finds this card.
    card.metadata.extractedFromAssetID = sourceAssetID;
    card.metadata.extractedFrameSeconds = job->seconds;

    Asset frameAsset;
    frameAsset.id = job->frameAssetID;
    frameAsset.type = Asset::AssetType::image;
    frameAsset.name = job->label;
    frameAsset.url = QUrl::fromLocalFile(job->filePath());
    frameAsset.width = still.width();
    frameAsset.height = still.height();
    frameAsset.createdAt = QDateTime::currentDateTimeUtc();
    frameAsset.fileSize = job->fileSize;

    CanvasPlanningArrow arrow;
    arrow.id = QUuid::createUuid();
    // Positions are card centres, so half a width leads to the edge: a source at x 100 and 320
    // wide starts the arrow at 260, and a new card at x 600 and 320 wide ends it at 440. The
    // anchors say the same as fractions, 1 for the right edge and 0 for the left, halfway down.
    arrow.start = WorldPoint{live.worldPosition.x + live.worldSize.width / 2, live.worldPosition.y};
    arrow.end = WorldPoint{card.worldPosition.x - size.width / 2, card.worldPosition.y};
    arrow.startAnchor = CanvasPlanningArrowAnchor{CanvasPlanningAnchorTarget::card(live.id), 1, 0.5};
    arrow.endAnchor = CanvasPlanningArrowAnchor{CanvasPlanningAnchorTarget::card(card.id), 0, 0.5};

    // Its own undo step, never folded into a slider gesture that happens to be running.
    editor.endValueGesture();
    // Records the project as it was without the card, so it must come before the appends. It
    // refuses if the project has become read-only or is no longer open, and nothing has been
    // changed by then.
    if (!editor.recordHistory(EditorSection::canvas)) {
      job->failRemovingFile(editor.m_editingMode.readOnly ? readOnlyFailure() : genericFailure(job->source.id));
      return;
    }
    // Opened only after the step is recorded, since recordHistory stores nothing while coalescing.
    // Recording set off by the appends then adds no further step, and one undo takes back card,
    // asset and arrow together.
    const bool suppress = editor.beginUndoCoalescing();
    editor.m_canvasState->appendCard(card);
    editor.m_fullProject.assets.append(frameAsset);
    Q_EMIT editor.fullProjectChanged();
    editor.m_canvasState->appendPlanningArrow(arrow);
    editor.endUndoCoalescing(suppress);
    job->done(ExtractedFrame{card, job->seconds});
  };

  const auto write = [self, job, stillWanted, commit] {
    if (!self || self->m_isClosed) {
      job->fail(genericFailure(job->source.id));
      return;
    }
    // Tested before the still, so a deleted source is reported as such, without a warning on
    // screen, even when decoding failed too.
    if (!stillWanted(*self)) {
      job->fail(deletedFailure(job->source.id));
      return;
    }
    if (!job->still) {
      const QString text = job->requested ? QString::asprintf("Couldn't read this shot's frame at %.2fs.", job->seconds)
                                          : kLastFrameUnreadableText;
      self->showTransientMessage(text, TransientMessage::Kind::warning, kWarningTime);
      job->fail({FrameExtractionError::Kind::internalError, text});
      return;
    }
    // The background part touches the job alone, never the editor.
    self->m_env.scheduler->runInBackground(
        [job] { job->fileSize = writeStill(*job->still, job->bundlePath, job->fileName()); },
        [self, job, commit] {
          if (!job->fileSize) {
            if (self) self->showTransientMessage(kWriteFailedText, TransientMessage::Kind::warning, kWarningTime);
            job->failRemovingFile({FrameExtractionError::Kind::internalError, kWriteFailedText});
            return;
          }
          // The write gave editor, source and caller time to change, so commit checks all three
          // again.
          commit();
        });
  };

  // Each callback holds the job by shared_ptr, which keeps it alive until the last one is gone.
  m_env.scheduler->runInBackground([job] { job->still = decodeStill(job->videoPath, job->seconds); }, write);
}

}  // namespace vorn
