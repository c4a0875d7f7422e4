/*
 * Collects the ids of cloudProjects() into a set, which without projects is empty rather than
 * none.
 */
#include "projects/ProjectListHost.h"

namespace vorn {

ProjectListHost::~ProjectListHost() = default;

std::optional<QSet<QUuid>> ProjectListHost::listedCloudProjectIDs() const {
  QSet<QUuid> listed;
  for (const CloudProjectDTO& project : cloudProjects()) listed.insert(project.id);
  return listed;
}

}  // namespace vorn
