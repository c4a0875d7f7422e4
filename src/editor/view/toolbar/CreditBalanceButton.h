#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>

namespace vorn {

// Fields of a CreditBalanceButton, in order.
struct CreditBalanceButtonOptions {
  QString creditText;       // a formatted balance, "--" or "Get plan", shown verbatim
  bool opensPlans = false;  // the pill leads to the plans rather than the credits history: picks the help text
  bool isSelected = false;  // the credits dialog is open
  std::function<void()> action;
};

// The editor toolbar's credits pill: a sparkles icon and the balance text in a 32-point capsule that grows with
// its text, lighter while hovered and filled with the accent while the credits dialog it opens is showing. A click
// only calls the action: the selected look comes back from the toolbar's owner. Looks change without animation.
class CreditBalanceButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  static constexpr double kHeight = 32;
  static constexpr double kHorizontalPadding = 12;
  static constexpr double kSpacing = 6;
  static constexpr double kIconSize = 13;

  // What the pill draws in one state.
  struct Look {
    QColor fill;
    QColor border;
    QColor icon;
    QColor text;
    friend bool operator==(const Look&, const Look&) = default;
  };

  explicit CreditBalanceButton(CreditBalanceButtonOptions options, QWidget* parent = nullptr);

  const CreditBalanceButtonOptions& options() const { return m_options; }
  void setOptions(CreditBalanceButtonOptions options);

  bool isHovered() const { return m_hovered; }
  Look currentLook() const { return lookFor(m_options.isSelected, m_hovered); }
  static Look lookFor(bool selected, bool hovered);
  // "View generation plans" or "Credits balance and history".
  static QString helpText(bool opensPlans);
  QString accessibilityValue() const { return m_options.creditText; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void applyOptions();

  CreditBalanceButtonOptions m_options;
  bool m_hovered = false;
};

}  // namespace vorn
