#pragma once

#include "model/Asset.h"
#include "model/Timeline.h"
#include "projects/fcpxml/FCPXMLDocument.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vorn {

// Turns a parsed FCPXML document into a new project bundle: one asset per referenced FCPXML asset (its
// media copied into the bundle and measured), three tracks "VIDEO 1", "VIDEO 2" and "AUDIO 1" with one
// clip per usable asset clip, and the frame size and rate of the sequence's format. It never changes an
// existing project and holds no state; the project list's open flow calls it and opens the result.
class FCPXMLImporter {
 public:
  static constexpr qint64 kDefaultWidth = 1920;
  static constexpr qint64 kDefaultHeight = 1080;
  static constexpr int kLastNumberedAlternative = 998;

  // The open panel's name filters for FCPXML files.
  static const QStringList& contentTypes();

  // Builds and saves the bundle on the global thread pool and gives its path. The future carries
  // FCPXMLImportError (missingProject, destinationUnavailable), FileError or the bundle writer's error.
  static QFuture<QString> importProject(const FCPXMLDocument& document, const QString& sourcePath,
                                        const QString& destinationFolder);
  // The blocking body of importProject. A failure after the bundle folder was made removes that folder
  // again (and nothing else), so a half-made bundle never shows up in the project list.
  static QString importProjectNow(const FCPXMLDocument& document, const QString& sourcePath,
                                  const QString& destinationFolder);

  // A free "<name>.vornproj" (or "<name> <n>.vornproj", n from 2) path in the folder, which is created
  // when missing; throws FileError when it cannot be, destinationUnavailable when all names are taken.
  static QString uniqueBundlePath(const QString& projectName, const QString& folder);
  // The project name with the characters file names refuse turned into "-" and trimmed, or
  // "Imported FCPXML" when nothing is left.
  static QString bundleBaseName(const QString& projectName);
  static FrameRate frameRate(const std::optional<FCPXMLFormat>& format);

  // Where an asset's "src" points: a file URL cleaned of "." and "..", a bare path taken relative to the
  // FCPXML file's folder, any other URL unchanged.
  static std::optional<QUrl> resolveMediaURL(const std::optional<QUrl>& src, const QString& fcpxmlPath);
  // The project asset for an FCPXML asset. Never fails: missing, remote or unreadable media gives an
  // asset without a file (or one that refers to the source where it lies when the copy fails), with the
  // FCPXML's own facts where a measurement is missing. Blocks on the copy and the probe.
  static Asset makeAsset(const FCPXMLAsset& asset, const std::optional<QString>& clipName, const QString& fcpxmlPath,
                         const QString& assetsFolder);
};

}  // namespace vorn
