/*
 * Turns a picked file into an opened project through a chain of futures whose continuations run on
 * the main thread. openFile chooses between the import and the direct route; both lead to
 * openBundle, which loads the project, has the list reloaded and then calls the open action. The
 * finished callback travels along the chain: a step that goes on passes it to the next, and a step
 * that stops calls it itself. Errors arrive as exceptions and become the text of the open-error
 * line.
 */
#include "projects/ProjectOpenFlow.h"

#include "cloud/ProjectListState.h"
#include "platform/FutureHandOff.h"
#include "platform/MainThread.h"
#include "projects/fcpxml/FCPXMLImporter.h"
#include "projects/fcpxml/FCPXMLParser.h"
#include "storage/ProjectsLibrary.h"

#include <QFileInfo>
#include <QPointer>
#include <QSettings>

#include <exception>
#include <stdexcept>

namespace vorn {

namespace {

// The text the open-error line shows for a failed FCPXML import: the import's own description, or the
// general open failure for anything else (the platform's and the bundle writer's errors).
QString importFailureText(const std::exception_ptr& error) {
  // Throwing the stored exception again lets the catch clauses sort it by type.
  try {
    std::rethrow_exception(error);
  } catch (const FCPXMLImportError& importError) {
    return importError.description();
  } catch (...) {
    return ProjectOpenFlow::kOpenFailedMessage;
  }
}

}  // namespace

ProjectOpenFlow::Services ProjectOpenFlow::libraryServices(ProjectsLibrary& library,
                                                           std::shared_ptr<QSettings> userDefaults) {
  // The services hold the library weakly, since they may outlive it: once it is gone, a load gives
  // a failed future, which openBundle treats like any other failed load, and there is no preferred
  // folder.
  QPointer<ProjectsLibrary> guarded(&library);
  Services services;
  services.loadProject = [guarded](const QUrl& url) {
    if (!guarded) return QtFuture::makeExceptionalFuture<Project>(std::make_exception_ptr(std::runtime_error("gone")));
    return guarded->loadProject(url);
  };
  services.isFCPXMLImportEnabled = [userDefaults] { return userDefaults->value(kFCPXMLImportKey, false).toBool(); };
  services.preferredProjectsDirectory = [guarded]() -> std::optional<QUrl> {
    return guarded ? guarded->preferredProjectsDirectory() : std::nullopt;
  };
  services.importFCPXML = &FCPXMLImporter::importProject;
  return services;
}

bool ProjectOpenFlow::isFCPXMLFile(const QUrl& url) {
  // Only what follows the last dot counts: "Cut.v2.FCPXML" gives "FCPXML", which matches once
  // lower-cased.
  return QFileInfo(url.path()).suffix().toLower() == QLatin1StringView("fcpxml");
}

ProjectStub ProjectOpenFlow::stubFor(const Project& project, const QUrl& url) {
  ProjectStub stub;
  stub.id = project.id;
  stub.libraryID = ProjectStub::LibraryID::make(project.id, url);
  stub.name = project.name;
  stub.shortID = project.shortID;
  stub.lastOpened = projectListDateText(project.modifiedAt);
  stub.createdAt = project.createdAt;
  stub.modifiedAt = project.modifiedAt;
  stub.tone = project.tone;
  stub.resolution = project.resolution;
  stub.url = url;
  return stub;
}

ProjectOpenFlow::ProjectOpenFlow(Services services, ProjectListState* listState,
                                 std::function<void(const ProjectStub&)> open, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_listState(listState), m_open(std::move(open)) {}

void ProjectOpenFlow::setOpenErrorMessage(const std::optional<QString>& message) {
  // Setting an equal message emits nothing; an absent message and an empty one count as different.
  if (message == m_openErrorMessage) return;
  m_openErrorMessage = message;
  Q_EMIT openErrorMessageChanged();
}

void ProjectOpenFlow::openFile(const QUrl& url, std::function<void()> finished) {
  assertMainThread();
  // Calling an empty std::function throws, so a callback that does nothing takes its place and
  // later steps need no check.
  if (!finished) finished = [] {};
  const bool importing = m_services.isFCPXMLImportEnabled && m_services.isFCPXMLImportEnabled() && isFCPXMLFile(url);
  if (!importing) {
    openBundle(url, finished);
    return;
  }
  const QString sourcePath = url.toLocalFile();
  const std::optional<QUrl> preferred =
      m_services.preferredProjectsDirectory ? m_services.preferredProjectsDirectory() : std::nullopt;
  // Without a preferred folder the new bundle goes beside its source: /a/Cut.fcpxml is imported
  // into /a.
  const QString destination = preferred ? preferred->toLocalFile() : QFileInfo(sourcePath).absolutePath();
  QFuture<QString> imported;
  // Parsing runs right here and can throw before any future exists; a failure inside the import's
  // future surfaces in the continuation, where result() throws it again.
  try {
    imported = m_services.importFCPXML(FCPXMLParser::parse(sourcePath), sourcePath, destination);
  } catch (...) {
    setOpenErrorMessage(importFailureText(std::current_exception()));
    finished();
    return;
  }
  QPointer<ProjectOpenFlow> self(this);
  thenOnMainThread(imported, this, [self, finished](QFuture<QString> done) {
    if (!self) return finished();
    QString bundlePath;
    try {
      bundlePath = done.result();
    } catch (...) {
      self->setOpenErrorMessage(importFailureText(std::current_exception()));
      return finished();
    }
    self->openBundle(QUrl::fromLocalFile(bundlePath), finished);
  });
}

void ProjectOpenFlow::openBundle(const QUrl& url, const std::function<void()>& finished) {
  QPointer<ProjectOpenFlow> self(this);
  thenOnMainThread(m_services.loadProject(url), this, [self, url, finished](QFuture<Project> done) {
    if (!self) return finished();
    Project project;
    try {
      project = done.result();
    } catch (...) {
      self->setOpenErrorMessage(kOpenFailedMessage);
      return finished();
    }
    const ProjectStub built = stubFor(project, url);
    const auto handOver = [self, built, finished] {
      if (!self) return finished();
      // The error of an earlier attempt stays up until a load has succeeded.
      self->setOpenErrorMessage(std::nullopt);
      ProjectStub chosen = built;
      if (self->m_listState) {
        for (const ProjectStub& listed : self->m_listState->projects()) {
          // Matched by project id, not by location; the first match wins, and the stub built from
          // the loaded project serves when the list has none.
          if (listed.id == built.id) {
            chosen = listed;
            break;
          }
        }
      }
      if (self->m_open) self->m_open(chosen);
      finished();
    };
    // handOver runs as the reload's callback because it searches the list for the project, which
    // may be newly imported.
    if (self->m_listState) {
      self->m_listState->reload(handOver);
    } else {
      handOver();
    }
  });
}

}  // namespace vorn
