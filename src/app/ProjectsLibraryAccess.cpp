#include "app/ProjectsLibraryAccess.h"

#include "platform/FutureHandOff.h"
#include "storage/ProjectsLibrary.h"

#include <QObject>

#include <exception>

namespace vorn {
namespace {

class StoredProjectsLibraryAccess : public ProjectsLibraryAccess {
 public:
  explicit StoredProjectsLibraryAccess(ProjectsLibrary& library) : m_library(library) {}

  // Answers go through an object of this access: a read that ends once the access has gone (its application closed
  // meanwhile) answers no one.
  void loadProject(const QUrl& url, LoadDone done) override {
    whenFinished(m_library.loadProject(url), &m_answers, [done = std::move(done)](const QFuture<Project>& read) {
      std::optional<Project> project;
      QString failure;
      try {
        // A failed read holds no result, only its exception, which waiting rethrows.
        QFuture<Project>(read).waitForFinished();
        if (read.resultCount() > 0) project = read.result();
      } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
      } catch (...) {
        failure = QStringLiteral("the project could not be read");
      }
      if (!project && failure.isEmpty()) failure = QStringLiteral("the project could not be read");
      done(project, failure);
    });
  }

  void readListing(const QUrl& url, ListingRead done) override {
    using Listing = std::optional<ProjectListingMetadata>;
    whenFinished(m_library.readListing(url), &m_answers, [done = std::move(done)](const QFuture<Listing>& read) {
      done(read.resultCount() > 0 ? read.result() : std::nullopt);
    });
  }

  void recordRecentProject(const QUrl& url) override { m_library.recordRecentProject(url); }

  QString locationKey(const QUrl& url) const override { return ProjectsLibrary::locationKey(url); }

 private:
  ProjectsLibrary& m_library;
  QObject m_answers;
};

}  // namespace

std::unique_ptr<ProjectsLibraryAccess> makeProjectsLibraryAccess(ProjectsLibrary& library) {
  return std::make_unique<StoredProjectsLibraryAccess>(library);
}

}  // namespace vorn
