#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

class QVariantAnimation;

namespace vorn {

// The magnifier pill of the canvas toolbar that opens the canvas search. A click runs `action`; the
// icon brightens while the pointer is over the pill.
class CanvasSearchButton : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr double kToolbarPillSize = 52;
  static constexpr double kToolbarButtonSize = 36;

  CanvasSearchButton(std::function<void()> action, double pillSize = kToolbarPillSize,
                     double buttonSize = kToolbarButtonSize, QWidget* parent = nullptr);
  ~CanvasSearchButton() override;

  bool isHovered() const { return m_isHovered; }
  double pillSize() const { return m_pillSize; }
  double buttonSize() const { return m_buttonSize; }
  QColor iconColor() const { return m_iconColor; }
  // Effects intensity of the hardware profile (0…1), read when the hover changes; 1 by default.
  void setEffectsIntensityProvider(std::function<double()> provider) { m_effectsIntensity = std::move(provider); }
  // Seconds the hover change animates for at the current effects intensity.
  double hoverAnimationDuration() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setHovered(bool hovered);

  std::function<void()> m_action;
  double m_pillSize;
  double m_buttonSize;
  bool m_isHovered = false;
  QColor m_iconColor;
  std::function<double()> m_effectsIntensity;
  QVariantAnimation* m_hoverAnimation;
};

}  // namespace vorn
