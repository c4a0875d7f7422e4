#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace vorn {

class WorkActivityRegistry;

// The handle of a running work item; releasing the last reference ends the item.
class WorkTicket {
 public:
  ~WorkTicket();
  WorkTicket(const WorkTicket&) = delete;
  WorkTicket& operator=(const WorkTicket&) = delete;
  std::uint64_t id() const { return m_id; }

 private:
  friend class WorkActivityRegistry;
  WorkTicket(WorkActivityRegistry* registry, std::uint64_t id);
  QPointer<QObject> m_registry;
  std::uint64_t m_id;
};

// The running work items the work indicator shows. Lives on the main thread; the app shell owns
// one and hands it to the parts that report work.
class WorkActivityRegistry : public QObject {
  Q_OBJECT

 public:
  struct Item {
    std::uint64_t id = 0;
    QString label;
    std::optional<double> fraction;
  };

  using QObject::QObject;

  std::shared_ptr<WorkTicket> begin(const QString& label, std::optional<double> fraction = std::nullopt);
  // Nothing when the item is gone or the fraction is unchanged.
  void update(const WorkTicket& ticket, std::optional<double> fraction);
  void end(const WorkTicket& ticket);
  const QList<Item>& items() const { return m_items; }

 Q_SIGNALS:
  void itemsChanged();

 private:
  friend class WorkTicket;
  void endItem(std::uint64_t id);

  QList<Item> m_items;
  std::uint64_t m_nextID = 1;
};

}  // namespace vorn
