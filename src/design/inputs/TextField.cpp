/*
 * Draws a framed one-line text field, plain or secure, bound to a caller's string and optionally
 * to a caller's focus state. User edits go out through the text binding and refresh() brings
 * outside changes in. Focus travels both ways too: refresh() applies the wanted focus to the line
 * edit, and eventFilter() reports the real one back. isFocused() is the single answer to who has
 * the focus, and followFocus() eases the border and symbol towards it.
 */
#include "design/inputs/TextField.h"

#include "design/controls/GlyphButton.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/inputs/FieldChrome.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace vorn::VornFoundation {
namespace {

// layoutChildren() and paintEvent() both use the inset and symbol width, so the painted symbol
// stays inside the space that the line edit leaves free.
constexpr double kTextFieldInset = 12.0;
constexpr double kTextFieldSpacing = 8.0;
constexpr double kTextFieldSymbolWidth = 16.0;
constexpr double kTextFieldRevealSize = 24.0;
constexpr double kTextFieldCornerRadius = 8.0;

QColor textFieldAccent() { return Palette::accent(); }

}  // namespace

TextField::TextField(TextFieldOptions options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_lineEdit(new QLineEdit(this)),
      m_focusProgress(new EasedValue(this, 0.0)),
      m_enabledOpacity(new EasedValue(this, 1.0)) {
  installAccessibilityFactory();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Giving the focus to the field hands it to the line edit.
  setFocusProxy(m_lineEdit);
  m_lineEdit->setFrame(false);
  m_lineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
  m_lineEdit->setFont(VornTypography::system13.font());
  m_lineEdit->setPlaceholderText(m_options.placeholder);
  QPalette palette = m_lineEdit->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, Qt::transparent);
    palette.setColor(group, QPalette::Window, Qt::transparent);
    palette.setColor(group, QPalette::Text, Palette::textPrimary());
    palette.setColor(group, QPalette::PlaceholderText, Palette::textTertiary());
  }
  m_lineEdit->setPalette(palette);
  m_lineEdit->installEventFilter(this);
  // textEdited is not emitted by setText(), so a value loaded by refresh() is not sent back to the
  // binding.
  QObject::connect(m_lineEdit, &QLineEdit::textEdited, this, [this](const QString& text) { m_options.text.set(text); });
  // Used to name the reveal button; the field's own identifier is built separately below and may
  // be given by the caller.
  const QString slug = accessibilitySlug(m_options.placeholder);
  if (m_options.kind == TextFieldKind::secure) {
    GlyphButtonOptions reveal;
    reveal.size = kTextFieldRevealSize;
    reveal.glyphSize = 12;
    reveal.weight = VornTypography::Weight::medium;
    reveal.activeTint = textFieldAccent();
    reveal.accessibilityIdentifier = QStringLiteral("vorn-foundation-text-field-reveal-") + slug;
    // Flips the flag and lets applyReveal() bring the echo mode, icon and label into line with it.
    reveal.action = [this] {
      m_revealed = !m_revealed;
      applyReveal();
    };
    m_revealButton = new GlyphButton(reveal, this);
  }
  setAccessibility(this,
                   accessibilityIdentifier(m_options.accessibilityIdentifier,
                                           QStringLiteral("vorn-foundation-text-field-"), m_options.placeholder),
                   m_options.accessibilityLabel.value_or(m_options.placeholder));
  // The line edit is what a screen reader lands on: it carries the field's name too.
  m_lineEdit->setAccessibleName(accessibleName());
  // The echo mode is set before refresh() loads the text, so a secure value is masked from the
  // start.
  applyReveal();
  refresh();
}

// Brings the line edit and the reveal button into agreement with m_revealed and the enabled state.
// It runs at construction, on a reveal click and on an enabled change.
void TextField::applyReveal() {
  m_lineEdit->setEchoMode(m_options.kind == TextFieldKind::secure && !m_revealed ? QLineEdit::Password
                                                                                 : QLineEdit::Normal);
  if (!m_revealButton) return;
  // Edits a copy of the button's current options, so the size, tint, identifier and action set in
  // the constructor are kept.
  GlyphButtonOptions reveal = m_revealButton->options();
  reveal.systemImage = m_revealed ? QStringLiteral("eye.slash") : QStringLiteral("eye");
  reveal.accessibilityLabel = m_revealed ? tr("Hide password") : tr("Show password");
  reveal.isEnabled = isEnabled();
  m_revealButton->setOptions(reveal);
}

