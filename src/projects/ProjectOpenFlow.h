#pragma once

#include "model/Project.h"
#include "projects/fcpxml/FCPXMLDocument.h"
#include "storage/ProjectStub.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace vorn {

class ProjectListState;
class ProjectsLibrary;

// Opens a project file that the user picked in the project list: loads the bundle, refreshes the list
// and hands the listed entry (or a stub built from the loaded project) to the host's open action. With
// the FCPXML import switched on, an FCPXML file is first imported as a new bundle, which then opens the
// same way. Failures land in `openErrorMessage`, the list's open-error line. Main thread only.
class ProjectOpenFlow : public QObject {
  Q_OBJECT

 public:
  // The user default that switches the FCPXML import on; absent reads as off.
  static inline const QString kFCPXMLImportKey = QStringLiteral("RazoVadodo.HiddenFCPXMLImport");
  static inline const QString kOpenFailedMessage = QStringLiteral("Could not open this project.");

  // What the flow uses of the world, so a host (or a test) supplies its own.
  struct Services {
    std::function<QFuture<Project>(const QUrl& bundleURL)> loadProject;
    // Read anew for every file.
    std::function<bool()> isFCPXMLImportEnabled;
    std::function<std::optional<QUrl>()> preferredProjectsDirectory;
    // Builds a bundle from a parsed document; gives the bundle's path.
    std::function<QFuture<QString>(const FCPXMLDocument&, const QString& sourcePath, const QString& destinationFolder)>
        importFCPXML;
  };

  // The library's loading and preferred folder, the switch read from `userDefaults`, FCPXMLImporter.
  static Services libraryServices(ProjectsLibrary& library, std::shared_ptr<QSettings> userDefaults);
  // Whether the picked file goes through the FCPXML import: extension "fcpxml" in any letter case.
  static bool isFCPXMLFile(const QUrl& url);
  // The stub of a freshly loaded project: date text "MMM dd" upper-cased, location key of the URL.
  static ProjectStub stubFor(const Project& project, const QUrl& url);

  // `open` receives the project to open (the host's open action, or the app's route to the editor).
  ProjectOpenFlow(Services services, ProjectListState* listState, std::function<void(const ProjectStub&)> open,
                  QObject* parent = nullptr);

  // Opens the picked file; `finished` runs on the main thread when the attempt has ended either way.
  void openFile(const QUrl& url, std::function<void()> finished = {});

  const std::optional<QString>& openErrorMessage() const { return m_openErrorMessage; }
  void setOpenErrorMessage(const std::optional<QString>& message);

 Q_SIGNALS:
  void openErrorMessageChanged();

 private:
  void openBundle(const QUrl& url, const std::function<void()>& finished);

  Services m_services;
  ProjectListState* m_listState = nullptr;
  std::function<void(const ProjectStub&)> m_open;
  std::optional<QString> m_openErrorMessage;
};

}  // namespace vorn
