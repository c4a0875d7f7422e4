#pragma once

#include "model/Project.h"

#include <QString>

namespace vorn {

// The register of local projects. Opening goes through here so that an out-of-date bundle is brought
// up to date on disk, once, when that can be done safely.
class ProjectsLibrary {
 public:
  // The blocking body of opening a project (run it off the main thread): reads the bundle, rewrites it
  // under the bundle lock when a migration is due and the lock can be had, and returns the project
  // with every asset location absolute. Throws what reading the bundle throws.
  static Project openBundle(const QString& bundlePath);
};

}  // namespace vorn
