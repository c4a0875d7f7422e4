#include "platform/WorkActivityRegistry.h"

#include "platform/MainThread.h"

namespace vorn {

WorkTicket::WorkTicket(WorkActivityRegistry* registry, std::uint64_t id) : m_registry(registry), m_id(id) {}

WorkTicket::~WorkTicket() {
  if (auto* registry = qobject_cast<WorkActivityRegistry*>(m_registry.data())) {
    registry->endItem(m_id);
  }
}

std::shared_ptr<WorkTicket> WorkActivityRegistry::begin(const QString& label, std::optional<double> fraction) {
  assertMainThread();
  const std::uint64_t id = m_nextID++;
  m_items.append(Item{id, label, fraction});
  Q_EMIT itemsChanged();
  return std::shared_ptr<WorkTicket>(new WorkTicket(this, id));
}

void WorkActivityRegistry::update(const WorkTicket& ticket, std::optional<double> fraction) {
  assertMainThread();
  for (Item& item : m_items) {
    if (item.id != ticket.id()) continue;
    if (item.fraction == fraction) return;
    item.fraction = fraction;
    Q_EMIT itemsChanged();
    return;
  }
}

void WorkActivityRegistry::end(const WorkTicket& ticket) { endItem(ticket.id()); }

void WorkActivityRegistry::endItem(std::uint64_t id) {
  assertMainThread();
  const qsizetype removed = m_items.removeIf([id](const Item& item) { return item.id == id; });
  if (removed > 0) Q_EMIT itemsChanged();
}

}  // namespace vorn
