/*
 * Supplies the fixed tag colours and picks one for the next tag: it counts how often each palette
 * colour and each other colour found on the tags is used, then draws at random among the least
 * used.
 */
#include "model/TagPalette.h"

#include <utility>
#include <vector>

namespace vorn::TagPalette {

const QStringList& colors() {
  static const QStringList kColors = {QStringLiteral("#E07A7A"), QStringLiteral("#E0A060"), QStringLiteral("#D6C060"),
                                      QStringLiteral("#8BC08B"), QStringLiteral("#5DAD75"), QStringLiteral("#5FBFA6"),
                                      QStringLiteral("#6FA8D6"), QStringLiteral("#5A8AB5"), QStringLiteral("#8A78B8"),
                                      QStringLiteral("#B46ACB"), QStringLiteral("#D48BB8"), QStringLiteral("#A89078")};
  return kColors;
}

QString nextColorHex(const QList<Tag>& tags, QRandomGenerator* random) {
  // Candidates keep a stable order (palette first, then foreign colours as first met) so that a seeded
  // random source gives a repeatable choice.
  std::vector<std::pair<QString, int>> counts;
  counts.reserve(colors().size() + tags.size());
  for (const QString& color : colors()) counts.emplace_back(color, 0);
  for (const Tag& tag : tags) {
    // The match is by exact text, so "#e07a7a" counts apart from "#E07A7A". A foreign colour
    // starts at 1 and can be drawn only when no palette colour is still unused.
    auto it =
        std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == tag.colorHex; });
    if (it == counts.end()) {
      counts.emplace_back(tag.colorHex, 1);
    } else {
      ++it->second;
    }
  }
  // There is a first entry even without tags, since the palette alone fills counts.
  int least = counts.front().second;
  for (const auto& entry : counts) least = std::min(least, entry.second);
  QStringList candidates;
  for (const auto& entry : counts) {
    if (entry.second == least) candidates.append(entry.first);
  }
  if (candidates.isEmpty()) return QStringLiteral("#E07A7A");
  QRandomGenerator* source = random != nullptr ? random : QRandomGenerator::global();
  // bounded() excludes its upper limit, so the index stays inside the list.
  const auto index = static_cast<qsizetype>(source->bounded(static_cast<quint32>(candidates.size())));
  return candidates.at(index);
}

}  // namespace vorn::TagPalette
