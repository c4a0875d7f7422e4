#pragma once

#include <QString>
#include <QUuid>

namespace vorn {

// A conflicted copy: the new cloud project that holds this computer's diverged version.
struct ProjectFork {
  QUuid projectID;
  QString name;
  // The copy's bundle on this computer.
  QString bundlePath;
  friend bool operator==(const ProjectFork&, const ProjectFork&) = default;
};

}  // namespace vorn
