#pragma once

#include <functional>

class QPainter;
class QWidget;

namespace vorn::VornFoundation {

// Paints what `draw` draws into `widget` as one picture at `opacity`: overlapping layers (a fill under its border, a
// label over its indicator) fade together instead of showing through each other, as painter opacity on each layer
// would. At full opacity it draws straight into `painter`.
void paintFaded(QPainter& painter, const QWidget& widget, double opacity, const std::function<void(QPainter&)>& draw);

}  // namespace vorn::VornFoundation
