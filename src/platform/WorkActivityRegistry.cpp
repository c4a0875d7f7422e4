/*
 * Tracks running work through tickets it references only weakly, so the caller's shared pointer
 * alone decides how long an item counts as live. Dropping the last reference queues a prune on the
 * main thread; until that runs the dead entry stays in the list, which is why the readers filter
 * by liveness. Passing the reveal delay emits no signal, so a reader must look again at the
 * instant nextRevealInstant gives.
 */
#include "platform/WorkActivityRegistry.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace vorn {

WorkTicket::WorkTicket(QUuid id, std::function<void()> onRelease) : m_id(id), m_onRelease(std::move(onRelease)) {}

WorkTicket::~WorkTicket() {
  if (m_onRelease) m_onRelease();
}

WorkActivityRegistry::WorkActivityRegistry(Clock now, QObject* parent)
    : QObject(parent), m_now(now ? std::move(now) : Clock([] { return ContinuousClock::now(); })) {}

std::shared_ptr<WorkTicket> WorkActivityRegistry::begin(const QString& label, std::optional<double> fraction) {
  assertMainThread();
  const QUuid id = QUuid::createUuid();
  // The last holder may drop the ticket on a worker thread: the release only posts the prune to the
  // main thread, and the posted call holds the registry weakly, so a registry already gone is left alone.
  auto onRelease = [registry = QPointer<WorkActivityRegistry>(this)]() mutable {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is nothing to post to; the entry stays but no longer
    // counts as live.
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [registry = std::move(registry)] {
          if (registry) registry->pruneReleasedEntries();
        },
        Qt::QueuedConnection);
  };
  // The constructor is private to this friend, so std::make_shared could not call it.
  std::shared_ptr<WorkTicket> ticket(new WorkTicket(id, std::move(onRelease)));
  m_entries.append(Entry{ticket, Item{id, label, fraction, m_now()}});
  Q_EMIT itemsChanged();
  return ticket;
}

void WorkActivityRegistry::update(const WorkTicket& ticket, std::optional<double> fraction) {
  assertMainThread();
  for (Entry& entry : m_entries) {
    if (entry.item.id != ticket.id()) continue;
    if (entry.item.fraction == fraction) return;
    entry.item.fraction = fraction;
    // Returning right after the signal keeps the loop off a list that a connected slot may have
    // changed.
    Q_EMIT itemsChanged();
    return;
  }
}

void WorkActivityRegistry::end(const WorkTicket& ticket) {
  assertMainThread();
  // The ticket's later release then finds no entry of its own to prune.
  m_entries.removeIf([&ticket](const Entry& entry) { return entry.item.id == ticket.id(); });
  Q_EMIT itemsChanged();
}

QList<WorkActivityRegistry::Item> WorkActivityRegistry::items() const {
  assertMainThread();
  QList<Item> result;
  for (const Entry& entry : m_entries) {
    if (entry.isLive()) result.append(entry.item);
  }
  return result;
}

QList<WorkActivityRegistry::Item> WorkActivityRegistry::visibleItems(Instant now) const {
  assertMainThread();
  QList<Item> result;
  for (const Entry& entry : m_entries) {
    if (entry.isLive() && now - entry.item.startedAt >= kRevealDelay) result.append(entry.item);
  }
  return result;
}

std::optional<WorkActivityRegistry::Instant> WorkActivityRegistry::nextRevealInstant(Instant after) const {
  assertMainThread();
  std::optional<Instant> earliest;
  for (const Entry& entry : m_entries) {
    if (!entry.isLive()) continue;
    const Instant reveal = entry.item.startedAt + kRevealDelay;
    // Strict, to match the inclusive test in visibleItems: with starts at 0 and 50 ms, asking at
    // 120 skips the item just revealed and gives 170.
    if (reveal > after && (!earliest || reveal < *earliest)) earliest = reveal;
  }
  return earliest;
}

void WorkActivityRegistry::pruneReleasedEntries() {
  assertMainThread();
  const qsizetype removed = m_entries.removeIf([](const Entry& entry) { return !entry.isLive(); });
  if (removed > 0) Q_EMIT itemsChanged();
}

}  // namespace vorn
