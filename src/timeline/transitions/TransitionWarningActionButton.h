#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

namespace VornFoundation::PropertySupport {
class EasedState;
}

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
class TransitionWarningActionButton final : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)

 public:
  using Role = TransitionWarningActionButtonOptions::Role;

  explicit TransitionWarningActionButton(TransitionWarningActionButtonOptions options, QWidget* parent = nullptr);
  ~TransitionWarningActionButton() override;

  const TransitionWarningActionButtonOptions& options() const { return m_options; }
  bool isHovered() const { return m_hovered; }
  // What the whole button is drawn at: faded when disabled.
  double drawnOpacity() const { return m_options.isDisabled ? 0.46 : 1.0; }
  QString accessibilityValue() const { return {}; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  double contentWidth() const;

  TransitionWarningActionButtonOptions m_options;
  bool m_hovered = false;
  std::unique_ptr<VornFoundation::PropertySupport::EasedState> m_hoverLook;
};

}  // namespace vorn
