/*
 * Paints a box with a label and an optional unit around a frameless line edit that takes a number.
 * The typed text is only a draft: Return or a focus loss runs commit(), which parses it, has
 * setValue clamp it and write the value binding, and then shows the formatted result. Text that
 * does not parse leaves the binding untouched and raises the error flag until the next focus or
 * setValue. m_focused and m_hasError together give the field state, and applyLook has to follow a
 * change of either to bring the text colour and border along.
 */
#include "design/inputs/NumericField.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace vorn::VornFoundation {
namespace {

// Gap kept between the line edit and the label on its left or the unit on its right.
constexpr double kNumericSpacing = 6.0;

// Space characters and tab, but not line breaks: a newline at either end is not trimmed and makes the text fail.
bool isTrimmedNumericSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QColor numericMutedColor() { return Palette::textTertiary(); }

VornTypography::Role numericLabelRole(NumericFieldDensity density) {
  return density == NumericFieldDensity::regular ? VornTypography::control10Medium : VornTypography::control9Semibold;
}
VornTypography::Role numericValueRole(NumericFieldDensity density) {
  return density == NumericFieldDensity::regular ? VornTypography::controlMono12Semibold
                                                 : VornTypography::controlMono11Semibold;
}
VornTypography::Role numericUnitRole(NumericFieldDensity density) {
  return density == NumericFieldDensity::regular ? VornTypography::control10Medium : VornTypography::control9Medium;
}

}  // namespace

NumericField::NumericField(NumericFieldOptions options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_lineEdit(new QLineEdit(this)),
      m_borderAnimation(makeEaseOutAnimation(this)),
      m_borderColor(FieldChrome::borderColor(FieldState::idle)),
      m_enabledOpacity(new EasedValue(this, 1.0)) {
  installAccessibilityFactory();
  // The default writes up to six significant digits, so 0.1 + 0.2 shows as 0.3. Whatever the
  // formatter returns becomes the draft and is parsed again at the next commit, so it has to be
  // text that parseCLocaleNumber accepts.
  if (!m_options.formatter) m_options.formatter = [](double v) { return QString::number(v, 'g', 6); };
  QObject::connect(m_borderAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    // m_borderColor is the colour on screen at this moment: paintEvent draws it and the next
    // border change starts from it.
    m_borderColor = value.value<QColor>();
    update();
  });
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusProxy(m_lineEdit);
  m_lineEdit->setFrame(false);
  m_lineEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_lineEdit->setFont(numericValueRole(m_options.density).font());
  m_lineEdit->installEventFilter(this);
  QObject::connect(m_lineEdit, &QLineEdit::returnPressed, this, [this] { commit(); });
  setAccessibility(this,
                   accessibilityIdentifier(m_options.accessibilityIdentifier,
                                           QStringLiteral("vorn-foundation-numeric-"), m_options.label),
                   m_options.label);
  // The line edit is what a screen reader lands on: it carries the field's name too.
  m_lineEdit->setAccessibleName(m_options.label);
  m_lineEdit->setText(formatted(m_options.value.get()));
  applyLook();
}

QString NumericField::formatted(double value) const { return m_options.formatter(value); }

double NumericField::sideMargin() const { return m_options.density == NumericFieldDensity::regular ? 12.0 : 8.0; }
double NumericField::visualHeight() const { return m_options.density == NumericFieldDensity::regular ? 36.0 : 28.0; }
// Taller than the drawn box, which leaves 4 points of clickable room above and below it at regular
// density (44 against 36) and 2 at the other (32 against 28).
double NumericField::minimumHitHeight() const {
  return m_options.density == NumericFieldDensity::regular ? 44.0 : 32.0;
}

QString NumericField::draft() const { return m_lineEdit->text(); }

// An error outranks the focus, so a failed Return shows the error border while the field still has
// the keyboard.
FieldState NumericField::fieldState() const {
  if (m_hasError) return FieldState::error;
  return m_focused ? FieldState::focused : FieldState::idle;
}

// Reports the bound value, not the draft: 12 with the unit "px" reads "12 px".
QString NumericField::accessibilityValue() const {
  QString value = formatted(m_options.value.get());
  if (m_options.unit) value += QLatin1Char(' ') + *m_options.unit;
  return value;
}

void NumericField::refresh() {
  // While the field is focused the draft belongs to the user, so a changed binding does not
  // overwrite it.
  if (!m_focused) m_lineEdit->setText(formatted(m_options.value.get()));
}

// With bounds 0 and 100, 140 becomes 100 and -3 becomes 0. The upper bound is applied last, so it
// wins if the two ever cross.
void NumericField::setValue(double value) {
  setHasError(false);
  double clamped = value;
  if (clamped <= m_options.lowerBound) clamped = m_options.lowerBound;
  if (m_options.upperBound < clamped) clamped = m_options.upperBound;
  // A NaN fails the comparison and is never written.
  if (std::abs(clamped - m_options.value.get()) > 0.000001) {
    // Reached only when the value differs by more than the tolerance, so committing an unchanged
    // number neither writes the binding nor gives haptic feedback.
    m_options.value.set(clamped);
    HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  }
}

void NumericField::accessibilityIncrement() { adjustBy(1); }
void NumericField::accessibilityDecrement() { adjustBy(-1); }

// Steps from the bound value, not from the draft: with 7 bound and "12" typed, an increment gives
// 8.
void NumericField::adjustBy(double delta) {
  setValue(m_options.value.get() + delta);
  // The adjusted number replaces any draft, even while focused: a stale draft would undo it when the field commits.
  m_lineEdit->setText(formatted(m_options.value.get()));
}

