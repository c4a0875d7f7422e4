/*
 * Picks the name to show for an account, falling back on its e-mail address.
 */
#include "backend/UserDTO.h"

namespace vorn {

QString UserDTO::effectiveDisplayName() const {
  if (displayName && !displayName->isEmpty()) return *displayName;
  const qsizetype at = email.indexOf(QLatin1Char('@'));
  return at < 0 ? email : email.left(at);
}

}  // namespace vorn
