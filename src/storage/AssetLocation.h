#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vorn {

// The two forms of an asset's location. On disk a file inside the bundle is stored relative to it
// ("assets/Interview%20take%202.mov") so a bundle can be moved or synced to another machine; in memory
// every location is absolute.
class AssetLocation {
 public:
  // The stored form: a file inside the bundle, or in any folder named "assets", becomes a relative,
  // percent-encoded path; remote and already relative locations, and other files, stay as they are.
  static QUrl storedForm(const QUrl& location, const QString& bundlePath);

  // The live form: a relative location becomes a file of this bundle; a missing file in another
  // bundle's "assets" folder becomes this bundle's file of the same name when that one exists.
  // A relative location that would lead outside the bundle ("../../x"), also through a link inside it
  // (an "assets" folder linked to elsewhere), is not followed: it stays as stored and so names no file
  // at all. A file URL without an absolute path ("file:../x") becomes an empty, invalid URL.
  static QUrl liveForm(const QUrl& location, const QString& bundlePath);

  // A bundle's folder as liveForm follows it, found once for all the locations of a project: its path, and where
  // it really is once links are followed.
  class Bundle {
   public:
    explicit Bundle(const QString& bundlePath);

   private:
    friend class AssetLocation;
    QString m_path;
    std::optional<QString> m_realPath;
  };
  // The same as liveForm(location, bundlePath).
  static QUrl liveForm(const QUrl& location, const Bundle& bundle);
};

}  // namespace vorn
