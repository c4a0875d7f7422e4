#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <concepts>
#include <optional>

namespace vorn {

// The geometry behind the canvas tool rail's hover effect: how strongly the pointer attracts the rail, how far the
// rail's tint drifts towards it and where the pointer lies inside the rail. Pure computation on plain values, so any
// thread may call it; the rail calls it whenever the pointer or its own frame changes.
struct CanvasToolRailHoverTint {
  // Pairs a rail action with its accent; the rail keeps its items' tint lookup as a list of these.
  template <std::equality_comparable Action, typename Accent>
  struct Item {
    Action action;
    Accent accent;
  };

  struct Result {
    // Whether the pointer is within reach at all; at the very edge of the reach the effect is active with no
    // strength.
    bool isActive = false;
    // 0…1, eased: 1 with the pointer over the frame, 0 at `extent` outside it.
    double intensity = 0;
    // The drift towards the pointer, `maxPull` long at full intensity.
    QSizeF pull{0, 0};
    // A smaller drift for a sheen layer.
    QSizeF sheenPull{0, 0};
    // The pointer inside the frame, from its top-left corner and clamped to it; the frame's centre when inactive.
    QPointF localPoint{0, 0};
  };

  static constexpr double kSheenPullFactor = 0.42;
  // Below this distance from the frame's centre no direction can be taken, so there is no pull.
  static constexpr double kCentreGuard = 0.0001;

  // `pointer` and `frame` in one coordinate space; no pointer, an empty frame or an `extent` ≤ 0 is never active.
  static Result resolve(const std::optional<QPointF>& pointer, const QRectF& frame, double extent, double maxPull);

  // The accent of the first item whose action equals `action`; none for no action or no such item.
  template <std::equality_comparable Action, typename Accent>
  static std::optional<Accent> accentFor(const QList<Item<Action, Accent>>& items,
                                         const std::optional<Action>& action) {
    if (!action) return std::nullopt;
    for (const Item<Action, Accent>& item : items) {
      if (item.action == *action) return item.accent;
    }
    return std::nullopt;
  }
};

}  // namespace vorn
