/*
 * Follows a finished video shot into its next one: a still of its last frame becomes an image
 * card, and a video draft opens with that card as its start frame. The same extraction serves a
 * video picked as a start frame for a draft that is already open. Answers arrive through
 * callbacks, and the scheduler can hold the background work back so that a test can act while a
 * still is being made. In the cases of refusal or failure, the tests check that no frame card is
 * left behind.
 */
#include "editor/EditorGeneration.h"
#include "editor/EditorGenerationFixture.h"
#include "mediasupport/TestClip.h"
#include "support/TestUuid.h"
#include "support/Waits.h"

#include <QFile>
#include <QTest>

namespace vorn::test {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;

// A saved project whose generated video card shows a 2 s movie; the catalog offers "vid-a" (takes a start frame)
// and "vid-b" (does not).
class ShotChain : public EditorGenerationFixture {
 protected:
  void SetUp() override {
    EditorGenerationFixture::SetUp();
    moviePath = dir.path(QStringLiteral("media/shot.mp4"));
    TestClipRecipe clip;
    // 24 frames at 12 per second make 2 s, which has to agree with the asset duration set in
    // openShot.
    clip.frameCount = 24;
    clip.framesPerSecond = 12;
    ASSERT_EQ(writeTestClip(moviePath, clip), QString());
  }

