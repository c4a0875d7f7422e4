/*
 * Runs the functions that write a finished or failed generation onto a canvas card and checks
 * which fields they replace, clear or leave alone. The card from waitingCard starts with stale
 * values in nearly every relevant field, so an untouched field can be told from a rewritten one.
 * The facts helper supplies the request, dates and settled credits, and asset supplies the media
 * size. Completion functions change the card in place, so tests that need the old state keep a
 * copy first.
 */
#include "generation/GenerationCardCompletion.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;

// These three instants are all different, so a date left over from the old card cannot be mistaken
// for one delivered with the completion facts.
const QDateTime kEarlier(QDate(2024, 4, 1), QTime(9, 0), Qt::UTC);
const QDateTime kCreated(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
const QDateTime kFinished(QDate(2024, 5, 1), QTime(10, 1), Qt::UTC);

// A card that waited for a job and had failed once before, with what completion must leave alone.
CanvasCard waitingCard(const QString& label) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.worldPosition = {120, -40};
  card.label = label;
  card.tagIDs = {QUuid::createUuid()};
  // The phase, code and detail of the old failure are all filled, so a completion that resets only
  // the phase is caught by the other two.
  card.metadata.generationPhase = Phase::failed(QStringLiteral("Old failure"));
  card.metadata.generationFailureCode = QStringLiteral("OLD");
  card.metadata.generationFailureDetail = QStringLiteral("old detail");
  card.metadata.jobID = QStringLiteral("job_9");
  card.metadata.estimatedGenerationCredits = 14;
  card.metadata.generationTokenCount = 300;
  card.metadata.generationSubmittedAt = kEarlier;
  card.metadata.generationCreatedAt = kEarlier;
  // This differs from the 11 that facts passes by default, which makes it visible whether the
  // settled amount was replaced or kept.
  card.metadata.settledGenerationCredits = 3;
  card.metadata.generationInspectorFirstOpenedAt = kEarlier;
  return card;
}

// The flag drops both dates together. A null settled amount means unknown rather than zero, and
// the card then keeps the amount it had.
GenerationCompletionFacts facts(bool withDates = true, std::optional<qint64> settled = 11) {
  GenerationRequest request;
  request.kind = GenerationRequest::Kind::video;
  request.prompt = QStringLiteral("waves at night");
  // The explicit std::optional gives both branches of the conditional a common type; a bare
  // QDateTime beside std::nullopt would not compile.
  return {request, withDates ? std::optional(kCreated) : std::nullopt,
          withDates ? std::optional(kFinished) : std::nullopt, settled};
}

Asset asset(std::optional<qint64> width, std::optional<qint64> height) {
  Asset made;
  made.id = QUuid::createUuid();
  // The name comes from the random id, so each asset has its own, and a resource name taken from
  // the wrong asset would show.
  made.name = made.id.toString(QUuid::WithoutBraces).toUpper();
  made.width = width;
  made.height = height;
  return made;
}

// A label counts as a placeholder when it is blank or begins with GENERATING_ in capitals, leading
// spaces ignored. Trimming serves the comparison only: " Harbour at dawn " comes back with its
// spaces, and the lower-case "generating_video" is kept as a user's title.
TEST(GenerationCardCompletionTest, LabelsKeepAUserTitleAndReplaceThePlaceholder) {
  const struct {
    QString current;
    QString expected;
  } rows[] = {
      {QStringLiteral("GENERATING_VIDEO.MP4"), QStringLiteral("VIDEO")},
      {QStringLiteral("  GENERATING_IMAGE.JPG"), QStringLiteral("VIDEO")},
      {QStringLiteral("   "), QStringLiteral("VIDEO")},
      {QString(), QStringLiteral("VIDEO")},
      {QStringLiteral(" Harbour at dawn "), QStringLiteral(" Harbour at dawn ")},
      {QStringLiteral("generating_video"), QStringLiteral("generating_video")},
  };
  for (const auto& row : rows) EXPECT_EQ(generatedCardLabel(row.current, QStringLiteral("VIDEO")), row.expected);
}

