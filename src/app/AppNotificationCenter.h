#pragma once

#include "app/AppNotification.h"
#include "app/DismissalScheduler.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace vorn {

// The process's queue of in-app notifications. Every posted notification is kept in one list in
// display order (higher priority first, then first posted); the first three are visible. Automatic
// notifications count down only while visible, and a re-post restarts the countdown; so does the time a
// notification that asks to be told when it has been seen stands in view. Main thread.
class AppNotificationCenter : public QObject {
  Q_OBJECT
 public:
  struct StoredNotification {
    AppNotification notification;
    std::uint64_t sequence;
  };

  static constexpr int kMaximumVisibleCount = 3;

  explicit AppNotificationCenter(std::unique_ptr<DismissalScheduler> scheduler = makeBootClockDismissalScheduler(),
                                 QObject* parent = nullptr);
  ~AppNotificationCenter() override;

  int maximumVisibleCount() const { return kMaximumVisibleCount; }

  void post(const AppNotification& notification);
  // Does nothing for an id that is not stored.
  void dismiss(const QString& id, const AppNotification::DismissReason& reason);
  // Runs an action of the centre's current copy of the notification; unknown ids do nothing.
  void performAction(const QString& notificationID, const QString& actionID);

  const std::vector<StoredNotification>& storedNotifications() const { return m_stored; }
  QList<AppNotification> visibleNotifications() const;
  QStringList visibleNotificationIDs() const;

  // Ids of the notifications whose countdown is running.
  QStringList countingDownIDs() const;

 Q_SIGNALS:
  void storedNotificationsChanged();

 private:
  void reconcileDismissalTasks();
  // By value: the countdown that calls it, and what it holds, go inside.
  void tellSeen(QString id);
  void sortIntoDisplayOrder();

  std::unique_ptr<DismissalScheduler> m_scheduler;
  std::vector<StoredNotification> m_stored;
  std::map<QString, std::unique_ptr<DismissalCountdown>> m_dismissalTasks;
  // The countdowns of the visible notifications' time in view, and those whose poster has been told it was seen.
  std::map<QString, std::unique_ptr<DismissalCountdown>> m_seenTasks;
  std::set<QString> m_seenTold;
  std::uint64_t m_nextSequence = 0;
};

}  // namespace vorn
