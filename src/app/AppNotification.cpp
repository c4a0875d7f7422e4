/*
 * Builds a notification record and turns whole numbers into priorities, accepting just the three
 * that the enum defines.
 */
#include "app/AppNotification.h"

namespace vorn {

std::optional<AppNotification::Priority> AppNotification::priorityFromInt(int value) {
  switch (value) {
    case 0:
      return Priority::low;
    case 1:
      return Priority::normal;
    case 2:
      return Priority::high;
    default:
      // Nothing is clamped: 3 or -1 gives nullopt, leaving the fallback to the caller.
      return std::nullopt;
  }
}

AppNotification::AppNotification(QString id, QList<Action> actions, bool isUserDismissible, DismissCallback onDismiss)
    : m_id(std::move(id)),
      m_actions(std::move(actions)),
      m_isUserDismissible(isUserDismissible),
      m_onDismiss(std::move(onDismiss)) {}

}  // namespace vorn
