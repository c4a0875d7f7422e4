/*
 * Turns one options struct into a button's size, colours and pixels. Each change of options passes
 * through applyOptions, which carries them into widget state: accessible name, enabled flag, size
 * limits and spinner. Colours are worked out apart from painting: lookFor maps role, enabled and
 * hover to a FaceLook, and paintFace draws with whichever look it is handed. The width helpers
 * serve both sizeHint and paintFace, so the measured and the painted layout agree only while both
 * use them.
 */
#include "design/controls/ActionButton.h"

#include "design/controls/ActivityRing.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/interaction/BlockingInteractionLayer.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vorn::VornFoundation {
namespace {

constexpr double kActionCornerRadius = 5.0;
constexpr double kActionSpacing = 8.0;
constexpr double kActionSymbolFrame = 18.0;
constexpr double kActionImageFrame = 16.0;

bool isTextRole(ActionButtonRole role) {
  return role == ActionButtonRole::text || role == ActionButtonRole::accentText;
}

QFont actionTitleFont() { return VornTypography::system13Medium.font(); }

// Loading is tested before the image because the spinner takes the image's place: a button with an
// image reserves 16 points, and 18 once it loads. A symbol also gets 18, and no leading visual
// gets 0.
double actionLeadingWidth(const ActionButtonOptions& options) {
  if (options.isLoading || options.leadingImage.isNull()) {
    return ActionButton::hasLeadingVisual(options) ? kActionSymbolFrame : 0.0;
  }
  return kActionImageFrame;
}

// The gap counts only between two things that are both there. A symbol with a title 60 wide gives
// 18 + 8 + 60 = 86; the symbol alone gives 18, the title alone 60.
double actionContentWidth(const ActionButtonOptions& options) {
  const double title =
      options.title.isEmpty() ? 0.0 : QFontMetricsF(actionTitleFont()).horizontalAdvance(options.title);
  const double leading = actionLeadingWidth(options);
  const double spacing = leading > 0 && title > 0 ? kActionSpacing : 0.0;
  return leading + spacing + title;
}

}  // namespace

ActionButton::ActionButton(ActionButtonOptions options, QWidget* parent)
    : FoundationButton(0.985, 0.82, parent), m_options(std::move(options)), m_spin(new RingSpin(this)) {
  // The action is looked up at each click, so setOptions can replace it without reconnecting. An
  // empty action makes the click do nothing here.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_options.action) m_options.action();
  });
  applyOptions();
  // Follows applyOptions because targetLook depends on the enabled state set there.
  settleLook();
}

void ActionButton::setOptions(ActionButtonOptions options) {
  m_options = std::move(options);
  applyOptions();
  lookChanged();
}

