#pragma once

#include "model/CanvasCard.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>

namespace vorn {

// The identity of what a canvas card shows, leaving out where it lies and how large it is. Caches of a
// card's rendering (snapshots, modifier previews) key by it and reuse a rendering while it stays equal.
// Hash values live only inside one run of the program.
class ContentHash {
 public:
  static constexpr qint64 kRenderStyleVersion = 181006006;

  explicit ContentHash(const CanvasCard& card);

  void hash(Hasher& hasher) const;

  friend bool operator==(const ContentHash&, const ContentHash&) = default;

 private:
  struct ModifierFingerprint {
    QUuid id;
    QString kindID;
    bool isEnabled = true;
    ModifierParameterBag parameters;
    friend bool operator==(const ModifierFingerprint&, const ModifierFingerprint&) = default;
  };
  struct KindSpecific {
    bool isStickyNote = false;
    std::optional<double> fontSize;  // sticky notes only
    friend bool operator==(const KindSpecific&, const KindSpecific&) = default;
  };

  qint64 m_renderStyleVersion = kRenderStyleVersion;
  CardKind m_kind = CardKind::image;
  QUuid m_assetID;
  QString m_label;
  std::optional<QString> m_scriptText;
  std::optional<CanvasCardMetadata::GenerationPhase> m_generationPhase;
  std::optional<qint64> m_estimatedGenerationCredits;
  QList<ModifierFingerprint> m_modifierFingerprints;
  KindSpecific m_kindSpecific;
};

// Hashed with a per-run seed, as the values are never stored.
std::size_t qHash(const ContentHash& contentHash, std::size_t seed = 0);

}  // namespace vorn
