#pragma once

#include "model/Tag.h"

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QUuid>

namespace vorn {

// Every tag of one project, in stored order. Ids and names are not forced unique; findOrCreateTag is
// what keeps names unique when tags are made through it (the tag field control does).
struct TagRegistry {
  QList<Tag> tags;

  // The tag whose lower-cased name equals the lower-cased, trimmed name; otherwise a new tag with a fresh
  // id, the trimmed name and a palette colour, appended. The random source picks the palette colour.
  Tag findOrCreateTag(const QString& name, QRandomGenerator* random = QRandomGenerator::global());

  // For each id in order, the first tag with that id; unknown ids are skipped, repeated ids repeat.
  QList<Tag> tagsWithIDs(const QList<QUuid>& ids) const;

  static TagRegistry fromJson(const JsonObjectReader& reader) { return {reader.getList<Tag>("tags")}; }
  void toJson(JsonObjectWriter& writer) const { writer.put("tags", tags); }
  void hash(Hasher& hasher) const {
    hasher.addCount(tags.size());
    for (const Tag& tag : tags) tag.hash(hasher);
  }

  friend bool operator==(const TagRegistry&, const TagRegistry&) = default;
};

}  // namespace vorn
