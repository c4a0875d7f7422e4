/*
 * Picks a wrap mode by counting characters since the last space: a run of 400 still wraps at
 * words, the 401st ends the scan.
 */
#include "design/foundation/UnbrokenRunWrapping.h"

namespace vorn::UnbrokenRunWrapping {

bool hasLongUnbrokenRun(QStringView text) {
  qsizetype run = 0;
  for (const QChar c : text) {
    run = c.isSpace() ? 0 : run + 1;
    if (run > kLongestWordWrappedRun) return true;
  }
  return false;
}

QTextOption::WrapMode wrapModeFor(QStringView text) {
  return hasLongUnbrokenRun(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

}  // namespace vorn::UnbrokenRunWrapping
