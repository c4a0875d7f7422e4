/*
 * Turns a canvas card and the request it may carry into the words, symbol names and lists shown
 * for a running or failed generation. The functions keep no state and work from their arguments
 * alone. Failure codes go through normalisedFailureCode() before they are compared here, and the
 * explanation, ledger label, credit line and advice each branch on the result. The reference items
 * get their cards from imageCard(), and configItems() puts the model ahead of what propertyItems()
 * gives.
 */
#include "generation/views/GenerationStatusRules.h"

#include "generation/GenerationDraftModelSync.h"
#include "model/CanonicalField.h"
#include "model/JsonCoding.h"

#include <QSet>

#include <algorithm>

namespace vorn {

// The role is part of the id because one asset can be shown twice: listed as both "Reference 1"
// and "Reference 3", it still gives two distinct ids.
QString GenerationStatusReferenceItem::id() const { return role + QLatin1Char('-') + uuidText(assetID); }

QString GenerationStatusReferenceItem::displayName() const {
  if (!card) return QStringLiteral("Missing source");
  const QString label = card->label.trimmed();
  if (!label.isEmpty()) return label;
  return uuidText(assetID).left(8);
}

// A missing item names the start of its asset id instead of its role, since displayName() would
// add nothing but "Missing source".
QString GenerationStatusReferenceItem::tooltip() const {
  if (!card) return QStringLiteral("Missing reference ") + uuidText(assetID).left(8);
  return role + QStringLiteral(": ") + displayName();
}

namespace GenerationStatusRules {

namespace {

using PhaseKind = CanvasCardMetadata::GenerationPhase::Kind;
using Kind = GenerationRequest::Kind;

// The pending request's kind wins over the card's own. headline() and headerSymbolName() both ask
// here, so the words and the symbol agree.
Kind shownKind(const CanvasCard& card) {
  if (card.metadata.pendingRequest) return card.metadata.pendingRequest->kind;
  return generationKindOfCard(card.kind);
}

}  // namespace

// The fallback hangs on absence, not on blankness: a card prompt of "  " with a request prompt of
// "A cat" gives none, not "A cat".
std::optional<QString> displayPrompt(const CanvasCard& card) {
  std::optional<QString> taken = card.metadata.prompt;
  if (!taken && card.metadata.pendingRequest) taken = card.metadata.pendingRequest->prompt;
  if (!taken) return std::nullopt;
  QString trimmed = taken->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// A card of another kind that carries the same asset is passed over. The result is a copy, so it
// stays as it was found when the canvas list changes later.
std::optional<CanvasCard> imageCard(const QList<CanvasCard>& allCards, const std::optional<QUuid>& assetID) {
  if (!assetID) return std::nullopt;
  const auto found = std::find_if(allCards.cbegin(), allCards.cend(), [&](const CanvasCard& card) {
    return card.assetID == *assetID && card.kind == CardKind::image;
  });
  if (found == allCards.cend()) return std::nullopt;
  return *found;
}

// None means that no asset was asked for. An asset without an image card still gives an item, with
// an empty card, so a view can tell "no frame" from "frame missing".
std::optional<GenerationStatusReferenceItem> referenceItem(const QString& role, const std::optional<QUuid>& assetID,
                                                           const QList<CanvasCard>& allCards) {
  if (!assetID) return std::nullopt;
  return GenerationStatusReferenceItem{role, *assetID, imageCard(allCards, assetID)};
}

QList<GenerationStatusReferenceItem> attachedImageItems(const CanvasCard& card, const QList<CanvasCard>& allCards) {
  QList<GenerationStatusReferenceItem> items;
  if (!card.metadata.pendingRequest) return items;
  const GenerationRequest& request = *card.metadata.pendingRequest;
  // The frames are gathered first so that an asset serving as a frame isn't listed a second time
  // as a plain reference.
  QSet<QUuid> frames;
  if (request.videoStartFrameAssetID) frames.insert(*request.videoStartFrameAssetID);
  if (request.videoEndFrameAssetID) frames.insert(*request.videoEndFrameAssetID);
  // The number comes from the position in the full list, so skipped frames leave gaps: with
  // references A, B, C and A as the start frame, the items are "Reference 2" and "Reference 3". An
  // asset listed twice gives two items.
  for (qsizetype position = 0; position < request.referenceImageAssetIDs.size(); ++position) {
    const QUuid& assetID = request.referenceImageAssetIDs[position];
    if (frames.contains(assetID)) continue;
    items.append({QStringLiteral("Reference %1").arg(position + 1), assetID, imageCard(allCards, assetID)});
  }
  return items;
}

std::optional<QString> normalisedFailureCode(const std::optional<QString>& code) {
  if (!code) return std::nullopt;
  QString normalised = code->trimmed();
  if (normalised.isEmpty()) return std::nullopt;
  // Each character is replaced on its own and runs aren't collapsed: " invalid-input " becomes
  // INVALID_INPUT, while "a - b" becomes A___B.
  normalised.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
  return normalised.toUpper();
}

// The phase is checked as well as the code, so a failure code on a card whose phase is absent or
// not failed doesn't count.
bool isRefineOnlyFailure(const CanvasCard& card) {
  const auto& phase = card.metadata.generationPhase;
  return phase && phase->kind == PhaseKind::failed &&
         GenerationDraftModelSync::isModelUnavailableCode(card.metadata.generationFailureCode);
}

QString headline(const CanvasCard& card) {
  switch (shownKind(card)) {
    case Kind::image:
      return QStringLiteral("No image was rendered");
    case Kind::video:
      return QStringLiteral("No video was rendered");
    case Kind::audio:
      return QStringLiteral("No audio was created");
    case Kind::music:
      return QStringLiteral("No music was created");
    case Kind::text:
      return QStringLiteral("No text was created");
  }
  // Reached only by a value outside the listed kinds. The switch has no default, which lets a
  // compiler warn when a new kind isn't handled.
  return QStringLiteral("No text was created");
}

QString headerSymbolName(const CanvasCard& card) {
  switch (shownKind(card)) {
    case Kind::image:
      return QStringLiteral("photo");
    case Kind::video:
      return QStringLiteral("film");
    case Kind::audio:
      return QStringLiteral("waveform");
    case Kind::music:
      return QStringLiteral("music.note");
    case Kind::text:
      return QStringLiteral("text.alignleft");
  }
  return QStringLiteral("text.alignleft");
}

// The first match wins, so the order of the tests matters. A known code decides before the message
// is read; after that "Connection timed out" gives the timeout paragraph, because that test comes
// before the one for the network.
QString failureExplanation(const QString& message, const std::optional<QString>& failureCode) {
  const std::optional<QString> code = normalisedFailureCode(failureCode);
  // An absent code compares unequal to any string, so no separate check is needed before the
  // message is tried.
  if (code == QLatin1StringView("MODEL_UNAVAILABLE")) {
    return QStringLiteral(
        "The model this recipe records is no longer available, so re-running it would fail the same way. Refine "
        "reopens the recipe on a current model.");
  }
  if (code == QLatin1StringView("INVALID_INPUT")) {
    return QStringLiteral(
        "The model refused this request's inputs, so re-running the same prompt would fail the same way. Refine "
        "reopens the recipe with the prompt ready to edit.");
  }
  // The message is lower-cased once here, so the words given to holds() must be lower case to
  // match.
  const QString text = message.trimmed().toLower();
  // Looks for parts of words, so "cancel" finds both "canceled" and "cancelled". A blank message
  // holds none of the words and ends at the general paragraph.
  const auto holds = [&text](std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&text](const char* word) { return text.contains(QLatin1StringView(word)); });
  };
  if (holds({"timeout", "timed out"})) {
    return QStringLiteral(
        "The render took too long to return a result. Retry the same request or adjust the prompt before trying "
        "again.");
  }
  if (holds({"credit"})) {
    return QStringLiteral(
        "Vorn could not reserve the credits needed for this generation. Check the job context, then retry when "
        "credits are available.");
  }
  if (holds({"auth", "sign in"})) {
    return QStringLiteral(
        "Vorn could not confirm your generation session. Sign in again if needed, then retry the request.");
  }
  if (holds({"network", "connection", "offline"})) {
    return QStringLiteral(
        "The connection dropped before Vorn received the generated result. Retry when the network is stable.");
  }
  if (holds({"cancel"})) {
    return QStringLiteral(
        "This generation stopped before a result was created. Retry when you are ready to run it again.");
  }
  return QStringLiteral(
      "Vorn did not receive a usable result for this request. Retry the same setup or edit the prompt before "
      "regenerating.");
}

// Only exactly 1 takes the singular.
QString creditCountText(qint64 count) {
  return QString::number(count) + (count == 1 ? QStringLiteral(" credit") : QStringLiteral(" credits"));
}

// The two codes come before the figures: a card with INVALID_INPUT reads "Credits refunded" even
// when it also records a settled figure.
QString ledgerCreditLabel(const CanvasCard& card) {
  const std::optional<QString> code = normalisedFailureCode(card.metadata.generationFailureCode);
  if (code == QLatin1StringView("MODEL_UNAVAILABLE")) return QStringLiteral("None used");
  if (code == QLatin1StringView("INVALID_INPUT")) return QStringLiteral("Credits refunded");
  // What was charged wins over what was estimated, as on the recipe's provenance row.
  const std::optional<qint64> count = card.metadata.settledGenerationCredits ? card.metadata.settledGenerationCredits
                                                                             : card.metadata.estimatedGenerationCredits;
  // A settled figure of 0 counts as present, so it reads "0 credits used" and doesn't fall back to
  // the estimate.
  if (count) return creditCountText(*count) + QStringLiteral(" used");
  return QStringLiteral("Credits used");
}

CreditLine creditLine(const CanvasCard& card) {
  if (normalisedFailureCode(card.metadata.generationFailureCode) == QLatin1StringView("MODEL_UNAVAILABLE")) {
    return {QStringLiteral("Nothing was charged"), QStringLiteral("checkmark.circle.fill"),
            QStringLiteral("The job was refused before it was priced, so no credits were reserved.")};
  }
  return {QStringLiteral("Refund pending"), QStringLiteral("arrow.uturn.backward.circle.fill"),
          QStringLiteral("Failed generations are automatically refunded after reconciliation.")};
}

QString advice(const CanvasCard& card) {
  // Tested before isRefineOnlyFailure(), so a refused input gets its own wording whatever that
  // function answers for the card.
  if (normalisedFailureCode(card.metadata.generationFailureCode) == QLatin1StringView("INVALID_INPUT")) {
    return QStringLiteral(
        "Refine reopens the recipe with the prompt, attachments, and generation properties so you can adjust what "
        "the model refused.");
  }
  if (isRefineOnlyFailure(card)) {
    return QStringLiteral(
        "Refine carries the prompt, attachments, and generation properties over to a model you pick.");
  }
  return QStringLiteral(
      "Retry creates a new canvas item with the same prompt, attachments, and generation properties.");
}

// Blank texts are gone before a view numbers the rest: "a", " ", "b" become inputs 1 and 2, unlike
// attachedImageItems(), which keeps the gaps.
QStringList attachedTexts(const std::optional<GenerationRequest>& request) {
  QStringList texts;
  if (!request) return texts;
  for (const QString& text : request->attachedTextContents) {
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) texts.append(trimmed);
  }
  return texts;
}

// QMap keeps its keys in QString order, which is UTF-16 code unit order: the same as code points outside the
// surrogate range, which parameter keys never reach.
QList<PropertyItem> propertyItems(const std::optional<GenerationRequest>& request) {
  QList<PropertyItem> items;
  if (!request) return items;
  for (auto it = request->skillConfig.cbegin(); it != request->skillConfig.cend(); ++it) {
    // The raw key stays as the id, while the icon and label are looked up from it.
    items.append(
        {it.key(), canonicalFieldIconSymbol(it.key()), canonicalFieldDisplayLabel(it.key()), it.value().displayText()});
  }
  return items;
}

QList<ConfigItem> configItems(const GenerationRequest& request, const ModelDisplayNameResolver& resolve) {
  QList<ConfigItem> items;
  // An empty resolver is allowed and shows the recorded model id itself. The id is kept as the
  // detail in either case.
  items.append({QStringLiteral("_model"), QStringLiteral("cpu"), QStringLiteral("Model"),
                resolve ? resolve(request.model) : request.model, request.model});
  for (const PropertyItem& property : propertyItems(request)) {
    items.append({property.id, property.icon, property.label, property.value, std::nullopt});
  }
  return items;
}

}  // namespace GenerationStatusRules

}  // namespace vorn
