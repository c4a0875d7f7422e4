#pragma once

#include "generation/views/GenerationRecipeRules.h"
#include "model/CanvasCard.h"
#include "model/GenerationRequest.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace vorn {

// One frame or reference image of a running or failed request, with the image card of the canvas that shows its
// asset (none: missing).
struct GenerationStatusReferenceItem {
  QString role;  // "Reference <n>", "Start frame" or "End frame"
  QUuid assetID;
  std::optional<CanvasCard> card;

  QString id() const;
  bool isMissing() const { return !card.has_value(); }
  // "Missing source", else the card's trimmed label, else the first group of the asset id.
  QString displayName() const;
  QString tooltip() const;
  friend bool operator==(const GenerationStatusReferenceItem&, const GenerationStatusReferenceItem&) = default;
};

// The texts and lists the status group derives from a card. Pure.
namespace GenerationStatusRules {

// The card's own prompt when it has one (even a blank one), else the request's; trimmed; none when blank.
std::optional<QString> displayPrompt(const CanvasCard& card);
// The first image card of `allCards` showing the asset.
std::optional<CanvasCard> imageCard(const QList<CanvasCard>& allCards, const std::optional<QUuid>& assetID);
std::optional<GenerationStatusReferenceItem> referenceItem(const QString& role, const std::optional<QUuid>& assetID,
                                                           const QList<CanvasCard>& allCards);
// The request's reference images other than its frames, numbered by their position in the whole list.
QList<GenerationStatusReferenceItem> attachedImageItems(const CanvasCard& card, const QList<CanvasCard>& allCards);

// The failure code trimmed, "-" and " " as "_", upper-cased; none when absent or blank.
std::optional<QString> normalisedFailureCode(const std::optional<QString>& code);
// A failed card whose model is unavailable or whose input was refused: only Refine can help.
bool isRefineOnlyFailure(const CanvasCard& card);

// By the request's kind, else the card's: "No image was rendered", ..., and its symbol.
QString headline(const CanvasCard& card);
QString headerSymbolName(const CanvasCard& card);
// The paragraph that says why: by code first, then by keywords of the message.
QString failureExplanation(const QString& message, const std::optional<QString>& failureCode);
// "None used", "Credits refunded", "<n> credit(s) used" (the settled figure, else the estimate) or "Credits used".
QString ledgerCreditLabel(const CanvasCard& card);
// "1 credit", "0 credits".
QString creditCountText(qint64 count);

struct CreditLine {
  QString title;
  QString systemImage;
  QString note;
};
CreditLine creditLine(const CanvasCard& card);
QString advice(const CanvasCard& card);

// The request's attached texts, trimmed, blank ones dropped.
QStringList attachedTexts(const std::optional<GenerationRequest>& request);

struct PropertyItem {
  QString id;
  QString icon;
  QString label;
  QString value;
  friend bool operator==(const PropertyItem&, const PropertyItem&) = default;
};
// Every recorded parameter in key order (code points, so capitals first).
QList<PropertyItem> propertyItems(const std::optional<GenerationRequest>& request);

struct ConfigItem {
  QString id;  // "_model" for the model line
  QString icon;
  QString label;
  QString displayValue;
  std::optional<QString> detailValue;
  friend bool operator==(const ConfigItem&, const ConfigItem&) = default;
};
// The model line, then the parameters in key order.
QList<ConfigItem> configItems(const GenerationRequest& request, const ModelDisplayNameResolver& resolve);

}  // namespace GenerationStatusRules

}  // namespace vorn
