#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace vorn::VornFoundation::Surface {

// Fields of a PopupRow, in order.
struct PopupRowOptions {
  QString title;  // shown verbatim; accessibility label and base of the identifier
  std::optional<QString> systemImage;
  QImage leadingImage;                  // wins over systemImage when not null
  std::optional<QString> trailingText;  // shown in a small outlined badge
  bool isSelected = false;
  bool isDestructive = false;  // title and symbol turn red while hovered
  bool isDisabled = false;     // drawn at 45 %, no hover, never runs the action
  std::function<void()> action;
};

// The clickable entry of popup menus: one line 30 high with an optional leading icon, the title, an optional
// trailing badge and a check on the chosen entry. It highlights softly under the pointer, never takes the focus,
// and is named "vorn-foundation-popup-row-" + the slug of its title.
class PopupRow : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(bool accessibilitySelected READ isRowSelected CONSTANT)

 public:
  static constexpr int kHeight = 30;

  explicit PopupRow(PopupRowOptions options, QWidget* parent = nullptr);

  const PopupRowOptions& options() const { return m_options; }
  void setOptions(PopupRowOptions options);
  bool isRowSelected() const { return m_options.isSelected; }
  bool isHovered() const { return m_hovered; }

  // The colour of the icon and the title.
  static QColor contentColor(bool isDisabled, bool isDestructive, bool isHovered);
  // Opacity of the hover highlight (over textPrimary) at full hover.
  static double highlightOpacity(bool isHovered, bool isDisabled);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyOptions();
  void setHovered(bool hovered);

  PopupRowOptions m_options;
  bool m_hovered = false;
  double m_hoverProgress = 0.0;
  QVariantAnimation* m_hoverAnimation;
};

}  // namespace vorn::VornFoundation::Surface
