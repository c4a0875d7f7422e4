#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

// An invisible child that reports the native id of the top-level window it sits in, or none outside
// any window. A report is scheduled whenever the reader moves into or out of a window and on every
// explicit report(); delivery waits for a later turn of the event loop, so onChange never runs inside
// the change that caused it, and a reader deleted before delivery reports nothing. The same id may be
// delivered more than once.
class CanvasWindowNumberReader : public QWidget {
 public:
  explicit CanvasWindowNumberReader(QWidget* parent = nullptr);

  std::function<void(std::optional<WId>)> onChange;

  void report();

 protected:
  bool event(QEvent* event) override;
};

}  // namespace vorn