TEST(GenerationCardCompletionTest, EveryKindCompletesTheCommonFieldsAndItsOwn) {
  const Asset video = asset(1920, 1080);
  // Audio has no dimensions, so its cards get the fixed size 440 by 142. One asset serves both
  // audio rows, which leaves the passed label as their only difference.
  const Asset voice = asset(std::nullopt, std::nullopt);
  // For images the asset id and names come from this template and not from the asset passed beside
  // it. Name and extension join into an upper-case label: "ABC" and "png" give "ABC.PNG".
  CanvasCard imageTemplate;
  imageTemplate.assetID = QUuid::createUuid();
  imageTemplate.metadata.resourceName = QStringLiteral("ABC");
  imageTemplate.metadata.resourceExtension = QStringLiteral("png");
  imageTemplate.metadata.resolution = QStringLiteral("640 × 480");
  const Asset image = asset(640, 480);
  struct Row {
    const char* name;
    // Wrapping each call lets functions with different parameters share one loop. The lambdas
    // capture the assets above by reference, so the rows must not outlive this test body.
    std::function<void(CanvasCard&)> complete;
    QUuid assetID;
    QString label;
    WorldSize size;
    std::optional<QString> resourceName;
  };
  const QList<Row> rows = {
      {"image", [&](CanvasCard& c) { completeImageGeneration(c, imageTemplate, image, facts()); }, imageTemplate.assetID,
       QStringLiteral("ABC.PNG"), CanvasCard::defaultWorldSize(CardKind::image, WorldSize{640, 480}),
       QStringLiteral("ABC")},
      {"video", [&](CanvasCard& c) { completeVideoGeneration(c, video.id, video, facts()); }, video.id,
       QStringLiteral("VIDEO"), CanvasCard::defaultWorldSize(CardKind::video, WorldSize{1920, 1080}), video.name},
      {"voice", [&](CanvasCard& c) { completeAudioGeneration(c, voice.id, voice, facts(), QStringLiteral("AUDIO")); },
       voice.id, QStringLiteral("AUDIO"), WorldSize{440, 142}, voice.name},
      {"music", [&](CanvasCard& c) { completeAudioGeneration(c, voice.id, voice, facts(), QStringLiteral("MUSIC")); },
       voice.id, QStringLiteral("MUSIC"), WorldSize{440, 142}, voice.name},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The label has the placeholder prefix, so every kind is expected to replace it. The copy is
    // needed because the ids are random and could not be written out as expected values.
    const CanvasCard before = waitingCard(QStringLiteral("GENERATING_X"));
    CanvasCard card = before;
    row.complete(card);
    EXPECT_EQ(card.assetID, row.assetID);
    EXPECT_EQ(card.label, row.label);
    EXPECT_EQ(card.worldSize, row.size);
    EXPECT_EQ(card.metadata.resourceName, row.resourceName);
    EXPECT_EQ(card.metadata.prompt, QStringLiteral("waves at night"));
    EXPECT_EQ(card.metadata.generationPhase, Phase::complete());
    EXPECT_EQ(card.metadata.generationFailureCode, std::nullopt) << "an earlier failure is cleared";
    EXPECT_EQ(card.metadata.generationFailureDetail, std::nullopt);
    EXPECT_EQ(card.metadata.generationCreatedAt, kCreated);
    EXPECT_EQ(card.metadata.generationFinishedAt, kFinished);
    EXPECT_EQ(card.metadata.settledGenerationCredits, 11);
    // Cleared rather than kept, unlike the submission time, so the finished card reads as one
    // whose inspector has not been opened yet.
    EXPECT_EQ(card.metadata.generationInspectorFirstOpenedAt, std::nullopt);
    EXPECT_EQ(card.metadata.jobID, std::nullopt);
    // What completion leaves alone.
    EXPECT_EQ(card.id, before.id);
    EXPECT_EQ(card.worldPosition, before.worldPosition);
    EXPECT_EQ(card.tagIDs, before.tagIDs);
    EXPECT_EQ(card.metadata.estimatedGenerationCredits, 14);
    EXPECT_EQ(card.metadata.generationTokenCount, 300);
    EXPECT_EQ(card.metadata.generationSubmittedAt, kEarlier);
  }
}

