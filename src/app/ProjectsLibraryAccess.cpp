#include "app/ProjectsLibraryAccess.h"

#include "storage/ProjectsLibrary.h"

#include <QFutureWatcher>

#include <exception>

namespace vorn {
namespace {

class StoredProjectsLibraryAccess : public ProjectsLibraryAccess {
 public:
  explicit StoredProjectsLibraryAccess(ProjectsLibrary& library) : m_library(library) {}

  void loadProject(const QUrl& url, LoadDone done) override {
    auto* watcher = new QFutureWatcher<Project>;
    QObject::connect(watcher, &QFutureWatcher<Project>::finished, watcher, [watcher, done = std::move(done)] {
      watcher->deleteLater();
      std::optional<Project> project;
      QString failure;
      try {
        // A failed read holds no result, only its exception, which waiting rethrows.
        watcher->future().waitForFinished();
        if (watcher->future().resultCount() > 0) project = watcher->result();
      } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
      } catch (...) {
        failure = QStringLiteral("the project could not be read");
      }
      if (!project && failure.isEmpty()) failure = QStringLiteral("the project could not be read");
      done(project, failure);
    });
    watcher->setFuture(m_library.loadProject(url));
  }

  void readListing(const QUrl& url, ListingRead done) override {
    using Listing = std::optional<ProjectListingMetadata>;
    auto* watcher = new QFutureWatcher<Listing>;
    QObject::connect(watcher, &QFutureWatcher<Listing>::finished, watcher, [watcher, done = std::move(done)] {
      watcher->deleteLater();
      done(watcher->future().resultCount() > 0 ? watcher->result() : std::nullopt);
    });
    watcher->setFuture(m_library.readListing(url));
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
