/*
 * Shows a bound number between a minus and a plus button and moves it by one step per click or
 * accessibility action. All of these go through setValue(), which writes to the binding and then
 * calls refresh(). refresh() reads the binding back, updates the buttons, starts the roll from the
 * old text to the new and resizes the box when its text changed. The number itself lives in the
 * binding; only the texts last shown are kept here, to detect a change.
 */
#include "design/controls/NumberStepper.h"

#include "design/controls/FadedPaint.h"
#include "design/controls/FoundationButton.h"
#include "design/controls/IconButton.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorn::VornFoundation {
namespace {

constexpr double kStepperCornerRadius = 5.0;
constexpr double kValuePadding = 10.0;
constexpr double kUnitSpacing = 2.0;
// How long a new value takes to roll in at full effects, and how far it rolls.
constexpr double kValueChangeSeconds = 0.22;
constexpr double kValueRollDistance = 6.0;

// A minus or plus button: the symbol alone, in the compact pressed look the icon button uses.
class NumberStepperStepButton final : public FoundationButton {
 public:
  NumberStepperStepButton(QString symbol, QWidget* stepper)
      : FoundationButton(IconButton::kPressedScale, IconButton::kPressedOpacity, stepper), m_symbol(std::move(symbol)) {
    // Called in this constructor's body, where virtual calls already reach this class's
    // targetLook(); during the base constructor they would not.
    settleLook();
  }

  void stateChanged() { lookChanged(); }

 protected:
  bool acceptsHover() const override { return false; }

  FaceLook targetLook() const override {
    FaceLook look;
    look.fill = QColor(Qt::transparent);
    look.border = QColor(Qt::transparent);
    look.highlight = QColor(Qt::transparent);
    look.shadow = QColor(Qt::transparent);
    look.foreground = isEnabled() ? Palette::textSecondary() : Palette::textTertiary();
    // Two separate states show here: the colour follows the button, the opacity follows the whole
    // stepper. At the minimum, minus turns tertiary but stays fully opaque. The button fades
    // itself because a child widget is painted on its own, outside the stepper's paintEvent().
    const bool stepperEnabled = !parentWidget() || parentWidget()->isEnabled();
    look.opacity = stepperEnabled ? 1.0 : 0.56;
    return look;
  }

  void paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) override {
    VornIcon(m_symbol, VornTypography::system11Semibold.size, look.foreground).paint(painter, face.center());
  }

 private:
  QString m_symbol;
};

}  // namespace

NumberStepper::NumberStepper(NumberStepperOptions options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_minus(new NumberStepperStepButton(QStringLiteral("minus"), this)),
      m_plus(new NumberStepperStepButton(QStringLiteral("plus"), this)) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::SpinBox));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Value and step are read at click time, so the connection stays right after setOptions().
  connect(m_minus, &QAbstractButton::clicked, this, [this] { setValue(m_options.value.get() - m_options.step); });
  connect(m_plus, &QAbstractButton::clicked, this, [this] { setValue(m_options.value.get() + m_options.step); });
  // 1.0 means that no roll is under way, so the first paint draws the value at rest.
  m_valueChange = new EasedValue(this, 1.0);
  m_enabled = new EasedValue(this, isEnabled() ? 1.0 : 0.0);
  applyOptions();
}

void NumberStepper::setOptions(NumberStepperOptions options) {
  m_options = std::move(options);
  applyOptions();
}

void NumberStepper::applyOptions() {
  setAccessibility(this,
                   accessibilityIdentifier(m_options.accessibilityIdentifier,
                                           QStringLiteral("vorn-foundation-number-stepper-"), m_options.label),
                   m_options.label);
  m_minus->setAccessibleName(QCoreApplication::translate("NumberStepper", "Decrease ") + m_options.label);
  m_plus->setAccessibleName(QCoreApplication::translate("NumberStepper", "Increase ") + m_options.label);
  // Forgetting the shown text lets refresh() get past its early return and size, repaint and
  // announce the stepper again, even when the new options give the same text. m_shownValueText is
  // kept, so a different value still rolls in.
  m_shownText.clear();
  refresh();
}

QString NumberStepper::defaultFormat(double value) { return QString::asprintf("%.0f", value); }

