#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/interaction/WindowInteractionCoordinator.h"

#include <QPointer>
#include <QUuid>

#include <optional>

namespace vorn::VornFoundation {

// The interaction layer a view belongs to, handed down from the surface it lies in.
struct InteractionContext {
  QUuid ownerID;
  InteractionLevel level = InteractionLevel::modal;

  bool operator==(const InteractionContext& other) const = default;
};

namespace Environment {
// The window's coordinator, written by the window's root; nothing registers where it is absent.
inline const EnvironmentKey<QPointer<WindowInteractionCoordinator>> windowInteractionCoordinator{
    "windowInteractionCoordinator", {}};
// The layer of the nearest enclosing interaction surface; absent outside every surface.
inline const EnvironmentKey<std::optional<InteractionContext>> interactionContext{"interactionContext", {}};
}  // namespace Environment

}  // namespace vorn::VornFoundation
