/*
 * Checks how a still is taken from a video card, first the time and label arithmetic alone, then
 * whole extractions by an editor over a bundle on disk. In those, extract() starts the work, one
 * background job decodes the frame and a second writes the image, and the callback leaves the
 * result in `outcome` for frame() or error() to read. While background work is not held, the tests
 * read that result straight after extract(); the deletion test holds the jobs to change the canvas
 * between them. Failures are checked for what they leave behind as well as for their message.
 */
#include "editor/EditorStateFixture.h"
#include "mediasupport/TestClip.h"
#include "support/TestUuid.h"

#include <QImage>

#include <cmath>

namespace vorn::test {
namespace {

// These two set the length of the generated movie, and movieProject() repeats them as the literals
// 2.0 and "12", so change them together. With 24 frames at 12 a second, the last frame has index
// 23 and starts at 23/12, about 1.917 s.
constexpr int kFps = 12;
constexpr int kFrames = 24;  // 2 s

// Without a rate the "fps" key is left out altogether, which is a different case from a key whose
// text can't be used.
Asset assetWith(std::optional<double> duration, std::optional<QString> fps) {
  Asset asset;
  asset.duration = duration;
  if (fps) asset.metadata.insert(QStringLiteral("fps"), *fps);
  return asset;
}

TEST(FrameExtractionTiming, LastFrameIsOneFrameBeforeTheEndAtTheRecordedRate) {
  struct Case {
    std::optional<double> duration;
    std::optional<QString> fps;
    double lastFrame;
  };
  // At 25 frames a second, 5 s gives 5 - 1/25 = 4.96. A rate that is absent, zero, negative, not a
  // number or padded with a space falls back to 24. An unknown duration gives 0, and so does one
  // shorter than a frame: 0.01 - 0.04 would be negative.
  const Case cases[] = {
      {5, QStringLiteral("25"), 4.96},          {5, std::nullopt, 5 - 1.0 / 24},
      {5, QStringLiteral("0"), 5 - 1.0 / 24},   {5, QStringLiteral("abc"), 5 - 1.0 / 24},
      {5, QStringLiteral(" 30"), 5 - 1.0 / 24}, {5, QStringLiteral("30 "), 5 - 1.0 / 24},
      {5, QStringLiteral("-30"), 5 - 1.0 / 24}, {5, QStringLiteral("29.97"), 5 - 1 / 29.97},
      {std::nullopt, QStringLiteral("25"), 0},  {0.01, QStringLiteral("25"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps.value_or(QStringLiteral("none")).toStdString());
    EXPECT_NEAR(frame_extraction::lastFrameSeconds(assetWith(c.duration, c.fps)), c.lastFrame, 1e-12);
  }
  const Asset asset = assetWith(5, QStringLiteral("25"));
  // No asked time means the last frame. An asked time is held between 0 and the last frame, so 9
  // becomes 4.96 and -1 becomes 0, while 2.5 passes unchanged; NaN also ends at 0.
  EXPECT_NEAR(frame_extraction::timeUsed(asset, std::nullopt), 4.96, 1e-12);
  EXPECT_NEAR(frame_extraction::timeUsed(asset, 9), 4.96, 1e-12);
  EXPECT_EQ(frame_extraction::timeUsed(asset, 2.5), 2.5);
  EXPECT_EQ(frame_extraction::timeUsed(asset, -1), 0);
  EXPECT_EQ(frame_extraction::timeUsed(asset, std::nan("")), 0);

  // The wording depends on whether a time was asked for, not on where it landed: both calls use
  // 4.96, yet only the one without an asked time says LAST FRAME. The number printed is the time
  // used, not the 9 that was asked.
  EXPECT_EQ(frame_extraction::label(QStringLiteral("SHOT.MP4"), std::nullopt, 4.96), "SHOT.MP4 · LAST FRAME");
  EXPECT_EQ(frame_extraction::label(QStringLiteral("SHOT.MP4"), 9, 4.96), "SHOT.MP4 · FRAME @ 4.96S");
}

// A saved project whose video card shows a 2 s movie of 24 distinct frames.
class FrameExtraction : public EditorStateFixture {
 protected:
  // The base set-up has to run first: it fills in `bundlePath` and `mediaPath` and writes a file
  // into the media folder that the movie then goes into.
  void SetUp() override {
    EditorStateFixture::SetUp();
    moviePath = dir.path(QStringLiteral("media/shot.mp4"));
    TestClipRecipe desc;
    desc.frameCount = kFrames;
    desc.framesPerSecond = kFps;
    ASSERT_EQ(writeTestClip(moviePath, desc), QString());
  }

  Project movieProject() const {
    Project project = sampleProject();
    project.assets[0].url = QUrl::fromLocalFile(moviePath);
    project.assets[0].duration = 2.0;
    project.assets[0].metadata.insert(QStringLiteral("fps"), QStringLiteral("12"));
    return project;
  }

  EditorState& openMovieProject() {
    writeBundle(movieProject());
    return openEditor(movieProject());
  }

  // Returns a copy, so later canvas changes don't reach it. The card must be on the canvas,
  // because the lookup is dereferenced unchecked.
  CanvasCard source() const { return *editor->canvasState().card(uuid(kCardID)); }

  // Starts an extraction; the outcome lands in `outcome` when it ends.
  void extract(std::optional<double> seconds) {
    // Cleared first so that the result of an earlier extraction can't pass for this one's.
    outcome.reset();
    editor->extractFrameCard(source(), seconds, [this](FrameExtractionOutcome result) { outcome = result; });
  }

  // The reference points into `outcome`, which the next extract() clears. Copy the frame when it
  // has to outlive another extraction, as the reuse test does with `first`.
  const ExtractedFrame& frame() const {
    EXPECT_TRUE(outcome && std::holds_alternative<ExtractedFrame>(*outcome));
    return std::get<ExtractedFrame>(*outcome);
  }
  FrameExtractionError error() const {
    if (!outcome || !std::holds_alternative<FrameExtractionError>(*outcome)) {
      // The ASSERT macros need a function returning void, so the failure is recorded by hand and a
      // default error returned, letting the test go on to its other checks.
      ADD_FAILURE() << "no error";
      return {};
    }
    return std::get<FrameExtractionError>(*outcome);
  }

  // Hidden files are listed too, so a leftover whose name starts with a dot would also break the
  // expected counts.
  QStringList assetFiles() const {
    return QDir(bundlePath + QStringLiteral("/assets")).entryList(QDir::Files | QDir::Hidden);
  }

  // The frame index the picture in a file shows, read from its centre.
  static int shownIndex(const QString& path) {
    const QImage image(path);
    // A missing or unreadable picture gives -1, which matches no frame index.
    return image.isNull() ? -1 : testClipIndexOf(image.pixelColor(image.width() / 2, image.height() / 2));
  }

  QString moviePath;
  std::optional<FrameExtractionOutcome> outcome;
};

TEST_F(FrameExtraction, TakesTheLastFrameIntoTheBundleBesideTheSourceAsOneUndoStep) {
  openMovieProject();
  const CanvasCard video = source();
  // Set before the extraction, since this text is expected further down as the name of its undo
  // step.
  editor->setAgentUndoLabel(QStringLiteral("Agent: canvas_extract_frame"));
  extract(std::nullopt);
  ASSERT_TRUE(outcome);
  const ExtractedFrame& result = frame();
  EXPECT_NEAR(result.seconds, 2.0 - 1.0 / kFps, 1e-12);

  const CanvasCard& card = result.card;
  EXPECT_EQ(card.kind, CardKind::image);
  EXPECT_EQ(card.label, "Card · LAST FRAME");
  EXPECT_EQ(card.worldSize, CanvasCard::defaultWorldSize(CardKind::image, WorldSize{64, 48}));
  EXPECT_EQ(card.worldPosition.y, video.worldPosition.y);
  // World positions are card centres. The source sits at x = 0 and is 400 wide, so its right edge
  // is at 200; after a gap of 48 the new card's left edge is at 248, and its centre half its own
  // width further.
  EXPECT_DOUBLE_EQ(card.worldPosition.x,
                   video.worldPosition.x + video.worldSize.width / 2 + 48 + card.worldSize.width / 2);
  EXPECT_EQ(card.metadata.extractedFromAssetID, video.assetID);
  EXPECT_EQ(card.metadata.resolution, QStringLiteral("64 × 48"));
  EXPECT_EQ(editor->canvasState().card(card.id), card);

  // The asset is a PNG in the bundle's assets folder named after its id, showing the last frame.
  const Asset* asset = editor->fullProject().asset(card.assetID);
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->type, Asset::AssetType::image);
  EXPECT_EQ(asset->name, card.label);
  EXPECT_EQ(asset->width, 64);
  EXPECT_EQ(asset->height, 48);
  const QString file = bundlePath + "/assets/" + card.assetID.toString(QUuid::WithoutBraces).toUpper() + ".png";
  EXPECT_EQ(asset->url, QUrl::fromLocalFile(file));
  EXPECT_EQ(asset->fileSize, QFileInfo(file).size());
  EXPECT_EQ(QImage(file).size(), QSize(64, 48));
  EXPECT_EQ(shownIndex(file), kFrames - 1);
  // Exactly one file: no temporary or second copy stays beside the PNG.
  EXPECT_EQ(assetFiles(), QStringList{QFileInfo(file).fileName()});

  // An arrow from the middle of the source's right edge to the middle of the frame card's left edge.
  ASSERT_EQ(editor->canvasState().planningArrows().size(), 1);
  const CanvasPlanningArrow arrow = editor->canvasState().planningArrows().first();
  // Anchor coordinates are fractions of the card's size, so (1, 0.5) is the middle of the right
  // edge and (0, 0.5) the middle of the left. The world points checked below must name the same
  // spots.
  EXPECT_EQ(arrow.startAnchor, (CanvasPlanningArrowAnchor{CanvasPlanningAnchorTarget::card(video.id), 1, 0.5}));
  EXPECT_EQ(arrow.endAnchor, (CanvasPlanningArrowAnchor{CanvasPlanningAnchorTarget::card(card.id), 0, 0.5}));
  EXPECT_EQ(arrow.start, (WorldPoint{video.worldPosition.x + video.worldSize.width / 2, video.worldPosition.y}));
  EXPECT_EQ(arrow.end, (WorldPoint{card.worldPosition.x - card.worldSize.width / 2, card.worldPosition.y}));

  // Card, asset and arrow share a single undo entry, so one undo() has to remove all three and
  // leave just the source card.
  EXPECT_EQ(editor->historyStore().undoLabels(), QStringList{"Agent: canvas_extract_frame"});
  editor->undo();
  EXPECT_FALSE(editor->canvasState().card(card.id));
  EXPECT_FALSE(editor->fullProject().asset(card.assetID));
  EXPECT_TRUE(editor->canvasState().planningArrows().isEmpty());
  EXPECT_EQ(editor->canvasState().cards().size(), 1);
}

TEST_F(FrameExtraction, TakesTheFrameAtAnAskedTimeAndReusesItForTheSameTime) {
  openMovieProject();
  extract(1.0);
  const ExtractedFrame first = frame();
  EXPECT_EQ(first.seconds, 1.0);
  EXPECT_EQ(first.card.label, "Card · FRAME @ 1.00S");
  // 1.0 s at 12 frames a second is frame 12.
  EXPECT_EQ(shownIndex(editor->assetURL(first.card.assetID)->toLocalFile()), 12);

  // Within 1/120 s it is the same still: no second file, card, arrow or undo step.
  extract(1.0 + 1.0 / 120);
  EXPECT_EQ(frame().card.id, first.card.id);
  EXPECT_EQ(assetFiles().size(), 1);
  EXPECT_EQ(editor->historyStore().undoLabels().size(), 1);

  // A time past the last frame is held to it; the still there shows the last picture.
  extract(30);
  EXPECT_NEAR(frame().seconds, 2.0 - 1.0 / kFps, 1e-12);
  // 30 is held to 23/12 s, which prints as 1.92. It keeps the FRAME @ wording because a time was
  // asked for.
  EXPECT_EQ(frame().card.label, "Card · FRAME @ 1.92S");
  EXPECT_EQ(shownIndex(editor->assetURL(frame().card.assetID)->toLocalFile()), kFrames - 1);
  EXPECT_EQ(editor->canvasState().planningArrows().size(), 2);
  // The second still is placed clear of the first.
  EXPECT_GT(frame().card.worldPosition.x, first.card.worldPosition.x);

  // Its file gone, the earlier still is made again.
  QFile::remove(editor->assetURL(first.card.assetID)->toLocalFile());
  extract(1.0);
  EXPECT_NE(frame().card.id, first.card.id);
  // Two stills were made, one file was removed and one made again, which leaves two.
  EXPECT_EQ(assetFiles().size(), 2);
}

TEST_F(FrameExtraction, WithoutDurationTheLastFrameIsTheFirst) {
  Project project = movieProject();
  // The recorded rate of 12 stays, so the result of 0 comes from the absent duration alone.
  project.assets[0].duration.reset();
  writeBundle(project);
  openEditor(project);
  extract(std::nullopt);
  EXPECT_EQ(frame().seconds, 0);
  EXPECT_EQ(shownIndex(editor->assetURL(frame().card.assetID)->toLocalFile()), 0);
}

TEST_F(FrameExtraction, AnUnsavedProjectIsRefused) {
  Project project = movieProject();
  makeEditor(stubFor(project, false));
  scheduler->settle();
  // The stub has no bundle address and no load is started, so the card comes from the project
  // value rather than through source(), which needs it on the canvas.
  CanvasCard card = project.canvas.cards[0];
  editor->extractFrameCard(card, std::nullopt, [this](FrameExtractionOutcome result) { outcome = result; });
  EXPECT_EQ(error(), (FrameExtractionError{FrameExtractionError::Kind::invalidParams,
                                           "save the project first — an extracted frame is written into the project "
                                           "bundle as a real asset"}));
}

TEST_F(FrameExtraction, ASourceDeletedWhileDecodingWritesNothing) {
  openMovieProject();
  const QString sourceText = uuid(kCardID).toString(QUuid::WithoutBraces).toUpper();
  const FrameExtractionError deleted{
      FrameExtractionError::Kind::notFound,
      "canvas card " + sourceText + " — it was deleted while its frame was being extracted, so nothing was written"};

  // Deleted before the frame is decoded: nothing is written at all.
  scheduler->holdBackground = true;
  // With background work held, this only queues the decoding, which leaves room to delete the card
  // before runBackground() lets it go on.
  extract(std::nullopt);
  const CanvasCard video = source();
  editor->canvasState().selectCard(video.id, false);
  editor->canvasState().deleteSelectedCards();
  scheduler->runBackground();
  EXPECT_EQ(error(), deleted);
  EXPECT_TRUE(assetFiles().isEmpty());

  // Given other media after the file was written: that still is not of this card any more, so the
  // file goes again and nothing is added.
  editor->undo();
  // Undo must have brought the card back before source() is used again below.
  ASSERT_TRUE(editor->canvasState().card(video.id));
  const qsizetype assets = editor->fullProject().assets.size();
  const QStringList undo = editor->historyStore().undoLabels();
  extract(std::nullopt);
  // Jobs are still held, so they are run one at a time: the first decodes, and the second, run
  // after the card has changed, writes.
  ASSERT_TRUE(scheduler->runNextBackground());  // decoded
  CanvasCard regenerated = source();
  // The card keeps its id and only its asset differs, so finding the card by id is not enough: its
  // asset must also be the one the extraction began with. The error is the same as for a deleted
  // card.
  regenerated.assetID = QUuid::createUuid();
  editor->canvasState().setCards({regenerated});
  ASSERT_TRUE(scheduler->runNextBackground());  // written, then dropped
  EXPECT_EQ(error(), deleted);
  EXPECT_TRUE(assetFiles().isEmpty());
  EXPECT_EQ(editor->fullProject().assets.size(), assets);
  EXPECT_TRUE(editor->canvasState().planningArrows().isEmpty());
  EXPECT_EQ(editor->canvasState().cards().size(), 1);
  EXPECT_EQ(editor->historyStore().undoLabels(), undo);
}

TEST_F(FrameExtraction, FailuresShowTheirNoticeAndAddNothing) {
  // The fixture's movie file is not a movie: no frame can be read from it.
  Project project = sampleProject();
  // Gives the last frame a time other than 0: with no recorded rate it is 4 - 1/24 s.
  project.assets[0].duration = 4;
  writeBundle(project);
  openEditor(project);
  extract(std::nullopt);
  EXPECT_EQ(error(), (FrameExtractionError{FrameExtractionError::Kind::internalError,
                                           "Couldn't read the last frame of this shot."}));
  ASSERT_TRUE(editor->transientMessage());
  EXPECT_EQ(editor->transientMessage()->text, "Couldn't read the last frame of this shot.");
  EXPECT_EQ(editor->transientMessage()->kind, EditorState::TransientMessage::Kind::warning);
  // An asked time gets its own wording, with the time printed to two decimals.
  extract(1.5);
  EXPECT_EQ(error().message, "Couldn't read this shot's frame at 1.50s.");
  // The notice goes away by itself; the manual scheduler passes its 4 s without waiting.
  scheduler->advance(4000ms);
  EXPECT_FALSE(editor->transientMessage());
  EXPECT_TRUE(assetFiles().isEmpty());
  EXPECT_TRUE(editor->historyStore().undoLabels().isEmpty());
}

TEST_F(FrameExtraction, AVideoWithoutFileIsAnError) {
  Project project = movieProject();
  // With no address there is no file to open, and the message differs from the one for a file that
  // exists but can't be read.
  project.assets[0].url.reset();
  writeBundle(project);
  openEditor(project);
  extract(std::nullopt);
  EXPECT_EQ(error(), (FrameExtractionError{FrameExtractionError::Kind::internalError,
                                           "This shot's video file is missing, so its last frame can't be used."}));
  EXPECT_EQ(editor->transientMessage()->text, error().message);
}

TEST_F(FrameExtraction, ABundleThatCannotBeWrittenIsAnError) {
  openMovieProject();
  // A file where the assets folder should be.
  QDir(bundlePath + "/assets").removeRecursively();
  // A plain file now holds the folder's name, so no image can be created beneath it. The movie
  // itself is still readable, which puts the failure in the writing step, after decoding.
  QFile blocker(bundlePath + "/assets");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  extract(std::nullopt);
  EXPECT_EQ(error().message,
            "Couldn't write the extracted frame into the project — check that the disk isn't full or locked.");
  EXPECT_EQ(editor->transientMessage()->text, error().message);
  EXPECT_EQ(editor->canvasState().cards().size(), 1);
  EXPECT_EQ(editor->fullProject().assets.size(), 1);
  EXPECT_TRUE(editor->historyStore().undoLabels().isEmpty());
}

TEST_F(FrameExtraction, AReadOnlyProjectIsRefused) {
  openMovieProject();
  // Set after the project has loaded, so the refusal comes from the editing mode and not from a
  // missing card or bundle.
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Other Mac")));
  extract(std::nullopt);
  EXPECT_EQ(error().kind, FrameExtractionError::Kind::readOnly);
  EXPECT_TRUE(assetFiles().isEmpty());
}

}  // namespace
}  // namespace vorn::test
