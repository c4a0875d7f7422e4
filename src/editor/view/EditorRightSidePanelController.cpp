/*
 * Moves the panel between targets through a series of states, each stored by set() and announced
 * by changed(), with timers between them. show() picks the route: opening, closing, switching, or
 * bringing back a panel that is on its way out. Steps share one timer slot and a generation
 * counter, which cancelTransition() advances to disarm whatever was queued before.
 */
#include "editor/view/EditorRightSidePanelController.h"

#include "platform/MainThread.h"
#include "storage/SaveScheduler.h"

#include <QPointer>

namespace vorn {

EditorRightSidePanelController::EditorRightSidePanelController(std::shared_ptr<SaveScheduler> scheduler,
                                                               std::function<double(const Target&)> reservedWidth,
                                                               QObject* parent)
    : QObject(parent), m_scheduler(std::move(scheduler)), m_reservedWidthFor(std::move(reservedWidth)) {}

EditorRightSidePanelController::~EditorRightSidePanelController() { cancelTransition(); }

EditorRightSidePanelController::Look EditorRightSidePanelController::look(bool visible,
                                                                          EditorRightSidePanelExitMode mode,
                                                                          double targetWidth) {
  if (visible) return {};
  if (mode == EditorRightSidePanelExitMode::replacement) return {0, 0.96, 0};
  // A panel 320 wide slides out by 332.
  return {targetWidth + 12, 1, 0};
}

EditorRightSidePanelController::Look EditorRightSidePanelController::look() const {
  // The width comes from the callback rather than m_reservedWidth, which is already 0 while a
  // panel closes and would give an offset of only 12.
  const double width = m_current && m_reservedWidthFor ? m_reservedWidthFor(*m_current) : 0;
  return look(m_visible, m_exitMode, width);
}

void EditorRightSidePanelController::cancelTransition() {
  ++m_generation;
  if (m_timer && m_scheduler) m_scheduler->cancelTimer(*m_timer);
  m_timer.reset();
}

void EditorRightSidePanelController::schedule(std::chrono::milliseconds delay, std::function<void()> step) {
  const std::uint64_t generation = m_generation;
  QPointer<EditorRightSidePanelController> self(this);
  // The steps capture a plain this, so self has to be checked before step() runs.
  m_timer = m_scheduler->startTimer(delay, [self, generation, step = std::move(step)] {
    // A newer request or the view's end cancelled this step.
    if (!self || self->m_generation != generation) return;
    // Cleared before step() runs, because the step may schedule another timer and store its id
    // here; clearing afterwards would lose that id.
    self->m_timer.reset();
    step();
  });
}

void EditorRightSidePanelController::set(std::optional<Target> target, bool visible, double width,
                                         EditorRightSidePanelExitMode mode, bool animated) {
  // All four fields are written before the signal, so a listener reading the getters sees one
  // consistent state.
  m_current = std::move(target);
  m_visible = visible;
  m_reservedWidth = width;
  m_exitMode = mode;
  Q_EMIT changed(animated);
}

void EditorRightSidePanelController::reveal(const Target& target) {
  set(target, true, m_reservedWidthFor ? m_reservedWidthFor(target) : 0, m_exitMode, true);
}

void EditorRightSidePanelController::show(const std::optional<Target>& target) {
  assertMainThread();
  cancelTransition();
  using Mode = EditorRightSidePanelExitMode;
  if (m_current == target) {
    // With the same target there is nothing to do if it is shown or if both are none. Otherwise
    // the panel was leaving, as when it is asked for again within the 220 ms, and it slides back
    // in.
    if (!target || m_visible) return;
    m_exitMode = Mode::slide;
    reveal(*target);
    return;
  }
  if (!m_current) {
    // The hidden state is laid out first, then the panel slides in.
    set(target, false, 0, Mode::slide, false);
    const Target incoming = *target;
    schedule(std::chrono::milliseconds(0), [this, incoming] { reveal(incoming); });
    return;
  }
  const Target outgoing = *m_current;
  if (!target) {
    set(outgoing, false, 0, Mode::slide, true);
    // The target stays set during the exit so that look() can still ask for its width; it is
    // cleared once the delay has passed.
    schedule(kStepDelay, [this, outgoing] {
      if (m_current == outgoing) set(std::nullopt, m_visible, m_reservedWidth, m_exitMode, false);
    });
    return;
  }
  // The reserved width stays while the outgoing panel shrinks in place, so the workspace does not jump.
  set(outgoing, false, m_reservedWidth, Mode::replacement, true);
  const Target incoming = *target;
  // After the outgoing panel has shrunk, the new target is placed hidden in slide mode, so it
  // enters from the side instead of growing from 96 %. The old width is held until reveal() sets
  // the new one.
  schedule(kStepDelay, [this, incoming] {
    set(incoming, false, m_reservedWidth, Mode::slide, false);
    schedule(std::chrono::milliseconds(0), [this, incoming] { reveal(incoming); });
  });
}

}  // namespace vorn
