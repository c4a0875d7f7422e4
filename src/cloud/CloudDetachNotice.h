#pragma once

#include <QString>

namespace vorn {

// What the application tells the user after a project's cloud copy went: removed on another device (the editor,
// having unlinked the open project, or the cloud list, having unlinked this computer's bundle), or removed from here
// by the user's own Remove from Cloud. The editor state holds at most one of the first kind, which the editor view's
// banner shows until it is dismissed; the window's notices show the others.
struct CloudDetachNotice {
  QString title;
  QString detail;

  // The notice for a project of that name; a name that is blank once trimmed gets the generic sentence.
  static CloudDetachNotice removedElsewhere(const QString& projectName);
  // What the user's own removal did, in the words its confirmation asked them with: the cloud copy removed with the
  // project kept here (`keptHere`) or deleted with no copy here, or the space a move that never finished reserved
  // freed (`reservationOnly`). A blank name gets "This project".
  static CloudDetachNotice removedHere(const QString& projectName, bool reservationOnly, bool keptHere);

  friend bool operator==(const CloudDetachNotice&, const CloudDetachNotice&) = default;
};

}  // namespace vorn
