#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>

class QEvent;
class QPainter;
class QWidget;

namespace vorn::VornFoundation {

// The design system's keyboard focus ring: the accent colour at 0.8, 1.5 points wide, a rounded rectangle drawn
// inside `rect`. Controls that draw their own focus (the switch, the sliders, the canvas) draw this one.
void paintFocusRing(QPainter& painter, const QRectF& rect, double radius);

// What a control tells the application's ring through dynamic properties:
// - "focusRingRadius" (double): the ring's corner radius; it also lets a control that is no button wear the ring;
// - "drawsOwnFocusRing" (bool): the control paints its focus itself, so the shared ring stays off it;
// - a Q_INVOKABLE QRectF focusRingRect() const: the ring's rectangle in the control (default: the whole control).
inline constexpr char kFocusRingRadiusProperty[] = "focusRingRadius";
inline constexpr char kDrawsOwnFocusRingProperty[] = "drawsOwnFocusRing";

// Whether a key press is one that presses a focused button: Space, Return or Enter, with no modifier but the
// keypad's.
bool isButtonPressKey(const QEvent* event);

// The keyboard's access to the application's controls, one per application (the application owns it and removes it
// with itself). It watches the application's event stream:
// - a focused button is pressed by Space (the button's own key handling) and by Return or Enter, and while it has
//   the focus those keys go to it before the window's shortcuts for them (Space plays the timeline elsewhere);
// - the control that holds the focus wears the design system's ring while the focus came from the keyboard: Tab,
//   Shift+Tab, a shortcut, or a move the application made while a key was the last input. A click hides it. Text
//   inputs, item lists and controls that draw their own focus never wear it.
// The ring is a widget beside the control it surrounds (in the control's parent), laid over it and a little around
// it, passing the pointer through; assistive technology never lists it.
class KeyboardFocusIndicator final : public QObject {
 public:
  explicit KeyboardFocusIndicator(QObject* parent = nullptr);
  ~KeyboardFocusIndicator() override;

  // The control wearing the ring now, or none.
  QWidget* ringedControl() const;
  // The ring's widget while a control wears it (a child of the control's parent).
  QWidget* ring() const;
  // Whether `widget` wears the shared ring when it takes the focus from the keyboard.
  static bool wearsSharedRing(const QWidget* widget);
  // Whether the application's last input was a key rather than a press of the pointer; false while no indicator
  // watches (a program without one).
  static bool lastInputWasKey();
  // Puts the ring on a control as the keyboard's focus would, the control's focus left as it is: the design
  // gallery's pictures of the focused look, which are drawn without showing a window.
  void showRingOn(QWidget* control);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void focusEntered(QWidget* widget, Qt::FocusReason reason);
  void hideRing();
  void placeRing();

  QPointer<QWidget> m_ring;
  QPointer<QWidget> m_control;
  bool m_lastInputWasKey = false;
};

}  // namespace vorn::VornFoundation
