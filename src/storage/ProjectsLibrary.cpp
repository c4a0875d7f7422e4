#include "storage/ProjectsLibrary.h"

#include "storage/BundleLock.h"
#include "storage/ProjectDocumentIO.h"

namespace vorn {

Project ProjectsLibrary::openBundle(const QString& bundlePath) {
  const ProjectDocumentIO::MigrationSnapshot first = ProjectDocumentIO::readMigrationSnapshot(bundlePath);
  if (!first.needsPathMigration && !first.needsBaseRevisionRepair) {
    return ProjectDocumentIO::resolvingAssetURLs(first.project, bundlePath);
  }
  std::unique_ptr<BundleLock> lock;
  try {
    lock = BundleLock::acquire(bundlePath);
  } catch (const std::exception&) {
    // Another writer has the bundle: open what was read and leave the update to a later open.
    return ProjectDocumentIO::resolvingAssetURLs(first.project, bundlePath);
  }
  // Read again under the lock: the decision to write and the project returned must both come from a
  // read no other writer can have overtaken.
  const ProjectDocumentIO::MigrationSnapshot second = ProjectDocumentIO::readMigrationSnapshot(bundlePath);
  if (second.needsPathMigration || second.needsBaseRevisionRepair) {
    try {
      ProjectDocumentIO::write(second.project, bundlePath);
    } catch (const std::exception&) {
      // The project still opens; the bundle keeps its old form until a later save.
    }
  }
  Project project = ProjectDocumentIO::resolvingAssetURLs(second.project, bundlePath);
  lock->release();
  return project;
}

}  // namespace vorn