  EditorState& openShot(const QString& model) {
    Project project = sampleProject();
    project.assets[0].url = QUrl::fromLocalFile(moviePath);
    project.assets[0].duration = 2.0;
    CanvasCard& shot = project.canvas.cards[0];
    GenerationRequest request;
    request.kind = GenerationRequest::Kind::video;
    request.model = model;
    request.prompt = QStringLiteral("waves at the pier");
    // This 5 is the length asked for, not the movie's 2 s. Being different, it shows that a
    // continued draft takes its setting from the request and not from the asset.
    request.skillConfig = {{QStringLiteral("duration"), GenerationPropertyValue::integer(5)}};
    // The request stays on the card after it has finished; the model and settings of the next
    // draft are read from it.
    shot.metadata.pendingRequest = request;
    shot.metadata.generationPhase = Phase::complete();
    return openGenerating(project);
  }
  QUuid shotID() const { return uuid(kCardID); }
  // Hidden files are listed too, so a leftover temporary file would also count. A folder that does
  // not exist gives an empty list.
  QStringList assetFiles() const {
    return QDir(bundlePath + QStringLiteral("/assets")).entryList(QDir::Files | QDir::Hidden);
  }
  // Stays empty until the callback runs, which keeps "no answer yet" apart from the answer false.
  std::optional<bool> continued;
  QString moviePath;
};

TEST_F(ShotChain, ContinuingAFinishedShotOpensAVideoDraftOnItsLastFrame) {
  const struct {
    const char* model;
    // True where the shot's own model takes no start frame: the draft then switches to "vid-a" and
    // a message says so.
    bool warns;
  } cases[] = {{"vid-a", false}, {"vid-b", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    openShot(QString::fromLatin1(c.model));
    EXPECT_TRUE(editor->generation().canContinueShot(shotID()));
    editor->generation().continueShot(shotID(), [this](bool opened) { continued = opened; });
    // With background work not held back, the answer is already there when continueShot returns.
    ASSERT_EQ(continued, true);
    EXPECT_FALSE(editor->generation().isContinuingShot());
    ASSERT_EQ(editor->canvasState().cards().size(), 2);
    const CanvasCard frame = editor->canvasState().cards().last();
    EXPECT_EQ(frame.kind, CardKind::image);
    ASSERT_TRUE(editor->generation().hasActiveGenerationDraft());
    const PromptDraft& draft = *editor->generation().activeGenerationDraft();
    EXPECT_EQ(draft.kind, CardKind::video);
    EXPECT_EQ(draft.videoStartFrameCardID, frame.id);
    // Computed while the draft is open and still equal to its position, so an open draft does not
    // itself count as an occupied spot; cards do.
    EXPECT_EQ(draft.worldPosition, editor->nextFreePosition(frame, WorldSize{400, 448}));
    EXPECT_EQ(draft.selectedModel, QStringLiteral("vid-a"));
    EXPECT_EQ(draft.extraProperties.value(QStringLiteral("duration")), GenerationPropertyValue::integer(5));
    EXPECT_EQ(editor->transientMessage().has_value(), c.warns);
    // While a draft is open the shot no longer qualifies.
    EXPECT_FALSE(editor->generation().canContinueShot(shotID()));
    // Each round needs a fresh start: the editor goes before its bundle is deleted from disk, and
    // an answer left over from this round would make the next one pass without a callback.
    editor.reset();
    continued.reset();
    QDir(bundlePath).removeRecursively();
  }
}

TEST_F(ShotChain, WithoutACapableModelNothingIsExtracted) {
  models.removeFirst();
  // The index counts after the first removal, so this drops what was the third entry at the start.
  models.removeAt(1);  // leaves only "vid-b"
  openShot(QStringLiteral("vid-b"));
  editor->generation().continueShot(shotID(), [this](bool opened) { continued = opened; });
  EXPECT_EQ(continued, false);
  EXPECT_EQ(toast(), EditorGeneration::kNoStartFrameModelMessage);
  EXPECT_FALSE(editor->generation().isContinuingShot());
  // The model is looked up before any frame is written, so a refusal leaves no file in the bundle.
  EXPECT_TRUE(assetFiles().isEmpty());
  EXPECT_EQ(editor->canvasState().cards().size(), 1);
  // The message is still there at 3.9 s and gone at 4.1 s, which brackets its lifetime without
  // testing the exact moment.
  scheduler->advance(3900ms);
  EXPECT_TRUE(editor->transientMessage());
  scheduler->advance(200ms);
  EXPECT_FALSE(editor->transientMessage());
}

TEST_F(ShotChain, AShotThatStopsQualifyingWhileItsFrameIsMadeAddsNothing) {
  const struct {
    const char* name;
    std::function<void(EditorState&)> meanwhile;
  } cases[] = {
      {"source deleted",
       [](EditorState& editor) {
         editor.canvasState().setSelectedCardIDs({uuid(kCardID)});
         editor.canvasState().deleteSelectedCards();
       }},
      {"a draft opened", [](EditorState& editor) { editor.generation().openGenerationDraft(CardKind::image); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openShot(QStringLiteral("vid-a"));
    // Holding the background work keeps the extraction pending, which opens the gap in which the
    // shot can stop qualifying.
    scheduler->holdBackground = true;
    editor->generation().continueShot(shotID(), [this](bool opened) { continued = opened; });
    EXPECT_TRUE(editor->generation().isContinuingShot());
    // A second request while one runs is refused at once.
    std::optional<bool> second;
    editor->generation().continueShot(shotID(), [&](bool opened) { second = opened; });
    // The refused request gets its own answer and leaves the running one untouched; that one is
    // still answered further down.
    EXPECT_EQ(second, false);
    c.meanwhile(*editor);
    // The hold has to be lifted before the work is run. The shot is then checked again on
    // completion, and the finished still is dropped.
    scheduler->holdBackground = false;
    scheduler->runBackground();
    EXPECT_EQ(continued, false);
    EXPECT_FALSE(editor->generation().isContinuingShot());
    // The kind is checked and not the number of cards, since one case deletes the shot and the
    // other keeps it.
    for (const CanvasCard& card : editor->canvasState().cards()) EXPECT_NE(card.kind, CardKind::image);
    editor.reset();
    continued.reset();
    QDir(bundlePath).removeRecursively();
  }
}

TEST_F(ShotChain, AVideoPickedAsAStartFrameBecomesItsStill) {
  openShot(QStringLiteral("vid-a"));
  editor->generation().openGenerationDraft(CardKind::video);
  const QUuid draftID = editor->generation().activeGenerationDraft()->id;
  editor->generation().beginFrameSelection(InputSelectionMode::VideoFrameTarget::startFrame,
                                           *editor->generation().activeGenerationDraft());
  // The pick is written straight into the mode, in place of a click on the canvas.
  editor->canvasState().mutateInputSelection([this](InputSelectionMode& mode) { mode.picked = {shotID()}; });

  // While one still is being made, another pick of a video gives none.
  scheduler->holdBackground = true;
  bool committed = false;
  editor->generation().confirmInputSelection([&] { committed = true; });
  EXPECT_FALSE(committed);
  // The outer optional tells whether the callback ran, the inner one is its answer. Both are
  // needed, because "answered with no card" must not look like "not answered".
  std::optional<std::optional<QUuid>> second;
  editor->generation().chainFrameCard(shotID(), draftID, [&](std::optional<QUuid> id) { second = id; });
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, std::nullopt);
  scheduler->holdBackground = false;
  scheduler->runBackground();
  ASSERT_TRUE(committed);

  const CanvasCard still = editor->canvasState().cards().last();
  EXPECT_EQ(still.kind, CardKind::image);
  // The draft refers to the new still, not to the video that was picked.
  EXPECT_EQ(editor->generation().activeGenerationDraft()->videoStartFrameCardID, still.id);
  EXPECT_FALSE(editor->canvasState().inputSelection());
  // An image is its own start frame.
  std::optional<std::optional<QUuid>> image;
  // For an image the answer is the id that was passed in, so nothing has to be extracted.
  editor->generation().chainFrameCard(still.id, draftID, [&](std::optional<QUuid> id) { image = id; });
  EXPECT_EQ(image, std::optional<std::optional<QUuid>>(still.id));
}

TEST_F(ShotChain, AStartFrameWhoseStillCannotBeMadeKeepsThePickingOpenAndTheDraftAsItWas) {
  // A file that is no movie: the extraction gives no card.
  QFile broken(moviePath);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  broken.write("not a movie");
  broken.close();
  openShot(QStringLiteral("vid-a"));
  editor->generation().openGenerationDraft(CardKind::video);
  const PromptDraft before = *editor->generation().activeGenerationDraft();
  editor->generation().beginFrameSelection(InputSelectionMode::VideoFrameTarget::startFrame, before);
  editor->canvasState().mutateInputSelection([this](InputSelectionMode& mode) { mode.picked = {shotID()}; });
  bool ended = false;
  // The callback also runs when no still could be made, so it means that the attempt is over, not
  // that it succeeded. The outcome has to be read from the picking mode and the draft.
  editor->generation().confirmInputSelection([&] { ended = true; });
  scheduler->runBackground();
  // Running the scheduler's work may not be enough for the failure to arrive, so the event loop is
  // also given time, up to a limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, test::kHangMilliseconds));
  ASSERT_TRUE(editor->canvasState().inputSelection());
  // The pick is kept as well, so the user can confirm again or choose another card.
  EXPECT_EQ(editor->canvasState().inputSelection()->picked, QList<QUuid>{shotID()});
  EXPECT_EQ(*editor->generation().activeGenerationDraft(), before);
  EXPECT_EQ(editor->canvasState().cards().size(), 1);
}

// Mended: a read-only project used to get a frame file written and a card answered with nothing inserted.
TEST_F(ShotChain, AReadOnlyProjectGetsNoFrameNoDraftAndNoCard) {
  openShot(QStringLiteral("vid-a"));
  editor->generation().openGenerationDraft(CardKind::video);
  const QUuid draftID = editor->generation().activeGenerationDraft()->id;
  // Switched after the draft has opened, so the pick below has a valid draft and can be refused
  // for the mode alone.
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Other Mac")));
  std::optional<std::optional<QUuid>> picked;
  editor->generation().chainFrameCard(shotID(), draftID, [&](std::optional<QUuid> id) { picked = id; });
  ASSERT_TRUE(picked);
  EXPECT_EQ(*picked, std::nullopt);
  // An open draft would by itself keep the shot from being continued. Closing it first leaves the
  // read-only mode as the reason for the refusal.
  editor->generation().closeGenerationDraft();
  editor->generation().continueShot(shotID(), [this](bool opened) { continued = opened; });
  EXPECT_EQ(continued, false);
  EXPECT_FALSE(editor->generation().hasActiveGenerationDraft());
  EXPECT_FALSE(editor->generation().isContinuingShot());
  EXPECT_TRUE(assetFiles().isEmpty());
  EXPECT_EQ(editor->canvasState().cards().size(), 1);
}

}  // namespace
}  // namespace vorn::test
