#pragma once

#include <QString>
#include <QUuid>

namespace vorn {

// What the editor tells the user after a diverged push was saved as a separate copy: the open project now matches
// the cloud, and this computer's version lives on as the copy named here. The editor state holds at most one; the
// editor view's banner shows it and can take the user to the copy.
struct CloudForkNotice {
  QString title;
  QString detail;
  // The copy's cloud project; carried with the notice, not shown.
  QUuid forkProjectID;

  // The notice for the copy of that name (used as it stands, untrimmed) and cloud project id.
  static CloudForkNotice separateCopy(const QString& forkName, const QUuid& forkProjectID);

  friend bool operator==(const CloudForkNotice&, const CloudForkNotice&) = default;
};

}  // namespace vorn
