/*
 * Attaches a set of canvas values to a QObject and finds them again from its descendants by
 * walking up the parent chain, taking the first set found whole, without merging it with those
 * further up.
 */
#include "editor/CanvasEnvironment.h"

#include <QObject>
#include <QVariant>

namespace vorn {

namespace {

constexpr const char* kEnvironmentProperty = "vornCanvasEnvironment";

// Keeps the installed values alive exactly as long as their host.
class EnvironmentHolder : public QObject {
 public:
  EnvironmentHolder(QObject* host, const CanvasEnvironment& environment) : QObject(host), values(environment) {}
  CanvasEnvironment values;
};

const EnvironmentHolder* holderOf(const QObject* object) {
  const QVariant value = object->property(kEnvironmentProperty);
  if (!value.isValid()) return nullptr;
  // Only install() writes the property, and always with a holder.
  return static_cast<const EnvironmentHolder*>(value.value<QObject*>());
}

}  // namespace

CanvasEnvironment CanvasEnvironment::of(const QObject* object) {
  static const CanvasEnvironment defaults;
  for (const QObject* current = object; current; current = current->parent()) {
    if (const EnvironmentHolder* holder = holderOf(current)) return holder->values;
  }
  return defaults;
}

void CanvasEnvironment::install(QObject* host, const CanvasEnvironment& environment) {
  if (!host) return;
  // The property still holds the old holder's address until setProperty below replaces it, so
  // nothing may look up the host's values between these steps.
  if (const EnvironmentHolder* previous = holderOf(host)) delete previous;
  auto* holder = new EnvironmentHolder(host, environment);
  host->setProperty(kEnvironmentProperty, QVariant::fromValue<QObject*>(holder));
}

}  // namespace vorn