QString NumberStepper::valueText() const {
  const double value = m_options.value.get();
  return m_options.formatter ? m_options.formatter(value) : defaultFormat(value);
}

QString NumberStepper::accessibilityValue() const {
  return m_options.unit ? valueText() + u' ' + *m_options.unit : valueText();
}

void NumberStepper::refresh() {
  // This text contains the value text and the unit, so comparing it below catches a change in
  // either one.
  const QString text = accessibilityValue();
  updateButtons();
  const QString valueShown = valueText();
  if (valueShown != m_shownValueText) {
    // The first value just shows; a later one rolls in over the one it replaces.
    if (!m_shownValueText.isEmpty()) {
      m_previousValueText = m_shownValueText;
      m_valueChange->jumpTo(0.0);
      m_valueChange->animateTo(1.0, presenceMilliseconds(kValueChangeSeconds));
    }
    m_shownValueText = valueShown;
  }
  // The buttons were updated before this return on purpose: new limits or a small change of the
  // value can alter what they allow while the text stays equal. With "%.0f", 9.8 and 10 both read
  // "10", but with a maximum of 10 only the first leaves plus enabled.
  if (text == m_shownText) return;
  m_shownText = text;
  // The value block grows with its text, so the fixed size has to follow each new text.
  setFixedSize(sizeHint());
  update();
  Q_EMIT accessibilityChanged();
}

void NumberStepper::updateButtons() {
  const double value = m_options.value.get();
  // A comparison with not-a-number is false, so neither button steps a value that is not a number.
  m_minus->setEnabled(m_options.minimum < value);
  m_plus->setEnabled(value < m_options.maximum);
  // Told explicitly, because a button that was already disabled gets no enabled change of its own
  // when the stepper is disabled, although its opacity then goes from 1.0 to 0.56.
  static_cast<NumberStepperStepButton*>(m_minus)->stateChanged();
  static_cast<NumberStepperStepButton*>(m_plus)->stateChanged();
}

void NumberStepper::setValue(double value) {
  // The accessibility actions come here without passing a button, so the disabled state has to be
  // checked here as well.
  if (!isEnabled()) return;
  if (writeNumeric(m_options.value, value, m_options.minimum, m_options.maximum)) {
    HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  }
  // Runs even when nothing was written, which also picks up a value changed from outside.
  refresh();
}

// At the maximum this asks for a value beyond the range; clamping brings it back to the maximum,
// so nothing is written and no haptic plays.
void NumberStepper::accessibilityIncrement() { setValue(m_options.value.get() + m_options.step); }

void NumberStepper::accessibilityDecrement() { setValue(m_options.value.get() - m_options.step); }

// Must add up the same parts, in the same fonts, as paintEvent(). A value 20 wide with a unit 12
// wide gives 20 + 2 + 12 + 20 = 54, which the minimum lifts to 60.
double NumberStepper::valueBlockWidth() const {
  double content = QFontMetricsF(VornTypography::mono13Semibold.font()).horizontalAdvance(valueText());
  if (m_options.unit) {
    content += kUnitSpacing + QFontMetricsF(VornTypography::system10Medium.font()).horizontalAdvance(*m_options.unit);
  }
  return std::max(kMinimumValueWidth, content + 2 * kValuePadding);
}

QSize NumberStepper::sizeHint() const {
  // With the minimum value block this is 68 + 1.5 + 60 = 129.5, rounded up to 130 so that the
  // content is not squeezed.
  const double width = 2 * kButtonWidth + 2 * kDividerWidth + valueBlockWidth();
  return QSize(int(std::ceil(width)), int(kHeight));
}

void NumberStepper::resizeEvent(QResizeEvent* event) {
  m_minus->setGeometry(0, 0, int(kButtonWidth), height());
  m_plus->setGeometry(width() - int(kButtonWidth), 0, int(kButtonWidth), height());
  QWidget::resizeEvent(event);
}

void NumberStepper::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // Also reached when an ancestor is disabled, since Qt passes that state down to its children.
    updateButtons();
    m_enabled->animateTo(isEnabled() ? 1.0 : 0.0, presenceMilliseconds(kStateAnimationSeconds));
    update();
  }
  QWidget::changeEvent(event);
}