void NumericField::commit() {
  QStringView text(m_lineEdit->text());
  while (!text.isEmpty() && isTrimmedNumericSpace(text.front())) text = text.mid(1);
  while (!text.isEmpty() && isTrimmedNumericSpace(text.back())) text.chop(1);
  const std::optional<double> parsed = parseCLocaleNumber(text);
  if (!parsed) {
    // The draft stays as typed so that it can be corrected.
    setHasError(true);
    return;
  }
  setValue(*parsed);
  // Read back from the binding, so the text shows the clamped number: 140 typed against an upper
  // bound of 100 turns into 100.
  m_lineEdit->setText(formatted(m_options.value.get()));
}

void NumericField::setHasError(bool hasError) {
  if (m_hasError == hasError) return;
  m_hasError = hasError;
  applyLook();
}

// Brings the text colour and border in line with the current flags. It may be called repeatedly,
// since a border change starts from the colour now drawn and an interrupted one does not jump.
void NumericField::applyLook() {
  QPalette palette = m_lineEdit->palette();
  const QColor text = m_hasError ? Palette::danger() : Palette::textPrimary();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, Qt::transparent);
    palette.setColor(group, QPalette::Window, Qt::transparent);
    palette.setColor(group, QPalette::Text, text);
  }
  m_lineEdit->setPalette(palette);
  const QColor target = FieldChrome::borderColor(fieldState());
  // Stopped first, or a running animation would go on overwriting m_borderColor.
  m_borderAnimation->stop();
  // A hidden field takes its colour at once, as does the first call from the constructor.
  if (!isVisible() || target == m_borderColor) {
    m_borderColor = target;
  } else {
    m_borderAnimation->setDuration(static_cast<int>(FieldChrome::kBorderAnimationSeconds * 1000));
    m_borderAnimation->setStartValue(m_borderColor);
    m_borderAnimation->setEndValue(target);
    m_borderAnimation->start();
  }
  update();
}

QRectF NumericField::boxRect() const { return FieldChrome::fieldBoxRect(QRectF(rect()), visualHeight()); }

QSize NumericField::sizeHint() const {
  return QSize(static_cast<int>(std::ceil(m_options.width)), static_cast<int>(minimumHitHeight()));
}
QSize NumericField::minimumSizeHint() const { return sizeHint(); }

// Gives the line edit what the label and unit leave free. Example at regular density: in a box 120
// wide, with a label of 30 and a unit of 12, left is 12 + 30 + 6 = 48 and right is 108 - 12 - 6 =
// 90, so the edit is 42 wide. If they leave nothing, the width stops at 0.
void NumericField::layoutChildren() {
  const QRectF box = boxRect();
  double left = box.left() + sideMargin();
  double right = box.right() - sideMargin();
  if (!m_options.label.isEmpty())
    left +=
        QFontMetricsF(numericLabelRole(m_options.density).font()).horizontalAdvance(m_options.label) + kNumericSpacing;
  if (m_options.unit)
    right -=
        QFontMetricsF(numericUnitRole(m_options.density).font()).horizontalAdvance(*m_options.unit) + kNumericSpacing;
  const int editHeight = m_lineEdit->sizeHint().height();
  m_lineEdit->setGeometry(static_cast<int>(left), static_cast<int>(box.center().y() - editHeight / 2.0),
                          std::max(0, static_cast<int>(right - left)), editHeight);
}

void NumericField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(drawnOpacity());
  const QRectF box = boxRect();
  FieldChrome::paintFill(painter, box, FieldFill::searchOrNumeric);
  painter.setPen(numericMutedColor());
  // The label and unit use the same margins and fonts that layoutChildren measures with; changing
  // them in one place only would make the text overlap the line edit.
  const QRectF inner = box.adjusted(sideMargin(), 0, -sideMargin(), 0);
  painter.setFont(numericLabelRole(m_options.density).font());
  painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_options.label);
  if (m_options.unit) {
    painter.setFont(numericUnitRole(m_options.density).font());
    painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, *m_options.unit);
  }
  FieldChrome::paintBorder(painter, box, m_borderColor);
}

void NumericField::mousePressEvent(QMouseEvent* event) {
  // A press anywhere in the widget, on the label, the unit or the room around the box, starts
  // editing.
  m_lineEdit->setFocus(Qt::MouseFocusReason);
  event->accept();
}

void NumericField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChildren();
}

void NumericField::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    m_enabledOpacity->animateTo(isEnabled() ? 1.0 : FieldChrome::kDisabledOpacity, effectsScaledMilliseconds());
  }
}

double NumericField::drawnOpacity() const { return m_enabledOpacity->number(); }

bool NumericField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_lineEdit) {
    if (event->type() == QEvent::FocusIn) {
      // Focusing again clears the error look of a failed commit; the draft stays as typed.
      m_focused = true;
      // Set directly, not through setHasError, because applyLook has to run next for the focus
      // change in any case.
      m_hasError = false;
      applyLook();
    } else if (event->type() == QEvent::FocusOut) {
      // Cleared before commit, so a refresh() set off by the binding write is free to update the
      // text.
      m_focused = false;
      commit();
      // commit() updates the look only when the error flag changes; this call takes the border out
      // of its focused colour in the other cases.
      applyLook();
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorn::VornFoundation
