#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace vorn::VornFoundation::Surface {

// The severity of a message. It fixes the symbol, the tint and the spoken name every feedback surface (banner,
// toast, editor messages) shows it with.
enum class FeedbackKind { info, success, warning, error };

QString systemImage(FeedbackKind kind);
const QColor& tint(FeedbackKind kind);
// "Information", "Success", "Warning", "Error".
QString accessibilityName(FeedbackKind kind);

// One button a banner or toast offers. Only the toast draws the role.
struct FeedbackAction {
  enum class Role { primary, secondary };

  QString title;
  Role role = Role::primary;
  std::function<void()> perform;  // run on the main thread
};

// The kind's symbol in its tint, centred in an 18-point square; hidden from assistive technology (the surface
// speaks the kind's name instead).
class FeedbackSymbol : public QWidget {
 public:
  FeedbackSymbol(FeedbackKind kind, double pointSize, QWidget* parent = nullptr);

  QSize sizeHint() const override { return QSize(int(kFrame), int(kFrame)); }

  static constexpr double kFrame = 18.0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FeedbackKind m_kind;
  double m_pointSize;
};

}  // namespace vorn::VornFoundation::Surface
