#pragma once

#include <QString>

namespace vorn {

// What the editor tells the user after it unlinked an open project whose cloud copy was deleted on another
// device. The editor state holds at most one; the editor view's banner shows it until it is dismissed.
struct CloudDetachNotice {
  QString title;
  QString detail;

  // The notice for a project of that name; a name that is blank once trimmed gets the generic sentence.
  static CloudDetachNotice removedElsewhere(const QString& projectName);

  friend bool operator==(const CloudDetachNotice&, const CloudDetachNotice&) = default;
};

}  // namespace vorn
