#pragma once

#include "design/foundation/ControlConventions.h"

#include <QAbstractButton>
#include <QColor>
#include <QPoint>
#include <QString>

#include <optional>

class QVariantAnimation;

namespace vorn::VornFoundation::Input {

// Fields of a Switch, in order. Callers fill every field.
struct SwitchOptions {
  std::optional<QString> label;  // shown left of the track; absent: the track alone
  Binding<bool> isOn;
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-switch-" + slug of label or "toggle"
  QColor activeTrack;                              // the track's colour while on
};

// The on/off toggle: a 40 × 24 capsule track with an 18-point knob, flipped by a click on the track or by dragging
// the knob at least 3 points. A drag moves the knob only towards the other side, at most the 16-point travel, and
// flips the switch on release only when it passed the middle (more than 8 points). Every flip writes the binding and
// plays the alignment haptic. A label, when given, sits on the left with flexible space after it; clicks on it do
// nothing. Disabled: opacity 0.5 and no input. refresh() picks up an outside change of the value.
//
// One accessibility element: a checkable button labelled with the label or "Toggle", checked while on, value "On"
// or "Off"; pressing flips. Tab reaches it (a focus ring shows round the track) and Space flips it.
class Switch : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)

 public:
  explicit Switch(SwitchOptions options, QWidget* parent = nullptr);

  const SwitchOptions& options() const { return m_options; }
  void setOptions(SwitchOptions options);
  void refresh();

  bool isOn() const { return m_isOn; }
  // How far a drag has moved the knob from its resting side (negative to the left).
  double dragOffset() const { return m_dragOffset; }
  // The track's rectangle inside the widget (the right end of the row).
  QRectF trackRect() const;
  QString accessibilityValue() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static constexpr double kTrackWidth = 40.0;
  static constexpr double kTrackHeight = 24.0;
  static constexpr double kKnobSize = 18.0;
  static constexpr double kTravel = kTrackWidth - kTrackHeight;
  static constexpr double kDragThreshold = 3.0;

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  bool hitButton(const QPoint& pos) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override;

 private:
  void toggle();
  void applyOptions();
  void animateTo(double position);

  SwitchOptions m_options;
  bool m_isOn = false;
  double m_dragOffset = 0.0;
  std::optional<QPoint> m_pressPoint;  // where a press on the track began
  bool m_dragging = false;
  double m_knobPosition = 0.0;  // 0 off, 1 on, in between while easing
  QVariantAnimation* m_animation;
};

}  // namespace vorn::VornFoundation::Input
