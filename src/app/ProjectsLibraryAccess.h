#pragma once

#include "model/Project.h"
#include "storage/ProjectListingMetadata.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class ProjectsLibrary;

// What the root state needs of project storage to open a bundle chosen in the open panel: load it
// (off the main thread; the answer comes back on it) and record it as recently opened. The running
// application uses its projects library; tests answer with a fake.
class ProjectsLibraryAccess {
 public:
  virtual ~ProjectsLibraryAccess() = default;

  // Runs on the main thread with the project, or with none and why the bundle could not be read.
  using LoadDone = std::function<void(std::optional<Project> project, const QString& failure)>;
  virtual void loadProject(const QUrl& url, LoadDone done) = 0;
  // Runs on the main thread with what the bundle's listing says of its project, or with none when it has no readable
  // listing; none unless the access reads listings.
  using ListingRead = std::function<void(std::optional<ProjectListingMetadata> listing)>;
  virtual void readListing(const QUrl&, ListingRead done) { done(std::nullopt); }
  virtual void recordRecentProject(const QUrl& url) = 0;
  // The key a bundle is known by in the library: its standardized path with links resolved.
  virtual QString locationKey(const QUrl& url) const = 0;
};

// Over `library`, which outlives it.
std::unique_ptr<ProjectsLibraryAccess> makeProjectsLibraryAccess(ProjectsLibrary& library);

}  // namespace vorn
