/*
 * Gives each Library section its text identifier, its membership test and its hash. The test looks
 * at an item's origin as well as its kind, so a music preset belongs to the preset music section
 * and not to the user's own music.
 */
#include "library/views/LibrarySection.h"

#include "model/JsonCoding.h"

#include <QHashFunctions>

namespace vorn {

QString LibrarySection::id() const {
  switch (sectionCase) {
    case Case::all:
      return QStringLiteral("all");
    case Case::favorites:
      return QStringLiteral("favorites");
    case Case::kind:
      return QStringLiteral("kind.") + JsonEnumTraits<LibraryItem::Kind>::toText(kind);
    case Case::preset:
      return QStringLiteral("preset.") + JsonEnumTraits<LibraryItem::Kind>::toText(kind);
  }
  return {};
}

bool LibrarySection::matches(const LibraryItem& item, const QSet<QUuid>& favoriteIDs) const {
  const bool isPresetItem = item.origin == LibraryItem::Origin::vornPreset;
  switch (sectionCase) {
    case Case::all:
      return !isPresetItem;
    case Case::favorites:
      return favoriteIDs.contains(item.id);
    case Case::kind:
      return item.kind == kind && !isPresetItem;
    case Case::preset:
      return item.kind == kind && isPresetItem;
  }
  return false;
}

std::size_t qHash(const LibrarySection& section, std::size_t seed) {
  const bool hasKind =
      section.sectionCase == LibrarySection::Case::kind || section.sectionCase == LibrarySection::Case::preset;
  // Equality ignores the kind for all and favorites, so -1 takes its place there; hashing a
  // leftover kind would give equal sections different hashes.
  return qHashMulti(seed, int(section.sectionCase), hasKind ? int(section.kind) : -1);
}

}  // namespace vorn
