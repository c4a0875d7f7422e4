/*
 * Holds the list of categories and their two texts: a stored one, which parsing reverses, and a
 * heading for display. A new category has to be added to the list as well as to both switches,
 * since parsing walks the list.
 */
#include "modifiers/ModifierCategory.h"

namespace vorn {

const QList<ModifierCategory>& allModifierCategories() {
  static const QList<ModifierCategory> all = {ModifierCategory::color,     ModifierCategory::filter,
                                              ModifierCategory::audio,     ModifierCategory::transform,
                                              ModifierCategory::text,      ModifierCategory::generation};
  return all;
}

QString toString(ModifierCategory category) {
  switch (category) {
    case ModifierCategory::color: return QStringLiteral("color");
    case ModifierCategory::filter: return QStringLiteral("filter");
    case ModifierCategory::audio: return QStringLiteral("audio");
    case ModifierCategory::transform: return QStringLiteral("transform");
    case ModifierCategory::text: return QStringLiteral("text");
    case ModifierCategory::generation: return QStringLiteral("generation");
  }
  return {};
}

// Compares with each toString() result, so reading and writing cannot drift apart; the match is
// case-sensitive.
std::optional<ModifierCategory> modifierCategoryFromString(QStringView text) {
  for (ModifierCategory category : allModifierCategories())
    if (text == toString(category)) return category;
  return std::nullopt;
}

// For display only: modifierCategoryFromString() does not accept these texts, and the registry
// sorts by toString() instead.
QString title(ModifierCategory category) {
  switch (category) {
    case ModifierCategory::color: return QStringLiteral("Color");
    case ModifierCategory::filter: return QStringLiteral("Filter");
    case ModifierCategory::audio: return QStringLiteral("Audio");
    case ModifierCategory::transform: return QStringLiteral("Transform");
    case ModifierCategory::text: return QStringLiteral("Text");
    case ModifierCategory::generation: return QStringLiteral("Generation");
  }
  return {};
}

}  // namespace vorn
