/*
 * Copies an unordered Qt container into a temporary list, sorts it by id text and feeds that to
 * the caller's hasher.
 */
#include "canvas/layers/CanvasLayerInputHash.h"

#include "model/JsonCoding.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <utility>

namespace vorn::canvaslayerhash {

void addSortedIDs(Hasher& hasher, const QSet<QUuid>& ids) {
  QList<QString> texts;
  texts.reserve(ids.size());
  for (const QUuid& id : ids) texts.append(uuidText(id));
  std::sort(texts.begin(), texts.end());
  // The count goes first to mark where the set ends: {a} then {b, c} must differ from {a, b} then
  // {c}.
  hasher.addCount(texts.size());
  for (const QString& text : texts) hasher.addString(text);
}

void addSortedScales(Hasher& hasher, const QHash<QUuid, double>& scales) {
  QList<std::pair<QString, double>> entries;
  entries.reserve(scales.size());
  for (auto it = scales.cbegin(); it != scales.cend(); ++it) {
    entries.append({uuidText(it.key()), it.value()});
  }
  // Keys are unique in a QHash, so comparing them alone settles the order.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  hasher.addCount(entries.size());
  for (const auto& [key, scale] : entries) {
    hasher.addString(key);
    hasher.addDouble(scale);
  }
}

}  // namespace vorn::canvaslayerhash
