#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace vorn {

// What the rail's file importer offers: several files at once, of the media kinds the editor imports (movies,
// images, plain text, audio with MP3, MPEG-4 audio, WAV, AIFF and FLAC named).
struct RailImportPanelRequest {
  QString title;
  // The panel's filters, "All supported media" first.
  QStringList nameFilters;

  // Whether a file of this name is offered by the first filter.
  bool admits(const QString& fileName) const;

  static RailImportPanelRequest standard();

  bool operator==(const RailImportPanelRequest&) const = default;
};

// Runs the panel; the chosen files, or an empty list when it was cancelled or failed. Tests answer it.
using RailImportPanelRunner = std::function<QList<QUrl>(const RailImportPanelRequest&)>;

// The application's panel: a modal QFileDialog over the active window.
QList<QUrl> runRailImportPanel(const RailImportPanelRequest& request);

}  // namespace vorn