TEST(GenerationCardCompletionTest, TextAndMissingFactsKeepWhatTheCardHad) {
  CanvasCard card = waitingCard(QStringLiteral("GENERATING_TEXT"));
  // Text has no asset, so the result goes into the card itself. The facts carry a request but no
  // dates or credits, and missing facts must not erase older values.
  completeTextGeneration(card, QStringLiteral("Once upon a time"), facts(false, std::nullopt));
  EXPECT_EQ(card.metadata.scriptText, QStringLiteral("Once upon a time"));
  EXPECT_EQ(card.label, QStringLiteral("Text"));
  EXPECT_EQ(card.worldSize, (WorldSize{440, 450}));
  EXPECT_EQ(card.metadata.generationCreatedAt, kEarlier) << "no creation date keeps the earlier one";
  // waitingCard sets no finish date, so there is no earlier one to keep.
  EXPECT_EQ(card.metadata.generationFinishedAt, std::nullopt);
  EXPECT_EQ(card.metadata.settledGenerationCredits, 3) << "no settled credits keep the earlier value";

  CanvasCard withoutRequest = waitingCard(QString());
  // Default facts hold no request, so there is no prompt to copy and the field stays unset instead
  // of becoming an empty string.
  GenerationCompletionFacts bare;
  completeTextGeneration(withoutRequest, QStringLiteral("x"), bare);
  EXPECT_EQ(withoutRequest.metadata.prompt, std::nullopt);
}

TEST(GenerationCardCompletionTest, ImageFallbacksWithoutTemplateNamesOrAssetSize) {
  CanvasCard card = waitingCard(QStringLiteral("GENERATING_IMAGE.JPG"));
  CanvasCard bareTemplate;
  bareTemplate.assetID = QUuid::createUuid();
  // A width without a height is not a usable size, so the card gets the default for images. The
  // template has neither name nor extension, which leads to the fixed label IMAGE.JPG.
  completeImageGeneration(card, bareTemplate, asset(640, std::nullopt), facts());
  EXPECT_EQ(card.label, QStringLiteral("IMAGE.JPG"));
  EXPECT_EQ(card.worldSize, CanvasCard::defaultWorldSize(CardKind::image));
  EXPECT_EQ(card.metadata.resolution, std::nullopt);
}

// A detail that repeats the message word for word is dropped, because it would tell the reader
// nothing new.
TEST(GenerationCardCompletionTest, FailureMarkingKeepsADetailOnlyWhenItSaysMore) {
  const struct {
    std::optional<QString> detail;
    std::optional<QString> stored;
  } rows[] = {
      {QStringLiteral("Generation failed. Please try again."), std::nullopt},
      {QStringLiteral("provider timeout 504"), QStringLiteral("provider timeout 504")},
      {std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    CanvasCard card = waitingCard(QStringLiteral("My shot"));
    card.worldSize = {300, 200};
    // The card still carries "old detail" at this point, so the rows that expect nothing also
    // prove that the earlier detail is erased and not left beside the new message.
    markGenerationFailed(card, QStringLiteral("Generation failed. Please try again."), QStringLiteral("E1"), row.detail);
    EXPECT_EQ(card.metadata.generationPhase, Phase::failed(QStringLiteral("Generation failed. Please try again.")));
    EXPECT_EQ(card.metadata.generationFailureCode, QStringLiteral("E1"));
    EXPECT_EQ(card.metadata.generationFailureDetail, row.stored);
    EXPECT_EQ(card.metadata.jobID, std::nullopt);
    // Failing changes only the failure fields and the job id; title, size and settled credits
    // survive it.
    EXPECT_EQ(card.label, QStringLiteral("My shot"));
    EXPECT_EQ(card.worldSize, (WorldSize{300, 200}));
    EXPECT_EQ(card.metadata.settledGenerationCredits, 3);
  }
}

}  // namespace
}  // namespace vorn::test
