#pragma once

#include "model/Asset.h"
#include "model/CanvasCard.h"
#include "model/GenerationPropertyValue.h"
#include "model/GenerationRequest.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

// Turns a model id into the name a person reads.
using ModelDisplayNameResolver = std::function<QString(const QString& modelID)>;

// Whether a file name is one a machine made rather than one a person gave: without its extension it is a UUID in
// its 8-4-4-4-12 form, or at least 24 hexadecimal digits once its hyphens are gone.
bool looksLikeGeneratedFileName(const QString& name);

// One frame or reference image of a recorded request as the recipe group lists it, with the project asset and the
// first canvas card that show it. Built by generationRecipeReferenceItems.
struct GenerationRecipeReferenceItem {
  QString role;  // "Start frame", "End frame" or "Reference <n>"
  QUuid assetID;
  std::optional<Asset> asset;
  std::optional<CanvasCard> sourceCard;

  // The role, "-" and the asset id in upper-case hexadecimal with hyphens.
  QString id() const;
  bool isMissing() const { return !asset.has_value(); }
  // A name a person gave: the card's label, else the asset's name, each trimmed, non-empty and not machine-made.
  std::optional<QString> resolvedName() const;
  // The card's label, else the asset's name, else "Missing source".
  QString sourceName() const;
  // The first group of the asset id's hexadecimal digits.
  QString shortAssetID() const;
  QString captionText() const;
  QString symbolName() const;
  QString title() const { return resolvedName().value_or(role); }
  QString caption() const { return isMissing() ? QStringLiteral("Missing") : captionText(); }
  QString accessibilityValue() const;
  QString tooltip() const;
};

// The frames first (start, then end), then every reference image that is not a frame, numbered by its 1-based
// position in the request's list (so numbers may have gaps). Each item's asset is the first of `allAssets` with
// its id and its card the first of `allCards` showing it. Empty without a recorded request.
QList<GenerationRecipeReferenceItem> generationRecipeReferenceItems(const CanvasCard& card,
                                                                    const QList<Asset>& allAssets,
                                                                    const QList<CanvasCard>& allCards);

// One attached text of a recorded request that is not blank: its position among all attached texts and its
// trimmed content.
struct GenerationRecipeTextSnippet {
  int index = 0;
  QString content;

  QString id() const { return QString::number(index) + QLatin1Char('-') + content; }
  QString heading() const { return QStringLiteral("Text input %1").arg(index + 1); }
  friend bool operator==(const GenerationRecipeTextSnippet&, const GenerationRecipeTextSnippet&) = default;
};

QList<GenerationRecipeTextSnippet> generationRecipeTextSnippets(const GenerationRequest& request);

// One recorded parameter as the recipe's settings list shows it.
struct GenerationRecipeConfigItem {
  QString id;  // the parameter key
  QString icon;
  QString label;
  QString value;  // trimmed, never empty
  int priority = 0;

  // Lower priority first, then by label in code point order after canonical composition.
  static bool isOrderedBefore(const GenerationRecipeConfigItem& a, const GenerationRecipeConfigItem& b);
  friend bool operator==(const GenerationRecipeConfigItem&, const GenerationRecipeConfigItem&) = default;
};

// The settings list of a recorded request: well-known keys first in a fixed order, the others after them by label,
// six shown until the list is expanded when there are seven or more.
namespace GenerationRecipeConfig {
inline constexpr int kCollapsedCount = 6;
const QStringList& priorityKeys();
// None when the value's text is blank. A "duration" of digits and full stops gains an "s".
std::optional<GenerationRecipeConfigItem> makeItem(const QString& key, const GenerationPropertyValue& value);
// The orientation's value joined onto the aspect ratio's ("16:9 · portrait") and its own row dropped, when both
// are present.
QList<GenerationRecipeConfigItem> mergeOrientationIntoAspectRatio(QList<GenerationRecipeConfigItem> items);
QList<GenerationRecipeConfigItem> allItems(const GenerationRequest& request);
QList<GenerationRecipeConfigItem> visibleItems(const QList<GenerationRecipeConfigItem>& all, bool isExpanded);
// "Show 1 more setting", "Show 3 more settings".
QString showMoreText(int hiddenCount);
}  // namespace GenerationRecipeConfig

// One fact of where a generated card came from.
struct GenerationRecipeProvenanceFact {
  QString label;
  QString value;
  QString systemImage;
  friend bool operator==(const GenerationRecipeProvenanceFact&, const GenerationRecipeProvenanceFact&) = default;
};

// Model (always), Generated (the finished date, else the created one, in `locale`'s short date and time) and
// Credits used (the settled figure, else the estimate, when above 0).
QList<GenerationRecipeProvenanceFact> generationRecipeProvenanceFacts(const CanvasCard& card,
                                                                      const GenerationRequest& request,
                                                                      const ModelDisplayNameResolver& resolve,
                                                                      const QLocale& locale = QLocale());

}  // namespace vorn