void NumberStepper::paintEvent(QPaintEvent*) {
  using namespace Palette;
  const bool enabled = isEnabled();
  // Enablement eases between its two looks.
  const double shownEnabled = m_enabled->number();
  QPainter painter(this);
  // At 0 the box has opacity 0.56 and at 1 it is opaque; halfway through the fade it is 0.78.
  paintFaded(painter, *this, 0.56 + 0.44 * shownEnabled, [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, kStepperCornerRadius, kStepperCornerRadius);
    p.fillPath(shape, withOpacity(panel(), 0.48 + 0.34 * shownEnabled));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(border(), 0.38), 0.75));
    // The inset is half the 0.75 pen width, which keeps the whole stroke inside the box; the
    // radius shrinks by the same amount to stay concentric.
    p.drawRoundedRect(box.adjusted(0.375, 0.375, -0.375, -0.375), kStepperCornerRadius - 0.375,
                      kStepperCornerRadius - 0.375);

    const QColor divider = withOpacity(border(), 0.34);
    const double dividerHeight = kHeight - 10;
    const double dividerTop = (box.height() - dividerHeight) / 2;
    p.fillRect(QRectF(kButtonWidth, dividerTop, kDividerWidth, dividerHeight), divider);
    p.fillRect(QRectF(box.width() - kButtonWidth - kDividerWidth, dividerTop, kDividerWidth, dividerHeight), divider);

    // The value and the unit share the first text baseline, centred as a group in the value block.
    const QFont valueFont = VornTypography::mono13Semibold.font();
    const QFont unitFont = VornTypography::system10Medium.font();
    const QFontMetricsF valueMetrics(valueFont);
    const QFontMetricsF unitMetrics(unitFont);
    const QString text = valueText();
    double content = valueMetrics.horizontalAdvance(text);
    if (m_options.unit) content += kUnitSpacing + unitMetrics.horizontalAdvance(*m_options.unit);
    const double blockLeft = kButtonWidth + kDividerWidth;
    const double blockWidth = box.width() - 2 * (kButtonWidth + kDividerWidth);
    double x = blockLeft + (blockWidth - content) / 2;
    // Centres the span from ascent to descent: with an ascent of 12 and a descent of 4 the
    // baseline lies 4 below the middle.
    const double baseline = box.center().y() + (valueMetrics.ascent() - valueMetrics.descent()) / 2;
    p.setFont(valueFont);
    // The text colour switches at once, while opacity and panel fill follow the eased value.
    p.setPen(enabled ? textPrimary() : textTertiary());
    const double change = m_valueChange->number();
    if (change < 1.0 && !m_previousValueText.isEmpty()) {
      // The old value leaves upwards as the new one comes up from below, each fading, in the value block.
      p.save();
      p.setClipRect(QRectF(blockLeft, 0, blockWidth, box.height()));
      // The last term is the width of the unit with its spacing, so the old value sits where it
      // stood when centred together with the unit. In a block 60.5 wide starting at 34.75, an old
      // value 10 wide beside 14 of unit starts at 34.75 + 36.5 / 2 = 53.
      const double previousX = blockLeft + (blockWidth - valueMetrics.horizontalAdvance(m_previousValueText) -
                                            (content - valueMetrics.horizontalAdvance(text))) /
                                               2;
      // Multiplied into the painter's current opacity rather than replacing it, so any fade
      // already set on the painter still counts.
      p.setOpacity(p.opacity() * (1.0 - change));
      p.drawText(QPointF(previousX, baseline - kValueRollDistance * change), m_previousValueText);
      p.restore();
      p.save();
      p.setOpacity(p.opacity() * change);
      p.drawText(QPointF(x, baseline + kValueRollDistance * (1.0 - change)), text);
      p.restore();
    } else {
      p.drawText(QPointF(x, baseline), text);
    }
    if (m_options.unit) {
      // The unit is placed after the new value's full width and does not roll; during a change it
      // already stands at its final place.
      x += valueMetrics.horizontalAdvance(text) + kUnitSpacing;
      p.setFont(unitFont);
      p.setPen(textTertiary());
      p.drawText(QPointF(x, baseline), *m_options.unit);
    }
  });
}

}  // namespace vorn::VornFoundation