void TextField::refresh() {
  const QString text = m_options.text.get();
  // Equal text is left alone, because setText() would move the cursor to the end and clear the
  // undo history.
  if (m_lineEdit->text() != text) m_lineEdit->setText(text);
  // Without a focus binding the keyboard focus is left to the user. With one, the line edit is
  // moved only when it disagrees with the binding.
  if (m_options.focus) {
    const bool wanted = m_options.focus->isFocused();
    // A field laid out again out of sight (a closed panel, a hidden section) leaves the keyboard where it is; it
    // takes it as it shows.
    if (wanted && !m_lineEdit->hasFocus() && isInSight(m_lineEdit))
      m_lineEdit->setFocus(Qt::OtherFocusReason);
    else if (!wanted && m_lineEdit->hasFocus())
      m_lineEdit->clearFocus();
  }
  // Needed even when no focus event was raised above, since the caller's focus state may have
  // changed by itself.
  followFocus();
  update();
}

void TextField::followFocus() {
  // The length is fixed, unlike the enabled change in changeEvent(), which is scaled by the
  // effects setting.
  m_focusProgress->animateTo(isFocused() ? 1.0 : 0.0, static_cast<int>(FieldChrome::kBorderAnimationSeconds * 1000));
}

// The colour on screen now, somewhere between resting and focused; borderColor() gives the end
// point for the current focus instead.
QColor TextField::drawnBorderColor() const {
  const QColor resting = m_options.presentation == TextFieldPresentation::standard
                             ? Palette::withOpacity(Palette::border(), 0.25)
                             : Palette::withOpacity(Palette::textPrimary(), 0.1);
  return FieldChrome::mixColors(resting, Palette::withOpacity(textFieldAccent(), 0.9), m_focusProgress->number());
}

// Grows from 0.5 to 1 with the focus; halfway through it is 0.75.
double TextField::drawnBorderWidth() const { return 0.5 + 0.5 * m_focusProgress->number(); }
double TextField::drawnOpacity() const { return m_enabledOpacity->number(); }

// The caller's focus state, when given, wins over the flag kept here, and that flag is then not
// updated.
bool TextField::isFocused() const { return m_options.focus ? m_options.focus->isFocused() : m_internallyFocused; }

// A secure field reports an empty value even while its text is revealed on screen.
QString TextField::accessibilityValue() const {
  return m_options.kind == TextFieldKind::secure ? QString() : m_lineEdit->text();
}

double TextField::chromeHeight() const { return m_options.presentation == TextFieldPresentation::standard ? 36 : 44; }

// Centres the drawn frame in the widget: in a widget 44 high, the standard frame of 36 runs from 4
// to 40.
QRectF TextField::chromeRect() const {
  const QRectF area(rect());
  return QRectF(area.left(), area.center().y() - chromeHeight() / 2.0, area.width(), chromeHeight());
}

QColor TextField::borderColor() const {
  if (isFocused()) return Palette::withOpacity(textFieldAccent(), 0.9);
  return m_options.presentation == TextFieldPresentation::standard ? Palette::withOpacity(Palette::border(), 0.25)
                                                                   : Palette::withOpacity(Palette::textPrimary(), 0.1);
}

double TextField::borderWidth() const { return isFocused() ? 1.0 : 0.5; }

QSize TextField::sizeHint() const { return QSize(240, static_cast<int>(kMinimumHitHeight)); }
QSize TextField::minimumSizeHint() const { return QSize(80, static_cast<int>(kMinimumHitHeight)); }

