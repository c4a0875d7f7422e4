/*
 * Applies "succeeded" job events through the generation service and checks what they leave behind:
 * the card, the project's assets, the settled cards, the credit refreshes and the completion
 * breadcrumbs. A test first gives the backend the output bytes, then places a generating card,
 * then delivers the event, because the outputs are downloaded while the event is applied. Host,
 * backend and reporter are shared by all steps of one test, so the tests with loops either compare
 * against counts taken before each row or reset the reporter.
 */
#include "GenerationOutputTestMedia.h"
#include "GenerationServiceFixture.h"

#include "support/LogCapture.h"

#include <QDir>

namespace vorn::test {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;
using Kind = GenerationRequest::Kind;

class GenerationJobSuccessTest : public GenerationServiceFixture {
 protected:
  // The project path must be set before an event is applied, since assetFiles() dereferences it
  // and looks for the stored outputs in its "assets" folder. Counting starts here so that
  // creditRefreshes covers every event of a test.
  GenerationJobSuccessTest() {
    host->project = folder.path(QStringLiteral("Film.vorn"));
    countCreditRefreshes();
  }

  // A generating card at (1000, 200) labelled as the submission labels it.
  CanvasCard waiting(Kind kind) {
    CanvasCard card = addCard(request(kind), Phase::generating(0.45), QStringLiteral("job_1"));
    host->updateCard(card.id, [](CanvasCard c) {
      c.worldPosition = {1000, 200};
      c.label = QStringLiteral("GENERATING_OUTPUT");
      // One minute before the event's time, so a card stamped with the submission time can be told
      // from one stamped with the finishing time.
      c.metadata.generationSubmittedAt = QDateTime(QDate(2024, 5, 1), QTime(9, 59), Qt::UTC);
      return c;
    });
    // Read back from the host, because the local card was taken before the update and still has
    // the old position, label and submission time.
    return *host->card(card.id);
  }
  // Delivers the job's "succeeded" event with `outputs`.
  bool succeed(const QUuid& cardID, std::optional<GenerationRequest> cardRequest, QList<JobOutput> outputs) {
    GenerationJobEvent event;
    event.ts = QStringLiteral("2024-05-01T10:00:00.123Z");
    event.type = GenerationJobEventType::Case::succeeded;
    event.settledCredits = 9;
    event.outputs = std::move(outputs);
    auto applied = awaitTask(service->applyJobEvent(event, QStringLiteral("job_1"), cardID, cardRequest, client(accessToken)));
    // EXPECT, as ASSERT can only be used in functions returning void. The check is repeated in the
    // return so that a task that did not succeed gives false and its value is not dereferenced.
    EXPECT_TRUE(applied.succeeded());
    return applied.succeeded() && *applied.value;
  }
  qsizetype completedBreadcrumbs() const {
    qsizetype count = 0;
    // The comparison gives a bool, which adds 0 or 1 to the count.
    for (const auto& crumb : CrashReporter::shared().breadcrumbs()) count += crumb.message == QLatin1String("generation_completed");
    return count;
  }
  // A folder that does not exist also gives an empty list, so emptiness alone does not tell
  // whether "assets" was created.
  QStringList assetFiles() const {
    return QDir(*host->project + QStringLiteral("/assets")).entryList(QDir::Files | QDir::NoDotAndDotDot);
  }

  // The same instant as the timestamp text in succeed(), including its 123 milliseconds. The two
  // must be changed together.
  const QDateTime finished = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).addMSecs(123);
};

