#pragma once

#include "app/ProjectStub.h"

#include <QUrl>

#include <functional>
#include <optional>

namespace vorn {

// What the root state needs of project storage to open a bundle chosen in the open panel: load it
// (off the main thread; the answer comes back on it) and record it as recently opened.
class ProjectsLibraryAccess {
 public:
  virtual ~ProjectsLibraryAccess() = default;

  // The facts of the loaded project the stub is built from.
  struct LoadedProject {
    QUuid id;
    QString name;
    QString shortID;
    QDateTime createdAt;
    QDateTime modifiedAt;
  };

  // `done` runs on the main thread with the project, or none when the bundle cannot be read.
  virtual void loadProject(const QUrl& url, std::function<void(std::optional<LoadedProject>)> done) = 0;
  virtual void recordRecentProject(const QUrl& url) = 0;
};

}  // namespace vorn