void ActionButton::applyOptions() {
  // A label that is given replaces the title even when it is an empty string; only an unset one
  // falls back to the title.
  setAccessibility(this,
                   accessibilityIdentifier(m_options.accessibilityIdentifier, QStringLiteral("vorn-foundation-action-"),
                                           m_options.title),
                   m_options.accessibilityLabel.value_or(m_options.title));
  setEnabled(m_options.isEnabled);
  // The filled face is the strong choice of its row; a question makes it the answer Return gives.
  setProperty(kFilledButtonProperty, m_options.role == ActionButtonRole::primary);
  // acceptsHover refuses hover while loading, but the pointer may already be inside when loading
  // begins, so the hover state is cleared here too.
  if (m_options.isLoading) setHovered(false);
  // A button that is still hidden, as in the constructor, does not spin yet; showEvent starts it.
  m_spin->setSpinning(m_options.isLoading && isVisible());
  setSizePolicy(m_options.fillWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The minimum keeps layouts from squeezing the title, which is painted without eliding. With the
  // maximum below it the height is fixed, so fillWidth stretches the width alone.
  setMinimumSize(sizeHint());
  setMaximumHeight(sizeHint().height());
  updateGeometry();
  update();
}

ActionButton::Metrics ActionButton::metrics(ActionButtonSize size) {
  switch (size) {
    case ActionButtonSize::mini:
      return {24, 26, 9, 8};
    case ActionButtonSize::compact:
      return {28, 30, 14, 11};
    case ActionButtonSize::regular:
      return {36, 44, 14, 11};
    case ActionButtonSize::auth:
      return {44, 44, 14, 11};
  }
  // Reached only by a value outside the enumerators, which is sized like regular.
  return {36, 44, 14, 11};
}

bool ActionButton::hasLeadingVisual(const ActionButtonOptions& options) {
  return options.isLoading || !options.leadingImage.isNull() || options.systemImage.has_value();
}

// Text roles ignore the size class. For the others a leading visual narrows the padding on both
// sides: regular uses 11 with one and 14 without.
double ActionButton::horizontalPadding(const ActionButtonOptions& options) {
  if (isTextRole(options.role)) return 8.0;
  const Metrics m = metrics(options.size);
  return hasLeadingVisual(options) ? m.paddingWithLeadingVisual : m.paddingTitleOnly;
}

// A regular button with a symbol and a title 60 wide needs 86 + 2 × 11 = 108 by 44. A minimum
// width of 120 would raise that to 120; an infinite one is ignored, since it could not be
// converted to int.
QSize ActionButton::sizeHint() const {
  const Metrics m = metrics(m_options.size);
  double width = actionContentWidth(m_options) + 2 * horizontalPadding(m_options);
  if (m_options.minimumWidth > 0 && std::isfinite(m_options.minimumWidth))
    width = std::max(width, m_options.minimumWidth);
  return QSize(int(std::ceil(width)), int(std::ceil(std::max(m.hitHeight, m.height))));
}

// Centres the drawn height in the widget: a regular face in a 44-point widget starts at (44 - 36)
// / 2 = 4.
QRectF ActionButton::faceRect() const {
  const double height = metrics(m_options.size).height;
  return QRectF(0, (this->height() - height) / 2, width(), height);
}

FaceLook ActionButton::lookFor(ActionButtonRole role, bool enabled, bool hovered) {
  using namespace Palette;
  const QColor clear(Qt::transparent);
  FaceLook look;
  look.opacity = enabled ? 1.0 : 0.48;
  look.borderWidth = role == ActionButtonRole::destructive ? 1.4 : (isTextRole(role) ? 0.0 : 1.0);
  switch (role) {
    case ActionButtonRole::primary:
      look.fill = enabled ? accent() : withOpacity(surface(), 0.4);
      look.border = enabled ? withOpacity(accentDeep(), hovered ? 0.92 : 0.76) : withOpacity(border(), 0.38);
      look.highlight = withOpacity(onAccent(), hovered ? 0.22 : 0.15);
      look.shadow = enabled ? withOpacity(accent(), hovered ? 0.34 : 0.24) : clear;
      look.foreground = enabled ? onAccent() : textTertiary();
      break;
    case ActionButtonRole::secondary:
    case ActionButtonRole::ghost:
    case ActionButtonRole::exportRole:
      look.fill = enabled ? withOpacity(controlFill(), hovered ? 0.98 : 0.84) : withOpacity(surface(), 0.4);
      look.border = enabled ? withOpacity(border(), hovered ? 0.78 : 0.54) : withOpacity(border(), 0.38);
      look.highlight = withOpacity(textPrimary(), hovered ? 0.18 : 0.1);
      look.shadow = clear;
      look.foreground = enabled ? (hovered ? textPrimary() : textSecondary()) : textTertiary();
      break;
    case ActionButtonRole::destructive:
      look.fill = enabled ? withOpacity(controlFill(), hovered ? 0.88 : 0.62) : withOpacity(surface(), 0.4);
      look.border = enabled ? danger() : withOpacity(border(), 0.38);
      look.highlight = withOpacity(danger(), hovered ? 0.22 : 0.13);
      look.shadow = enabled ? withOpacity(danger(), hovered ? 0.2 : 0.12) : clear;
      look.foreground = enabled ? danger() : textTertiary();
      break;
    case ActionButtonRole::text:
      // At rest the fill is the control colour at opacity 0, not plain transparent, so rest and
      // hover differ in alpha alone. accentText does the same with the accent.
      look.fill = enabled ? withOpacity(controlFill(), hovered ? 0.5 : 0.0) : clear;
      look.border = clear;
      look.highlight = clear;
      look.shadow = clear;
      look.foreground = enabled ? (hovered ? textPrimary() : textSecondary()) : textTertiary();
      break;
    case ActionButtonRole::accentText:
      look.fill = enabled ? withOpacity(accent(), hovered ? 0.1 : 0.0) : clear;
      look.border = clear;
      look.highlight = clear;
      look.shadow = clear;
      look.foreground = enabled ? accent() : textTertiary();
      break;
  }
  // Shadow geometry is derived from the shadow colour, so a role or state that sets a clear shadow
  // also gets radius and offset 0. An enabled primary has 3 and 1 at rest, 5 and 2 when hovered.
  const bool hasShadow = look.shadow.alpha() > 0;
  look.shadowRadius = hasShadow ? (hovered ? 5.0 : 3.0) : 0.0;
  look.shadowOffsetY = hasShadow ? (hovered ? 2.0 : 1.0) : 0.0;
  return look;
}

FaceLook ActionButton::targetLook() const { return lookFor(m_options.role, isEnabled(), isHovered()); }

// Colours come from the look passed in, not from a fresh call of lookFor. The content is centred
// as one block: 86 points of it in a face 108 wide start 11 from the left, in a stretched face of
// 300 they start at 107.
void ActionButton::paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) {
  paintRoundedFace(painter, face, kActionCornerRadius, look);

  const double contentWidth = actionContentWidth(m_options);
  double x = face.center().x() - contentWidth / 2;
  const double centreY = face.center().y();
  const double leading = actionLeadingWidth(m_options);
  // The order of these branches must match actionLeadingWidth, or the visual would not fit the
  // slot reserved for it.
  if (m_options.isLoading) {
    // The small spinner: an 18-point frame with the ring drawn at 0.72 of it, tinted with the foreground.
    const double ring = kActionSymbolFrame * 0.72;
    // The ring is 18 × 0.72 = 12.96 across, which leaves 2.52 on each side within its slot.
    const QRectF frame(x + (kActionSymbolFrame - ring) / 2, centreY - ring / 2, ring, ring);
    Surface::ActivityRingOptions spinner{0.0, true, ring, 2.0, false};
    Surface::ActivityRing::paintRing(painter, frame, spinner, m_spin->turns(),
                                     Palette::withOpacity(look.foreground, 0.25), look.foreground, Qt::transparent);
  } else if (!m_options.leadingImage.isNull()) {
    // Fitted with its proportions kept: an image of 64 by 32 is drawn 16 by 8, in the middle of
    // the square.
    const QSizeF fitted =
        QSizeF(m_options.leadingImage.size()).scaled(QSizeF(kActionImageFrame, kActionImageFrame), Qt::KeepAspectRatio);
    const QRectF target(x + (kActionImageFrame - fitted.width()) / 2, centreY - fitted.height() / 2, fitted.width(),
                        fitted.height());
    painter.drawImage(target, m_options.leadingImage);
  } else if (m_options.systemImage) {
    VornIcon(*m_options.systemImage, VornTypography::system13Semibold.size, look.foreground)
        .paint(painter, QPointF(x + kActionSymbolFrame / 2, centreY));
  }
  // Moves past the slot and the gap by the same rule as actionContentWidth, so the title ends
  // where the measured content ends.
  if (leading > 0) x += leading + (m_options.title.isEmpty() ? 0.0 : kActionSpacing);
  if (!m_options.title.isEmpty()) {
    painter.setFont(actionTitleFont());
    painter.setPen(look.foreground);
    const QFontMetricsF metrics(painter.font());
    // Centres the span from ascent to descent, not the baseline. With ascent 12 and descent 4 the
    // baseline lies 4 below the centre, and the text reaches 8 above and 8 below it.
    const double baseline = centreY + (metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPointF(x, baseline), m_options.title);
  }
}

// The event itself means the button is being shown, so isVisible is not asked here; hideEvent
// stops the spinner so that a hidden button requests no repaints.
void ActionButton::showEvent(QShowEvent* event) {
  m_spin->setSpinning(m_options.isLoading);
  FoundationButton::showEvent(event);
}

void ActionButton::hideEvent(QHideEvent* event) {
  m_spin->setSpinning(false);
  FoundationButton::hideEvent(event);
}

}  // namespace vorn::VornFoundation
