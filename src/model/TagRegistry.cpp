/*
 * Finds tags by scanning the stored list in order, and appends a new tag when no name matches.
 */
#include "model/TagRegistry.h"

#include "model/TagPalette.h"

namespace vorn {

Tag TagRegistry::findOrCreateTag(const QString& name, QRandomGenerator* random) {
  const QString trimmed = name.trimmed();
  const QString wanted = trimmed.toLower();
  for (const Tag& tag : tags) {
    if (tag.name.toLower() == wanted) return tag;
  }
  // The colour is picked before the append, so the new tag is not counted among those it is
  // compared with.
  Tag tag{QUuid::createUuid(), trimmed, TagPalette::nextColorHex(tags, random)};
  tags.append(tag);
  return tag;
}

QList<Tag> TagRegistry::tagsWithIDs(const QList<QUuid>& ids) const {
  QList<Tag> result;
  for (const QUuid& id : ids) {
    for (const Tag& tag : tags) {
      if (tag.id == id) {
        result.append(tag);
        break;
      }
    }
  }
  return result;
}

}  // namespace vorn
