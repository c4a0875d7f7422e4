#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/property/SliderKeys.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>

namespace vorn {

namespace VornFoundation::PropertySupport {
class EasedState;
}

// Fields of a TransitionDurationRow, in order.
struct TransitionDurationRowOptions {
  VornFoundation::Binding<double> value;
  double lower = 0.1;
  double upper = 2.0;
  double step = 0.1;  // 0 or less: values are not snapped
  QString maximumLabel;
};

// The card's duration slider: caption, a track with a round handle and the value box under the
// maximum label. A drag shows a draft and writes the value once, when it ends, so one drag is one
// edit of the timeline. The accessibility increment and decrement (and the arrow keys) move one step
// from the committed value; Page Up and Page Down a tenth of the range, Home and End to its ends, each one edit.
// It takes the focus by Tab or a click, shows the focus ring around the track, and gives a screen reader its
// seconds as a number to read and set.
class TransitionDurationRow final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)
  Q_PROPERTY(bool accessibilityAdjustable READ accessibilityAdjustable CONSTANT)
  Q_PROPERTY(double accessibilityNumericValue READ shownValue)
  Q_PROPERTY(double accessibilityMinimum READ accessibilityMinimum)
  Q_PROPERTY(double accessibilityMaximum READ accessibilityMaximum)
  Q_PROPERTY(double accessibilityStep READ accessibilityStep)

 public:
  explicit TransitionDurationRow(TransitionDurationRowOptions options, QWidget* parent = nullptr);
  ~TransitionDurationRow() override;

  void setOptions(TransitionDurationRowOptions options);
  // Re-reads the bound value; an outside change clears a left-over draft unless a drag is running.
  void refresh();

  double shownValue() const { return m_draft.shown(); }
  bool hasDraft() const { return m_draft.draft().has_value(); }
  bool isDragging() const { return m_draft.isDragging(); }
  bool isHovered() const { return m_hovered; }
  double normalizedValue() const;
  QRectF trackRect() const;
  QString valueText() const;
  QString accessibilityValue() const;
  bool accessibilityAdjustable() const { return true; }

  Q_INVOKABLE void accessibilityIncrement();
  Q_INVOKABLE void accessibilityDecrement();
  Q_INVOKABLE void setAccessibilityNumericValue(double value);
  double accessibilityMinimum() const { return m_options.lower; }
  double accessibilityMaximum() const { return m_options.upper; }
  double accessibilityStep() const;

  // The value under a pointer at `x` on a track `width` wide: clamped, snapped, clamped again.
  static double valueAt(double x, double width, double lower, double upper, double step);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  double valueAtPointer(double x) const;
  void adjust(double direction);
  void commitValue(double value);
  VornFoundation::SliderKeys::Range keyRange() const;
  void setHovered(bool hovered);

  TransitionDurationRowOptions m_options;
  VornFoundation::DraftValue<double> m_draft;
  bool m_hovered = false;
  std::unique_ptr<VornFoundation::PropertySupport::EasedState> m_hoverLook;
  std::unique_ptr<VornFoundation::PropertySupport::EasedState> m_dragLook;
};

}  // namespace vorn
