/*
 * Keeps one sorted list of posted notices, treats its first three as visible and runs timers for
 * those alone. A post or a dismissal changes the list, announces the change and ends in
 * reconcileDismissalTasks, which drops the timers of notices out of view and starts the missing
 * ones. Timers come back by id, through dismiss or tellSeen. Visibility is nothing but position in
 * the list, so it must be sorted before the visible notices are read.
 */
#include "app/AppNotificationCenter.h"

#include "platform/MainThread.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <set>

namespace vorn {

AppNotificationCenter::AppNotificationCenter(std::unique_ptr<DismissalScheduler> scheduler, QObject* parent)
    : QObject(parent), m_scheduler(std::move(scheduler)) {}

AppNotificationCenter::~AppNotificationCenter() = default;

void AppNotificationCenter::post(const AppNotification& notification) {
  assertMainThread();
  if (auto it = m_dismissalTasks.find(notification.id()); it != m_dismissalTasks.end()) {
    // Moving the countdown out first keeps the map consistent should its destruction re-enter.
    auto task = std::move(it->second);
    m_dismissalTasks.erase(it);
  }
  // New content has not been in view yet.
  if (auto it = m_seenTasks.find(notification.id()); it != m_seenTasks.end()) {
    auto task = std::move(it->second);
    m_seenTasks.erase(it);
  }
  auto existing = std::find_if(m_stored.begin(), m_stored.end(),
                               [&](const StoredNotification& s) { return s.notification.id() == notification.id(); });
  if (existing != m_stored.end()) {
    // A replacement drops the old record silently: its onDismiss is not called.
    existing->notification = notification;
  } else {
    // Only a new id takes a number. A replacement keeps its old one, and with it its place among
    // notices of equal priority.
    m_stored.push_back({notification, m_nextSequence++});
  }
  sortIntoDisplayOrder();
  Q_EMIT storedNotificationsChanged();
  // Needed for the other notices too: with three normal ones in view, posting a high one moves the
  // third to index 3, where it loses its countdowns.
  reconcileDismissalTasks();
}

void AppNotificationCenter::dismiss(const QString& id, const AppNotification::DismissReason& reason) {
  assertMainThread();
  auto it = std::find_if(m_stored.begin(), m_stored.end(),
                         [&](const StoredNotification& s) { return s.notification.id() == id; });
  if (it == m_stored.end()) return;
  // Copied because the erase destroys the stored record, while its callback is still to be called.
  const AppNotification removed = it->notification;
  m_stored.erase(it);
  Q_EMIT storedNotificationsChanged();
  if (auto task = m_dismissalTasks.find(id); task != m_dismissalTasks.end()) {
    auto countdown = std::move(task->second);
    m_dismissalTasks.erase(task);
  }
  if (auto task = m_seenTasks.find(id); task != m_seenTasks.end()) {
    auto countdown = std::move(task->second);
    m_seenTasks.erase(task);
  }
  m_seenTold.erase(id);
  // Runs once the record is out of the list, so a callback that posts the same id adds a new
  // notice instead of replacing this one.
  if (removed.onDismiss()) removed.onDismiss()(reason);
  reconcileDismissalTasks();
}

void AppNotificationCenter::performAction(const QString& notificationID, const QString& actionID) {
  assertMainThread();
  auto it = std::find_if(m_stored.begin(), m_stored.end(),
                         [&](const StoredNotification& s) { return s.notification.id() == notificationID; });
  if (it == m_stored.end()) return;
  const auto& actions = it->notification.actions();
  auto action = std::find_if(actions.begin(), actions.end(), [&](const auto& a) { return a.id == actionID; });
  if (action == actions.end()) return;
  // Copied: dismissing below removes the notification that holds the action.
  const AppNotification::Action chosen = *action;
  // Dismissal comes first, so onDismiss runs before the handler, and a handler may post the same
  // id again without its notice being removed here.
  if (chosen.dismissesNotification) dismiss(notificationID, AppNotification::DismissReason::action(chosen.id));
  if (chosen.handler) chosen.handler();
}

QList<AppNotification> AppNotificationCenter::visibleNotifications() const {
  QList<AppNotification> result;
  for (std::size_t i = 0; i < m_stored.size() && i < static_cast<std::size_t>(kMaximumVisibleCount); ++i) {
    result.append(m_stored[i].notification);
  }
  return result;
}

QStringList AppNotificationCenter::visibleNotificationIDs() const {
  QStringList result;
  for (const auto& notification : visibleNotifications()) result.append(notification.id());
  return result;
}

// Covers automatic dismissal only, not the time-in-view countdowns. The ids come in the map's key
// order, not in display order.
QStringList AppNotificationCenter::countingDownIDs() const {
  QStringList result;
  for (const auto& [id, task] : m_dismissalTasks) result.append(id);
  return result;
}

void AppNotificationCenter::sortIntoDisplayOrder() {
  std::stable_sort(m_stored.begin(), m_stored.end(), [](const StoredNotification& a, const StoredNotification& b) {
    // Numbers settle equal priorities: normal 0, high 1 and normal 2 end up as 1, 0, 2.
    if (a.notification.priority != b.notification.priority) return a.notification.priority > b.notification.priority;
    return a.sequence < b.sequence;
  });
}

// Countdowns already running for visible notices are left alone, so an unrelated post does not
// lengthen them. That is why post removes its own id's entries beforehand: otherwise the old
// countdown would carry on for the new content.
void AppNotificationCenter::reconcileDismissalTasks() {
  const QList<AppNotification> visible = visibleNotifications();
  std::set<QString> visibleIDs;
  for (const auto& notification : visible) visibleIDs.insert(notification.id());

  for (auto* tasks : {&m_dismissalTasks, &m_seenTasks}) {
    for (auto it = tasks->begin(); it != tasks->end();) {
      if (visibleIDs.count(it->first)) {
        ++it;
        continue;
      }
      auto countdown = std::move(it->second);
      it = tasks->erase(it);
    }
  }

  for (const auto& notification : visible) {
    if (m_dismissalTasks.count(notification.id())) continue;
    if (!notification.dismissal.isAutomatic) continue;
    const double after = notification.dismissal.after;
    // A negative, infinite or NaN time becomes 0, so the notice is scheduled to go without delay;
    // 4.5 stays 4.5.
    const double delay = std::isfinite(after) && after >= 0 ? after : 0;
    // The callback holds a weak pointer and the id, not the record: it does nothing once the
    // centre is gone, and otherwise looks the notice up afresh.
    QPointer<AppNotificationCenter> weakSelf(this);
    const QString id = notification.id();
    m_dismissalTasks[id] = m_scheduler->schedule(delay, [weakSelf, id] {
      if (weakSelf) weakSelf->dismiss(id, AppNotification::DismissReason::timedOut());
    });
  }

  // The time in view counts on end: pushed out of view, a notification starts again when it comes back.
  for (const auto& notification : visible) {
    // A told id stays in m_seenTold through re-posts, so a replacement is not told again;
    // dismissing the notice clears it.
    if (!notification.seen || m_seenTasks.count(notification.id()) || m_seenTold.count(notification.id())) continue;
    const double after = notification.seen->after;
    const double delay = std::isfinite(after) && after >= 0 ? after : 0;
    QPointer<AppNotificationCenter> weakSelf(this);
    const QString id = notification.id();
    m_seenTasks[id] = m_scheduler->schedule(delay, [weakSelf, id] {
      if (weakSelf) weakSelf->tellSeen(id);
    });
  }
}

void AppNotificationCenter::tellSeen(QString id) {
  auto task = m_seenTasks.find(id);
  if (task == m_seenTasks.end()) return;
  // The countdown is running its own callback: it goes once this returns.
  auto countdown = std::move(task->second);
  m_seenTasks.erase(task);
  auto it = std::find_if(m_stored.begin(), m_stored.end(),
                         [&](const StoredNotification& s) { return s.notification.id() == id; });
  if (it == m_stored.end() || !it->notification.seen) return;
  // Marked before the call: if the poster posts this id again from inside, reconciling must not
  // start another countdown for it.
  m_seenTold.insert(id);
  // Copied: the poster may post or dismiss from inside.
  const std::function<void()> told = it->notification.seen->told;
  if (told) told();
}

}  // namespace vorn
