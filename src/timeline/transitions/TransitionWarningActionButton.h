#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

// Fields of a TransitionWarningActionButton, in order.
struct TransitionWarningActionButtonOptions {
  enum class Role { secondary, warning };
  QString title;
  std::optional<QString> systemImage;
  Role role = Role::secondary;
  bool fillWidth = false;
  bool isDisabled = false;
  QString accessibilityIdentifier;
  QString help;
  std::function<void()> action;
};

// The remedy buttons of the card's footage warning: a neutral and an amber look, no focus, drawn
// faded when disabled.
class TransitionWarningActionButton final : public QWidget {
  Q_OBJECT

 public:
  using Role = TransitionWarningActionButtonOptions::Role;

  explicit TransitionWarningActionButton(TransitionWarningActionButtonOptions options, QWidget* parent = nullptr);

  const TransitionWarningActionButtonOptions& options() const { return m_options; }
  bool isHovered() const { return m_hovered; }
  // What the whole button is drawn at: faded when disabled.
  double drawnOpacity() const { return m_options.isDisabled ? 0.46 : 1.0; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  double contentWidth() const;

  TransitionWarningActionButtonOptions m_options;
  bool m_hovered = false;
  bool m_pressed = false;
};

}  // namespace vorn
