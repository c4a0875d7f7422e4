#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/Modifier.h"

#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <memory>

namespace vorn::inspector::testing {

// A modifier behind a binding that records, in order, every write and the value-editing calls of the host.
struct CountingModifier {
  Modifier modifier;
  QStringList events;
  QList<Modifier> writes;

  explicit CountingModifier(const QString& kindID, ModifierParameterBag parameters = {}) {
    modifier.id = QUuid::createUuid();
    modifier.kindID = kindID;
    modifier.parameters = std::move(parameters);
  }

  VornFoundation::Binding<Modifier> binding() {
    return {[this] { return modifier; },
            [this](const Modifier& next) {
              events << QStringLiteral("write");
              writes << next;
              modifier = next;
            }};
  }

  // A window that hosts an editor with the two value-editing callbacks in its environment.
  std::unique_ptr<QWidget> host() {
    auto window = std::make_unique<QWidget>();
    VornFoundation::ViewEnvironment::set(window.get(), VornFoundation::Environment::valueEditingBegan,
                                         std::function<void()>([this] { events << QStringLiteral("began"); }));
    VornFoundation::ViewEnvironment::set(window.get(), VornFoundation::Environment::valueEditingEnded,
                                         std::function<void()>([this] { events << QStringLiteral("ended"); }));
    return window;
  }
};

inline ModifierParameterBag bagWith(const QString& key, ModifierValue value) {
  ModifierParameterBag bag;
  bag.setValue(key, std::move(value));
  return bag;
}

}  // namespace vorn::inspector::testing