TEST_F(GenerationJobSuccessTest, EachKindCompletesTheCardWithItsImportedOutput) {
  const QByteArray wav = testAudioBytes(folder.path(), QStringLiteral("wav"));
  backend.putGenerationOutput(QStringLiteral("img"), encodedImage(400, 300, "PNG"));
  backend.putGenerationOutput(QStringLiteral("vid"), testClipBytes(folder.path()));
  backend.putGenerationOutput(QStringLiteral("voice"), wav);
  backend.putGenerationOutput(QStringLiteral("song"), wav);
  backend.putGenerationOutput(QStringLiteral("words"), "A lighthouse keeper's log.");
  // The expectations that differ by kind. "settled" is whether the card's id ends up in the host's
  // settledCards, and "asset" whether the import adds an asset.
  struct Row {
    Kind kind;
    QList<JobOutput> outputs;
    QString label;
    std::optional<WorldSize> size;
    bool settled;
    bool asset;
  };
  // The video row lists a text output first, so the video must be chosen by its type and not by
  // its place. The text row declares a generic binary type and must still be read as text. The
  // image row leaves its label empty because that label depends on the asset's name and is checked
  // in the loop.
  const QList<Row> rows = {
      {Kind::image, {output(QStringLiteral("img"), QStringLiteral("image/png"))}, QString(),
       CanvasCard::defaultWorldSize(CardKind::image, WorldSize{400, 300}), true, true},
      {Kind::video,
       {output(QStringLiteral("words"), QStringLiteral("text/plain")), output(QStringLiteral("vid"), QStringLiteral("video/mp4"))},
       QStringLiteral("VIDEO"), CanvasCard::defaultWorldSize(CardKind::video, WorldSize{64, 48}), true, true},
      {Kind::audio, {output(QStringLiteral("voice"), QStringLiteral("audio/wav"))}, QStringLiteral("AUDIO"),
       WorldSize{440, 142}, false, true},
      {Kind::music, {output(QStringLiteral("song"), QStringLiteral("audio/mpeg"))}, QStringLiteral("MUSIC"),
       WorldSize{440, 142}, false, true},
      {Kind::text, {output(QStringLiteral("words"), QStringLiteral("application/octet-stream"))}, QStringLiteral("Text"),
       WorldSize{440, 450}, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(GenerationService::kindName(row.kind).toStdString());
    // Assets, breadcrumbs and refreshes pile up over the rows, so each row is measured by the
    // difference it makes.
    const qsizetype assetsBefore = host->assets.size();
    const qsizetype crumbsBefore = completedBreadcrumbs();
    const int refreshesBefore = creditRefreshes;
    const CanvasCard card = waiting(row.kind);
    ASSERT_TRUE(succeed(card.id, request(row.kind), row.outputs));

    const CanvasCard done = host->cardOrEmpty(card.id);
    EXPECT_EQ(done.metadata.generationPhase, Phase::complete());
    // The job id is cleared on completion, while the prompt stays on the card.
    EXPECT_EQ(done.metadata.jobID, std::nullopt);
    EXPECT_EQ(done.metadata.prompt, QStringLiteral("a lighthouse at dusk"));
    // The creation time is the event's time too, not the submission time a minute earlier.
    EXPECT_EQ(done.metadata.generationCreatedAt, finished);
    EXPECT_EQ(done.metadata.generationFinishedAt, finished);
    EXPECT_EQ(done.metadata.settledGenerationCredits, 9);
    EXPECT_EQ(done.worldSize, row.size);
    EXPECT_EQ(host->settledCards.contains(card.id), row.settled);
    EXPECT_EQ(host->assets.size() - assetsBefore, row.asset ? 1 : 0);
    EXPECT_EQ(completedBreadcrumbs(), crumbsBefore + 1);
    EXPECT_EQ(creditRefreshes, refreshesBefore + 1);
    if (row.kind == Kind::image) {
      // The newest asset belongs to this row, since earlier rows have already added theirs.
      const Asset& image = host->assets.last();
      EXPECT_EQ(done.assetID, image.id);
      EXPECT_EQ(done.label, image.name + QStringLiteral(".PNG"));
      EXPECT_EQ(done.metadata.resolution, QStringLiteral("400 × 300"));
    } else if (row.asset) {
      EXPECT_EQ(done.assetID, host->assets.last().id);
      EXPECT_EQ(done.label, row.label);
      EXPECT_EQ(done.metadata.resourceName, host->assets.last().name);
    } else {
      EXPECT_EQ(done.label, row.label);
      EXPECT_EQ(done.metadata.scriptText, QStringLiteral("A lighthouse keeper's log."));
    }
  }
  // Five kinds ran but only four stored a file: the text went into the card's scriptText.
  EXPECT_EQ(assetFiles().size(), 4);
}

TEST_F(GenerationJobSuccessTest, SeveralImagesCompleteTheCardAndAddCardsBesideIt) {
  LogCapture logs;
  // The two images have swapped sides, 200 × 100 and 100 × 200, so a mix-up between the first card
  // and the extra one would show in the sizes.
  backend.putGenerationOutput(QStringLiteral("a"), encodedImage(200, 100, "PNG"));
  backend.putGenerationOutput(QStringLiteral("c"), encodedImage(100, 200, "JPEG"));
  const CanvasCard card = waiting(Kind::image);
  // Output "b" is never given to the backend. It is left out by its type, which is why the log
  // counts 2 images among 3 outputs.
  ASSERT_TRUE(succeed(card.id, request(Kind::image),
                      {output(QStringLiteral("a"), QStringLiteral("image/png")),
                       output(QStringLiteral("b"), QStringLiteral("text/plain")),
                       output(QStringLiteral("c"), QStringLiteral("image/jpeg"))}));
  EXPECT_TRUE(logs.texts(QStringLiteral("studio.vorn.editor.generation"))
                  .contains(QStringLiteral("Generation image outputs — jobId: job_1, imageOutputs: 2, allOutputs: 3")));
  ASSERT_EQ(host->assets.size(), 2);
  ASSERT_EQ(host->cardList.size(), 2);
  const CanvasCard done = host->cardOrEmpty(card.id);
  EXPECT_EQ(done.assetID, host->assets.at(0).id);
  EXPECT_EQ(done.metadata.resourceExtension, QStringLiteral("png"));

  const CanvasCard extra = host->cardList.last();
  EXPECT_EQ(extra.assetID, host->assets.at(1).id);
  // The waiting card stands at x 1000, so the extra card lies 240 to its right at the same height.
  EXPECT_EQ(extra.worldPosition, (WorldPoint{1240, 200}));
  EXPECT_EQ(extra.worldSize, CanvasCard::defaultWorldSize(CardKind::image, WorldSize{100, 200}));
  EXPECT_EQ(extra.kind, CardKind::image);
  EXPECT_EQ(extra.label, host->assets.at(1).name + QStringLiteral(".JPG"));
  EXPECT_EQ(extra.metadata.generationPhase, Phase::complete());
  EXPECT_EQ(extra.metadata.prompt, QStringLiteral("a lighthouse at dusk"));
  // The extra card takes over the prompt and submission time of the card it stems from, and gets
  // the same finishing time and credits.
  EXPECT_EQ(extra.metadata.generationSubmittedAt, card.metadata.generationSubmittedAt);
  EXPECT_EQ(extra.metadata.generationFinishedAt, finished);
  EXPECT_EQ(extra.metadata.settledGenerationCredits, 9);
  EXPECT_EQ(extra.metadata.resolution, QStringLiteral("100 × 200"));
  EXPECT_TRUE(extra.modifiers.isEmpty());
  // List equality also checks the order: the original card settles before the extra one.
  EXPECT_EQ(host->settledCards, (QList<QUuid>{card.id, extra.id}));
  // One breadcrumb for the job, not one for each image.
  EXPECT_EQ(completedBreadcrumbs(), 1);
}

// "missing" has no bytes in the backend, so each of its attempts fails. The second image then
// takes the original card instead of becoming an extra one beside it.
TEST_F(GenerationJobSuccessTest, AnImageThatFailsThreeTimesIsSkippedForTheNext) {
  LogCapture logs;
  backend.putGenerationOutput(QStringLiteral("good"), encodedImage(50, 50, "PNG"));
  const CanvasCard card = waiting(Kind::image);
  ASSERT_TRUE(succeed(card.id, request(Kind::image),
                      {output(QStringLiteral("missing"), QStringLiteral("image/png")),
                       output(QStringLiteral("good"), QStringLiteral("image/png"))}));
  EXPECT_EQ(host->cardOrEmpty(card.id).metadata.generationPhase, Phase::complete());
  ASSERT_EQ(host->assets.size(), 1);
  EXPECT_EQ(host->cardOrEmpty(card.id).assetID, host->assets.first().id);
  EXPECT_EQ(host->cardList.size(), 1) << "no extra card";
  EXPECT_EQ(requestsTo("GET", QStringLiteral("/v1/files/missing/download-url")).size(), 3)
      << "every attempt asks for a fresh address";
  // All three lines come from the missing file, as the good one arrives at its first attempt and
  // logs no failure.
  EXPECT_EQ(logs.texts(QStringLiteral("studio.vorn.editor.generation"))
                .filter(QStringLiteral("Generation download attempt ")).size(),
            3);
}

TEST_F(GenerationJobSuccessTest, OutputsThatCannotBeImportedFailTheCard) {
  // These bytes do arrive but are not valid UTF-8, so the text row fails on decoding, while the
  // other rows fail because their files are absent.
  backend.putGenerationOutput(QStringLiteral("bad-text"), "\xff\xfe");
  struct Row {
    Kind kind;
    QList<JobOutput> outputs;
    QString message;
    QString mime;
  };
  // The first row has two missing images of different types; the reported type must be that of the
  // first, image/webp.
  const QList<Row> rows = {
      {Kind::image, {output(QStringLiteral("gone1"), QStringLiteral("image/webp")), output(QStringLiteral("gone2"), QStringLiteral("image/png"))},
       QStringLiteral("Image output download failed"), QStringLiteral("image/webp")},
      {Kind::video, {output(QStringLiteral("gone"), QStringLiteral("video/mp4"))}, QStringLiteral("Video output download failed"),
       QStringLiteral("video/mp4")},
      {Kind::audio, {output(QStringLiteral("gone"), QStringLiteral("audio/wav"))}, QStringLiteral("Audio output download failed"),
       QStringLiteral("audio/wav")},
      {Kind::music, {output(QStringLiteral("gone"), QStringLiteral("audio/mpeg"))}, QStringLiteral("Music output download failed"),
       QStringLiteral("audio/mpeg")},
      {Kind::text, {output(QStringLiteral("bad-text"), QStringLiteral("text/plain"))}, QStringLiteral("Text output download failed"),
       QStringLiteral("text/plain")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(GenerationService::kindName(row.kind).toStdString());
    // Captured events and breadcrumbs would carry over from the previous row and spoil the counts
    // of 1 and 0 below. The reporter has to be started again after the reset.
    CrashReporter::shared().resetForTesting();
    CrashReporter::shared().start({QStringLiteral("https://key@reports.invalid/1"), QStringLiteral("test"), false});
    const CanvasCard card = waiting(row.kind);
    ASSERT_TRUE(succeed(card.id, request(row.kind), row.outputs));
    EXPECT_EQ(host->cardOrEmpty(card.id).metadata.generationPhase, Phase::failed(row.message));
    // ASSERT, because the next line takes the last event and the list must not be empty there.
    ASSERT_EQ(capturedEvents(QStringLiteral("generation_output_import_failed")), 1);
    EXPECT_EQ(CrashReporter::shared().events().last().tags.value(QStringLiteral("mime")), row.mime);
    EXPECT_EQ(completedBreadcrumbs(), 0);
  }
  EXPECT_TRUE(host->assets.isEmpty());
}

TEST_F(GenerationJobSuccessTest, ACardDeletedMeanwhileStillGetsItsAssetAndBreadcrumb) {
  backend.putGenerationOutput(QStringLiteral("vid"), testClipBytes(folder.path()));
  backend.putGenerationOutput(QStringLiteral("img1"), encodedImage(20, 20, "PNG"));
  backend.putGenerationOutput(QStringLiteral("img2"), encodedImage(20, 20, "PNG"));
  // An id the host has no card for, as after a deletion while the job was running.
  const QUuid deleted = QUuid::createUuid();
  ASSERT_TRUE(succeed(deleted, request(Kind::video), {output(QStringLiteral("vid"), QStringLiteral("video/mp4"))}));
  ASSERT_TRUE(succeed(deleted, request(Kind::image),
                      {output(QStringLiteral("img1"), QStringLiteral("image/png")),
                       output(QStringLiteral("img2"), QStringLiteral("image/png"))}));
  // One video and two images make three assets, even though no card was waiting for them.
  EXPECT_EQ(host->assets.size(), 3);
  EXPECT_EQ(completedBreadcrumbs(), 2);
  EXPECT_EQ(creditRefreshes, 2);
  // The first image was meant for the deleted card, so no card shows it. With no card to stand
  // beside, the second is offset by 240 from (0, 0).
  ASSERT_EQ(host->cardList.size(), 1) << "only the second image becomes a card";
  EXPECT_EQ(host->cardList.first().worldPosition, (WorldPoint{240, 0})) << "placed from the origin";
}

TEST_F(GenerationJobSuccessTest, AGoneEditorImportsNothing) {
  backend.putGenerationOutput(QStringLiteral("img"), encodedImage(20, 20, "PNG"));
  const CanvasCard card = waiting(Kind::image);
  auto keptHost = host;
  // Only the service loses its host. The host object itself lives on, so its assets can still be
  // inspected below.
  service->setHost(std::weak_ptr<GenerationHost>());
  EXPECT_TRUE(succeed(card.id, request(Kind::image), {output(QStringLiteral("img"), QStringLiteral("image/png"))}));
  // Without a host no file is asked for at all, yet the event still counts as applied.
  EXPECT_TRUE(requestsTo("GET", QStringLiteral("/v1/files/")).isEmpty());
  EXPECT_TRUE(keptHost->assets.isEmpty());
  EXPECT_EQ(creditRefreshes, 1) << "the balance is refreshed all the same";
}

}  // namespace
}  // namespace vorn::test
