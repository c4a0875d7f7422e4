/*
 * Words the notices about a project's cloud copy going away, built from the arguments alone. Both
 * builders trim the name first and fall back to a generic subject when nothing is left, so no text
 * shows a pair of empty quotes.
 */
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

// `reservationOnly` is tested first and wins: `keptHere` then only decides whether the text offers
// another move. Otherwise `keptHere` picks between the Removed and Deleted wording, so the caller
// must know whether this computer still has the project.
CloudDetachNotice CloudDetachNotice::removedHere(const QString& projectName, bool reservationOnly, bool keptHere) {
  const QString trimmed = projectName.trimmed();
  const QString quoted = QStringLiteral("\u201C") + trimmed + QStringLiteral("\u201D");
  if (reservationOnly) {
    // Lower case because the subject falls mid-sentence here, while the one further down opens its
    // sentence. A name of "  Reel " comes out as “Reel” in both.
    const QString subject = trimmed.isEmpty() ? QStringLiteral("this project") : quoted;
    return {QStringLiteral("Reserved Space Freed"),
            QStringLiteral("The space reserved for ") + subject + QStringLiteral(" was freed. ") +
                (keptHere ? QStringLiteral("Nothing on this computer changed, and you can move it to the cloud again.")
                          : QStringLiteral("Nothing on this computer changed."))};
  }
  const QString subject = trimmed.isEmpty() ? QStringLiteral("This project") : quoted;
  if (keptHere) {
    return {QStringLiteral("Removed from Cloud"),
            subject + QStringLiteral(" was removed from the cloud and from your other computers' project lists. "
                                     "The project stays on this computer, and you can move it back later.")};
  }
  return {QStringLiteral("Deleted from Cloud"),
          subject + QStringLiteral(" was deleted from the cloud and from your other computers' project lists. This "
                                   "computer has no copy, so any copy left is on another computer.")};
}

}  // namespace vorn
