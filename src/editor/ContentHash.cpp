/*
 * Takes a snapshot of a card's fields at construction, so a later edit to the card leads to a
 * different key and doesn't alter this one. Hashing feeds those fields to a hasher in a fixed
 * order, and qHash starts that hasher from a seed, so that equal values give equal hashes within a
 * run.
 */
#include "editor/ContentHash.h"

namespace vorn {

ContentHash::ContentHash(const CanvasCard& card)
    : m_kind(card.kind),
      m_assetID(card.assetID),
      m_label(card.label),
      m_scriptText(card.metadata.scriptText),
      m_generationPhase(card.metadata.generationPhase),
      m_estimatedGenerationCredits(card.metadata.estimatedGenerationCredits) {
  m_modifierFingerprints.reserve(card.modifiers.size());
  for (const Modifier& modifier : card.modifiers) {
    m_modifierFingerprints.append({modifier.id, modifier.kindID, modifier.isEnabled, modifier.parameters});
  }
  // For other kinds the default stays, so a font size left in their metadata doesn't split equal
  // cards.
  if (card.kind == CardKind::stickyNote) m_kindSpecific = {true, card.metadata.stickyNoteFontSize};
}

void ContentHash::hash(Hasher& hasher) const {
  hasher.addInt64(m_renderStyleVersion);
  hasher.addString(toStoredText(m_kind));
  hasher.addUuid(m_assetID);
  hasher.addString(m_label);
  hasher.addOptional(m_scriptText, [&](const QString& text) { hasher.addString(text); });
  hasher.addOptional(m_generationPhase, [&](const CanvasCardMetadata::GenerationPhase& phase) {
    hasher.addInt64(static_cast<qint64>(phase.kind));
    // Progress and message are mixed in only for the phase they go with; the kind written before
    // them keeps the phases apart.
    if (phase.kind == CanvasCardMetadata::GenerationPhase::Kind::generating) hasher.addDouble(phase.progress);
    if (phase.kind == CanvasCardMetadata::GenerationPhase::Kind::failed) hasher.addString(phase.message);
  });
  hasher.addOptional(m_estimatedGenerationCredits, [&](qint64 credits) { hasher.addInt64(credits); });
  hasher.addCount(m_modifierFingerprints.size());
  for (const ModifierFingerprint& fingerprint : m_modifierFingerprints) {
    hasher.addUuid(fingerprint.id);
    hasher.addString(fingerprint.kindID);
    hasher.addByte(fingerprint.isEnabled ? 1 : 0);
    // Independent of the order of the names: each pair is hashed from the current state on its own and
    // the results are combined with exclusive-or.
    std::uint64_t combined = 0;
    for (auto it = fingerprint.parameters.values.constBegin(); it != fingerprint.parameters.values.constEnd(); ++it) {
      Hasher pair = hasher;
      pair.addString(it.key());
      it.value().hash(pair);
      combined ^= static_cast<std::uint64_t>(pair.finalize());
    }
    // Written for an empty bag too, as 0.
    hasher.addWord(combined);
  }
  if (!m_kindSpecific.isStickyNote) {
    hasher.addInt64(0);
  } else {
    hasher.addInt64(1);
    hasher.addOptional(m_kindSpecific.fontSize, [&](double size) { hasher.addDouble(size); });
  }
}

std::size_t qHash(const ContentHash& contentHash, std::size_t seed) {
  // The run's seeded state is made once and copied for each call, so the same content and seed
  // hash alike throughout the run.
  static const Hasher runSeeded = Hasher::seededForRun();
  Hasher hasher = runSeeded;
  hasher.addWord(static_cast<std::uint64_t>(seed));
  contentHash.hash(hasher);
  return hasher.finalize();
}

}  // namespace vorn
