#pragma once

#include "model/JsonCoding.h"

#include <QString>

namespace vorn {

// One cached SHA-256 of an asset file, trusted by the sync engine only while the file's size and
// modification time still match. `mtime` is seconds since 2001-01-01T00:00:00Z stored as a plain JSON
// number rather than a date text, so it reads back bit for bit as written.
struct ShaCacheEntry {
  QString sha256;
  qint64 size = 0;
  double mtime = 0;

  static ShaCacheEntry fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;

  friend bool operator==(const ShaCacheEntry&, const ShaCacheEntry&) = default;
};

}  // namespace vorn
