/*
 * Reduces a list of work items to one ring state, remembering between updates which item was
 * reported and how far it had come.
 */
#include "editor/support/WorkIndicatorModel.h"

#include <algorithm>
#include <cmath>

namespace vorn {

double WorkIndicatorModel::clampedFraction(double fraction) {
  // std::clamp would let not-a-number through, since its comparisons are all false.
  if (std::isnan(fraction)) return 0;
  return std::clamp(fraction, 0.0, 1.0);
}

void WorkIndicatorModel::update(const QList<WorkActivityRegistry::Item>& items) {
  const int additional = static_cast<int>(items.size()) - 1;
  if (items.isEmpty()) {
    *this = WorkIndicatorModel();
    return;
  }
  const auto reported = std::find_if(items.begin(), items.end(),
                                     [](const WorkActivityRegistry::Item& item) { return item.fraction.has_value(); });
  if (reported == items.end()) {
    mode = Mode::indeterminate(additional);
    displayedFraction = 0;
    // Forgetting the item lets it start afresh if it reports again later.
    reportedItemID.reset();
    return;
  }
  const double fraction = clampedFraction(*reported->fraction);
  double floor = 0;
  // If an item shown at 0.6 now reports 0.4, the ring stays at 0.6; a different item at 0.4 starts
  // from 0.4.
  if (reportedItemID == reported->id) {
    floor = displayedFraction;
  } else {
    reportedItemID = reported->id;
  }
  displayedFraction = std::max(floor, fraction);
  mode = Mode::determinate(displayedFraction, additional);
}

QString WorkIndicatorModel::percentageText(std::optional<double> fraction) {
  if (!fraction) return QStringLiteral("\u2014");
  // Cutting keeps 0.999 at 99%, so 100% appears only for a full fraction.
  const auto percent = static_cast<long long>(std::trunc(clampedFraction(*fraction) * 100));
  return QString::number(percent) + QLatin1Char('%');
}

std::optional<QString> WorkIndicatorModel::helpText(const Mode& mode,
                                                    const QList<WorkActivityRegistry::Item>& visible) {
  if (mode.kind == Mode::Kind::idle || visible.isEmpty()) return std::nullopt;
  if (visible.size() == 1) return visible.front().label;
  return QString::number(visible.size()) + QStringLiteral(" tasks running");
}

}  // namespace vorn
