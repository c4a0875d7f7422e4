#pragma once

#include "model/Asset.h"
#include "model/CanvasCard.h"
#include "model/GenerationRequest.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

// The changes a finished or failed generation makes to its waiting card, as pure functions of the card and what the
// job reported. Each touches only the fields it names and leaves the rest of the card (id, position, kind,
// modifiers, tags, the estimate, the submission time) as it was; the caller writes the card back.

// What a job reported about itself, shared by every completion.
struct GenerationCompletionFacts {
  std::optional<GenerationRequest> request;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> finishedAt;
  std::optional<qint64> settledCredits;
};

// An asset's pixel size as a card's media size; none unless both sides are known.
std::optional<WorldSize> assetMediaSize(const Asset& asset);

// The label a completed card shows: the fallback while the card still has no title or the submission's
// "GENERATING_" placeholder, else the title as the user left it.
QString generatedCardLabel(const QString& current, const QString& fallback);

// The image import's template card gives the asset, file name and resolution.
void completeImageGeneration(CanvasCard& card, const CanvasCard& imageTemplate, const Asset& asset,
                             const GenerationCompletionFacts& facts);
void completeVideoGeneration(CanvasCard& card, const QUuid& assetID, const Asset& asset,
                             const GenerationCompletionFacts& facts);
// Voice and music alike; `fallbackLabel` is "AUDIO" or "MUSIC".
void completeAudioGeneration(CanvasCard& card, const QUuid& assetID, const Asset& asset,
                             const GenerationCompletionFacts& facts, const QString& fallbackLabel);
void completeTextGeneration(CanvasCard& card, const QString& text, const GenerationCompletionFacts& facts);

// The failed phase with `message`; the detail is kept only when it says more than the message. The job is
// forgotten; label, size, prompt, dates and credits stay.
void markGenerationFailed(CanvasCard& card, const QString& message, const std::optional<QString>& code,
                          const std::optional<QString>& detail);

}  // namespace vorn
