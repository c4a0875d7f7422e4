/*
 * Builds the notice for a diverged push, putting the copy's name into the detail and its project
 * id beside the texts.
 */
#include "cloud/CloudForkNotice.h"

namespace vorn {

CloudForkNotice CloudForkNotice::separateCopy(const QString& forkName, const QUuid& forkProjectID) {
  return {
      QStringLiteral("Saved as a separate copy"),
      QStringLiteral("Another computer had already changed the cloud copy, so this computer's version is now \u201C") +
          forkName + QStringLiteral("\u201D. This project matches the cloud copy; nothing was lost."),
      forkProjectID};
}

}  // namespace vorn
