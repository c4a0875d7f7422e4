#pragma once

#include "design/foundation/PresenceTransition.h"
#include "design/keyboard/Hotkey.h"

#include <QWidget>

#include <functional>

namespace vorn {

// The keyboard shortcuts of the canvas's special modes. Each fires also while a text field has the focus, and
// the priorities order them when modes overlap: an input selection before a recording before a generation draft.
namespace CanvasModeShortcuts {

inline constexpr std::int64_t kInputSelectionPriority = 100;
inline constexpr std::int64_t kRecordingPriority = 82;
inline constexpr std::int64_t kGenerationPriority = 80;

VornFoundation::HotkeyOptions cancelInputSelection(std::function<void()> action);
VornFoundation::HotkeyOptions confirmInputSelection(std::function<void()> action);
VornFoundation::HotkeyOptions cancelGeneration(std::function<void()> action);
VornFoundation::HotkeyOptions cancelRecording(std::function<void()> action);

}  // namespace CanvasModeShortcuts

// The outline around the stage while a generation draft picks its input cards. Takes no pointer input.
class InputSelectionBorder : public QWidget {
 public:
  explicit InputSelectionBorder(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The row at the bottom of the stage that centres the input-selection chip in the width the right side panel
// leaves, and carries the selection's Escape (cancel) and Return (confirm) shortcuts. The chip comes from the
// generation subsystem; without one the row still carries the shortcuts. It comes in by sliding up from the
// area's bottom edge while fading in, and leaves the same way back; with reduced motion it just appears and goes.
class InputSelectionChipRow : public QWidget {
 public:
  static constexpr double kBottomGap = 20;

  InputSelectionChipRow(QWidget* chip, std::function<void()> onCancel, std::function<void()> onConfirm,
                        QWidget* parent = nullptr);

  QWidget* chip() const { return m_chip; }
  // Lays the row out in an area of `areaWidth` whose trailing `trailingInset` is the side panel's.
  void place(double areaWidth, double areaHeight, double trailingInset, double bottomInset);

  // Shows the row and slides it in.
  void appear();
  // Drops the shortcuts and the pointer at once, slides the row out and deletes it.
  void dismiss();
  // 0 below the area's bottom edge and transparent, 1 in place and opaque.
  double presence() const;
  bool isAnimating() const;

 private:
  VornFoundation::PresenceTransition transition() const;

  QWidget* m_chip = nullptr;
  QRectF m_placed;
  double m_areaHeight = 0;
};

// A placeholder over the canvas while a mode runs (a generation draft, a recording), carrying the mode's Escape
// shortcut. The placeholder's look comes from its subsystem; without one the layer only carries the shortcut. It
// takes no pointer input.
class CanvasModeLayer : public QWidget {
 public:
  CanvasModeLayer(QWidget* content, VornFoundation::HotkeyOptions escape, QWidget* parent = nullptr);

  QWidget* content() const { return m_content; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* m_content = nullptr;
};

}  // namespace vorn
