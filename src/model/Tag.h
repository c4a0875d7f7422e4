#pragma once

#include "model/Hasher.h"
#include "model/JsonCoding.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

namespace vorn {

// A user-defined label with a colour. Clips, cards and assets refer to tags by id; the project's
// TagRegistry holds the tags themselves, so renaming or recolouring one changes it everywhere.
struct Tag {
  QUuid id;
  QString name;
  // "#" and six hexadecimal digits as the tag palette gives it; not checked here.
  QString colorHex;

  static Tag fromJson(const JsonObjectReader& reader) {
    return {reader.get<QUuid>("id"), reader.get<QString>("name"), reader.get<QString>("colorHex")};
  }
  void toJson(JsonObjectWriter& writer) const {
    writer.put("id", id);
    writer.put("name", name);
    writer.put("colorHex", colorHex);
  }
  void hash(Hasher& hasher) const {
    hasher.addUuid(id);
    hasher.addString(name);
    hasher.addString(colorHex);
  }

  friend bool operator==(const Tag&, const Tag&) = default;
};

inline std::size_t qHash(const Tag& tag, std::size_t seed = 0) {
  return qHashMulti(seed, tag.id, tag.name, tag.colorHex);
}

}  // namespace vorn
