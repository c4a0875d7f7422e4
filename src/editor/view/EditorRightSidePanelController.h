#pragma once

#include "editor/view/EditorViewTypes.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class SaveScheduler;

// The right side panel's target, visibility, reserved width and exit mode, moved in timed steps: the
// outgoing panel finishes leaving (0.22 s) before the incoming one enters, and every new request cancels
// the step still pending, so the last request wins. `changed` tells the panel and the workspace to
// follow, animated with the editor motion length when `animated` is true. Main thread.
class EditorRightSidePanelController : public QObject {
  Q_OBJECT
 public:
  using Target = EditorRightSidePanelTarget;
  // The fixed pause of one step; it does not scale with the effects intensity.
  static constexpr std::chrono::milliseconds kStepDelay{220};

  EditorRightSidePanelController(std::shared_ptr<SaveScheduler> scheduler,
                                 std::function<double(const Target&)> reservedWidth, QObject* parent = nullptr);
  ~EditorRightSidePanelController() override;

  const std::optional<Target>& currentTarget() const { return m_current; }
  bool isVisible() const { return m_visible; }
  double reservedWidth() const { return m_reservedWidth; }
  EditorRightSidePanelExitMode exitMode() const { return m_exitMode; }
  bool hasPendingStep() const { return m_timer.has_value(); }

  // How the panel is drawn in a state: sliding out it moves right by its reserved width plus 12 points at full
  // size; replaced it shrinks to 96 % about its top-trailing corner where it stands. Both fade out.
  struct Look {
    double offsetX = 0;
    double scale = 1;
    double opacity = 1;
    friend bool operator==(const Look&, const Look&) = default;
  };
  static Look look(bool visible, EditorRightSidePanelExitMode mode, double targetWidth);
  Look look() const;

  // Moves the panel to `target` (none closes it).
  void show(const std::optional<Target>& target);
  // Stops the pending step without applying it (the view going away).
  void cancelTransition();

 Q_SIGNALS:
  void changed(bool animated);

 private:
  void schedule(std::chrono::milliseconds delay, std::function<void()> step);
  void reveal(const Target& target);
  void set(std::optional<Target> target, bool visible, double width, EditorRightSidePanelExitMode mode, bool animated);

  std::shared_ptr<SaveScheduler> m_scheduler;
  std::function<double(const Target&)> m_reservedWidthFor;
  std::optional<Target> m_current;
  bool m_visible = false;
  double m_reservedWidth = 0;
  EditorRightSidePanelExitMode m_exitMode = EditorRightSidePanelExitMode::slide;
  std::optional<std::uint64_t> m_timer;
  // Bumped by every request; a step of an older request finds it changed and does nothing.
  std::uint64_t m_generation = 0;
};

}  // namespace vorn
