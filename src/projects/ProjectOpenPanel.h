#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace vorn {

// What the modal open panel for project files shows and admits: a project bundle always, and FCPXML
// files only while the hidden FCPXML import is switched on.
struct ProjectOpenPanelRequest {
  QString title;
  QString message;
  bool admitsFCPXML = false;
  // The panel's file filters, the project bundle's first.
  QStringList nameFilters;

  bool operator==(const ProjectOpenPanelRequest&) const = default;
};

// Runs the panel for a request; none when it was cancelled or ended without a file. Tests answer it.
using ProjectOpenPanelRunner = std::function<std::optional<QUrl>(const ProjectOpenPanelRequest&)>;

ProjectOpenPanelRequest projectOpenPanelRequest(bool fcpxmlImportEnabled);

// The item a pick stands for under the request: a ".vornproj" bundle folder, or the bundle whose
// "project.json" was chosen (the panel browses into bundles, so the file inside means the bundle); an
// FCPXML file only when the request admits it. Anything else (another file, a plain folder, a remote URL)
// gives none.
std::optional<QUrl> projectOpenPanelPick(const QUrl& picked, const ProjectOpenPanelRequest& request);

// The application's panel: a non-native file dialog, since the platform dialogs cannot pick a bundle
// folder as one item. Entering a bundle folder picks it.
std::optional<QUrl> runProjectOpenPanel(const ProjectOpenPanelRequest& request);

}  // namespace vorn
