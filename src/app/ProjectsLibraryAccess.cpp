#include "app/ProjectsLibraryAccess.h"

#include "storage/ProjectsLibrary.h"

#include <QFutureWatcher>

namespace vorn {
namespace {

class StoredProjectsLibraryAccess : public ProjectsLibraryAccess {
 public:
  explicit StoredProjectsLibraryAccess(ProjectsLibrary& library) : m_library(library) {}

  void loadProject(const QUrl& url, std::function<void(std::optional<Project>)> done) override {
    auto* watcher = new QFutureWatcher<Project>;
    QObject::connect(watcher, &QFutureWatcher<Project>::finished, watcher, [watcher, done = std::move(done)] {
      watcher->deleteLater();
      std::optional<Project> project;
      try {
        if (watcher->future().resultCount() > 0) project = watcher->result();
      } catch (...) {
        // Reading failed; the caller treats it as a bundle that cannot be opened.
      }
      done(project);
    });
    watcher->setFuture(m_library.loadProject(url));
  }

  void recordRecentProject(const QUrl& url) override { m_library.recordRecentProject(url); }

  QString locationKey(const QUrl& url) const override { return ProjectsLibrary::locationKey(url); }

 private:
  ProjectsLibrary& m_library;
};

}  // namespace

std::unique_ptr<ProjectsLibraryAccess> makeProjectsLibraryAccess(ProjectsLibrary& library) {
  return std::make_unique<StoredProjectsLibraryAccess>(library);
}

}  // namespace vorn
