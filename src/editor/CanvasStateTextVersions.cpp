// Text-card versions of CanvasState: the current version, the seeded original, kept rewrites,
// restoring a version and the joint write of text and versions.
#include "editor/CanvasState.h"
#include "model/ModifierValue.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QDateTime>

#include <limits>

namespace vorn {

std::optional<QUuid> CanvasState::currentTextVersionID(const QUuid& cardID) const {
  assertMainThread();
  const CanvasCard* card = findCard(cardID);
  if (!card || !card->metadata.textVersions) return std::nullopt;
  const QList<TextCardVersion>& versions = *card->metadata.textVersions;
  const QString live = card->metadata.scriptText.value_or(QString());
  // Newest first: of several versions with the same text, the newest is current. Equal texts decide at once; the
  // canonical forms are made only past that, the live text's once per call and each version's once per text.
  std::optional<QString> liveCanonical;
  for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
    if (it->text == live) return it->id;
    if (!liveCanonical) liveCanonical = live.normalized(QString::NormalizationForm_C);
    if (canonicalVersionText(*it) == *liveCanonical) return it->id;
  }
  return std::nullopt;
}

const QString& CanvasState::canonicalVersionText(const TextCardVersion& version) const {
  auto found = m_canonicalVersionTexts.find(version.id);
  if (found == m_canonicalVersionTexts.end() || found->first != version.text) {
    // A text already in its canonical form shares its data with it, so the cache holds no second copy of it.
    found = m_canonicalVersionTexts.insert(version.id,
                                           {version.text, version.text.normalized(QString::NormalizationForm_C)});
  }
  return found->second;
}

void CanvasState::seedOriginalTextVersion(const QUuid& cardID) {
  assertMainThread();
  const CanvasCard* card = findCard(cardID);
  if (!card) return;
  const CanvasCardMetadata& metadata = card->metadata;
  if (metadata.textVersions && !metadata.textVersions->isEmpty()) return;
  if (!metadata.scriptText || metadata.scriptText->isEmpty()) return;

  TextCardVersion original;
  original.id = QUuid::createUuid();
  original.text = *metadata.scriptText;
  original.createdAt = metadata.generationFinishedAt.value_or(QDateTime::currentDateTimeUtc());
  if (metadata.pendingRequest && metadata.pendingRequest->kind == GenerationRequest::Kind::text) {
    original.origin = TextCardVersion::Origin::generated;
    original.summary = QStringLiteral("Original generation");
    original.modelID = metadata.pendingRequest->model;
    original.credits = metadata.settledGenerationCredits;
  } else {
    original.origin = TextCardVersion::Origin::manual;
    original.summary = QStringLiteral("Original text");
  }
  // Seeding only starts the history; it is no edit of its own, so it records no undo step.
  updateCardWithoutHistory(
      cardID, [&original](CanvasCard& stored) { stored.metadata.textVersions = QList<TextCardVersion>{original}; });
}

bool CanvasState::applyTextRewrite(const QUuid& cardID, const TextRange& range, const QString& rangeText,
                                   const QString& replacement, const QString& summary, const QString& modelID,
                                   std::optional<qint64> credits) {
  assertMainThread();
  const CanvasCard* card = findCard(cardID);
  if (!card) return false;
  const QString live = card->metadata.scriptText.value_or(QString());
  const qint64 length = live.size();  // UTF-16 code units, like the range
  const bool valid = range.location != std::numeric_limits<qint64>::max() && range.location >= 0 && range.length >= 0 &&
                     range.location <= length && range.length <= length - range.location;
  // The range must also still hold the text the rewrite was made from: an edit made while the rewrite
  // ran may keep the length but change what the range covers.
  if (!valid || !canonicallyEqual(live.mid(range.location, range.length), rangeText)) {
    qCCritical(logCanvas, "Text rewrite refused \u2014 stale range %lld+%lld against %lld chars",
               static_cast<long long>(range.location), static_cast<long long>(range.length),
               static_cast<long long>(length));
    return false;
  }
  const QString text = live.left(range.location) + replacement + live.mid(range.location + range.length);
  if (canonicallyEqual(text, live)) return false;

  TextCardVersion version;
  version.id = QUuid::createUuid();
  version.text = text;
  version.createdAt = QDateTime::currentDateTimeUtc();
  version.origin = TextCardVersion::Origin::rewrite;
  version.summary = summary;
  version.modelID = modelID;
  version.credits = credits;
  QList<TextCardVersion> versions = card->metadata.textVersions.value_or(QList<TextCardVersion>{});
  versions.append(version);
  return setCardTextAndVersions(cardID, text, versions);
}

bool CanvasState::restoreTextVersion(const QUuid& cardID, const QUuid& versionID) {
  assertMainThread();
  const CanvasCard* card = findCard(cardID);
  if (!card || !card->metadata.textVersions) return false;
  const TextCardVersion* version = nullptr;
  for (const TextCardVersion& candidate : *card->metadata.textVersions) {
    if (candidate.id == versionID) {
      version = &candidate;
      break;
    }
  }
  if (!version) return false;
  if (card->metadata.scriptText && canonicallyEqual(*card->metadata.scriptText, version->text)) return false;
  const QString text = version->text;
  return updateCard(cardID, [&text](CanvasCard stored) {
    stored.metadata.scriptText = text;
    return stored;
  });
}

bool CanvasState::setCardTextAndVersions(const QUuid& cardID, const QString& text,
                                         const QList<TextCardVersion>& versions) {
  assertMainThread();
  const auto index = m_cardIndex.constFind(cardID);
  if (index == m_cardIndex.constEnd()) return false;
  CanvasCard updated = m_cards.at(*index);
  updated.metadata.scriptText = text;
  updated.metadata.textVersions = TextCardVersion::pruneHistory(versions);
  if (updated == m_cards.at(*index)) return false;
  if (!willMutate()) return false;
  const CanvasCard& stored = m_cards.at(*index);
  const bool moved = !(stored.worldPosition == updated.worldPosition && stored.worldSize == updated.worldSize);
  storeCard(*index, updated);
  if (moved) reindexCard(*index);
  bumpCardsVersion();
  refreshRegionBoardMembership();
  return true;
}

}  // namespace vorn
