/*
 * Prepares what a recipe view shows from a card's recorded request: its reference images, attached
 * texts, settings and origin facts. References are looked up by asset id in the lists passed in,
 * and their display texts step down from a readable name to a short id. Settings go through
 * makeItem, a merge of ratio and orientation, and a sort by priority, after which visibleItems
 * cuts the collapsed list. The functions only read their arguments and return new values; the
 * shared state is limited to constant tables.
 */
#include "generation/views/GenerationRecipeRules.h"

#include "model/CanonicalField.h"
#include "model/JsonCoding.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace vorn {

namespace {

// The name without its extension, as a file name's extension is taken off: the last "." and what follows, unless
// the name starts with it.
QString withoutPathExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Covers both no dot (-1) and a leading dot (0): "clip.v2.mp4" becomes "clip.v2", while ".mp4"
  // stays whole instead of turning into an empty name.
  if (dot <= 0) return name;
  return name.left(dot);
}

bool isHexDigit(QChar c) {
  return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Joins the two cases of absent text, empty and only spaces, so callers can move on to their next
// fallback with a single test.
std::optional<QString> nonEmptyTrimmed(const QString& text) {
  QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

}  // namespace

// Tells machine-made names from names a person would recognise. After the extension is dropped, a
// UUID counts, and so does a run of at least 24 hex digits with hyphens ignored.
bool looksLikeGeneratedFileName(const QString& name) {
  const QString rest = withoutPathExtension(name);
  if (uuidFromText(rest)) return true;
  QString digits = rest;
  digits.remove(QLatin1Char('-'));
  // The minimum length protects short names that happen to be hex: "decade" has 6 digits and
  // "2024-01-02" has 8, so both remain readable names.
  if (digits.size() < 24) return false;
  return std::all_of(digits.cbegin(), digits.cend(), isHexDigit);
}

// ---- Reference items -----------------------------------------------------------------------------

QString GenerationRecipeReferenceItem::id() const { return role + QLatin1Char('-') + uuidText(assetID); }

// Gives a name only if it means something to a reader, the card's label before the asset's name. A
// label that looks generated is passed over, not final: the asset's name still gets its turn.
std::optional<QString> GenerationRecipeReferenceItem::resolvedName() const {
  const auto readable = [](const QString& text) -> std::optional<QString> {
    const auto trimmed = nonEmptyTrimmed(text);
    if (!trimmed || looksLikeGeneratedFileName(*trimmed)) return std::nullopt;
    return trimmed;
  };
  if (sourceCard) {
    if (auto name = readable(sourceCard->label)) return name;
  }
  if (asset) {
    if (auto name = readable(asset->name)) return name;
  }
  return std::nullopt;
}

// Unlike resolvedName this accepts generated-looking names, so it returns some text in each case,
// down to the fixed one at the end.
QString GenerationRecipeReferenceItem::sourceName() const {
  if (sourceCard) {
    if (auto name = nonEmptyTrimmed(sourceCard->label)) return *name;
  }
  if (asset) {
    if (auto name = nonEmptyTrimmed(asset->name)) return *name;
  }
  return QStringLiteral("Missing source");
}

QString GenerationRecipeReferenceItem::shortAssetID() const { return uuidText(assetID).left(8); }

// With a readable name the caption is free to give the role. Otherwise it shows the asset's raw
// name, or the first 8 characters of the id when there is no asset or its name is blank.
QString GenerationRecipeReferenceItem::captionText() const {
  if (resolvedName()) return role;
  if (asset) {
    if (auto name = nonEmptyTrimmed(asset->name)) return *name;
  }
  return shortAssetID();
}

// Depends on the asset alone: a found card without its asset still gets the warning symbol, and
// each type other than video gets the photo symbol.
QString GenerationRecipeReferenceItem::symbolName() const {
  if (!asset) return QStringLiteral("exclamationmark.triangle.fill");
  return asset->type == Asset::AssetType::video ? QStringLiteral("play.fill") : QStringLiteral("photo");
}

QString GenerationRecipeReferenceItem::accessibilityValue() const {
  return isMissing() ? QStringLiteral("Missing source ") + shortAssetID() : sourceName();
}

QString GenerationRecipeReferenceItem::tooltip() const {
  return isMissing() ? QStringLiteral("Missing reference ") + shortAssetID()
                     : role + QStringLiteral(": ") + sourceName();
}

// Items come in a fixed order: start frame, end frame, then the references as the request lists
// them. An id found in neither list still yields an item, with asset and card left empty, so a
// lost source stays visible.
QList<GenerationRecipeReferenceItem> generationRecipeReferenceItems(const CanvasCard& card,
                                                                    const QList<Asset>& allAssets,
                                                                    const QList<CanvasCard>& allCards) {
  QList<GenerationRecipeReferenceItem> items;
  if (!card.metadata.pendingRequest) return items;
  const GenerationRequest& request = *card.metadata.pendingRequest;
  const auto make = [&](const QString& role, const QUuid& assetID) {
    GenerationRecipeReferenceItem item{role, assetID, std::nullopt, std::nullopt};
    const auto asset =
        std::find_if(allAssets.cbegin(), allAssets.cend(), [&](const Asset& each) { return each.id == assetID; });
    if (asset != allAssets.cend()) item.asset = *asset;
    // Several cards may show the same asset; the first in list order lends its label.
    const auto shown = std::find_if(allCards.cbegin(), allCards.cend(),
                                    [&](const CanvasCard& each) { return each.assetID == assetID; });
    if (shown != allCards.cend()) item.sourceCard = *shown;
    items.append(std::move(item));
  };
  // Collects the frame ids so that a frame also listed among the references is not shown twice.
  // Only references are checked against it: one asset used as both start and end frame keeps both
  // items, told apart by their roles.
  QSet<QUuid> frames;
  if (request.videoStartFrameAssetID) {
    make(QStringLiteral("Start frame"), *request.videoStartFrameAssetID);
    frames.insert(*request.videoStartFrameAssetID);
  }
  if (request.videoEndFrameAssetID) {
    make(QStringLiteral("End frame"), *request.videoEndFrameAssetID);
    frames.insert(*request.videoEndFrameAssetID);
  }
  for (qsizetype position = 0; position < request.referenceImageAssetIDs.size(); ++position) {
    const QUuid& assetID = request.referenceImageAssetIDs[position];
    if (frames.contains(assetID)) continue;
    // Numbers follow the position in the request, not the count of items shown. With references A,
    // B and C where A is the start frame, the items read "Reference 2" and "Reference 3", so
    // numbers can have gaps.
    make(QStringLiteral("Reference %1").arg(position + 1), assetID);
  }
  return items;
}

QList<GenerationRecipeTextSnippet> generationRecipeTextSnippets(const GenerationRequest& request) {
  QList<GenerationRecipeTextSnippet> snippets;
  for (qsizetype index = 0; index < request.attachedTextContents.size(); ++index) {
    if (auto content = nonEmptyTrimmed(request.attachedTextContents[index])) {
      // Keeps the index from the request although blank texts are skipped: a blank first text and
      // a second one "note" give a single snippet with index 1.
      snippets.append({int(index), *content});
    }
  }
  return snippets;
}

// ---- Settings ------------------------------------------------------------------------------------

bool GenerationRecipeConfigItem::isOrderedBefore(const GenerationRecipeConfigItem& a,
                                                 const GenerationRecipeConfigItem& b) {
  if (a.priority != b.priority) return a.priority < b.priority;
  // Labels of equal priority compare by code point after composing accents, so two spellings of
  // the same accented letter rank alike and the order is independent of the locale. Comparing
  // UTF-16 units directly would place characters stored as surrogate pairs before some lower code
  // points.
  const QList<uint> left = a.label.normalized(QString::NormalizationForm_C).toUcs4();
  const QList<uint> right = b.label.normalized(QString::NormalizationForm_C).toUcs4();
  return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

namespace GenerationRecipeConfig {

// The position in this list is the sort priority, so moving a key moves its row, and can change
// which rows remain when the list is collapsed.
const QStringList& priorityKeys() {
  static const QStringList keys{
      QStringLiteral("aspectRatio"),     QStringLiteral("orientation"),  QStringLiteral("resolution"),
      QStringLiteral("customImageSize"), QStringLiteral("duration"),     QStringLiteral("quality"),
      QStringLiteral("outputFormat"),    QStringLiteral("voice"),        QStringLiteral("maxTokens"),
      QStringLiteral("temperature"),     QStringLiteral("cfgScale"),     QStringLiteral("mode"),
      QStringLiteral("cameraAngle"),     QStringLiteral("shotDistance"), QStringLiteral("lighting"),
      QStringLiteral("colorGrading"),    QStringLiteral("preservation"), QStringLiteral("nativeAudio"),
      QStringLiteral("negativePrompt")};
  return keys;
}

// Returns nothing for a blank value, so an unset setting takes no row.
std::optional<GenerationRecipeConfigItem> makeItem(const QString& key, const GenerationPropertyValue& value) {
  QString text = value.displayText().trimmed();
  if (text.isEmpty()) return std::nullopt;
  static const QRegularExpression plainNumber(QStringLiteral("^[0-9.]+$"));
  // Adds the unit only to a bare number: "8" becomes "8s", while "8s" or "auto" stays as it is.
  if (key == QLatin1StringView("duration") && plainNumber.match(text).hasMatch()) text += QLatin1Char('s');
  const qsizetype position = priorityKeys().indexOf(key);
  // An unlisted key gets the list's size as priority, one past the last index. With 19 keys,
  // "duration" gets 4 and an unknown key 19, so unknown settings follow the known ones and sort
  // among themselves by label.
  return GenerationRecipeConfigItem{key, canonicalFieldIconSymbol(key), canonicalFieldDisplayLabel(key), text,
                                    position < 0 ? int(priorityKeys().size()) : int(position)};
}

// Joins two related rows into one: values "16:9" and "landscape" become "16:9 · landscape" under
// the aspect ratio. If either row is absent the list is returned unchanged, so an orientation on
// its own keeps its row.
QList<GenerationRecipeConfigItem> mergeOrientationIntoAspectRatio(QList<GenerationRecipeConfigItem> items) {
  const auto isKey = [](const QString& key) {
    return [key](const GenerationRecipeConfigItem& item) { return item.id == key; };
  };
  const auto ratio = std::find_if(items.begin(), items.end(), isKey(QStringLiteral("aspectRatio")));
  if (ratio == items.end()) return items;
  const auto orientation = std::find_if(items.cbegin(), items.cend(), isKey(QStringLiteral("orientation")));
  if (orientation == items.cend()) return items;
  // Must come before the removal, which invalidates both iterators and deletes the value being
  // read.
  ratio->value += QStringLiteral(" \u00B7 ") + orientation->value;
  items.removeIf(isKey(QStringLiteral("orientation")));
  return items;
}

QList<GenerationRecipeConfigItem> allItems(const GenerationRequest& request) {
  QList<GenerationRecipeConfigItem> items;
  for (auto it = request.skillConfig.cbegin(); it != request.skillConfig.cend(); ++it) {
    if (auto item = makeItem(it.key(), it.value())) items.append(std::move(*item));
  }
  items = mergeOrientationIntoAspectRatio(std::move(items));
  // A stable sort keeps rows with equal priority and equal label in the order the config yielded
  // them.
  std::stable_sort(items.begin(), items.end(), &GenerationRecipeConfigItem::isOrderedBefore);
  return items;
}

QList<GenerationRecipeConfigItem> visibleItems(const QList<GenerationRecipeConfigItem>& all, bool isExpanded) {
  // The size test also guards first(), which requires a count no larger than the list.
  if (isExpanded || all.size() <= kCollapsedCount) return all;
  return all.first(kCollapsedCount);
}

QString showMoreText(int hiddenCount) {
  return hiddenCount == 1 ? QStringLiteral("Show 1 more setting")
                          : QStringLiteral("Show %1 more settings").arg(hiddenCount);
}

}  // namespace GenerationRecipeConfig

// ---- Provenance ----------------------------------------------------------------------------------

QList<GenerationRecipeProvenanceFact> generationRecipeProvenanceFacts(const CanvasCard& card,
                                                                      const GenerationRequest& request,
                                                                      const ModelDisplayNameResolver& resolve,
                                                                      const QLocale& locale) {
  QList<GenerationRecipeProvenanceFact> facts;
  // Without a resolver the request's raw model text is shown, so this fact is present in each
  // result.
  facts.append({QStringLiteral("Model"), resolve ? resolve(request.model) : request.model, QStringLiteral("cpu")});
  const CanvasCardMetadata& metadata = card.metadata;
  // The finish time wins over the creation time; with neither, the date is left out.
  if (const std::optional<QDateTime> date =
          metadata.generationFinishedAt ? metadata.generationFinishedAt : metadata.generationCreatedAt) {
    facts.append({QStringLiteral("Generated"), locale.toString(date->toLocalTime(), QLocale::ShortFormat),
                  QStringLiteral("sparkles")});
  }
  // The settled amount wins whenever it is present, even at zero: settled 0 with an estimate of 40
  // gives no credits fact, because the estimate is not consulted and zero is filtered out below.
  const std::optional<qint64> credits =
      metadata.settledGenerationCredits ? metadata.settledGenerationCredits : metadata.estimatedGenerationCredits;
  if (credits && *credits > 0) {
    facts.append({QStringLiteral("Credits used"), QString::number(*credits), QStringLiteral("bolt.fill")});
  }
  return facts;
}

}  // namespace vorn
