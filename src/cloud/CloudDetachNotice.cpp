#include "cloud/CloudDetachNotice.h"

namespace vorn {

CloudDetachNotice CloudDetachNotice::removedElsewhere(const QString& projectName) {
  const QString name = projectName.trimmed();
  const QString untouched = QStringLiteral("Your copy on this computer is untouched.");
  if (name.isEmpty()) {
    return {QStringLiteral("Removed from Cloud"),
            QStringLiteral("This project was removed from the cloud on another device. ") + untouched};
  }
  return {QStringLiteral("Removed from Cloud"),
          QStringLiteral("\u201C") + name + QStringLiteral("\u201D was removed from the cloud on another device. ") +
              untouched};
}

}  // namespace vorn
