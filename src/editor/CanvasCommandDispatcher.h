#pragma once

#include "editor/CanvasCommand.h"

#include <QElapsedTimer>
#include <QPointer>

#include <functional>
#include <limits>
#include <optional>

namespace vorn {

class CanvasState;

// Runs the undoable canvas commands. It keeps no undo stack: before a command that opens a new undo
// step it asks onWillRegisterUndo (wired to the canvas state's will-mutate hook, which takes the editor's
// project snapshot); commands with the same key that follow each other within the window join the open
// step without asking again. Owned by its CanvasState, which it holds weakly. Main thread only.
class CanvasCommandDispatcher {
 public:
  // Wall-clock seconds (since 2001-01-01 UTC); replaceable so tests need not sleep.
  using Clock = std::function<double()>;

  static constexpr double kDefaultCoalesceWindow = 0.5;

  explicit CanvasCommandDispatcher(CanvasState* state);

  static double systemWallClock();

  std::function<bool()> onWillRegisterUndo;
  std::optional<CanvasCoalesceKey> lastCoalesceKey;
  double lastCoalesceTime = -std::numeric_limits<double>::infinity();
  Clock clock;

  CanvasState* state() const { return m_state.data(); }

  // Ends any coalescing run: the next dispatch opens a new undo step.
  void resetCoalescing() {
    lastCoalesceKey.reset();
    lastCoalesceTime = -std::numeric_limits<double>::infinity();
  }

  // The command's receipt; none when the canvas state is gone or the undo gate refused.
  template <typename Command>
  std::optional<typename Command::Receipt> dispatch(const Command& command,
                                                    std::optional<CanvasCoalesceKey> coalesceKey,
                                                    double coalesceWindow = kDefaultCoalesceWindow) {
    CanvasState* state = m_state.data();
    if (!state) return std::nullopt;
    QElapsedTimer total;
    total.start();
    const QString label = command.label();
    if (!admit(*state, label, coalesceKey, coalesceWindow)) return std::nullopt;
    QElapsedTimer applyTimer;
    applyTimer.start();
    logApplyBegin(label);
    auto receipt = command.apply(*state);
    logApplyEnd(label, applyTimer, total);
    return receipt;
  }

 private:
  // Coalescing decision, logging and the undo gate; false when the command must not be applied.
  bool admit(CanvasState& state, const QString& label, const std::optional<CanvasCoalesceKey>& key, double window);
  static void logApplyBegin(const QString& label);
  static void logApplyEnd(const QString& label, const QElapsedTimer& applyTimer, const QElapsedTimer& total);

  QPointer<CanvasState> m_state;
};

}  // namespace vorn
