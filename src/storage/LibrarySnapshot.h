#pragma once

#include "model/LibraryItem.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace vorn {

// The media library file: the user's items shared by all projects, with their favourites, kept in
// "library.json" next to the "media" and "thumbnails" folders. It holds no state of its own; the
// library service keeps the items in memory and calls these operations off the main thread (they block).
struct LibrarySnapshot {
  qint64 schemaVersion = 1;
  QList<LibraryItem> items;
  QList<QUuid> favoriteIDs;

  static LibrarySnapshot fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;

  friend bool operator==(const LibrarySnapshot&, const LibrarySnapshot&) = default;

  // The library folder, decided afresh at every call: "Library" inside $VORN_LIBRARY_ROOT_FOR_TESTS when
  // that is set and not blank, else inside the application's data folder ("Vorn Studio").
  static QString rootURL();
  static QString thumbnailURL(const QUuid& id, const QString& fileExtension);
  // Where the starter media that ship with the application lie ("VornSound" among its resources).
  static QString starterFolder();

  // Creates the root, "media" and "thumbnails"; throws FileError.
  static void ensureDirectories();
  // Reads the library, creating an empty one on first start, and adds the starter media not yet in it.
  // An undecodable file is moved aside (so no later save overwrites it) and an empty library is returned.
  static LibrarySnapshot load();
  static LibrarySnapshot load(const QString& starterFolder);
  // Writes the file atomically; throws FileError or JsonEncodingError.
  static void save(const LibrarySnapshot& snapshot);
  // Copies (or moves) a file into "media" under the item's id; returns its new location.
  static QUrl importMedia(const QUrl& source, const QUuid& id, bool copy);

  // Appends an item for every starter file whose location no preset item has yet, then writes the
  // file when something was added (a failed write is ignored).
  static LibrarySnapshot seedBundledMedia(LibrarySnapshot snapshot, const QString& starterFolder);
  static void writeFile(const LibrarySnapshot& snapshot);
};

}  // namespace vorn
