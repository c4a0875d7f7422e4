#pragma once

#include "model/LibraryItem.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

// The media library file: the user's items shared by all projects, with their favourites, kept in
// "library.json" next to the "media" and "thumbnails" folders. It holds no state of its own; the
// library service keeps the items in memory and calls these operations off the main thread (they block).
// Every write of the file happens under the library folder's lock (LibraryLock); a change made from
// what the file holds goes through `update`, so writers in other processes never lose each other's work.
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
  // An undecodable file is moved aside (so no later save overwrites it), the observer is told where it
  // was kept, and an empty library is returned. Under the lock it also removes the temporaries of
  // library.json that killed writes left behind.
  static LibrarySnapshot load();
  static LibrarySnapshot load(const QString& starterFolder);
  // Writes the file atomically under the lock; throws FileError or JsonEncodingError.
  static void save(const LibrarySnapshot& snapshot);
  // Reads the file (as load does), applies `change` and writes the result, all under the lock; returns
  // what was written. Throws what load and save throw, and what `change` throws (nothing is written then).
  static LibrarySnapshot update(const std::function<void(LibrarySnapshot&)>& change);
  static LibrarySnapshot update(const QString& starterFolder, const std::function<void(LibrarySnapshot&)>& change);
  // Makes in `stored` the change that turned `before` into `after`, matching items by id: an item the
  // change added, altered or removed is as `after` has it (or gone); every other stored item, those another
  // writer added or altered since `before` among them, stays as stored. Items come in the order of
  // `after`, then the stored items it does not know in their stored order. Favourites gain what the change
  // added and lose what it removed. The schema version is `after`'s.
  static void applyChange(const LibrarySnapshot& before, const LibrarySnapshot& after, LibrarySnapshot& stored);
  // Moves library.json aside under the lock, as load does with an undecodable file, and tells the
  // observer; for a caller that could not read the file and is about to write its own. Gives where it
  // was kept, none when there was no file. Throws FileError when it is there but cannot be moved.
  static std::optional<QString> setAsideStoredFile();

  // Told, on the thread that loaded, the path an unreadable library.json was moved to. The application
  // installs one to tell the user; none by default.
  using UnreadableFileObserver = std::function<void(const QString& keptAt)>;
  static void setUnreadableFileObserver(UnreadableFileObserver observer);
  // Copies (or moves) a file into "media" under the item's id; returns its new location.
  static QUrl importMedia(const QUrl& source, const QUuid& id, bool copy);

  // Appends an item for every starter file whose location no preset item has yet, then writes the
  // file when something was added (a failed write is ignored). The caller holds the lock, as load does.
  static LibrarySnapshot seedBundledMedia(LibrarySnapshot snapshot, const QString& starterFolder);
  // The bare atomic write; the caller holds the lock.
  static void writeFile(const LibrarySnapshot& snapshot);
};

}  // namespace vorn
