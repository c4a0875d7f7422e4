#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace vorn {

namespace VornFoundation {
class EasedValue;
class RingSpin;
}  // namespace VornFoundation

// What the Generate button shows; the panel recomputes it on every refresh.
struct GenerateDraftSubmitFields {
  QString title;
  // The price badge; none shows no badge.
  std::optional<QString> estimateLabel;
  bool isEnabled = false;
  // A spinner replaces the arrow.
  bool isLoading = false;
  QString accessibilityValue;

  friend bool operator==(const GenerateDraftSubmitFields&, const GenerateDraftSubmitFields&) = default;
};

// The generation panel's Generate button ("generation-generate"): the arrow or a spinner, the title and the price
// badge on the accent fill, brighter while the pointer is over it when enabled. Not focusable. Main thread.
class GenerateDraftSubmitButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)

 public:
  static constexpr double kCornerRadius = 8;

  explicit GenerateDraftSubmitButton(QWidget* parent = nullptr);

  const GenerateDraftSubmitFields& fields() const { return m_fields; }
  void setFields(const GenerateDraftSubmitFields& fields);
  bool isHovered() const { return m_isHovered; }
  QString accessibilityValue() const { return m_fields.accessibilityValue; }
  bool isSpinning() const;
  // How far the enabled, hovered and loading looks have eased in (0 to 1); each follows its field over
  // effectsScaledDuration(0.15).
  double enabledProgress() const;
  double hoverProgress() const;
  double loadingProgress() const;

  QSize sizeHint() const override { return {388, 44}; }
  QSize minimumSizeHint() const override { return {160, 44}; }

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setHovered(bool hovered);

  GenerateDraftSubmitFields m_fields;
  bool m_isHovered = false;
  VornFoundation::RingSpin* m_spin = nullptr;
  VornFoundation::EasedValue* m_enabledness;
  VornFoundation::EasedValue* m_hoverness;
  VornFoundation::EasedValue* m_loadingness;
};

// The line under the Generate button that says what still blocks generating: a warning glyph and the message,
// wrapping. One accessibility element labelled with the message.
class GenerationReadinessRow : public QWidget {
  Q_OBJECT

 public:
  explicit GenerationReadinessRow(QWidget* parent = nullptr);
  void setMessage(const QString& message);
  QString message() const;

 private:
  QLabel* m_text = nullptr;
};

// What the footer shows an account without a paid plan: one line on what costs credits, and "Choose a plan"
// ("generation-upgrade-plan"), which turns into a spinner with "Loading plans…" and stays disabled while the plans
// dialog is being prepared. `openPlans` is sent on a press.
class GenerationPlansNotice : public QWidget {
  Q_OBJECT

 public:
  explicit GenerationPlansNotice(QWidget* parent = nullptr);
  void setLoading(bool loading);
  bool isLoading() const { return m_loading; }
  QAbstractButton* planButton() const { return m_button; }

 Q_SIGNALS:
  void openPlans();

 private:
  bool m_loading = false;
  QAbstractButton* m_button = nullptr;
};

}  // namespace vorn