// Narrows the line edit by whatever stands beside it. In a frame 240 wide with a symbol and a
// reveal button, the text starts at 12 + 16 + 8 = 36, the button sits at 204, and the text ends at
// 196, leaving 160.
void TextField::layoutChildren() {
  const QRectF chrome = chromeRect();
  double left = chrome.left() + kTextFieldInset;
  double right = chrome.right() - kTextFieldInset;
  if (m_options.systemImage) left += kTextFieldSymbolWidth + kTextFieldSpacing;
  if (m_revealButton) {
    m_revealButton->setGeometry(static_cast<int>(right - kTextFieldRevealSize),
                                static_cast<int>(chrome.center().y() - kTextFieldRevealSize / 2.0),
                                static_cast<int>(kTextFieldRevealSize), static_cast<int>(kTextFieldRevealSize));
    right -= kTextFieldRevealSize + kTextFieldSpacing;
  }
  const int editHeight = m_lineEdit->sizeHint().height();
  // The width is held at 0 or more, because a very narrow field can put the right edge left of the
  // left one.
  m_lineEdit->setGeometry(static_cast<int>(left), static_cast<int>(chrome.center().y() - editHeight / 2.0),
                          std::max(0, static_cast<int>(right - left)), editHeight);
}

void TextField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(drawnOpacity());
  const QRectF chrome = chromeRect();
  QPainterPath shape;
  shape.addRoundedRect(chrome, kTextFieldCornerRadius, kTextFieldCornerRadius);
  painter.fillPath(shape, m_options.presentation == TextFieldPresentation::standard
                              ? Palette::withOpacity(Palette::surface(), 0.9)
                              : Palette::withOpacity(Palette::surfaceRaised(), 0.78));
  if (m_options.systemImage) {
    const QColor resting =
        m_options.presentation == TextFieldPresentation::standard ? Palette::textTertiary() : Palette::textSecondary();
    // Uses the same progress as the border, so both change colour together.
    const QColor symbol = FieldChrome::mixColors(resting, textFieldAccent(), m_focusProgress->number());
    VornIcon(*m_options.systemImage, 12, symbol)
        .paint(painter, QPointF(chrome.left() + kTextFieldInset + kTextFieldSymbolWidth / 2.0, chrome.center().y()));
  }
  // The border is stroked inside the shape's edge.
  const double width = drawnBorderWidth();
  // Half the pen width is taken off the edges and the radius alike. At full focus the inset is 0.5
  // and the radius 7.5, which puts the stroke's outer edge on the filled shape's radius of 8.
  const QRectF inner = chrome.adjusted(width / 2, width / 2, -width / 2, -width / 2);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(drawnBorderColor(), width));
  painter.drawRoundedRect(inner, kTextFieldCornerRadius - width / 2, kTextFieldCornerRadius - width / 2);
}

// Presses outside the line edit, such as on the symbol or the frame's margin, focus the text as
// well.
void TextField::mousePressEvent(QMouseEvent* event) {
  m_lineEdit->setFocus(Qt::MouseFocusReason);
  event->accept();
}

void TextField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChildren();
}

void TextField::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    // The reveal button carries its enabled state in its options, so it has to be pushed again
    // here.
    applyReveal();
    m_enabledOpacity->animateTo(isEnabled() ? 1.0 : FieldChrome::kDisabledOpacity, effectsScaledMilliseconds());
  }
}

bool TextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_lineEdit && event->type() == QEvent::Show && m_options.focus) {
    // Once the showing is through (the owner may disable the field as it lays it out).
    QTimer::singleShot(0, this, [this] {
      // Everything is checked again, since the wanted focus, the enabled state or the visibility
      // may have changed by the time the timer runs. The timer is tied to this field and does not
      // fire once the field is destroyed.
      if (m_options.focus && m_options.focus->isFocused() && !m_lineEdit->hasFocus() && m_lineEdit->isEnabled() &&
          isInSight(m_lineEdit)) {
        m_lineEdit->setFocus(Qt::OtherFocusReason);
      }
    });
  }
  // The line edit's real focus is the source here, so a click or Tab reaches the caller's focus
  // state as well.
  if (watched == m_lineEdit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    const bool focused = event->type() == QEvent::FocusIn;
    // Has to be stored before followFocus(), which reads it back through isFocused() to choose the
    // border's target.
    if (m_options.focus)
      m_options.focus->setFocused(focused);
    else
      m_internallyFocused = focused;
    followFocus();
  }
  // The events are observed and not consumed, so the line edit still handles them.
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorn::VornFoundation
