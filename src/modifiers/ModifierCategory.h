#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

namespace vorn {

// The group a modifier kind belongs to. The declaration order is the order of the picker's groups.
enum class ModifierCategory { color, filter, audio, transform, text, generation };

// Every category in declaration order.
const QList<ModifierCategory>& allModifierCategories();

// The stored text ("color", "filter", ...), equal to the case name.
QString toString(ModifierCategory category);
// Only the exact stored texts are categories; "Color" or "" are not.
std::optional<ModifierCategory> modifierCategoryFromString(QStringView text);
// The heading the picker shows for the group ("Color", "Filter", ...).
QString title(ModifierCategory category);

inline std::size_t qHash(ModifierCategory category, std::size_t seed = 0) {
  return static_cast<std::size_t>(category) ^ seed;
}

}  // namespace vorn
