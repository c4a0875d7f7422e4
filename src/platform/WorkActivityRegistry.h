#pragma once

#include "platform/ContinuousClock.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// The handle of a running work item, held by the code doing the work. The item stays registered while
// the ticket lives; dropping the last reference ends it, so work abandoned through cancellation or
// failure cannot linger. It may be dropped on any thread.
class WorkTicket {
 public:
  ~WorkTicket();
  WorkTicket(const WorkTicket&) = delete;
  WorkTicket& operator=(const WorkTicket&) = delete;
  const QUuid& id() const { return m_id; }

 private:
  friend class WorkActivityRegistry;
  WorkTicket(QUuid id, std::function<void()> onRelease);

  QUuid m_id;
  std::function<void()> m_onRelease;
};

// The long-running work of one open editor (preview caching, preview rendering, caption generation),
// each item under a user-facing label; the work indicator and the timeline read it. It only records:
// it never starts, cancels or times out work. Work younger than kRevealDelay is registered but not
// yet shown, so work that ends within that time never flickers on screen. Main thread only.
class WorkActivityRegistry : public QObject {
  Q_OBJECT

 public:
  using Instant = ContinuousClock::time_point;
  using Clock = std::function<Instant()>;

  struct Item {
    QUuid id;
    QString label;
    // Completed share from 0 to 1; absent for work without measurable progress.
    std::optional<double> fraction;
    Instant startedAt;

    friend bool operator==(const Item&, const Item&) = default;
  };

  static constexpr std::chrono::milliseconds kRevealDelay{120};

  // `now` defaults to the system's continuous clock; tests pass a manual one.
  explicit WorkActivityRegistry(Clock now = {}, QObject* parent = nullptr);

  Instant now() const { return m_now(); }

  std::shared_ptr<WorkTicket> begin(const QString& label, std::optional<double> fraction = std::nullopt);
  // Nothing (and no notification) when the item is gone or the fraction is unchanged.
  void update(const WorkTicket& ticket, std::optional<double> fraction);
  // Notifies even when the item was already gone.
  void end(const WorkTicket& ticket);

  // Items whose ticket is still alive, in the order they were begun.
  QList<Item> items() const;
  // The live items at least kRevealDelay old at `now`.
  QList<Item> visibleItems(Instant now) const;
  // When the next hidden live item comes of age, strictly after `after`; none when nothing is hidden.
  std::optional<Instant> nextRevealInstant(Instant after) const;

 Q_SIGNALS:
  void itemsChanged();

 private:
  struct Entry {
    std::weak_ptr<WorkTicket> ticket;
    Item item;
    bool isLive() const { return !ticket.expired(); }
  };

  // Drops the entries whose ticket has gone; runs on the main thread after a ticket's release.
  void pruneReleasedEntries();

  Clock m_now;
  QList<Entry> m_entries;
};

}  // namespace vorn
