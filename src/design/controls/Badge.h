#pragma once

#include <QString>
#include <QWidget>

namespace vorn::VornFoundation {

// Colour schemes of Badge; accent and plan look the same.
enum class BadgeStyle { neutral, accent, plan };

// Fields of a Badge, in order.
struct BadgeOptions {
  QString title;
  BadgeStyle style = BadgeStyle::neutral;
};

// A small capsule label for a short status or plan word beside other content. Display only: it takes no input.
// It is always as wide as its title plus 8 points on each side and 20 points high, even in a narrower container:
// the title is never elided or wrapped.
class Badge : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)

 public:
  explicit Badge(BadgeOptions options, QWidget* parent = nullptr);

  const BadgeOptions& options() const { return m_options; }
  void setOptions(BadgeOptions options);

  QString accessibilityValue() const { return {}; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static constexpr double kHeight = 20.0;
  static constexpr double kHorizontalPadding = 8.0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyOptions();

  BadgeOptions m_options;
};

}  // namespace vorn::VornFoundation
