#include "generation/views/textstudio/TextStudioCreditButton.h"

#include "design/controls/ActivityRing.h"
#include "design/tokens/Palette.h"
#include "generation/views/textstudio/TextStudioFigures.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vorn {

using namespace TextStudioLook;

TextStudioCreditButton::Colours TextStudioCreditButton::colours(Role role, bool isEnabled, bool isHovered) {
  const QColor black22 = Palette::srgb(0, 0, 0, 0.22);
  switch (role) {
    case Role::primary:
      if (!isEnabled) return {mutedText(), raisedSurface(), black22};
      return {brightText(), isHovered ? Palette::withOpacity(accentRed(), 0.88) : accentRed(), black22};
    case Role::generate:
      return {Palette::srgb(0.941, 0.863, 0.965), Palette::withOpacity(accentViolet(), isHovered ? 0.26 : 0.17),
              Palette::withOpacity(accentViolet(), 0.5)};
    case Role::neutral:
      return {primaryText(), isHovered ? raisedSurface() : surface(), hairline()};
  }
  return {};
}

TextStudioCreditButton::TextStudioCreditButton(TextStudioCreditButtonOptions options, QWidget* parent)
    : TextStudioButton({}, parent), m_options(std::move(options)) {
  row()->setContentsMargins(12, 0, 12, 0);
  row()->setSpacing(8);
  VornFoundation::Surface::ActivityRingOptions ring;
  ring.indeterminate = true;
  ring.diameter = 12 * 0.6;
  m_spinner = new VornFoundation::Surface::ActivityRing(ring, this);
  m_spinner->setFixedSize(12, 12);
  row()->addWidget(m_spinner);
  m_title = TextStudioLook::text(QString(), systemRole(12, VornTypography::Weight::semibold, VornTypography::TextStyle::callout),
                 primaryText(), this);
  row()->addWidget(m_title);
  m_pill = new RoundedSurface({}, this);
  m_pill->setFixedHeight(20);
  auto* pillRow = new QHBoxLayout(m_pill);
  pillRow->setContentsMargins(8, 0, 8, 0);
  m_price = TextStudioLook::text(QString(), figureRole(), primaryText(), m_pill);
  pillRow->addWidget(m_price);
  row()->addWidget(m_pill);
  setFixedHeight(30);
  // Never squeezed: its title and price keep their natural width.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  passClicksThrough(this);
  setFace([this](const FaceState& state) {
    const Colours now = colours(m_options.role, state.enabled, state.hover > 0.5);
    const Colours rest = colours(m_options.role, state.enabled, false);
    // The hover fill eases between the resting and the hovered fill.
    QColor fill = rest.fill;
    if (state.hover > 0) {
      const Colours hovered = colours(m_options.role, state.enabled, true);
      const auto mix = [&](double a, double b) { return a + (b - a) * state.hover; };
      fill = QColor::fromRgbF(mix(rest.fill.redF(), hovered.fill.redF()), mix(rest.fill.greenF(), hovered.fill.greenF()),
                              mix(rest.fill.blueF(), hovered.fill.blueF()),
                              mix(rest.fill.alphaF(), hovered.fill.alphaF()));
    }
    return RoundedSurface::Look{fill, now.border, 5};
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_options.isEnabled && m_options.action) m_options.action();
  });
  apply();
}

void TextStudioCreditButton::setOptions(TextStudioCreditButtonOptions options) {
  m_options = std::move(options);
  apply();
}

void TextStudioCreditButton::apply() {
  const Colours look = colours(m_options.role, m_options.isEnabled, false);
  m_spinner->setVisible(m_options.isLoading);
  m_title->setText(m_options.title);
  m_title->setProperty("baseColour", QVariant());
  QPalette titlePalette = m_title->palette();
  titlePalette.setColor(QPalette::WindowText, look.title);
  m_title->setPalette(titlePalette);
  const std::optional<QString> price =
      TextStudioFigures::creditText(m_options.credits, m_options.showsPlaceholderWhenUnpriced);
  m_pill->setVisible(price.has_value());
  m_price->setText(price.value_or(QString()));
  m_price->setProperty("baseColour", QVariant());
  QPalette pricePalette = m_price->palette();
  pricePalette.setColor(QPalette::WindowText, Palette::withOpacity(look.title, 0.88));
  m_price->setPalette(pricePalette);
  m_pill->setLook({Palette::withOpacity(look.title, 0.13), Qt::transparent, 5});
  setAccessibleName(m_options.title);
  setAccessibilityValue(TextStudioFigures::creditAccessibilityValue(m_options.credits));
  setEnabled(m_options.isEnabled);
  // Texts take the enabled fade again after a change of colour.
  QEvent change(QEvent::EnabledChange);
  changeEvent(&change);
  // The natural size follows the spinner, the title and the pill at once.
  row()->invalidate();
  updateGeometry();
  update();
}

}  // namespace vorn
