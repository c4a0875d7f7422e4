/*
 * Moves a card out of its generating state, either to a finished result or to a failure. Each kind
 * of completion first runs the shared step, which settles the phase, the facts and the label, and
 * then sets what is its own: asset or text, resource name and size on the canvas. The card is
 * changed in place, and saving or announcing it is left to the caller.
 */
#include "generation/GenerationCardCompletion.h"

namespace vorn {
namespace {

void applyCommonCompletion(CanvasCard& card, const GenerationCompletionFacts& facts, const QString& fallbackLabel) {
  CanvasCardMetadata& metadata = card.metadata;
  // The prompt is replaced even when the facts hold no request, which clears it. The dates and
  // credits below keep their old values when the facts lack them.
  metadata.prompt = facts.request ? std::optional<QString>(facts.request->prompt) : std::nullopt;
  metadata.generationPhase = CanvasCardMetadata::GenerationPhase::complete();
  metadata.generationFailureCode.reset();
  metadata.generationFailureDetail.reset();
  if (facts.createdAt) metadata.generationCreatedAt = facts.createdAt;
  if (facts.finishedAt) metadata.generationFinishedAt = facts.finishedAt;
  if (facts.settledCredits) metadata.settledGenerationCredits = facts.settledCredits;
  metadata.generationInspectorFirstOpenedAt.reset();
  metadata.jobID.reset();
  card.label = generatedCardLabel(card.label, fallbackLabel);
}

}  // namespace

std::optional<WorldSize> assetMediaSize(const Asset& asset) {
  // A size needs both sides; with one alone there is no ratio to work from.
  if (!asset.width || !asset.height) return std::nullopt;
  return WorldSize{static_cast<double>(*asset.width), static_cast<double>(*asset.height)};
}

QString generatedCardLabel(const QString& current, const QString& fallback) {
  // Trimmed only for the test: a label the user typed comes back with its spaces, while a blank
  // one or "GENERATING_1" gives way to the fallback.
  const QString trimmed = current.trimmed();
  if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("GENERATING_"))) return fallback;
  return current;
}

void completeImageGeneration(CanvasCard& card, const CanvasCard& imageTemplate, const Asset& asset,
                             const GenerationCompletionFacts& facts) {
  const CanvasCardMetadata& made = imageTemplate.metadata;
  // "Sunset" with extension "png" gives "Sunset.PNG"; with neither known it is "IMAGE.JPG".
  const QString fallback = made.resourceName.value_or(QStringLiteral("IMAGE")) + QLatin1Char('.') +
                           (made.resourceExtension ? made.resourceExtension->toUpper() : QStringLiteral("JPG"));
  applyCommonCompletion(card, facts, fallback);
  card.assetID = imageTemplate.assetID;
  card.metadata.resourceName = made.resourceName;
  card.metadata.resourceExtension = made.resourceExtension;
  card.metadata.resolution = made.resolution;
  // The size comes from the asset, not the template, and may be empty when the asset's dimensions
  // are unknown.
  card.worldSize = CanvasCard::defaultWorldSize(CardKind::image, assetMediaSize(asset));
}

void completeVideoGeneration(CanvasCard& card, const QUuid& assetID, const Asset& asset,
                             const GenerationCompletionFacts& facts) {
  applyCommonCompletion(card, facts, QStringLiteral("VIDEO"));
  card.assetID = assetID;
  card.metadata.resourceName = asset.name;
  card.worldSize = CanvasCard::defaultWorldSize(CardKind::video, assetMediaSize(asset));
}

void completeAudioGeneration(CanvasCard& card, const QUuid& assetID, const Asset& asset,
                             const GenerationCompletionFacts& facts, const QString& fallbackLabel) {
  applyCommonCompletion(card, facts, fallbackLabel);
  card.assetID = assetID;
  card.metadata.resourceName = asset.name;
  // Audio has no picture to take a shape from, so the card gets a fixed size.
  card.worldSize = WorldSize{440, 142};
}

void completeTextGeneration(CanvasCard& card, const QString& text, const GenerationCompletionFacts& facts) {
  applyCommonCompletion(card, facts, QStringLiteral("Text"));
  card.metadata.scriptText = text;
  card.worldSize = WorldSize{440, 450};
}

void markGenerationFailed(CanvasCard& card, const QString& message, const std::optional<QString>& code,
                          const std::optional<QString>& detail) {
  // Label, asset and size are left as they were; only the phase, the failure facts and the job
  // change.
  card.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::failed(message);
  card.metadata.generationFailureCode = code;
  // A detail that merely repeats the message is dropped, so the same text is not kept twice.
  card.metadata.generationFailureDetail = (detail && *detail == message) ? std::nullopt : detail;
  card.metadata.jobID.reset();
}

}  // namespace vorn
