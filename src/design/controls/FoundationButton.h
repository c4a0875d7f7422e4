#pragma once

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;

namespace vorn::VornFoundation {

// The painted look of a button face at one moment. Buttons ease from the look they show to the look their state
// asks for; every field mixes linearly.
struct FaceLook {
  QColor fill;
  QColor border;
  QColor highlight;
  QColor shadow;
  QColor foreground;
  double borderWidth = 0.0;
  double shadowRadius = 0.0;
  double shadowOffsetY = 0.0;
  double opacity = 1.0;
  // A control-specific number that eases with the rest (the glyph button's ring progress).
  double progress = 0.0;

  static FaceLook mix(const FaceLook& from, const FaceLook& to, double t);
};

// The painted buttons of the library (ActionButton, IconButton, GlyphButton) share this base: the keyboard's focus
// by Tab only (a click takes none), the focus ring around the face, hover from enter and leave events that counts only
// while the control accepts hover, the pressed look as a scale and opacity of the painter about the face's centre, the
// eased change between looks, and the accessibility properties read by the library's QAccessible factory. Clicking runs
// the options' action through clicked().
class FoundationButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)
  Q_PROPERTY(bool accessibilitySelected READ accessibilitySelected NOTIFY accessibilityChanged)

 public:
  bool isHovered() const { return m_hovered; }
  // The look painted now (mid-animation while easing).
  const FaceLook& shownLook() const { return m_shown; }
  // Where the face is drawn inside the widget; the rest of the widget is hit area only.
  virtual QRectF faceRect() const { return QRectF(rect()); }
  // Where the keyboard's focus ring is drawn: around the face.
  Q_INVOKABLE QRectF focusRingRect() const { return faceRect(); }

  virtual QString accessibilityValue() const { return {}; }
  virtual bool accessibilitySelected() const { return false; }

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  FoundationButton(double pressedScale, double pressedOpacity, QWidget* parent);

  virtual FaceLook targetLook() const = 0;
  // Whether entering the button makes it hovered; by default while enabled.
  virtual bool acceptsHover() const { return isEnabled(); }
  // Paints the face into `face`; the painter already carries the pressed scale and the look's opacity.
  virtual void paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) = 0;

  // Eases towards targetLook() over effectsScaledDuration(0.15); call after any change that alters the look.
  void lookChanged();
  // Shows targetLook() at once (at construction).
  void settleLook();
  void setHovered(bool hovered);

  // The shared face of the rounded buttons: shadow, fill, border inside the edge, then the 0.5-point highlight
  // inside the edge in the screen blend mode.
  static void paintRoundedFace(QPainter& painter, const QRectF& face, qreal radius, const FaceLook& look);

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  double m_pressedScale;
  double m_pressedOpacity;
  bool m_hovered = false;
  FaceLook m_from;
  FaceLook m_shown;
  QVariantAnimation* m_animation;
};

}  // namespace vorn::VornFoundation
