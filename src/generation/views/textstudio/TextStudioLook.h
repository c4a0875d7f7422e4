#pragma once

#include "design/tokens/Typography.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVariantAnimation;

namespace vorn {

// The colours, type and two painted building blocks of the Text Studio views. Main thread.
namespace TextStudioLook {

QColor hairline();
QColor footerSurface();     // strips and the footer
QColor surface();           // chips, rows and panels
QColor raisedSurface();     // bars and a disabled primary button
QColor well();              // fields
QColor primaryText();
QColor brightText();
QColor secondaryText();
QColor mutedText();
QColor faintText();
QColor accentRed();
QColor accentViolet();
QColor failureRed();
QColor successGreen();
QColor inputsBlue();

VornTypography::Role systemRole(double size, VornTypography::Weight weight, VornTypography::TextStyle style);
VornTypography::Role monospacedRole(double size, VornTypography::Weight weight, VornTypography::TextStyle style);
// The 11-point semibold monospaced-digit caption of prices, values and badges.
VornTypography::Role figureRole();

// A plain text of one line in a role and colour; letter spacing in points when given.
QLabel* text(const QString& shown, const VornTypography::Role& role, const QColor& colour, QWidget* parent,
             double tracking = 0);

// A rounded rectangle filled and outlined by a 1-point line inside its edge (dashed 3 on, 2 off when asked), with an
// optional soft shadow; its children lie over it and the drawing takes no clicks of its own.
class RoundedSurface : public QWidget {
  Q_OBJECT

 public:
  struct Look {
    Look(QColor fill = {}, QColor border = {}, double radius = 5, bool dashed = false)
        : fill(std::move(fill)), border(std::move(border)), radius(radius), dashed(dashed) {}
    QColor fill;
    QColor border;
    double radius = 5;
    bool dashed = false;
    QColor shadow = QColor(Qt::transparent);  // clear: none
    double shadowBlur = 0;
    double shadowOffset = 0;
    friend bool operator==(const Look&, const Look&) = default;
  };

  explicit RoundedSurface(Look look, QWidget* parent = nullptr);
  const Look& look() const { return m_look; }
  void setLook(const Look& look);
  // The margin around the shape that the shadow is drawn into.
  void setShadowMargins(const QMargins& margins) { m_shadowMargins = margins; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look m_look;
  QMargins m_shadowMargins;
};

// A chrome-free button whose content is a row of child views (which take no clicks) over a rounded face it paints
// from its state: hover (eased, and only while enabled), press, enabled (drawn at 45 % when not) and checked. It
// never takes the keyboard focus, and reads out an accessibility value and a selected state.
class TextStudioButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)
  Q_PROPERTY(bool accessibilitySelected READ accessibilitySelected NOTIFY accessibilityChanged)

 public:
  struct FaceState {
    double hover = 0;  // 0 to 1, eased
    bool pressed = false;
    bool enabled = true;
    double enabledness = 1;  // 0 (disabled) to 1 (enabled), eased
  };
  // Fill and border of the face for a state; a clear border draws none.
  using Face = std::function<RoundedSurface::Look(const FaceState&)>;

  TextStudioButton(Face face, QWidget* parent = nullptr);

  QHBoxLayout* row() const { return m_row; }
  void setFace(Face face);
  // The base length of the hover easing (0.15 s unless set).
  void setHoverSeconds(double seconds) { m_hoverSeconds = seconds; }
  // Whether the pointer may hover it while enabled (default true).
  void setHoverable(bool hoverable) { m_hoverable = hoverable; }
  bool isHovered() const { return m_hovered; }
  double hoverProgress() const { return m_hoverProgress; }
  // How enabled the button is drawn: eases to 1 or 0 over effectsScaledDuration(0.15) when it is enabled or
  // disabled; the face and the texts fade from full to 45 % with it.
  double enabledness() const { return m_enabledness; }
  FaceState faceState() const;

  QString accessibilityValue() const { return m_accessibilityValue; }
  void setAccessibilityValue(const QString& value);
  bool accessibilitySelected() const { return m_selected; }
  void setAccessibilitySelected(bool selected);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool hitButton(const QPoint& position) const override;
  // Runs on every step of the enabled easing, before the texts take their fade; a button whose text colours
  // depend on being enabled sets their "baseColour" property here.
  virtual void enablednessStep() {}
  // Fades the texts again (after a change of their colours) and repaints.
  void refreshEnabledLook();

 private:
  void setHovered(bool hovered);
  void showEnabledness(double enabledness);

  Face m_face;
  QHBoxLayout* m_row;
  QVariantAnimation* m_hoverAnimation;
  double m_hoverSeconds = 0.15;
  double m_hoverProgress = 0;
  QVariantAnimation* m_enabledAnimation;
  double m_enabledness = 1;
  bool m_hovered = false;
  bool m_hoverable = true;
  bool m_pointerInside = false;
  QString m_accessibilityValue;
  bool m_selected = false;
};

// Makes every child view of `widget` let clicks through to it.
void passClicksThrough(QWidget* widget);

}  // namespace TextStudioLook

}  // namespace vorn
