/*
 * Draws a button with a title and a credit price, whose colours depend on role, enabled state and
 * hover. The constructor builds the row of spinner, title and price pill, then hands over to
 * apply(), which setOptions() also runs, so both paths fill the widgets from the stored options in
 * the same way. Colours start in the static table and are blended on two axes. The face callback
 * computes fill and border on painting, while enablednessStep() tints the title, price and pill.
 */
#include "generation/views/textstudio/TextStudioCreditButton.h"

#include "design/controls/ActivityRing.h"
#include "design/tokens/Palette.h"
#include "generation/views/textstudio/TextStudioFigures.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vorn {

using namespace TextStudioLook;

namespace {

// Blends each channel, alpha included, in a straight line: 0.2 to 0.6 at t = 0.25 gives 0.3. A t
// outside 0 to 1 yields the nearer end colour unchanged, so no channel overshoots.
QColor mixColour(const QColor& from, const QColor& to, double t) {
  if (t <= 0) return from;
  if (t >= 1) return to;
  const auto mix = [t](double a, double b) { return a + (b - a) * t; };
  return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                          float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

}  // namespace

// Only the primary role has a disabled look, and that look ignores hover. The other two return the
// same colours enabled or not, so easing between the states leaves them unchanged.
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
    // The fill eases between the resting and the hovered fill, and every colour between the disabled and the
    // enabled one.
    const Colours rest = easedColours(state.enabledness, false);
    QColor fill = rest.fill;
    // Both ends are already eased for enabledness, so a half-enabled, half-hovered button gets the
    // midpoint of two half-eased fills.
    if (state.hover > 0) fill = mixColour(rest.fill, easedColours(state.enabledness, true).fill, state.hover);
    return RoundedSurface::Look{fill, rest.border, 5};
  });
  // Reads the options at the time of the click, so an action replaced through setOptions() needs
  // no new connection. An empty action is skipped.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_options.isEnabled && m_options.action) m_options.action();
  });
  apply();
}

// Replaces the whole set: a field the caller leaves at its default, such as the action, is reset
// rather than kept.
void TextStudioCreditButton::setOptions(TextStudioCreditButtonOptions options) {
  m_options = std::move(options);
  apply();
}

TextStudioCreditButton::Colours TextStudioCreditButton::easedColours(double enabledness, bool isHovered) const {
  const Colours on = colours(m_options.role, true, isHovered);
  if (enabledness >= 1) return on;
  const Colours off = colours(m_options.role, false, isHovered);
  return {mixColour(off.title, on.title, enabledness), mixColour(off.fill, on.fill, enabledness),
          mixColour(off.border, on.border, enabledness)};
}

void TextStudioCreditButton::enablednessStep() {
  if (!m_title || !m_price || !m_pill) return;
  // Hover can be passed as false because no role changes its title colour on hover. Price and pill
  // derive from that title colour, so they fade with it.
  const Colours look = easedColours(enabledness(), false);
  m_title->setProperty("baseColour", look.title);
  m_price->setProperty("baseColour", Palette::withOpacity(look.title, 0.88));
  m_pill->setLook({Palette::withOpacity(look.title, 0.13), Qt::transparent, 5});
}

void TextStudioCreditButton::apply() {
  m_spinner->setVisible(m_options.isLoading);
  m_title->setText(m_options.title);
  const std::optional<QString> price =
      TextStudioFigures::creditText(m_options.credits, m_options.showsPlaceholderWhenUnpriced);
  // Without a price text the pill is hidden and its label cleared, so no old price lingers.
  m_pill->setVisible(price.has_value());
  m_price->setText(price.value_or(QString()));
  // Told only when it changes: a screen reader asks again for a name it is told changed.
  if (accessibleName() != m_options.title) setAccessibleName(m_options.title);
  setAccessibilityValue(TextStudioFigures::creditAccessibilityValue(m_options.credits));
  // A change of enabled eases the colours (see enablednessStep); a change of role shows its colours at once.
  setEnabled(m_options.isEnabled);
  refreshEnabledLook();
  // The natural size follows the spinner, the title and the pill at once.
  row()->invalidate();
  updateGeometry();
  update();
}

}  // namespace vorn
