#pragma once

#include "generation/views/textstudio/TextStudioLook.h"

#include <QString>

#include <functional>
#include <optional>

class QLabel;

namespace vorn {

namespace VornFoundation::Surface {
class ActivityRing;
}

// Fields of a TextStudioCreditButton, in order.
struct TextStudioCreditButtonOptions {
  enum class Role { primary, generate, neutral };

  QString title;                  // shown verbatim
  std::optional<qint64> credits;  // the action's price; none when unpriced
  bool showsPlaceholderWhenUnpriced = false;
  Role role = Role::primary;
  bool isEnabled = true;
  bool isLoading = false;  // a small spinner before the title; the button stays clickable when enabled
  std::function<void()> action;
};

// Text Studio's priced button: a compact rounded button whose title is followed by a pill with the action's price
// in credits. The rewrite strip, the proposal and failure panels and the panel's footer use it. It reads out its
// title and the price ("Price unavailable" when there is none).
class TextStudioCreditButton : public TextStudioLook::TextStudioButton {
  Q_OBJECT

 public:
  using Role = TextStudioCreditButtonOptions::Role;
  struct Colours {
    QColor title;
    QColor fill;
    QColor border;
  };

  explicit TextStudioCreditButton(TextStudioCreditButtonOptions options, QWidget* parent = nullptr);

  const TextStudioCreditButtonOptions& options() const { return m_options; }
  void setOptions(TextStudioCreditButtonOptions options);

  // The title colour, the fill (hovered or not) and the border of a role.
  static Colours colours(Role role, bool isEnabled, bool isHovered);
  QLabel* priceLabel() const { return m_price; }
  VornFoundation::Surface::ActivityRing* spinner() const { return m_spinner; }

 protected:
  void enablednessStep() override;

 private:
  void apply();
  // The colours of the role part of the way from disabled (0) to enabled (1).
  Colours easedColours(double enabledness, bool isHovered) const;

  TextStudioCreditButtonOptions m_options;
  VornFoundation::Surface::ActivityRing* m_spinner = nullptr;
  QLabel* m_title = nullptr;
  TextStudioLook::RoundedSurface* m_pill = nullptr;
  QLabel* m_price = nullptr;
};

}  // namespace vorn
